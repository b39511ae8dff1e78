// Transforms of pictures: translate, rotate, scale and mirror of the content,
// the whole-picture turn, scale, window scale, resize, mirrors of the tile
// grid and the diagonal mirror.
//
// Resampling is nearest-neighbour by inverse mapping: each target pixel takes
// the source pixel its own position maps back to, so no holes appear. Pixel
// (x, y) stands for the point (x, y).
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "platform/rasterkit/internal/store.h"

using namespace rastkit;

namespace {

// Source position of target pixel (X, Y): (m00 X + m01 Y + tx, m10 X + m11 Y + ty).
struct Affine {
    // The callers fill this struct by position, so the order of the fields matters: the first
    // three give the source x, the last three the source y.
    double m00, m01, tx, m10, m11, ty;
};

// Fills dst (white) from src through the inverse map, one target word at a
// time. White source tiles are skipped cheaply.
bool Resample(const TPicture* src, TPicture* dst, const Affine& a, const char* op) {
    // dst has to be all white on entry, since target tiles without a black pixel are skipped and
    // not written. On false dst is partly filled, and the caller frees it.
    const long W = src->columns, H = src->rows;
    std::uint32_t word[32];
    for (std::uint32_t tr = 0; tr < dst->tileRows; ++tr) {
        for (std::uint32_t tc = 0; tc < dst->tileColumns; ++tc) {
            // Quick rejection: map the tile's corners; if the whole source
            // box they span is white or outside, leave the tile white.
            double xs[4], ys[4];
            // The map turns the tile into a parallelogram whose extremes are at its corners, so
            // four mapped points bound the source positions it can use. The corners are taken one
            // pixel outside the tile as a margin.
            int k = 0;
            for (double Y : {tr * 32.0 - 1, tr * 32.0 + 32})
                for (double X : {tc * 32.0 - 1, tc * 32.0 + 32}) {
                    xs[k] = a.m00 * X + a.m01 * Y + a.tx;
                    ys[k] = a.m10 * X + a.m11 * Y + a.ty;
                    ++k;
                }
            double bx0 = *std::min_element(xs, xs + 4), bx1 = *std::max_element(xs, xs + 4);
            double by0 = *std::min_element(ys, ys + 4), by1 = *std::max_element(ys, ys + 4);
            if (bx1 < -1 || by1 < -1 || bx0 > W || by0 > H) continue;
            long sc0 = std::max(0L, static_cast<long>(std::floor(bx0)) >> 5);
            // Rounding to the nearest pixel can go above the floor but not below it, hence the
            // added 1 at the upper end alone.
            long sc1 = std::min<long>(src->tileColumns - 1, static_cast<long>(std::floor(bx1 + 1)) >> 5);
            long sr0 = std::max(0L, static_cast<long>(std::floor(by0)) >> 5);
            long sr1 = std::min<long>(src->tileRows - 1, static_cast<long>(std::floor(by1 + 1)) >> 5);
            bool any = false;
            for (long r = sr0; r <= sr1 && !any; ++r)
                for (long c = sc0; c <= sc1 && !any; ++c) any = !TileWordIsWhite(src->tileRow[r][c]);
            if (!any) continue;

            bool black = false;
            // Fixed point along the row: 20 fraction bits keep 32 steps exact
            // to far below a pixel, and exact for the quarter-turn factors.
            constexpr double kOne = 1 << 20;
            const long long dx = std::llround(a.m00 * kOne), dy = std::llround(a.m10 * kOne);
            for (int y = 0; y < 32; ++y) {
                double Y = tr * 32.0 + y;
                double X0 = tc * 32.0;
                double sx = a.m00 * X0 + a.m01 * Y + a.tx, sy = a.m10 * X0 + a.m11 * Y + a.ty;
                // Adding a half makes the later shift round to the nearest: 2.7 becomes 3.2 and
                // reads pixel 3, -0.4 reads pixel 0, and -0.6 gives -1, which is outside. Each row
                // starts afresh, so step errors do not build up down the tile.
                long long fx = std::llround((sx + 0.5) * kOne), fy = std::llround((sy + 0.5) * kOne);
                std::uint32_t be = 0;
                for (int x = 0; x < 32; ++x, fx += dx, fy += dy) {
                    long ix = static_cast<long>(fx >> 20), iy = static_cast<long>(fy >> 20);
                    if (ix < 0 || iy < 0 || ix >= W || iy >= H) continue;
                    std::uint32_t w = src->tileRow[iy >> 5][ix >> 5] & ~kTileUndoMark;
                    if (w == kTileWhite) continue;
                    if (w == kTileBlack || (TPictureTile(src, w)[iy & 31] & TPixelBit(static_cast<int>(ix & 31))))
                        be |= 0x80000000u >> x;
                }
                // The bits were collected with the leftmost pixel highest; the byte swap gives the
                // stored order, which TPixelBit tests directly.
                word[y] = __builtin_bswap32(be);
                black |= be != 0;
            }
            if (!black) continue;
            // Positions beyond the target's edge can map back onto black source pixels, so an edge
            // tile is masked before StoreTile, which does not mask.
            if (!TileIsFull(dst, tr, tc)) MaskTile(dst, tr, tc, word);
            if (!StoreTile(dst, tr * dst->tileColumns + tc, word, op)) return false;
        }
    }
    return true;
}

// Takes long because a mirror can ask for more than the 32-bit limit: 2147483647 rows fill
// 67108864 tile rows, and 32 times that is 2147483648, which is refused here.
TPicture* NewLike(const TPicture* src, long rows, long cols, const char* op) {
    if (rows < 0 || cols < 0 || rows > 2147483647L || cols > 2147483647L) return FailNull<TPicture>(RAST_ERR_SIZE, op);
    TPicture* p = AllocTPicture(static_cast<std::int32_t>(rows), static_cast<std::int32_t>(cols));
    if (!p) return nullptr;
    p->rowDpi = src->rowDpi;
    p->columnDpi = src->columnDpi;
    return p;
}

// Applies the inverse map into a new picture of the same size; consumes the
// source with keep 0 (only on success).
TPicture* SameSize(TPicture* image, const Affine& a, int keep, const char* op) {
    if (!Alive(image)) return FailNull<TPicture>(RAST_ERR_NO_IMAGE, op);
    if (keep != 0 && keep != 1) return FailNull<TPicture>(RAST_ERR_MODE, op);
    // An image with undo active may not be consumed. With keep 1 it is just read, so its undo
    // state does not matter.
    if (keep == 0 && image->undoActive) return FailNull<TPicture>(RAST_ERR_UNDO_SHIFT, op);
    for (double v : {a.m00, a.m01, a.tx, a.m10, a.m11, a.ty})
        if (!std::isfinite(v) || std::fabs(v) > 1e12) return FailNull<TPicture>(RAST_ERR_RANGE, op);
    TPicture* out = NewLike(image, image->rows, image->columns, op);
    if (!out) return nullptr;
    if (!Resample(image, out, a, op)) {
        FreeTPicture(out);
        return nullptr;
    }
    // Freed after the result is complete, so a failure leaves the source intact. With keep 0 the
    // caller must go on with the returned pointer.
    if (keep == 0) FreeTPicture(image);
    return out;
}

bool PointOk(const gPoint* p) { return p && std::isfinite(p->x) && std::isfinite(p->y); }

// Exact 0 and +-1 for quarter turns so that they move pixels exactly.
void CosSin(double angle, double* c, double* s) {
    *c = std::cos(angle);
    *s = std::sin(angle);
    for (double* v : {c, s}) {
        // In double the cosine of a quarter turn comes out near 6e-17 instead of 0, and the test
        // for c == 0 in rastRotateImage would then miss it.
        if (std::fabs(*v) < 1e-12) *v = 0;
        if (std::fabs(std::fabs(*v) - 1) < 1e-12) *v = *v > 0 ? 1 : -1;
    }
}

}  // namespace

