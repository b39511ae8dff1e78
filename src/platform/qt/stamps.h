// Kept pixels of shapes and texts drawn before. A drawing repeats them
// (holes, fillets, strokes of one length, a dimension's lettering), and Qt
// strokes each wide line again round join after round join and blends each
// text's glyphs again. What Qt draws of integer points, or of a level text
// at a whole pixel, moves with them (the bands of a sheet rely on it too),
// so a shape or text met again is set from the pixels its first draw gave.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/gdi/dc.h"

namespace tw::qtgdi {

enum class StrokeKind { Line, Polyline };

// Draws the points as the painter would (drawLine for a Line of two points,
// drawPolyline else) into image, which must be the painter's device, within
// clip (device pixels). False, with nothing drawn, where the painter's state
// is not one a stamp reproduces (a thin, dashed or blended pen, a turned or
// scaled transform, antialiasing) or the shape is too large to keep.
// put, where given, is what was put (its stamp null where nothing was).
struct StampPut;
bool DrawStroked(QPainter& painter, QImage& image, const QRect& clip, StrokeKind kind,
                 std::span<const gdi::Point> points, StampPut* put = nullptr);

// A stamp set at a point of a sheet, to be set again on another band of it.
struct StampPut {
    std::shared_ptr<const void> stamp;  // held while the put is
    int x = 0, y = 0;                   // its reference point on the image
    QRgb value = 0;
    // The stamp's spans and where each row's start, as the stamp holds them:
    // a put again reads them without going through the stamp (each step
    // would wait on memory).
    const void* spans = nullptr;
    const std::uint16_t* rows = nullptr;
    std::uint32_t spanCount = 0, rowCount = 0;
    int top = 0;  // the image's row of the first span
};
// Sets the put's pixels within clip of image.
void PutAgain(QImage& image, const QRect& clip, const StampPut& put);
// Asks for what PutAgain will read first of the put, on rows from top on.
void PrefetchPut(const StampPut& put, int top);

// What a level text is: its font, colour and characters, and where draw
// (given a painter moved to the text's reference point) puts its glyphs.
struct TextShape {
    std::string_view fontKey;  // QFont::key()
    QRgb colour;
    std::string_view text;
    QPoint offset;  // of the glyphs from the reference point
    QRect reach;    // all draw may touch, about the reference point
};

// Draws a level text whose reference point is at (x, y) of the painter's
// coordinates into image within clip, as draw does on the painter: from its
// stamp where the pixels it blends are still the background it was kept on,
// and where they are not, by draw on a copy of the pixels around them. False,
// with nothing drawn, where the painter's state is not one a stamp
// reproduces: the caller then draws it. set, where given, is the
// image's rectangle drawn (empty when nothing was). clearBut, where given:
// the image within clip is one colour but for these rectangles.
bool DrawTextStamped(QPainter& painter, QImage& image, const QRect& clip, int x, int y, const TextShape& shape,
                     const std::function<void(QPainter&)>& draw, QRect* set = nullptr,
                     const std::vector<QRect>* clearBut = nullptr);

// Off: every shape and text is drawn by Qt (the pixels stamps must equal).
// Either way the kept stamps are dropped.
void SetStampsForTesting(bool on);
// How many shapes and texts are kept.
std::size_t StampsKeptForTesting();

}  // namespace tw::qtgdi
