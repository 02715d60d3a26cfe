/*
 * Turns a shortcut text such as "CmdOrCtrl+Shift+K" into a string of bracketed modifiers followed
 * by an X key name, here "<Control><Shift>k". The text is cut at each '+', and every piece is
 * trimmed, lower-cased and tried first as a modifier and then as a key. Modifiers collect in a bit
 * set, while the key may appear once and must come last. A piece that fits neither table nor key
 * rule rejects the whole text.
 */
#include "swaylet_shell/accelerator.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <utility>

namespace swaylet_shell {
namespace {

// One bit per modifier, so a set fits in an unsigned and a repeat shows up with a single bitwise
// and.
enum Modifier : unsigned { kControl = 1, kAlt = 2, kShift = 4, kSuper = 8 };

// Names must be lower case, because they are compared with lower-cased input. Spellings that share
// a bit count as the same modifier, so "Ctrl+Control+A" is refused as a repeat.
constexpr std::array<std::pair<std::string_view, Modifier>, 12> kModifiers = {{
    {"commandorcontrol", kControl},
    {"commandorctrl", kControl},
    {"cmdorctrl", kControl},
    {"cmdorcontrol", kControl},
    {"control", kControl},
    {"ctrl", kControl},
    {"alt", kAlt},
    {"option", kAlt},
    {"shift", kShift},
    {"super", kSuper},
    {"command", kSuper},
    {"cmd", kSuper},
}};

// Named keys (lower-cased) to X key names.
constexpr std::array<std::pair<std::string_view, std::string_view>, 35> kKeys = {{
    {"left", "Left"},
    {"right", "Right"},
    {"up", "Up"},
    {"down", "Down"},
    {"arrowleft", "Left"},
    {"arrowright", "Right"},
    {"arrowup", "Up"},
    {"arrowdown", "Down"},
    {"space", "space"},
    {"home", "Home"},
    {"end", "End"},
    {"pageup", "Page_Up"},
    {"pagedown", "Page_Down"},
    {"enter", "Return"},
    {"return", "Return"},
    {"tab", "Tab"},
    {"escape", "Escape"},
    {"esc", "Escape"},
    {"backspace", "BackSpace"},
    {"delete", "Delete"},
    {"insert", "Insert"},
    {"plus", "plus"},
    {"-", "minus"},
    {"=", "equal"},
    {",", "comma"},
    {".", "period"},
    {"/", "slash"},
    {";", "semicolon"},
    {"'", "apostrophe"},
    {"[", "bracketleft"},
    {"]", "bracketright"},
    {"\\", "backslash"},
    {"`", "grave"},
    {"minus", "minus"},
    {"equal", "equal"},
}};

std::string_view trim(std::string_view text) {
  // The cast matters: std::isspace is undefined for negative char values.
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  return text;
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::optional<std::string> key_name(std::string_view part) {
  std::string key = lower(part);
  // A lone letter or digit is its own key name, so "A" gives "a". This also catches a bare "f"
  // before the function-key branch.
  if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0])))
    return key;
  if (key.size() >= 2 && key.size() <= 3 && key[0] == 'f') {
    int number = 0;
    for (char c : key.substr(1)) {
      if (!std::isdigit(static_cast<unsigned char>(c)))
        return std::nullopt;
      number = number * 10 + (c - '0');
    }
    // Accepts f1 to f24; "f0", "f05" and "f25" fail. No name in kKeys has this shape, so giving up
    // here hides no entry.
    if (number >= 1 && number <= 24 && key[1] != '0')
      return "F" + std::to_string(number);
    return std::nullopt;
  }
  for (const auto& [name, x_name] : kKeys) {
    if (key == name)
      return std::string(x_name);
  }
  return std::nullopt;
}

}  // namespace

std::expected<std::string, std::string> to_x_accelerator(std::string_view accelerator) {
  auto invalid = [&] {
    return std::unexpected("not a key combination: \"" + std::string(accelerator) + "\"");
  };
  std::string_view rest = trim(accelerator);
  if (rest.empty())
    return invalid();
  unsigned modifiers = 0;
  std::optional<std::string> key;
  for (;;) {
    std::size_t plus = rest.find('+');
    std::string_view part = trim(rest.substr(0, plus));
    // "Ctrl++" yields an empty second piece and is refused; the plus key has to be written as
    // "plus".
    if (part.empty())
      return invalid();
    if (key)
      return invalid();  // nothing may follow the key
    std::string name = lower(part);
    auto modifier = std::ranges::find(kModifiers, name,
                                      [](const auto& entry) { return std::string(entry.first); });
    if (modifier != kModifiers.end()) {
      if (modifiers & modifier->second)
        return invalid();
      modifiers |= modifier->second;
    } else {
      key = key_name(part);
      if (!key)
        return invalid();
    }
    if (plus == std::string_view::npos)
      break;
    rest = rest.substr(plus + 1);
  }
  // Reached without a key when the text holds modifiers alone, as in "Ctrl+Shift".
  if (!key)
    return invalid();
  // The fixed order makes "Shift+Ctrl+A" and "Ctrl+Shift+A" give the same string.
  std::string result;
  if (modifiers & kControl)
    result += "<Control>";
  if (modifiers & kAlt)
    result += "<Alt>";
  if (modifiers & kShift)
    result += "<Shift>";
  if (modifiers & kSuper)
    result += "<Super>";
  return result + *key;
}

}  // namespace swaylet_shell
