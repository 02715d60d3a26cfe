/*
 * Supplies a charm source that knows a single charm, kBuiltinCharm: `load` answers its facts or an
 * error naming the unknown id, and `listable` lists just that id.
 */
#include "charms.hpp"

namespace swaylet_desktop {

CharmSource builtin_charms() {
  CharmSource source;
  source.load = [](std::string_view id) -> std::expected<CharmFacts, std::string> {
    if (id != kBuiltinCharm)
      return std::unexpected("unknown charm " + std::string(id));
    // The built-in star's manifest: 64 points, the default cord.
    return CharmFacts{std::string(kBuiltinCharm), std::nullopt, 64.0f, std::nullopt, false, false};
  };
  source.listable = [] { return std::vector<std::string>{std::string(kBuiltinCharm)}; };
  return source;
}

}  // namespace swaylet_desktop
