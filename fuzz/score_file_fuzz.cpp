// Fuzzes the live score file as it arrives from the storage server: the
// strict file reader, then the match list built from its entries. Every match
// the list keeps must write and read back as the same match, and the list
// must hold its promises (at most 40, ids unique, board order).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "swaylet_core/scores.hpp"

namespace {

namespace scores = swaylet_core::scores;

int rank(const scores::Match& match) {
  return match.status == "live" ? 0 : match.status == "upcoming" ? 1 : 2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto file = scores::read_score_file(text);
  if (!file) {
    (void)file.error().to_string();
    return 0;
  }
  const auto matches = scores::matches_from(file->matches);
  if (matches.size() > scores::kMaxMatches) {
    std::abort();
  }
  std::set<std::string> ids;
  for (std::size_t i = 0; i < matches.size(); ++i) {
    const scores::Match& match = matches[i];
    if (!ids.insert(match.id).second) {
      std::abort();
    }
    if (i > 0) {
      const scores::Match& before = matches[i - 1];
      if (rank(before) > rank(match) ||
          (rank(before) == rank(match) &&
           before.starts_at.value_or(0) > match.starts_at.value_or(0))) {
        std::abort();
      }
    }
    std::string written;
    match.serialize(written);
    const auto again = scores::read_score_file(R"({"matches":[)" + written + "]}");
    if (!again || again->matches.size() != 1) {
      std::abort();
    }
    const auto back = scores::match_from_value(again->matches.front());
    if (!back || !(*back == match)) {
      std::abort();
    }
  }
  return 0;
}