// Shifts by whole pixels, rounding halves up: 2.5 moves by 3 and -2.5 by -2. Pixels pushed over
// the edge are lost and the uncovered strip is white.
TPicture* rastTranslateImageData(TPicture* image, double dx, double dy, int keep) {
    static const char* op = "rastTranslateImageData";
    if (!Alive(image)) return FailNull<TPicture>(RAST_ERR_NO_IMAGE, op);
    if (!std::isfinite(dx) || !std::isfinite(dy)) return FailNull<TPicture>(RAST_ERR_RANGE, op);
    if (keep != 0 && keep != 1) return FailNull<TPicture>(RAST_ERR_MODE, op);
    if (keep == 0 && image->undoActive) return FailNull<TPicture>(RAST_ERR_UNDO_SHIFT, op);
    double rx = std::floor(dx + 0.5), ry = std::floor(dy + 0.5);
    TPicture* out = NewLike(image, image->rows, image->columns, op);
    if (!out) return nullptr;
    // Whole rows move as runs; a shift beyond the picture leaves it blank.
    if (std::fabs(rx) < image->columns && std::fabs(ry) < image->rows) {
        long sx = static_cast<long>(rx), sy = static_cast<long>(ry);
        // Room for the worst case: 5 columns hold at most 3 separate runs, which is 6 numbers, and
        // the closing pair of -1 makes 8 = 5 + 3.
        std::int32_t* list = alloc_sline(image->columns + 3);
        if (!list) {
            FreeTPicture(out);
            return nullptr;
        }
        for (long y = std::max(0L, -sy); y < image->rows && y + sy < image->rows; ++y) {
            GetSlineTPicture(image, static_cast<int>(y), list, 0, image->columns - 1, nullptr);
            std::int32_t* w = list;
            // A run is a start and an end, the end being one past the last black pixel. Runs are
            // shifted, clipped and written back to the same list; w cannot pass r, because each
            // run read gives at most one run written.
            for (std::int32_t* r = list; r[0] != -1; r += 2) {
                long a = r[0] + sx, b = r[1] + sx;
                // With 100 columns and sx = -5, a run 3..9 becomes -2..4 and is clipped to 0..4,
                // while a run 1..5 becomes -4..0 and is dropped.
                if (b <= 0 || a >= image->columns) continue;
                w[0] = static_cast<std::int32_t>(std::max(0L, a));
                w[1] = static_cast<std::int32_t>(std::min<long>(b, image->columns));
                w += 2;
            }
            w[0] = w[1] = -1;
            if (!PutSlineTPicture(out, static_cast<int>(y + sy), list, 1)) {
                free_sline(list);
                FreeTPicture(out);
                return nullptr;
            }
        }
        free_sline(list);
    }
    if (keep == 0) FreeTPicture(image);
    return out;
}

