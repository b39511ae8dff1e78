// The fixed tables the main window's bars are built from: the button tables
// of the eleven toolbars and ten pop-up toolbars, the command image list and
// the widths of the controls hosted in toolbars.
#pragma once

#include <cstdint>
#include <span>

namespace tw::toolbars {

// One button of a table. flags: bits 0-3 the kind of hosted control (0 plain
// button, 1 combo box, 2 edit field, 3 static label, 4 owner-created); 0x40 a
// group button whose pop-up toolbar id is in bits 24-31; for a combo box
// 0x100 list only, 0x200 owner-drawn, 0x400 sorted, 0x800 auto-scroll; for
// kinds 1-3 bits 16-31 the control's height (0: none given).
struct ToolbarButtonDef {
    std::uint32_t command;
    std::uint32_t flags;
};

inline constexpr std::uint32_t kKindMask = 0xF;
inline constexpr std::uint32_t kKindCombo = 1, kKindEdit = 2, kKindLabel = 3, kKindOwner = 4;
inline constexpr std::uint32_t kGroupButton = 0x40;
inline constexpr std::uint32_t kComboList = 0x100;

struct CommandImageEntry {
    std::uint32_t command;
    std::uint32_t image;
};

struct ControlWidthEntry {
    std::uint32_t command;
    int width;
};

enum class DockSide { kTop, kLeft };

struct BarTable {
    int id;
    const char* title;  // UTF-8
    std::span<const ToolbarButtonDef> buttons;
    DockSide side = DockSide::kTop;
    bool topAndBottomOnly = false;
    int dockAfter = 0;  // the bar this one starts next to, 0 for a new row or column
};

// The eleven toolbars 140-150 in creation order.
std::span<const BarTable> MainToolbars();
// The ten pop-up toolbars in creation order (161, 163, 162, 164, ...).
std::span<const BarTable> PopupToolbars();

// The 161 entries in image order (entry i has image i).
std::span<const CommandImageEntry> CommandImageList();
// The same, sorted by command id; built once per process.
std::span<const CommandImageEntry> SortedCommandImageList();

std::span<const ControlWidthEntry> ControlWidthTable();

// The View-menu switch of each toolbar: command id and bar id.
struct BarToggle {
    int command;
    int bar;
};
std::span<const BarToggle> ToolbarToggles();

}  // namespace tw::toolbars
