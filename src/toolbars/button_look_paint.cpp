/*
 * Composes a button picture in an off-screen image and copies it to the painter; separators are
 * drawn directly. DrawFace lays down face, frame and image, and for disabled, indeterminate and
 * checked buttons ComposeButton then recolours the interior through a Mask that tells image from
 * background. CToolButtonDC wraps this for painting: its colours are taken from the palette at
 * construction, SetImageSize must precede BeginButton, and DrawButton works between BeginButton
 * and EndButton.
 */
#include "toolbars/button_look_paint.h"

#include <QPainter>
#include <QPalette>

#include <vector>

namespace tw::toolbars {

namespace {

// Top and left in `tl`, bottom and right in `br`; the bottom-right corner
// pixel of the top row belongs to the right edge.
void Frame3d(QPainter& p, const QRect& r, const QColor& tl, const QColor& br) {
    // On a 24 x 23 button the top strip covers x 0-22 and leaves x 23 to the right edge; the
    // bottom strip covers the full width, including the bottom-left pixel.
    p.fillRect(r.left(), r.top(), r.width() - 1, 1, tl);
    p.fillRect(r.left(), r.top(), 1, r.height() - 1, tl);
    p.fillRect(r.right(), r.top(), 1, r.height(), br);
    p.fillRect(r.left(), r.bottom(), r.width(), 1, br);
}

// 1 where the button shows face or highlight, 0 where the image has other
// colours; indexed over the whole button, meaningful inside `interior`.
class Mask {
public:
    Mask(const QImage& img, const QRect& interior, const ButtonColors& c)
        : w_(img.width()), bits_(size_t(img.width()) * img.height(), 1) {
        const QRgb face = c.face.rgb(), hi = c.highlight.rgb();
        for (int y = interior.top(); y <= interior.bottom(); ++y)
            for (int x = interior.left(); x <= interior.right(); ++x) {
                // RGB32 pixels and QColor::rgb() of these colours both have alpha 255, so whole
                // values compare. An image pixel in exactly the face or highlight colour counts as
                // background.
                const QRgb px = img.pixel(x, y);
                at(x, y) = (px == face || px == hi) ? 1 : 0;
            }
    }
    unsigned char& at(int x, int y) { return bits_[size_t(y) * w_ + x]; }

