// The flat toolbar button and separator pictures, composed off screen from a
// state word; the style of button_look.cpp paints them for QToolButtons.
#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QRect>

class QPainter;
class QPalette;

namespace tw::toolbars {

// Bits of the button state word.
enum ButtonState : unsigned {
    kButtonSeparator = 0x1,
    kButtonChecked = 0x10000,
    kButtonPressed = 0x20000,
    kButtonEnabled = 0x40000,
    kButtonIndeterminate = 0x100000,
    kButtonWrap = 0x200000,
    kButtonHot = 0x2000000,
};

struct ButtonColors {
    QColor face;
    QColor shadow;
    QColor highlight;
    QColor frame;  // only the raised look of non-flat buttons uses it
};

// Face, shadow, highlight and frame from a palette's button colours.
ButtonColors ButtonColorsOf(const QPalette& palette);

// The checker colour at a point of the button: face where x + y is even,
// highlight where it is odd (coordinates local to the button).
QColor CheckerColor(const ButtonColors& colors, int x, int y);

// The picture of one button of `size` with `image` centred on it (a null
// pixmap draws no image). `flat` false gives the raised two-pixel frame of
// a non-flat bar.
QImage ComposeButton(QSize size, const QPixmap& image, unsigned state, const ButtonColors& colors,
                     bool flat = true);

// The separator of a flat bar: face, and an etched line across the middle
// unless the separator ends a row (`wrap`). `horizontal` is the bar's
// orientation: a horizontal bar gets a vertical line.
void DrawFlatSeparator(QPainter& painter, const QRect& rect, bool horizontal, bool wrap,
                       const ButtonColors& colors);

// One paint's button drawer: for every button BeginButton, DrawButton and
// EndButton. The image is the button's own picture (one per command).
class CToolButtonDC {
public:
    explicit CToolButtonDC(const QPalette& palette);

    bool m_bFlat = true;

    // Pictures of another size are scaled to it; unset keeps their size.
    void SetImageSize(int cx, int cy);
    // Prepares one button drawn into target; false skips it.
    bool BeginButton(QPainter* target, const QPixmap& image, const QRect& rect);
    // The button or, with kButtonSeparator, the separator at rect.
    void DrawButton(unsigned state, const QRect& rect, bool horizontal);
    void EndButton();

private:
    ButtonColors colors_;
    QSize imageSize_;
    QPainter* target_ = nullptr;
    QPixmap image_;
};

}  // namespace tw::toolbars
