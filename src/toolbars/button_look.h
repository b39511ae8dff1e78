// The flat look of toolbar buttons and separators, for docked, floating and
// pop-up toolbars alike.
#pragma once

class QToolBar;

namespace tw::toolbars {

// Gives the bar and its buttons the flat look; call once after creating it.
void ApplyFlatButtonLook(QToolBar* bar);

}  // namespace tw::toolbars