// Turns the content about point within the same picture size; what leaves it is lost. A positive
// angle is counter-clockwise as seen: a quarter turn about (10, 10) brings source pixel (15, 10)
// to (10, 5).
TPicture* rastRotateImageData(TPicture* image, const gPoint* point, double angle, int keep) {
    static const char* op = "rastRotateImageData";
    if (!PointOk(point) || !std::isfinite(angle)) return FailNull<TPicture>(point ? RAST_ERR_RANGE : RAST_ERR_NO_ARGUMENT, op);
    double c, s;
    CosSin(angle, &c, &s);
    // Inverse of the turn (x - p) -> [[c, s], [-s, c]] (x - p).
    double px = point->x, py = point->y;
    // The offsets make the point map to itself: at X = px, Y = py the terms with c and s cancel,
    // and px and py remain.
    Affine a{c, -s, px - c * px + s * py, s, c, py - s * px - c * py};
    return SameSize(image, a, keep, op);
}

// Scales the content about point, which stays in place, within the same picture size. Negative
// factors are accepted and mirror the content as well.
TPicture* rastScaleImageData(TPicture* image, const gPoint* point, double rowFactor, double columnFactor, int keep) {
    static const char* op = "rastScaleImageData";
    if (!point) return FailNull<TPicture>(RAST_ERR_NO_ARGUMENT, op);
    // The lower limit keeps the reciprocals below 1e9. Written as !(a > b), the test refuses NaN
    // too.
    if (!PointOk(point) || !(std::fabs(rowFactor) > 1e-9) || !(std::fabs(columnFactor) > 1e-9) ||
        !std::isfinite(rowFactor) || !std::isfinite(columnFactor))
        return FailNull<TPicture>(RAST_ERR_RANGE, op);
    double px = point->x, py = point->y;
    // With columnFactor 2 and px = 10 the offset is 5, so target column 14 reads source column 7 +
    // 5 = 12.
    Affine a{1 / columnFactor, 0, px - px / columnFactor, 0, 1 / rowFactor, py - py / rowFactor};
    return SameSize(image, a, keep, op);
}

