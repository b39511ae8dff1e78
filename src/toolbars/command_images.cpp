#include "toolbars/command_images.h"

namespace tw::toolbars {

// Blank until the pictures are drawn.
QPixmap CommandImage(int imageIndex, bool group) {
    (void)imageIndex;
    (void)group;
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    return pm;
}

}  // namespace tw::toolbars
