// Display of a picture's viewport on a canvas, as black runs per canvas row
// (line-draw display) or as scan lines and bitmaps.
//
// Mapping: canvas pixel (i, j) covers the viewport area [xmin + i sx,
// xmin + (i + 1) sx) x [ymin + j sy, ymin + (j + 1) sy), sx and sy being the
// viewport's size over the canvas's; it is black when any image pixel
// overlapping that area is black. At 1:1 on whole pixels the runs are
// exactly the image's.
#include <algorithm>
#include <bit>
#include <cmath>
#include <new>
#include <vector>

#include "platform/rasterkit/internal/store.h"

using namespace rastkit;

namespace {

// A row of canvas bits into which image runs are merged.
class CanvasRow {
public:
    explicit CanvasRow(int columns) : bits_((static_cast<std::size_t>(columns) + 63) / 64, 0), columns_(columns) {}
    void Clear() { std::fill(bits_.begin(), bits_.end(), 0); }
    void Set(long a, long b) {  // inclusive, clipped
        if (a < 0) a = 0;
        if (b >= columns_) b = columns_ - 1;
        if (a > b) return;
        std::size_t wa = static_cast<std::size_t>(a) >> 6, wb = static_cast<std::size_t>(b) >> 6;
        std::uint64_t ma = ~0ull << (a & 63), mb = ~0ull >> (63 - (b & 63));
        if (wa == wb) {
            bits_[wa] |= ma & mb;
            return;
        }
        bits_[wa] |= ma;
        for (std::size_t w = wa + 1; w < wb; ++w) bits_[w] = ~0ull;
        bits_[wb] |= mb;
    }
    // Calls fn(first, last) for each run, left to right.
    template <class Fn>
    void Runs(Fn fn) const {
        long start = -1;
        for (std::size_t w = 0; w < bits_.size(); ++w) {
            std::uint64_t v = bits_[w];
            long base = static_cast<long>(w) * 64;
            int pos = 0;
            while (pos < 64) {
                std::uint64_t rest = v >> pos;
                if (start < 0) {
                    if (rest == 0) break;
                    pos += std::countr_zero(rest);
                    start = base + pos;
                } else {
                    int ones = std::countr_one(rest);
                    if (ones >= 64 - pos) break;
                    pos += ones;
                    fn(start, base + pos - 1);
                    start = -1;
                }
            }
        }
        if (start >= 0) fn(start, static_cast<long>(columns_) - 1);
    }
    const std::vector<std::uint64_t>& Bits() const { return bits_; }

private:
    std::vector<std::uint64_t> bits_;
    int columns_;
};

bool CheckViewport(const TPicture* image, const gExtents* v, const char* op) {
    if (!Alive(image)) return Fail(RAST_ERR_NO_IMAGE, op);
    if (!v) return Fail(RAST_ERR_NO_ARGUMENT, op);
    if (!(v->xmin >= 0) || !(v->ymin >= 0) || !(v->xmax <= image->columns) || !(v->ymax <= image->rows))
        return Fail(RAST_ERR_MODE, op);
    return true;
}

// Renders canvas row after canvas row; emit(j, row) gets each row's bits.
template <class Emit>
bool Render(const TPicture* image, int canvasColumns, int canvasRows, const gExtents* v, const char* op, Emit emit) {
    if (canvasColumns <= 0 || canvasRows <= 0 || !(v->xmax > v->xmin) || !(v->ymax > v->ymin)) return true;
    double sx = (v->xmax - v->xmin) / canvasColumns, sy = (v->ymax - v->ymin) / canvasRows;
    long cx0 = static_cast<long>(std::floor(v->xmin));
    long cx1 = std::min<long>(image->columns - 1, static_cast<long>(std::ceil(v->xmax)) - 1);
    if (cx1 < cx0) return true;
    std::int32_t* list = alloc_sline(static_cast<std::int32_t>(cx1 - cx0 + 3));
    if (!list) return false;
    bool ok = true;
    try {
        CanvasRow row(canvasColumns);
        for (int j = 0; j < canvasRows; ++j) {
            row.Clear();
            double top = v->ymin + j * sy, bottom = j + 1 == canvasRows ? v->ymax : v->ymin + (j + 1) * sy;
            long y0 = static_cast<long>(std::floor(top));
            long y1 = std::max(y0, static_cast<long>(std::ceil(bottom)) - 1);
            y1 = std::min<long>(y1, image->rows - 1);
            for (long y = std::max(0L, y0); y <= y1; ++y) {
                GetSlineTPicture(image, static_cast<int>(y), list, static_cast<int>(cx0), static_cast<int>(cx1), nullptr);
                for (std::int32_t* r = list; r[0] != -1; r += 2) {
                    double a = (r[0] - v->xmin) / sx, b = (r[1] - v->xmin) / sx;
                    long first = static_cast<long>(std::floor(a));
                    long last = static_cast<long>(std::ceil(b)) - 1;
                    row.Set(first, last);
                }
            }
            emit(j, row);
        }
    } catch (const std::bad_alloc&) {
        rastReportError(RAST_ERR_NO_MEMORY, op);
        ok = false;
    }
    free_sline(list);
    return ok;
}

}  // namespace