// Mirrors the content about the line through point at the given angle, keeping the size. Angle 0
// exchanges rows y and 2 * py - y; a quarter turn exchanges columns x and 2 * px - x.
TPicture* rastMirrorImageData(TPicture* image, const gPoint* point, double angle, int keep) {
    static const char* op = "rastMirrorImageData";
    if (!PointOk(point) || !std::isfinite(angle)) return FailNull<TPicture>(point ? RAST_ERR_RANGE : RAST_ERR_NO_ARGUMENT, op);
    // The line's direction as seen (row 0 at the top) is (cos t, -sin t);
    // reflection 2 d d^T - I is its own inverse.
    double c2, s2;
    CosSin(2 * angle, &c2, &s2);
    double m00 = c2, m01 = -s2, m10 = -s2, m11 = -c2;
    double px = point->x, py = point->y;
    Affine a{m00, m01, px - m00 * px - m01 * py, m10, m11, py - m10 * px - m11 * py};
    return SameSize(image, a, keep, op);
}

// Returns a new picture sized to the box around the turned one; image is neither changed nor
// freed.
TPicture* rastRotateImage(TPicture* image, double angle) {
    static const char* op = "rastRotateImage";
    if (!Alive(image)) return FailNull<TPicture>(RAST_ERR_NO_IMAGE, op);
    if (!std::isfinite(angle)) return FailNull<TPicture>(RAST_ERR_RANGE, op);
    double c, s;
    CosSin(angle, &c, &s);
    double W = image->columns, H = image->rows;
    // 100 columns by 50 rows at 45 degrees give 0.7071 * 150 = 106.07, so 106 columns, and
    // likewise 106 rows.
    long nw = static_cast<long>(std::floor(std::fabs(c) * W + std::fabs(s) * H + 0.5));
    long nh = static_cast<long>(std::floor(std::fabs(s) * W + std::fabs(c) * H + 0.5));
    TPicture* out = NewLike(image, nh, nw, op);
    if (!out) return nullptr;
    if (c == 0 || s == 0) {  // quarter turns: the resolutions follow the axes
        if (c == 0) std::swap(out->rowDpi, out->columnDpi);
    }
    // Centre to centre: target (X, Y) - c' = M (x - c).
    double cx = (W - 1) / 2, cy = (H - 1) / 2, ncx = (nw - 1) / 2.0, ncy = (nh - 1) / 2.0;
    // A quarter turn of 3 columns by 2 rows gives 2 by 3, with centres (1, 0.5) and (0.5, 1):
    // source x = 2 - Y, source y = X. The half pixels cancel, so each pixel moves exactly.
    Affine a{c, -s, cx - c * ncx + s * ncy, s, c, cy - s * ncx - c * ncy};
    if (!Resample(image, out, a, op)) {
        FreeTPicture(out);
        return nullptr;
    }
    return out;
}

TPicture* rastScaleImage(TPicture* image, double rowFactor, double columnFactor) {
    static const char* op = "rastScaleImage";
    if (!Alive(image)) return FailNull<TPicture>(RAST_ERR_NO_IMAGE, op);
    if (!(rowFactor > 0) || !(columnFactor > 0) || !std::isfinite(rowFactor) || !std::isfinite(columnFactor))
        return FailNull<TPicture>(RAST_ERR_RANGE, op);
    // A small factor can round a side to 0, which gives an empty picture and not an error.
    double nr = std::floor(image->rows * rowFactor + 0.5), nc = std::floor(image->columns * columnFactor + 0.5);
    if (nr > 2147483647.0 || nc > 2147483647.0) return FailNull<TPicture>(RAST_ERR_SIZE, op);
    TPicture* out = NewLike(image, static_cast<long>(nr), static_cast<long>(nc), op);
    if (!out) return nullptr;
    // Pixel centres map to pixel centres.
    double fx = nc > 0 ? image->columns / nc : 1, fy = nr > 0 ? image->rows / nr : 1;
    // Halving the width gives fx = 2 and offset 0.5: target 0 reads position 0.5, which rounds up
    // to pixel 1, and target 1 reads pixel 3.
    Affine a{fx, 0, (fx - 1) / 2, 0, fy, (fy - 1) / 2};
    if (!Resample(image, out, a, op)) {
        FreeTPicture(out);
        return nullptr;
    }
    return out;
}

