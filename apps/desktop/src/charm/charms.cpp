/*
 * Adapts the core library's charm registry to the two functions of a CharmSource, reducing each
 * loaded manifest to the facts the application needs and each error to its message.
 */
#include "charm/charms.hpp"

#include "swaylet_core/builtin.hpp"

namespace swaylet_desktop {

CharmSource builtin_charms() {
  CharmSource source;
  source.load = [](std::string_view id) -> std::expected<CharmFacts, std::string> {
    auto charm = swaylet_core::builtin::load_charm(id);
    if (!charm)
      return std::unexpected(charm.error().message());
    const auto& manifest = charm->manifest;
    // Filled by position, so the order must match the fields of CharmFacts; the three neighbouring
    // flags would still compile if swapped.
    return CharmFacts{manifest.id,
                      manifest.category,
                      manifest.size,
                      manifest.rope.length,
                      manifest.buddy.has_value(),
                      manifest.saying_template.has_value(),
                      manifest.clock.has_value(),
                      manifest.messages,
                      manifest.message_style};
  };
  source.listable = [] {
    std::vector<std::string> ids;
    for (auto& entry : swaylet_core::builtin::all_charms())
      ids.push_back(std::move(entry.id));
    return ids;
  };
  return source;
}

}  // namespace swaylet_desktop
