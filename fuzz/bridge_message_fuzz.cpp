// Fuzzes the bridge's reading of a call as a page posts it: any text a page,
// or a page that is not ours, could send. A call that reads is one command
// name and one arguments object, and writing it again reads back the same.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "swaylet_core/json.hpp"
#include "swaylet_shell/bridge.hpp"

namespace {

namespace json = swaylet_core::json;

using fuzz_support::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto message = swaylet_shell::read_bridge_message(text);
  if (!message) {
    return 0;
  }
  check(message->args.is_object());
  const std::string again =
      json::write_compact(json::Object{{"cmd", {}, message->command}, {"args", {}, message->args}});
  const auto reread = swaylet_shell::read_bridge_message(again);
  check(reread.has_value());
  check(reread->command == message->command);
  check(reread->args == message->args);
  (void)swaylet_shell::reply_json(message->args);
  return 0;
}
