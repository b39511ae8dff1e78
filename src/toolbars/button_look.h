// The flat look of toolbar buttons and separators, for docked, floating and
// pop-up toolbars alike.
#pragma once

class QAction;
class QToolBar;

namespace tw::toolbars {

// Gives the bar and its buttons the flat look; call once after creating it.
// Buttons and separators added to the bar later get it too.
void ApplyFlatButtonLook(QToolBar* bar);

// The indeterminate look (image in shadow on the checker pattern) for the
// buttons of `action`; QAction itself has no third state.
void SetIndeterminate(QAction* action, bool on);
bool IsIndeterminate(const QAction* action);

}  // namespace tw::toolbars
