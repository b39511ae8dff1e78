// The raster kit: tiled 1-bit pictures (TPicture) and the operations the
// raster engine, the pickers and the vectorizer call on them. File import and
// export are in rast_file.h.
//
// Layout the engine reads directly: a picture is a grid of 32 x 32-pixel
// tiles; the directory holds one 32-bit word per tile, tile row after tile
// row. A word is 0 or 1 (all white), 0xFFFFFFFE or 0xFFFFFFFF (all black) or
// a tile handle; the lowest bit is the undo mark and is cleared before any
// test. A handle is an even number of at least 2 and below 0x0FFFFFFE, so it
// never equals a sentinel whichever of the masks 0xFFFFFFFE or 0x0FFFFFFE is
// applied. TPictureTile() turns a handle into the tile's 32 row words.
//
// A row word covers 32 pixels: its bytes in memory order hold pixels 0-7,
// 8-15, 16-23 and 24-31, most significant bit leftmost, a set bit black.
// Read as a little-endian integer, pixel k is bit 8 * (k / 8) + 7 - k % 8.
//
// Operations return 1 for success and 0 (or null) for failure, with the
// reason in rastErrorNumber (see RastError). Not thread-safe: one thread.
#pragma once

#include <bit>
#include <cstdint>

#include "platform/rasterkit/rast_types.h"

static_assert(std::endian::native == std::endian::little, "the tile layout assumes a little-endian host");

inline constexpr std::uint32_t kTPictureMagic = 0x17CE398D;
inline constexpr std::uint32_t kTileWhite = 0;
inline constexpr std::uint32_t kTileBlack = 0xFFFFFFFE;
inline constexpr std::uint32_t kTileUndoMark = 1;
inline constexpr int kTileSize = 32;
inline constexpr int kTileChunkShift = 6;  // tiles per pool chunk: 64
inline constexpr std::uint32_t kTileChunkMask = (1u << kTileChunkShift) - 1;

// One entry of a picture's undo list: a directory word (its index in the
// directory, tile row * tile columns + tile column) and its earlier value.
struct TUndoPair {
    std::uint32_t word;
    std::uint32_t value;
};

struct TPictureStore;  // the kit's own bookkeeping

// The header fields up to tileRow are in the documented order and are read by
// the engine; the rest belong to the kit.
struct TPicture {
    std::uint32_t magic;        // kTPictureMagic while alive, 0 once freed
    std::int32_t rows;
    std::int32_t columns;
    std::uint32_t tileColumns;  // ceil(columns / 32)
    std::uint32_t tileRows;     // ceil(rows / 32)
    std::uint32_t tileCount;
    float columnDpi;
    float rowDpi;
    std::int32_t undoActive;    // non-zero while an undo step is recorded
    TUndoPair* undoList;
    std::uint32_t undoCount;
    std::uint32_t** tileRow;    // per tile row, its first directory word

    std::uint32_t** tileChunks;  // tile pool: chunks of 64 tiles of 32 words
    TPictureStore* store;
};

// The 32 row words of the tile whose directory word is w (neither white nor
// black; the undo mark is ignored).
inline std::uint32_t* TPictureTile(const TPicture* p, std::uint32_t w) {
    std::uint32_t i = (w >> 1) - 1;
    return p->tileChunks[i >> kTileChunkShift] + ((i & kTileChunkMask) << 5);
}
// Directory word of tile (tile row r, tile column c), undo mark cleared.
inline std::uint32_t TPictureWord(const TPicture* p, std::uint32_t r, std::uint32_t c) {
    return p->tileRow[r][c] & ~kTileUndoMark;
}
inline bool TileWordIsWhite(std::uint32_t w) { return (w & ~kTileUndoMark) == kTileWhite; }
inline bool TileWordIsBlack(std::uint32_t w) { return (w & ~kTileUndoMark) == kTileBlack; }
// Bit of pixel k (0..31) of a tile row word.
inline constexpr std::uint32_t TPixelBit(int k) { return 1u << (8 * (k >> 3) + 7 - (k & 7)); }

// Edge masks: word k has pixels k..31 set (word 0 all, word 32 none).
extern const std::uint32_t TPictureMask[33];

// ---- Error word, reporting hook, memory counters

extern int rastErrorNumber;
using RastErrorHook = void (*)(int number, const char* operation);
// The hook is told of every failure (number and operation name) and does
// nothing else; null removes it.
void rastSetErrorHook(RastErrorHook hook);
// Stores number in rastErrorNumber and passes it to the hook.
void rastReportError(int number, const char* operation);

// Bytes the kit has handed out and not taken back, and the peak of that.
long rastMemoryInUse();
long rastMemoryPeak();
void rastResetMemoryPeak();

