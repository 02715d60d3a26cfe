#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace swaylet_shell {

enum class ShortcutError { invalid, taken };

// The codes the settings reply reports for an action.
constexpr std::string_view to_string(ShortcutError error) {
  return error == ShortcutError::invalid ? "invalid" : "taken";
}

// System-wide hot keys (X key grabs through keybinder). Main thread only.
// The handler runs once per press (holding a key down does not repeat it),
// from an idle callback, never inside the X event filter.
class GlobalShortcuts {
 public:
  using Handler = std::function<void(const std::string& accelerator)>;

  GlobalShortcuts();
  ~GlobalShortcuts();
  GlobalShortcuts(const GlobalShortcuts&) = delete;
  GlobalShortcuts& operator=(const GlobalShortcuts&) = delete;

  // Receives the accelerator text as it was registered.
  void set_handler(Handler handler);

  // "invalid" when the text is not a key combination, "taken" when the grab
  // fails (another program holds it).
  std::expected<void, ShortcutError> register_shortcut(std::string_view accelerator);
  void unregister(std::string_view accelerator);
  void unregister_all();
  bool is_registered(std::string_view accelerator) const;
  // The X time of the latest press of a registered key, as the grab saw it;
  // none before the first.
  std::optional<std::uint32_t> last_press_time() const;

  // What the X key grab reports on every press of a registered key, the
  // server's auto-repeats included (public so tests can repeat a held key).
  void deliver_press(std::string_view accelerator);

  struct Binding;

 private:
  Handler handler_;
  std::optional<std::uint32_t> last_press_time_;
  std::map<std::string, std::unique_ptr<Binding>, std::less<>> bindings_;
};

}  // namespace swaylet_shell
