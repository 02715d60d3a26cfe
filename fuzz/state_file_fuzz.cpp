// Fuzzes the state file's reader with whatever a disk, an editor or an older
// or newer version could leave in "state.json", and checks the promise the
// writer makes: whatever the reader takes is written so that it reads back
// equal, and the second writing is the first byte for byte. A state that
// failed this would be refused at the next start and reset to the defaults.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "swaylet_core/app_state.hpp"

namespace {

namespace app_state = swaylet_core::app_state;

using fuzz_support::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto first = app_state::read(text);
  if (!first) {
    (void)first.error().to_string();
    return 0;
  }
  const std::string written = app_state::write(*first);
  const auto again = app_state::read(written);
  check(again.has_value());
  check(*again == *first);
  check(app_state::write(*again) == written);
  return 0;
}