// Scales the part of image inside window to the given size. The corners may come in either order,
// and the window may reach outside the picture, where the result stays white.
TPicture* rastScaleImageWindow(const TPicture* image, double columns, double rows, const gExtents* window) {
    static const char* op = "rastScaleImageWindow";
    if (!Alive(image)) return FailNull<TPicture>(RAST_ERR_NO_IMAGE, op);
    if (!window) return FailNull<TPicture>(RAST_ERR_NO_ARGUMENT, op);
    if (!(columns >= 0) || !(rows >= 0) || columns > 2147483647.0 || rows > 2147483647.0)
        return FailNull<TPicture>(RAST_ERR_SIZE, op);
    for (double v : {window->xmin, window->ymin, window->xmax, window->ymax})
        if (!(std::fabs(v) < 1e9)) return FailNull<TPicture>(RAST_ERR_RANGE, op);
    long nc = static_cast<long>(std::floor(columns + 0.5)), nr = static_cast<long>(std::floor(rows + 0.5));
    TPicture* out = NewLike(image, nr, nc, op);
    if (!out) return nullptr;
    double x0 = std::min(window->xmin, window->xmax), x1 = std::max(window->xmin, window->xmax);
    double y0 = std::min(window->ymin, window->ymax), y1 = std::max(window->ymin, window->ymax);
    // The window's corners are inclusive pixels: xmax - xmin + 1 columns.
    double ww = std::floor(x1) - std::floor(x0) + 1, wh = std::floor(y1) - std::floor(y0) + 1;
    double ix0 = std::floor(x0), iy0 = std::floor(y0);
    bool ok;
    if (nc > 0 && nr > 0 && ww == nc && wh == nr) {
        // Same size: a plain copy of the window, row by row as runs.
        ok = true;
        std::int32_t* list = alloc_sline(nc + 3);
        if (!list) {
            FreeTPicture(out);
            return nullptr;
        }
        // First and last source column lying both in the window and in the picture, inclusive. lo
        // > hi means no overlap; the loop then does not run and the result stays white.
        long lo = std::max(0L, static_cast<long>(ix0)), hi = std::min<long>(image->columns - 1, static_cast<long>(ix0) + nc - 1);
        for (long y = 0; y < nr && ok && lo <= hi; ++y) {
            long sy = static_cast<long>(iy0) + y;
            if (sy < 0 || sy >= image->rows) continue;
            GetSlineTPicture(image, static_cast<int>(sy), list, static_cast<int>(lo), static_cast<int>(hi), nullptr);
            for (std::int32_t* r = list; r[0] != -1; r += 2) {
                // Back to window coordinates: with ix0 = 100 a run 110..120 becomes 10..20. No
                // clipping is needed, as the runs were read between lo and hi.
                r[0] -= static_cast<std::int32_t>(ix0);
                r[1] -= static_cast<std::int32_t>(ix0);
            }
            ok = PutSlineTPicture(out, static_cast<int>(y), list, 1) != 0;
        }
        free_sline(list);
    } else {
        double fx = nc > 0 ? ww / nc : 1, fy = nr > 0 ? wh / nr : 1;
        Affine a{fx, 0, ix0 + (fx - 1) / 2, 0, fy, iy0 + (fy - 1) / 2};
        ok = Resample(image, out, a, op);
    }
    if (!ok) {
        FreeTPicture(out);
        return nullptr;
    }
    return out;
}

