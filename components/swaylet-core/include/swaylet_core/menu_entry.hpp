#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace swaylet_core {

// One entry of the status-bar menu and of the charm's context menu. The
// application builds one list and both menus show it unchanged.
struct MenuEntry {
  struct Item {
    std::string id;  // handed back to the application's menu handler when chosen
    std::string title;
    bool enabled = true;
    std::optional<bool> checked;  // absent: the item has no check state at all

    friend bool operator==(const Item&, const Item&) = default;
  };
  struct Separator {
    friend bool operator==(const Separator&, const Separator&) = default;
  };
  struct Submenu {
    std::string title;
    std::vector<MenuEntry> entries;

    friend bool operator==(const Submenu&, const Submenu&) = default;
  };

  std::variant<Item, Separator, Submenu> value;

  static MenuEntry item(std::string id, std::string title, bool enabled = true,
                        std::optional<bool> checked = std::nullopt) {
    return {Item{std::move(id), std::move(title), enabled, checked}};
  }
  static MenuEntry separator() { return {Separator{}}; }
  static MenuEntry submenu(std::string title, std::vector<MenuEntry> entries) {
    return {Submenu{std::move(title), std::move(entries)}};
  }

  friend bool operator==(const MenuEntry&, const MenuEntry&) = default;
};

}  // namespace swaylet_core