int rastDisplayImageAsLineDrawCtx(const TPicture* image, RastZoomFunctionCtx zoom, void* context, int offsetX,
                                  int offsetY, int canvasColumns, int canvasRows, const gExtents* viewport) {
    static const char* op = "rastDisplayImageAsLineDraw";
    if (!CheckViewport(image, viewport, op)) return 0;
    if (!zoom) return Fail(RAST_ERR_NO_ARGUMENT, op);
    return Render(image, canvasColumns, canvasRows, viewport, op, [&](int j, const CanvasRow& row) {
        row.Runs([&](long a, long b) {
            zoom(context, static_cast<int>(a) + offsetX, static_cast<int>(b) + offsetX, j + offsetY);
        });
    }) ? 1 : 0;
}

int rastDisplayImageAsLineDraw(const TPicture* image, RastZoomFunction zoom, int offsetX, int offsetY,
                               int canvasColumns, int canvasRows, const gExtents* viewport) {
    if (!zoom) return Fail(RAST_ERR_NO_ARGUMENT, "rastDisplayImageAsLineDraw");
    struct Thunk {
        RastZoomFunction fn;
    } thunk{zoom};
    return rastDisplayImageAsLineDrawCtx(
        image, [](void* ctx, int a, int b, int row) { static_cast<Thunk*>(ctx)->fn(a, b, row); }, &thunk, offsetX,
        offsetY, canvasColumns, canvasRows, viewport);
}

int rastDisplayImage(const TPicture* image, void* context, RastDisplayInit init, RastDisplayTerm term,
                     std::int32_t* slineBuffer, RastDisplaySline sline, std::uint8_t* bitmapBuffer,
                     RastDisplayBitmap bitmap, int canvasColumns, int canvasRows, int offsetX, int offsetY,
                     const gExtents* viewport) {
    static const char* op = "rastDisplayImage";
    if (!CheckViewport(image, viewport, op)) return 0;
    if (canvasColumns <= 0 || canvasRows <= 0) return 1;
    if (init && !init(context)) return 1;
    std::vector<std::int32_t> ownRuns;
    std::vector<std::uint8_t> ownBits;
    int bytes = (canvasColumns + 7) / 8;
    try {
        if (sline && !slineBuffer) {
            ownRuns.resize(static_cast<std::size_t>(canvasColumns) + 4);
            slineBuffer = ownRuns.data();
        }
        if (bitmap && !bitmapBuffer) {
            ownBits.resize(static_cast<std::size_t>(bytes));
            bitmapBuffer = ownBits.data();
        }
    } catch (const std::bad_alloc&) {
        if (term) term(context);
        return Fail(RAST_ERR_NO_MEMORY, op);
    }
    bool ok = Render(image, canvasColumns, canvasRows, viewport, op, [&](int j, const CanvasRow& row) {
        if (sline) {
            std::int32_t* out = slineBuffer;
            row.Runs([&](long a, long b) {
                *out++ = static_cast<std::int32_t>(a) + offsetX;
                *out++ = static_cast<std::int32_t>(b) + 1 + offsetX;
            });
            out[0] = out[1] = -1;
            sline(context, j + offsetY, slineBuffer);
        }
        if (bitmap) {
            std::fill(bitmapBuffer, bitmapBuffer + bytes, 0);
            row.Runs([&](long a, long b) {
                for (long x = a; x <= b; ++x) bitmapBuffer[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
            });
            bitmap(context, j + offsetY, bitmapBuffer, bytes);
        }
    });
    if (term) term(context);
    return ok ? 1 : 0;
}