namespace rastkit_testing {
// Makes the nth tile allocation from now fail as if memory were exhausted (1:
// the next one); only that one fails. 0 switches the fault off. Returns the
// allocations the earlier fault still had to wait for (0: it has struck, or
// there was none).
long FailTileAllocation(long nth);
// Pixel (x, y) of reduced copy level (1: 1/2 .. 4: 1/16), brought up to
// date: 1 black, 0 white, -1 outside it or without memory.
int PyramidPixel(const TPicture* image, int level, long x, long y);
// Drops the picture's reduced copies, to be made again from scratch.
void DropPyramid(TPicture* image);
}  // namespace rastkit_testing

// ---- Allocation, size, resolution

// A blank picture; rows and columns are rounded half up. Error 9 when either
// exceeds 2147483647 or is negative, 1 without memory.
TPicture* rastAllocImage(double rows, double columns);
// A blank picture with the size and resolutions of image.
TPicture* rastAllocRegisterImage(const TPicture* image);
TPicture* AllocLikeTPicture(const TPicture* picture);
// A blank picture; resolutions 0 for the caller to set.
TPicture* AllocTPicture(std::int32_t rows, std::int32_t columns);
TPicture* rastCopyImage(const TPicture* image);
// Release a picture and its tiles. A handle whose magic is 0 (already freed)
// is refused with error 7; freed headers stay readable for a while so that
// such a check is safe.
int rastFreeImage(TPicture* image);
void FreeTPicture(TPicture* picture);
// Every pixel white; with undo active each changed word is recorded.
int rastClearImage(TPicture* image);
int ClearTPicture(TPicture* picture);

double rastGetImageWidth(const TPicture* image);
double rastGetImageHeight(const TPicture* image);
double rastGetImageRowDPI(const TPicture* image);
double rastGetImageColumnDPI(const TPicture* image);
int rastSetImageDPI(TPicture* image, double rowDpi, double columnDpi);

// ---- Uniform tiles, bounds, pixels

// 1 when no pixel is black; first releases tiles that became all white.
int rastImageIsAllWhite(TPicture* image);
int TPictureIsAllWhite(TPicture* picture);
// Release tile buffers that are all white (and all black) into sentinels.
int PackWhiteTPicture(TPicture* picture);
int PackTPicture(TPicture* picture);
// Box of the tiles that are not white: 32 * first tile column/row and
// 32 * last tile column/row + 31; all four 0 for an all-white picture.
int rastGetImageBounds(const TPicture* image, double* xmin, double* ymin, double* xmax, double* ymax);
// Nearest black pixel to the point (coordinates truncated), smallest squared
// distance, first of equals from the top and then from the left. 0 when the
// picture has no black pixel.
int rastFindClosestBlackPixel(const TPicture* image, const gPoint* point, gPoint* found);
// Pixel tests (coordinates truncated); a pixel outside the picture is
// neither black nor white: both answer 0.
int rastPixelIsBlack(const TPicture* image, const gPoint* point);
int rastPixelIsWhite(const TPicture* image, const gPoint* point);
// 1 when (x, y) is inside and black.
int TPicturePixelIsBlack(const TPicture* picture, int x, int y);

// ---- Run lists (sline): pairs (start, stop) with stop one past the run's
// last column, ascending, ended by -1, -1.

// Room for n + 2 integers (a little more is given). Error 9 for n < 0.
std::int32_t* alloc_sline(std::int32_t n);
void free_sline(std::int32_t* list);
// Black runs of row within columns from..to (inclusive); a run reaching to
// ends with to + 1. *last (when given) receives the address of the last
// integer written before the terminator, or list + 1 when there is no run.
// The caller guarantees a row inside the picture and 0 <= from <= to <
// columns, and room for to - from + 3 integers. Returns the number of runs.
int GetSlineTPicture(const TPicture* picture, int row, std::int32_t* list, int from, int to,
                     std::int32_t** last);
// Paint every run of list in row (stops clipped at columns), black for colour
// 1, white otherwise. 0 when a tile cannot be allocated.
int PutSlineTPicture(TPicture* picture, int row, const std::int32_t* list, int colour);
// The same for one span from..to inclusive (clipped to the picture).
int DrawSpanTPicture(TPicture* picture, int row, int from, int to, int colour);
// Paints the pixels set in rows (32 row words in the tile layout) into the
// tile at tile row r, tile column c, black for colour 1, white otherwise;
// pixels outside the picture are left alone. For fills that gather whole
// tiles: one call per tile instead of one per run. 0 when a tile cannot be
// allocated.
int PaintTileTPicture(TPicture* picture, std::uint32_t r, std::uint32_t c, const std::uint32_t* rows, int colour);

