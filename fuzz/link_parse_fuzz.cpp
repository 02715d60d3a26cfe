// Fuzzes the link grammar with any bytes a browser, a script or a second
// launch could hand over, and checks what every answer promises: a command's
// data is valid (a charm id that hangs, an emoji of 1 to 8 characters), an
// error's text is whole UTF-8 when the link was, and no answer depends on
// white space around the link.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "fuzz_check.hpp"
#include "swaylet_core/command.hpp"
#include "swaylet_core/manifest.hpp"
#include "swaylet_core/text.hpp"

namespace {

namespace command = swaylet_core::command;
namespace text = swaylet_core::text;

using fuzz_support::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view link(reinterpret_cast<const char*>(data), size);
  const auto parsed = command::parse(link);
  if (parsed) {
    check(size <= command::kMaxLinkBytes);
    if (const auto* charm = std::get_if<command::Charm>(&*parsed)) {
      check(swaylet_core::manifest::is_valid_id(charm->id));
    }
    if (const auto* emoji = std::get_if<command::Emoji>(&*parsed)) {
      const std::size_t chars = text::count_chars(emoji->e);
      check(text::is_valid_utf8(emoji->e) && chars >= 1 && chars <= 8);
      check(emoji->e.size() <= command::kMaxValueBytes);
    }
  } else {
    const std::string message = parsed.error().message();
    if (text::is_valid_utf8(link)) {
      check(text::is_valid_utf8(message));
    }
    if (parsed.error().kind() == command::LinkError::Kind::unknown_command) {
      check(text::count_chars(parsed.error().detail()) <= command::kMaxVerbChars);
    }
  }
  // Spaces around a link that still fits change nothing.
  if (size + 2 <= command::kMaxLinkBytes) {
    const std::string padded = " " + std::string(link) + "\n";
    const auto again = command::parse(padded);
    check(again.has_value() == parsed.has_value());
    if (!again) {
      check(again.error() == parsed.error());
    }
  }
  std::string decoded_probe(link.substr(0, 80));
  (void)command::percent_decode(decoded_probe);
  return 0;
}
