// Menu resources: menu bars and pop-up menus described as text (the
// compiled-in resources/menus.txt) and built into Qt menus whose items are
// the registry's actions.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QMenu;
class QMenuBar;
class QWidget;

namespace tw::ui {

class ActionRegistry;

struct MenuNode {
    enum Kind { kItem, kSeparator, kPopup };
    Kind kind = kItem;
    int id = 0;        // items
    std::string text;  // items and pop-ups, UTF-8; "\t" starts the key text
    std::vector<MenuNode> children;  // pop-ups
};

struct MenuResource {
    int id = 0;
    std::string name;
    std::vector<MenuNode> popups;  // the bar's pop-ups, or the one pop-up of a context menu
};

// The text format: "menu <id> <name>" starts a resource; below it, one tab
// deeper per level, "popup <text>", "item <id> <text>" and "separator";
// '#' starts a comment line. The texts take \t. Nothing on a malformed
// line; error then names it.
std::optional<std::vector<MenuResource>> ParseMenus(std::string_view text, std::string* error = nullptr);
// The program's menus (empty when the compiled-in file is missing).
const std::vector<MenuResource>& ProgramMenus();
const MenuResource* FindMenu(int id);

// A QMenu for a pop-up; its objectName is the pop-up's text.
QMenu* BuildPopup(const MenuNode& popup, ActionRegistry& actions, QWidget* parent);
// The resource's pop-ups as QMenus (for a menu bar).
std::vector<QMenu*> BuildPopups(const MenuResource& menu, ActionRegistry& actions, QWidget* parent);

}  // namespace tw::ui
