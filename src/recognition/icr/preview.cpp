// The preview drawers handed to the verification callbacks: the raster
// about the character or word under verification, and its pixels (or the
// word's frame), both scaled into the caller's area.
#include <algorithm>
#include <utility>
#include <vector>

#include "raster/convert_hooks.h"
#include "recognition/icr/icr_internal.h"
#include "recognition/icr/icr_state.h"

namespace icr {

// The raster around the character or word under verification, from the
// current image and then the pick: a square window of side 10 * size about its
// centre, scaled into the caller's area; what leaves the image is clipped
// from the window and the area alike.
void DrawPreviewContext(int width, int height, IcrSpanFunction span) {
    const IcrPreview& p = Icr().preview;
    const TPicture* images[2] = {RasterPreviewCurrent(), RasterPreviewPicked()};
    if (!span || !images[0] || width <= 0 || height <= 0) return;
    const long side = 10L * p.size;
    const long imageW = static_cast<long>(rastGetImageWidth(images[0]));
    const long imageH = static_cast<long>(rastGetImageHeight(images[0]));
    long x0 = p.cx - side / 2, x1 = p.cx + side / 2, y0 = p.cy - side / 2, y1 = p.cy + side / 2;
    long w = width, h = height, offX = 0, offY = 0;
    if (x0 < 0) {
        const long d = -x0 * w / side;
        offX += d;
        w -= d;
        x0 = 0;
    }
    if (x1 > imageW) {
        w -= (x1 - imageW) * w / side;
        x1 = imageW;
    }
    if (y0 < 0) {
        const long d = -y0 * h / side;
        offY += d;
        h -= d;
        y0 = 0;
    }
    if (y1 > imageH) {
        h -= (y1 - imageH) * h / side;
        y1 = imageH;
    }
    if (w <= 0 || h <= 0 || x1 <= x0 || y1 <= y0) return;
    const gExtents viewport{double(x0), double(y0), double(x1), double(y1)};
    for (const TPicture* image : images)
        if (image)
            rastDisplayImageAsLineDraw(image, span, static_cast<int>(offX), static_cast<int>(offY), static_cast<int>(w),
                                       static_cast<int>(h), &viewport);
}

// The character's pixels (or a word's frame) as runs, scaled like the
// context.
void DrawPreviewCharacter(int width, int height, IcrSpanFunction span) {
    const IcrPreview& p = Icr().preview;
    if (!span || p.points.empty()) return;
    std::vector<std::pair<long, long>> pixels;  // (y, x)
    pixels.reserve(p.points.size());
    for (const gPoint& q : p.points) pixels.push_back({static_cast<long>(q.y), static_cast<long>(q.x)});
    std::sort(pixels.begin(), pixels.end());
    const long side = 10L * p.size;
    auto X = [&](long x) { return static_cast<int>(width * (x - p.cx) / side + width / 2); };
    auto Y = [&](long y) { return static_cast<int>(height * (y - p.cy) / side + height / 2); };
    for (std::size_t i = 0; i < pixels.size();) {
        std::size_t j = i;
        while (j + 1 < pixels.size() && pixels[j + 1].first == pixels[i].first &&
               pixels[j + 1].second == pixels[j].second + 1)
            ++j;
        span(X(pixels[i].second) - 1, X(pixels[j].second), Y(pixels[i].first));
        i = j + 1;
    }
}

}  // namespace icr