// Crops or extends at the right and the bottom, in place. Tiles move by handle, so no pixels are
// copied except in edge tiles that need masking.
int rastResizeImage(TPicture* image, double rows, double columns) {
    static const char* op = "rastResizeImage";
    if (!Alive(image)) return Fail(RAST_ERR_NO_IMAGE, op);
    if (!(rows >= 0) || !(columns >= 0) || rows > 2147483647.0 || columns > 2147483647.0) return Fail(RAST_ERR_SIZE, op);
    if (image->undoActive) return Fail(RAST_ERR_UNDO_SHIFT, op);
    // Forget any recorded state: the directory is rebuilt.
    rastUndoResetImage(image);
    auto nr = static_cast<std::int32_t>(std::floor(rows + 0.5));
    auto nc = static_cast<std::int32_t>(std::floor(columns + 0.5));
    std::vector<std::uint32_t> old;
    try {
        // Copied because Shape replaces the directory, and the handles of the tiles in use would
        // be lost with it.
        old = image->store->directory;
    } catch (const std::bad_alloc&) {
        return Fail(RAST_ERR_NO_MEMORY, op);
    }
    std::uint32_t otc = image->tileColumns, otr = image->tileRows;
    if (!Shape(image, nr, nc)) {
        SyncHeader(image);
        return Fail(RAST_ERR_NO_MEMORY, op);
    }
    // Shape leaves a white directory; move the tiles over.
    for (std::uint32_t r = 0; r < otr; ++r)
        for (std::uint32_t c = 0; c < otc; ++c) {
            std::uint32_t w = old[r * otc + c] & ~kTileUndoMark;
            if (r < image->tileRows && c < image->tileColumns) {
                // Handles stay valid across Shape, which leaves the chunks alone. With 4 instead
                // of 3 tile columns, the tile at row 1, column 2 goes from index 5 to 6.
                image->store->directory[r * image->tileColumns + c] = w;
            } else if (IsHandle(w)) {
                // Without this, tiles outside the new grid would stay taken until the picture is
                // freed.
                ReleaseTile(image, w);
            }
        }
    // Edge tiles of the new size lose the pixels beyond it.
    std::uint32_t tmp[32];
    for (std::uint32_t r = 0; r < image->tileRows; ++r)
        for (std::uint32_t c = 0; c < image->tileColumns; ++c) {
            if (TileIsFull(image, r, c)) continue;
            std::uint32_t idx = r * image->tileColumns + c;
            std::uint32_t w = image->store->directory[idx];
            if (w == kTileWhite) continue;
            // A uniform black tile that has become an edge tile is expanded here, masked, and then
            // stored with words of its own.
            LoadTile(image, w, tmp);
            MaskTile(image, r, c, tmp);
            if (!StoreTile(image, idx, tmp, op)) return 0;
        }
    return 1;
}

namespace {

// Swaps neighbouring bits, then pairs, nibbles, bytes and halves. A bit at position 0 moves to 1,
// 3, 7, 15 and at last 31.
std::uint32_t ReverseBits(std::uint32_t v) {
    v = ((v >> 1) & 0x55555555u) | ((v & 0x55555555u) << 1);
    v = ((v >> 2) & 0x33333333u) | ((v & 0x33333333u) << 2);
    v = ((v >> 4) & 0x0F0F0F0Fu) | ((v & 0x0F0F0F0Fu) << 4);
    v = ((v >> 8) & 0x00FF00FFu) | ((v & 0x00FF00FFu) << 8);
    return (v >> 16) | (v << 16);
}

// Copies tile words from src into dst through a tile-position map and a
// per-tile transform of the 32 row words.
template <class Map, class Fn>
TPicture* MirrorGrid(TPicture* src, long rows, long cols, Map map, Fn fn, const char* op) {
    // map must send different tiles to different places inside the new grid, as each result
    // overwrites its target. fn has to write all 32 words of b, which is not cleared between
    // tiles. On failure the new picture is freed and src is untouched.
    TPicture* out = NewLike(src, rows, cols, op);
    if (!out) return nullptr;
    std::uint32_t a[32], b[32];
    for (std::uint32_t r = 0; r < src->tileRows; ++r)
        for (std::uint32_t c = 0; c < src->tileColumns; ++c) {
            std::uint32_t w = src->tileRow[r][c] & ~kTileUndoMark;
            if (w == kTileWhite) continue;
            auto [nr, ncol] = map(r, c);
            LoadTile(src, w, a);
            fn(a, b);
            if (!TileIsFull(out, nr, ncol)) MaskTile(out, nr, ncol, b);
            if (!StoreTile(out, nr * out->tileColumns + ncol, b, op)) {
                FreeTPicture(out);
                return nullptr;
            }
        }
    return out;
}

// Pixel (x, y) of in becomes (y, x) of out: column 3 of row 10 goes to column 10 of row 3. The
// inner loop runs once per black pixel, so sparse tiles are quick.
void Transpose(const std::uint32_t* in, std::uint32_t* out) {
    std::uint32_t be[32], res[32] = {};
    for (int y = 0; y < 32; ++y) be[y] = __builtin_bswap32(in[y]);
    for (int y = 0; y < 32; ++y) {
        std::uint32_t v = be[y];
        while (v) {
            int x = std::countl_zero(v);
            // Clears the bit just handled; without this the loop would not end.
            v &= ~(0x80000000u >> x);
            res[x] |= 0x80000000u >> y;
        }
    }
    for (int x = 0; x < 32; ++x) out[x] = __builtin_bswap32(res[x]);
}

}  // namespace