// ---- Boolean operations: first = first OP second over the tile rows and
// tile columns both have. With move 1 the second's tiles are taken over or
// released and the second is left all white (error 4 when its undo is active).
// Move other than 0 or 1: error 8.

int rastOrImage(TPicture* first, TPicture* second, int move);
int rastAndImage(TPicture* first, TPicture* second, int move);
int rastAndNotImage(TPicture* first, TPicture* second, int move);
int rastXorImage(TPicture* first, TPicture* second, int move);
int rastNotImage(TPicture* image);
int TPictureOrTPicture(TPicture* first, TPicture* second, int move);
int TPictureAndTPicture(TPicture* first, TPicture* second, int move);
int TPictureAndNotTPicture(TPicture* first, TPicture* second, int move);
int TPictureXorTPicture(TPicture* first, TPicture* second, int move);
int NotTPicture(TPicture* picture);

// ---- Tile-level undo. Only the first change of a tile after recording
// began is recorded.

int rastUndoProtectImage(TPicture* image);   // undo list, recording on
int rastUndoEnableImage(TPicture* image);    // recording on
int rastUndoDisableImage(TPicture* image);   // recording off, recorded state forgotten
int rastUndoResetImage(TPicture* image);     // recorded state forgotten, pixels kept
int rastUndoToggleImage(TPicture* image);    // exchange recorded and present tiles
int rastUndoAbandonImage(TPicture* image);   // forget and drop the undo list
// difference (same size) receives the pixels changed since recording began.
int rastUndoInquireImage(TPicture* image, TPicture* difference);

// ---- Graphics context and drawing

struct RastGC {
    std::int32_t color;      // 0 white, 1 black
    std::int32_t lineWidth;  // pixels, at least 1 when drawing
};

RastGC* rastAllocGC();  // black, width 1
void rastFreeGC(RastGC* gc);
int rastSetGCColor(RastGC* gc, int color);          // error 8 unless 0 or 1
int rastSetGCLineWidth(RastGC* gc, double width);   // rounded; error 2 when negative

// Shapes in the context's colour and width (a width of 0 or 1 is one pixel).
// Errors: 7 no image, 6 no record, 5 no context, 2 a circle radius not above
// 1, 1 out of memory.
int rastPoint(TPicture* image, const gPoint* point, const RastGC* gc);
int rastLine(TPicture* image, const gLine* line, const RastGC* gc);
int rastDrawCircle(TPicture* image, const gCirc* circle, const RastGC* gc);
// Arc counter-clockwise (as seen, row 0 at the top) from start to end angle.
int rastDrawArc(TPicture* image, const gArc* arc, const RastGC* gc);
int rastDrawPline(TPicture* image, const gPline* pline, const RastGC* gc);
// Filled polygon, boundary included, even-odd rule; the width is not used.
int rastDrawFilledPolygon(TPicture* image, const gPgon* polygon, const RastGC* gc);

// Picture-level drawing, clipped to the picture; 0 on failure.
int FillRectangleTPicture(TPicture* picture, int x1, int y1, int x2, int y2, int colour);
int FillPolygonTPicture(TPicture* picture, const RastPoint* points, int count, int colour);
int DrawThinLineTPicture(TPicture* picture, int x1, int y1, int x2, int y2, int colour);
int DrawFilledCircleTPicture(TPicture* picture, int cx, int cy, int radius, int colour);
// The kit's one shared point buffer grown to hold n points and a terminator;
// null with error 1 without memory. Valid until the next call.
RastPoint* getRastPointsBuffer(int n);

// ---- Transforms

// New pictures of the same size with the transformed pixels; pixels leaving
// the picture are lost. keep 0 consumes the given picture, keep 1 leaves it.
// Turning about (px, py) by a takes (x, y) to (px + (x - px) cos a + (y - py)
// sin a, py - (x - px) sin a + (y - py) cos a).
TPicture* rastTranslateImageData(TPicture* image, double dx, double dy, int keep);
TPicture* rastRotateImageData(TPicture* image, const gPoint* point, double angle, int keep);
TPicture* rastScaleImageData(TPicture* image, const gPoint* point, double rowFactor, double columnFactor,
                             int keep);
