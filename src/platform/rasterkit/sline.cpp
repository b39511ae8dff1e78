// Run lists: reading a row's black runs and painting runs and spans.
#include <bit>
#include <new>

#include "platform/rasterkit/internal/store.h"

using namespace rastkit;

namespace {
// Integers kept before the list: its capacity (for the memory counters).
constexpr int kSlinePrefix = 2;
// Beyond the n + 2 integers asked for: room for the in-place complement and
// for callers that size the list by the last column rather than the width.
constexpr int kSlineSlack = 2;
}  // namespace

std::int32_t* alloc_sline(std::int32_t n) {
    static const char* op = "alloc_sline";
    if (n < 0 || n > 0x3FFFFFF0) return FailNull<std::int32_t>(RAST_ERR_SIZE, op);
    std::int32_t total = n + 2 + kSlineSlack + kSlinePrefix;
    std::int32_t* raw = new (std::nothrow) std::int32_t[static_cast<std::size_t>(total)];
    if (!raw) return FailNull<std::int32_t>(RAST_ERR_NO_MEMORY, op);
    raw[0] = total;
    raw[1] = 0;
    Account(static_cast<long>(total) * 4);
    std::int32_t* list = raw + kSlinePrefix;
    list[0] = list[1] = -1;
    return list;
}

void free_sline(std::int32_t* list) {
    if (!list) return;
    std::int32_t* raw = list - kSlinePrefix;
    Account(-static_cast<long>(raw[0]) * 4);
    delete[] raw;
}

// A word's run boundaries are the pixels that differ from their left
// neighbour: one bit each in v ^ (v >> 1), found by counting leading zeros,
// so a word costs one step per boundary rather than per run half.
int GetSlineTPicture(const TPicture* p, int row, std::int32_t* list, int from, int to, std::int32_t** last) {
    std::int32_t* out = list;
    std::uint32_t in_run = 0;  // 1 while the pixel before the word is black
    std::uint32_t c0 = static_cast<std::uint32_t>(from) >> 5, c1 = static_cast<std::uint32_t>(to) >> 5;
    int runs = 0;
    for (std::uint32_t c = c0; c <= c1; ++c) {
        std::uint32_t v = RowBits(p, row, c);
        const int pos = c == c0 ? (from & 31) : 0;
        const int end = c == c1 ? (to & 31) + 1 : 32;
        if (pos == 0 && end == 32 && v == (in_run ? 0xFFFFFFFFu : 0u)) continue;
        // Pixels outside from .. to count as white.
        if (pos > 0) v &= 0xFFFFFFFFu >> pos;
        if (end < 32) v &= ~(0xFFFFFFFFu >> end);
        std::uint32_t edges = v ^ ((v >> 1) | (in_run << 31));
        const int base = static_cast<int>(c * 32);
        while (edges) {
            const int k = std::countl_zero(edges);
            *out++ = base + k;
            runs += static_cast<int>(in_run ^ 1u);
            in_run ^= 1u;
            edges ^= 0x80000000u >> k;
        }
    }
    if (in_run) *out++ = to + 1;
    if (last) *last = out == list ? list + 1 : out - 1;
    out[0] = -1;
    out[1] = -1;
    return runs;
}

int DrawSpanTPicture(TPicture* p, int row, int from, int to, int colour) {
    static const char* op = "DrawSpanTPicture";
    if (row < 0 || row >= p->rows) return 1;
    if (from < 0) from = 0;
    if (to >= p->columns) to = p->columns - 1;
    if (from > to) return 1;
    std::uint32_t r = static_cast<std::uint32_t>(row) >> 5;
    int y = row & 31;
    for (std::uint32_t c = static_cast<std::uint32_t>(from) >> 5; c <= static_cast<std::uint32_t>(to) >> 5; ++c) {
        int a = static_cast<int>(c * 32) > from ? 0 : (from & 31);
        int b = static_cast<int>(c * 32 + 31) < to ? 31 : (to & 31);
        std::uint32_t mask = TPictureMask[a] & ~TPictureMask[b + 1];
        std::uint32_t idx = r * p->tileColumns + c;
        std::uint32_t w = p->store->directory[idx] & ~kTileUndoMark;
        if (colour == 1) {
            if (w == kTileBlack) continue;
            if (IsHandle(w) && (TPictureTile(p, w)[y] & mask) == mask) continue;
        } else {
            if (w == kTileWhite) continue;
            if (IsHandle(w) && (TPictureTile(p, w)[y] & mask) == 0) continue;
        }
        std::uint32_t* t = WritableTile(p, idx, op);
        if (!t) return 0;
        if (colour == 1)
            t[y] |= mask;
        else
            t[y] &= ~mask;
    }
    return 1;
}

int PutSlineTPicture(TPicture* p, int row, const std::int32_t* list, int colour) {
    for (; list[0] != -1; list += 2) {
        std::int32_t stop = list[1] > p->columns ? p->columns : list[1];
        if (stop <= list[0]) continue;
        if (!DrawSpanTPicture(p, row, list[0], stop - 1, colour)) return 0;
    }
    return 1;
}

int PaintTileTPicture(TPicture* p, std::uint32_t r, std::uint32_t c, const std::uint32_t* rows, int colour) {
    static const char* op = "PaintTileTPicture";
    if (r >= p->tileRows || c >= p->tileColumns) return 1;
    const std::uint32_t cm = ColumnMask(p, c);
    const int inside = RowsInside(p, r);
    const std::uint32_t idx = r * p->tileColumns + c;
    const std::uint32_t w = p->store->directory[idx] & ~kTileUndoMark;
    if (w == (colour == 1 ? kTileBlack : kTileWhite)) return 1;
    // Nothing to change: no new tile, no undo record.
    bool change = false;
    for (int i = 0; i < inside && !change; ++i) {
        const std::uint32_t m = rows[i] & cm;
        const std::uint32_t now = IsHandle(w) ? TPictureTile(p, w)[i] : (w == kTileBlack ? 0xFFFFFFFFu : 0u);
        change = colour == 1 ? (now & m) != m : (now & m) != 0;
    }
    if (!change) return 1;
    std::uint32_t* t = WritableTile(p, idx, op);
    if (!t) return 0;
    for (int i = 0; i < inside; ++i) {
        if (colour == 1)
            t[i] |= rows[i] & cm;
        else
            t[i] &= ~(rows[i] & cm);
    }
    return 1;
}
