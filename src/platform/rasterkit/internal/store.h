// Kit-private helpers over a picture's directory, tile pool and undo list,
// shared by the kit's source files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/rasterkit/internal/pyramid.h"
#include "platform/rasterkit/rasterkit.h"

struct TPictureStore {
    std::vector<std::uint32_t> directory;
    std::vector<std::uint32_t*> rowTable;
    std::vector<std::uint32_t*> chunks;
    std::vector<std::uint32_t> freeTiles;  // indices of released tiles
    std::uint32_t tilesMade = 0;           // indices handed out so far
    std::vector<TUndoPair> undo;
    bool undoProtected = false;
    rastkit::TPyramid* pyramid = nullptr;  // made at first need
};

namespace rastkit {

// Accounting of the bytes the kit holds (rastMemoryInUse).
void Account(long delta);

// Error helpers: report and return the failure value.
inline int Fail(int number, const char* op) {
    rastReportError(number, op);
    return 0;
}
template <class T>
T* FailNull(int number, const char* op) {
    rastReportError(number, op);
    return nullptr;
}

inline bool IsHandle(std::uint32_t w) {
    w &= ~kTileUndoMark;
    return w != kTileWhite && w != kTileBlack;
}

// True when tile (r, c) lies wholly inside the picture.
inline bool TileIsFull(const TPicture* p, std::uint32_t r, std::uint32_t c) {
    return (r + 1) * 32u <= static_cast<std::uint32_t>(p->rows) && (c + 1) * 32u <= static_cast<std::uint32_t>(p->columns);
}
// Row word mask of the pixels of tile column c that are inside the picture.
inline std::uint32_t ColumnMask(const TPicture* p, std::uint32_t c) {
    std::uint32_t inside = static_cast<std::uint32_t>(p->columns) - c * 32u;
    return inside >= 32 ? 0xFFFFFFFFu : ~TPictureMask[inside];
}
// Rows of tile row r that are inside the picture.
inline int RowsInside(const TPicture* p, std::uint32_t r) {
    std::uint32_t inside = static_cast<std::uint32_t>(p->rows) - r * 32u;
    return inside >= 32 ? 32 : static_cast<int>(inside);
}
// Clears the pixels of tile (r, c) that lie outside the picture.
void MaskTile(const TPicture* p, std::uint32_t r, std::uint32_t c, std::uint32_t* t);

// A new tile buffer (contents undefined); its handle, or 0 without memory.
std::uint32_t NewTile(TPicture* p);
void ReleaseTile(TPicture* p, std::uint32_t handle);

// The buffer of directory word idx made private and ready for writing: a
// uniform tile gets a buffer, and the first change while recording saves the
// earlier word. Null (error 1 reported under op) without memory.
std::uint32_t* WritableTile(TPicture* p, std::uint32_t idx, const char* op);
// Replaces directory word idx by value (a sentinel or a handle of p's pool),
// recording the earlier word when needed. False without memory.
bool SetTileWord(TPicture* p, std::uint32_t idx, std::uint32_t value, const char* op);
// Stores the 32 words of content into tile idx when they differ from what it
// holds, using a sentinel when the content is uniform.
bool StoreTile(TPicture* p, std::uint32_t idx, const std::uint32_t* content, const char* op);
// Expands directory word w of p into 32 row words.
void LoadTile(const TPicture* p, std::uint32_t w, std::uint32_t* out);

// Sets the header's tile arithmetic and allocates a white directory.
bool Shape(TPicture* p, std::int32_t rows, std::int32_t columns);
// Refreshes the header's pointers into the store.
void SyncHeader(TPicture* p);
// Moves the content (store and size) of src into dst and frees src.
void Adopt(TPicture* dst, TPicture* src);

// Row word of pixel row y and tile column c as a big-endian-ordered value
// (pixel 0 of the tile at bit 31).
inline std::uint32_t RowBits(const TPicture* p, int y, std::uint32_t c) {
    std::uint32_t w = p->tileRow[static_cast<std::uint32_t>(y) >> 5][c] & ~kTileUndoMark;
    if (w == kTileWhite) return 0;
    if (w == kTileBlack) return 0xFFFFFFFFu;
    return __builtin_bswap32(TPictureTile(p, w)[y & 31]);
}

// Validates a picture handle for a public operation.
inline bool Alive(const TPicture* p) { return p != nullptr && p->magic == kTPictureMagic; }

}  // namespace rastkit