// Reflection about the line through point at angle to the x axis.
TPicture* rastMirrorImageData(TPicture* image, const gPoint* point, double angle, int keep);
// The whole picture turned by angle on a new canvas just large enough for
// the four turned corners (quarter turns exchange rows and columns exactly).
// The given picture stays.
TPicture* rastRotateImage(TPicture* image, double angle);
// A new picture: the whole picture scaled by the factors (size rounded).
TPicture* rastScaleImage(TPicture* image, double rowFactor, double columnFactor);
// A new picture of columns x rows (rounded half up) holding window of image
// scaled to that size, with image's resolutions. Error 6 without a window.
TPicture* rastScaleImageWindow(const TPicture* image, double columns, double rows, const gExtents* window);
// Change the size in place keeping pixels at their coordinates (error 3
// while undo is active).
int rastResizeImage(TPicture* image, double rows, double columns);
// New pictures: rows reversed (upside down) / columns reversed, mirroring
// the whole tile grid, so the mirrored dimension becomes a multiple of 32.
TPicture* rastHorizontalMirrorImage(TPicture* image);
TPicture* rastVerticalMirrorImage(TPicture* image);
// Transpose in place: (x, y) becomes (y, x).
int MirrorDiagonalTPicture(TPicture* picture);
// Exchange the header's dimensions and resolutions without moving pixels
// (error 3 while undo is active).
int MirrorDiagonaTPicturePanic(TPicture* picture);

// ---- Display

// Reduced copies of a picture for display (1/2, 1/4, 1/8, 1/16, each pixel
// the OR of the 2 x 2 below it), made here and kept up to date after the
// kit's edits tile by tile, the tiles an edit touched redone at the next use.
// Error 1 without memory.
int rastBuildImagePyramid(const TPicture* image);
// Bytes the picture's reduced copies hold; 0 while it has none.
long rastImagePyramidBytes(const TPicture* image);

// Called for every black run of every canvas row, rows in order, runs left
// to right: canvas columns first..last (inclusive) plus the x offset, row
// numbered from the y offset.
using RastZoomFunction = void (*)(int first, int last, int row);
using RastZoomFunctionCtx = void (*)(void* context, int first, int last, int row);
// Renders viewport (image pixels; xmax and ymax exclusive) onto a canvas of
// canvasColumns x canvasRows. Error 8 for a viewport starting below 0 or
// ending beyond the picture; nothing is called for an empty canvas.
int rastDisplayImageAsLineDraw(const TPicture* image, RastZoomFunction zoom, int offsetX, int offsetY,
                               int canvasColumns, int canvasRows, const gExtents* viewport);
int rastDisplayImageAsLineDrawCtx(const TPicture* image, RastZoomFunctionCtx zoom, void* context, int offsetX,
                                  int offsetY, int canvasColumns, int canvasRows, const gExtents* viewport);

// A line-draw display prepared once and drawn in pieces of canvas rows, the
// pieces in any order and side by side on several threads (the one thing
// in the kit that may be): each row gets the runs the whole display gives
// it. Preparing brings the picture's reduced copies up to date; the
// picture must not change until the display is freed. Null with error 8
// as the display, or 1 without memory.
struct RastPreparedDisplay;
RastPreparedDisplay* rastPrepareDisplay(const TPicture* image, int canvasColumns, int canvasRows,
                                        const gExtents* viewport);
// Canvas rows [firstRow, endRow) (clipped to the canvas), rows in order.
// Reports no error: 0 without memory or without a display or function.
int rastDisplayPreparedRows(const RastPreparedDisplay* display, RastZoomFunctionCtx zoom, void* context, int offsetX,
                            int offsetY, int firstRow, int endRow);
void rastFreePreparedDisplay(RastPreparedDisplay* display);
// While defer is set (per thread), the line-draw displays of that thread
// draw nothing: each is prepared and handed to defer with its offsets, the
// display then being defer's to free. Null draws again.
using RastDeferDisplay = void (*)(void* context, RastPreparedDisplay* display, int offsetX, int offsetY);
void rastDeferDisplays(RastDeferDisplay defer, void* context);

// Scan-line display: init(context) before (0 stops the display), then per
// canvas row the scan-line function with the row's black runs (an sline in
// slineBuffer, canvas columns) and, when given, the bitmap function with the
// row's bits (MSB first, 1 black, in bitmapBuffer of (canvasColumns + 7) / 8
// bytes), then term(context). A given slineBuffer holds canvasColumns + 3
// integers; buffers may be null, the kit then uses its own.
using RastDisplayInit = int (*)(void* context);
using RastDisplayTerm = void (*)(void* context);
using RastDisplaySline = void (*)(void* context, int row, const std::int32_t* runs);
using RastDisplayBitmap = void (*)(void* context, int row, const std::uint8_t* bits, int bytes);
int rastDisplayImage(const TPicture* image, void* context, RastDisplayInit init, RastDisplayTerm term,
                     std::int32_t* slineBuffer, RastDisplaySline sline, std::uint8_t* bitmapBuffer,
                     RastDisplayBitmap bitmap, int canvasColumns, int canvasRows, int offsetX, int offsetY,
                     const gExtents* viewport);
