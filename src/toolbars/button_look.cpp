#include "toolbars/button_look.h"

#include <QToolBar>

namespace tw::toolbars {

// The platform's own look until the flat painting comes.
void ApplyFlatButtonLook(QToolBar* bar) {
    (void)bar;
}

}  // namespace tw::toolbars
