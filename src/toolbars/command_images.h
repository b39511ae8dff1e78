// The pictures of the command image list: one 16 x 16 image per image index,
// and its group variant, which carries the mark of a button that opens a
// pop-up toolbar.
#pragma once

#include <QPalette>
#include <QPixmap>

namespace tw::toolbars {

inline constexpr int kCommandImageCount = 161;

// Image `imageIndex` (0 to kCommandImageCount - 1) of the list; an index out
// of range gives a blank image. The pictures follow the desktop's button
// colours: what they draw black takes the palette's button text colour and
// what they draw white its light (highlight) colour; the other colours stay.
QPixmap CommandImage(int imageIndex, bool group, const QPalette& palette);
// The same in the application's palette.
QPixmap CommandImage(int imageIndex, bool group);

}  // namespace tw::toolbars