// Turns the picture upside down by whole tile rows, so the height is rounded up to a multiple of
// 32: 40 rows give 64, source row 39 lands on row 24, and the 24 padding rows come out on top.
TPicture* rastHorizontalMirrorImage(TPicture* image) {
    static const char* op = "rastHorizontalMirrorImage";
    if (!Alive(image)) return FailNull<TPicture>(RAST_ERR_NO_IMAGE, op);
    std::uint32_t tr = image->tileRows;
    return MirrorGrid(
        image, static_cast<long>(tr) * 32, image->columns,
        [tr](std::uint32_t r, std::uint32_t c) { return std::pair{tr - 1 - r, c}; },
        [](const std::uint32_t* a, std::uint32_t* b) {
            for (int y = 0; y < 32; ++y) b[y] = a[31 - y];
        },
        op);
}

// Exchanges left and right by whole tile columns, with the width rounded up in the same way: 40
// columns give 64, and column 0 goes to column 63.
TPicture* rastVerticalMirrorImage(TPicture* image) {
    static const char* op = "rastVerticalMirrorImage";
    if (!Alive(image)) return FailNull<TPicture>(RAST_ERR_NO_IMAGE, op);
    std::uint32_t tc = image->tileColumns;
    return MirrorGrid(
        image, image->rows, static_cast<long>(tc) * 32,
        [tc](std::uint32_t r, std::uint32_t c) { return std::pair{r, tc - 1 - c}; },
        [](const std::uint32_t* a, std::uint32_t* b) {
            // The byte swaps put the word into pixel order and back, so pixel x of the tile goes
            // to 31 - x.
            for (int y = 0; y < 32; ++y) b[y] = __builtin_bswap32(ReverseBits(__builtin_bswap32(a[y])));
        },
        op);
}

// Exchanges x and y under the same header: MirrorGrid builds the transposed copy and Adopt moves
// its store into picture. If the copy fails, picture is unchanged. The caller must pass a live
// picture.
int MirrorDiagonalTPicture(TPicture* picture) {
    static const char* op = "MirrorDiagonalTPicture";
    if (picture->undoActive) return Fail(RAST_ERR_UNDO_SHIFT, op);
    TPicture* out = MirrorGrid(
        picture, picture->columns, picture->rows,
        [](std::uint32_t r, std::uint32_t c) { return std::pair{c, r}; }, Transpose, op);
    if (!out) return 0;
    std::swap(out->rowDpi, out->columnDpi);
    // Read before Adopt, which frees out and does not carry the resolutions over.
    float rd = out->rowDpi, cd = out->columnDpi;
    Adopt(picture, out);
    picture->rowDpi = rd;
    picture->columnDpi = cd;
    return 1;
}

// Exchanges the dimensions without allocating tiles or moving directory words. In a grid of 2 tile
// rows by 3 columns, entry 3 is row 1, column 0; read as 3 by 2 it is row 1, column 1.
int MirrorDiagonaTPicturePanic(TPicture* picture) {
    static const char* op = "MirrorDiagonaTPicturePanic";
    if (picture->undoActive) return Fail(RAST_ERR_UNDO_SHIFT, op);
    // Only the shape changes; the directory keeps its tile count, read with
    // the exchanged tile rows and columns.
    MarkAllTiles(picture);
    std::swap(picture->rows, picture->columns);
    std::swap(picture->tileRows, picture->tileColumns);
    std::swap(picture->rowDpi, picture->columnDpi);
    long before = static_cast<long>(picture->store->rowTable.capacity() * sizeof(void*));
    try {
        // SyncHeader writes one entry for each tile row, so the table must have its new length
        // first.
        picture->store->rowTable.resize(picture->tileRows);
        Account(static_cast<long>(picture->store->rowTable.capacity() * sizeof(void*)) - before);
    } catch (const std::bad_alloc&) {
        // A resize that throws leaves the table as it was, so swapping the three pairs back
        // restores the header.
        std::swap(picture->rows, picture->columns);
        std::swap(picture->tileRows, picture->tileColumns);
        std::swap(picture->rowDpi, picture->columnDpi);
        return Fail(RAST_ERR_NO_MEMORY, op);
    }
    SyncHeader(picture);
    return 1;
}