    // Each pixel keeps its bit only where the pixel above-left is 1 too, so
    // the highlight copy of an embossed image stays clear of the pattern.
    void AndShifted(const QRect& r) {
        // Runs from the bottom right so that the neighbour read is still unchanged: a 0 at (5,5)
        // clears (6,6) and stops there. In the other direction it would spread down the whole
        // diagonal.
        for (int y = r.bottom(); y > r.top(); --y)
            for (int x = r.right(); x > r.left(); --x) at(x, y) &= at(x - 1, y - 1);
    }

private:
    int w_;
    std::vector<unsigned char> bits_;
};

void Checker(QImage& img, Mask& m, const QRect& r, const ButtonColors& c) {
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (m.at(x, y)) img.setPixel(x, y, CheckerColor(c, x, y).rgb());
}

}  // namespace

// The order follows the members of ButtonColors: the shadow is the palette's Dark, while its
// Shadow role becomes the frame.
ButtonColors ButtonColorsOf(const QPalette& palette) {
    return {palette.color(QPalette::Button), palette.color(QPalette::Dark),
            palette.color(QPalette::Light), palette.color(QPalette::Shadow)};
}

QColor CheckerColor(const ButtonColors& colors, int x, int y) {
    return ((x + y) & 1) ? colors.highlight : colors.face;
}

// The face and frame of the button picture; answers the interior, 2 pixels
// inside every edge, where the image and the looks go.
static QRect DrawFace(QImage& img, const QPixmap& image, unsigned state, const ButtonColors& c, bool flat) {
    const int w = img.width(), h = img.height();
    img.fill(c.face);
    const QSize is = image.isNull() ? QSize() : image.deviceIndependentSize().toSize();
    // A 16 x 16 image on a 24 x 23 button starts at (3,3), as 7 / 2 and 6 / 2 both give 3. The
    // sunken looks below move it to (4,4).
    int ix = (w - is.width() - 1) / 2, iy = (h - is.height() - 1) / 2;
    const QRect interior(2, 2, w - 4, h - 4);
    QPainter p(&img);
    QRect r(0, 0, w, h);
    if (state & (kButtonChecked | kButtonPressed | kButtonIndeterminate)) {
        Frame3d(p, r, flat ? c.shadow : c.frame, c.highlight);
        if (!flat) Frame3d(p, r.adjusted(1, 1, -1, -1), c.shadow, c.face);
        ++ix;
        ++iy;
    } else if (flat && (state & kButtonHot)) {
        Frame3d(p, r, c.highlight, c.shadow);
    } else if (!flat) {
        Frame3d(p, r, c.highlight, c.frame);
        Frame3d(p, r.adjusted(1, 1, -1, -1), c.face, c.shadow);
    }
    if (!image.isNull() && !interior.isEmpty()) {
        // Keeps an oversized image off the frame.
        p.setClipRect(interior);
        p.drawPixmap(ix, iy, image);
    }
    return interior;
}

QImage ComposeButton(QSize size, const QPixmap& image, unsigned state, const ButtonColors& c, bool flat) {
    QImage img(size, QImage::Format_RGB32);
    if (img.isNull()) return img;
    // The order of these steps matters. A disabled button loses hot first, so the next line cannot
    // make it pressed; an enabled checked button under the mouse becomes pressed, which skips the
    // checker pattern below.
    if (!(state & kButtonEnabled)) state &= ~(kButtonPressed | kButtonHot);
    if ((state & kButtonChecked) && (state & kButtonHot)) state |= kButtonPressed;
    if (state & kButtonIndeterminate) state &= ~kButtonHot;

    const QRect interior = DrawFace(img, image, state, c, flat);
    if ((state & kButtonPressed) || interior.isEmpty()) return img;
    if (!(state & kButtonEnabled)) {
        // The mask has to be taken before the interior is wiped, since the image is found by its
        // colours.
        Mask m(img, interior, c);
        for (int y = interior.top(); y <= interior.bottom(); ++y)
            for (int x = interior.left(); x <= interior.right(); ++x) img.setPixel(x, y, c.face.rgb());
        // Stops one short on the right and bottom, so the copy shifted by (1,1) stays inside the
        // interior. The shadow pass comes after it and wins where both fall on a pixel.
        for (int y = interior.top(); y < interior.bottom(); ++y)
            for (int x = interior.left(); x < interior.right(); ++x)
                if (!m.at(x, y)) img.setPixel(x + 1, y + 1, c.highlight.rgb());
        for (int y = interior.top(); y <= interior.bottom(); ++y)
            for (int x = interior.left(); x <= interior.right(); ++x)
                if (!m.at(x, y)) img.setPixel(x, y, c.shadow.rgb());
        if (state & kButtonChecked) {
            m.AndShifted(interior);
            Checker(img, m, interior, c);
        }
    } else if (state & kButtonIndeterminate) {
        Mask m(img, interior, c);
        for (int y = interior.top(); y <= interior.bottom(); ++y)
            for (int x = interior.left(); x <= interior.right(); ++x)
                if (!m.at(x, y)) img.setPixel(x, y, c.shadow.rgb());
        Checker(img, m, interior, c);
    } else if (state & kButtonChecked) {
        Mask m(img, interior, c);
        Checker(img, m, interior, c);
    }
    return img;
}

void DrawFlatSeparator(QPainter& p, const QRect& r, bool horizontal, bool wrap, const ButtonColors& c) {
    p.fillRect(r, c.face);
    if (wrap) return;
    if (horizontal) {
        // A rectangle 8 wide starting at 0 gets the shadow at x 4 and the highlight at x 5.
        const int x = r.left() + r.width() / 2;
        p.fillRect(x, r.top(), 1, r.height(), c.shadow);
        p.fillRect(x + 1, r.top(), 1, r.height(), c.highlight);
    } else {
        const int y = r.top() + r.height() / 2;
        p.fillRect(r.left(), y, r.width(), 1, c.shadow);
        p.fillRect(r.left(), y + 1, r.width(), 1, c.highlight);
    }
}

CToolButtonDC::CToolButtonDC(const QPalette& palette) : colors_(ButtonColorsOf(palette)) {}

void CToolButtonDC::SetImageSize(int cx, int cy) { imageSize_ = QSize(cx, cy); }

bool CToolButtonDC::BeginButton(QPainter* target, const QPixmap& image, const QRect& rect) {
    if (!target || rect.isEmpty()) return false;
    target_ = target;
    image_ = image;
    // An unset size is (-1,-1) and not valid, so the picture then keeps its own. Scaling here
    // ignores the aspect ratio and does not smooth.
    if (!image_.isNull() && imageSize_.isValid() && image_.deviceIndependentSize().toSize() != imageSize_)
        image_ = image_.scaled(imageSize_);
    return true;
}

void CToolButtonDC::DrawButton(unsigned state, const QRect& rect, bool horizontal) {
    if (!target_) return;
    if (state & kButtonSeparator) {
        // With m_bFlat false a separator draws nothing.
        if (m_bFlat) DrawFlatSeparator(*target_, rect, horizontal, state & kButtonWrap, colors_);
        return;
    }
    // Composed off screen and copied in one transfer, so buttons do not flicker.
    target_->drawImage(rect.topLeft(), ComposeButton(rect.size(), image_, state, colors_, m_bFlat));
}

void CToolButtonDC::EndButton() {
    // The painter is borrowed, not owned; once it is cleared, DrawButton does nothing until the
    // next successful BeginButton.
    target_ = nullptr;
    image_ = QPixmap();
}

}  // namespace tw::toolbars
