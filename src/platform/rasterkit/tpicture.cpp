// Pictures: allocation, the tile pool, the error word, memory counters,
// uniform tiles, bounds and pixel queries.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <new>

#include "platform/rasterkit/internal/store.h"

using namespace rastkit;

// Holds the number from the latest rastReportError call. The functions here do not clear it on
// success, so a caller that tests it has to set it to 0 beforehand.
int rastErrorNumber = 0;

namespace {

RastErrorHook g_hook = nullptr;
long g_inUse = 0;
long g_peak = 0;
long g_failTileCountdown = 0;  // tests only: 0 off

constexpr std::uint32_t kTilesPerChunk = 1u << kTileChunkShift;
constexpr std::size_t kChunkBytes = kTilesPerChunk * 32 * sizeof(std::uint32_t);
// Handles stay below 0x0FFFFFFE: index + 1 < 0x07FFFFFF.
constexpr std::uint32_t kMaxTiles = 0x07FFFFFEu;

// Freed headers stay readable (magic 0) for this many later frees, so that a
// caller may test the magic of a handle freed elsewhere; they are not reused
// before that.
constexpr std::size_t kQuarantine = 4096;
// Headers in order of release, oldest in front. The store is deleted before a header enters, so an
// entry costs no more than the header itself.
std::deque<TPicture*>& Quarantine() {
    // Never destroyed, so that the headers stay reachable until exit.
    static auto* q = new std::deque<TPicture*>;
    return *q;
}

// Mask of pixels k to 31 of a row word, in stored bit order. With k = 32 the loop does not run and
// the mask is 0, which is why the table below has 33 entries.
constexpr std::uint32_t MakeMask(int k) {
    std::uint32_t v = 0;
    for (int j = k; j < 32; ++j) v |= TPixelBit(j);
    return v;
}

}  // namespace

const std::uint32_t TPictureMask[33] = {
    MakeMask(0),  MakeMask(1),  MakeMask(2),  MakeMask(3),  MakeMask(4),  MakeMask(5),  MakeMask(6),
    MakeMask(7),  MakeMask(8),  MakeMask(9),  MakeMask(10), MakeMask(11), MakeMask(12), MakeMask(13),
    MakeMask(14), MakeMask(15), MakeMask(16), MakeMask(17), MakeMask(18), MakeMask(19), MakeMask(20),
    MakeMask(21), MakeMask(22), MakeMask(23), MakeMask(24), MakeMask(25), MakeMask(26), MakeMask(27),
    MakeMask(28), MakeMask(29), MakeMask(30), MakeMask(31), MakeMask(32)};

void rastSetErrorHook(RastErrorHook hook) { g_hook = hook; }

void rastReportError(int number, const char* operation) {
    rastErrorNumber = number;
    if (g_hook) g_hook(number, operation);
}

long rastMemoryInUse() { return g_inUse; }
long rastMemoryPeak() { return g_peak; }
void rastResetMemoryPeak() { g_peak = g_inUse; }

// Arms the countdown that NewTile decrements: nth = 3 lets two tile requests pass and fails the
// third, after which it is off again. Zero or less turns it off. The return value is what was left
// of the former countdown, so 0 tells a test that its failure was reached or none was set.
long rastkit_testing::FailTileAllocation(long nth) {
    long left = g_failTileCountdown;
    g_failTileCountdown = nth > 0 ? nth : 0;
    return left;
}

namespace rastkit {

// What is added has to come off later by the same amount, which is why Shape and ReleaseStore both
// measure the directory by its capacity and not its length.
void Account(long delta) {
    g_inUse += delta;
    if (g_inUse > g_peak) g_peak = g_inUse;
}

// Clears the pixels of tile (r, c) that lie outside the picture. With 40 rows, tile row 1 has 8
// rows inside, so words 8 to 31 become 0. Enlarging a picture relies on these bits being white.
void MaskTile(const TPicture* p, std::uint32_t r, std::uint32_t c, std::uint32_t* t) {
    std::uint32_t cm = ColumnMask(p, c);
    int inside = RowsInside(p, r);
    for (int i = 0; i < inside; ++i) t[i] &= cm;
    for (int i = inside; i < 32; ++i) t[i] = 0;
}

// Returns a tile handle, or 0 on failure without reporting it; that is left to the callers. Freed
// indexes are used first, else the pool grows by one. The 32 words are not cleared, so the caller
// has to fill them before the handle goes into the directory.
std::uint32_t NewTile(TPicture* p) {
    if (g_failTileCountdown > 0 && --g_failTileCountdown == 0) return 0;
    TPictureStore* s = p->store;
    std::uint32_t index;
    if (!s->freeTiles.empty()) {
        index = s->freeTiles.back();
        s->freeTiles.pop_back();
    } else {
        if (s->tilesMade >= kMaxTiles) return 0;
        index = s->tilesMade;
        // True when the index is the first one past the chunks held. tilesMade goes up last, so a
        // failed allocation leaves the pool as it was.
        if ((index >> kTileChunkShift) >= s->chunks.size()) {
            std::uint32_t* chunk = new (std::nothrow) std::uint32_t[kTilesPerChunk * 32];
            if (!chunk) return 0;
            try {
                s->chunks.push_back(chunk);
            } catch (const std::bad_alloc&) {
                delete[] chunk;
                return 0;
            }
            Account(static_cast<long>(kChunkBytes));
            p->tileChunks = s->chunks.data();
        }
        ++s->tilesMade;
    }
    // Index 0 becomes handle 2 and index 5 becomes 12. The added 1 keeps 0 free to mean failure;
    // ReleaseTile undoes both steps.
    return (index + 1) << 1;
}

// Makes the index available to NewTile, while the memory stays with the picture until
// ReleaseStore. The caller must overwrite the word that held the handle, as the next request may
// get the same tile.
void ReleaseTile(TPicture* p, std::uint32_t handle) {
    std::uint32_t index = ((handle & ~kTileUndoMark) >> 1) - 1;
    // freeTiles has room for every index ever made: reserve grows with it.
    try {
        p->store->freeTiles.push_back(index);
    } catch (const std::bad_alloc&) {
        // The tile is lost to this picture until it is freed; nothing breaks.
    }
}

void LoadTile(const TPicture* p, std::uint32_t w, std::uint32_t* out) {
    w &= ~kTileUndoMark;
    if (w == kTileWhite) {
        std::memset(out, 0, 32 * sizeof(std::uint32_t));
    } else if (w == kTileBlack) {
        std::memset(out, 0xFF, 32 * sizeof(std::uint32_t));
    } else {
        std::memcpy(out, TPictureTile(p, w), 32 * sizeof(std::uint32_t));
    }
}

// Saves the tile's earlier word for undo and refreshes the header's pointer and count, since
// push_back may move the array. On failure the list is unchanged and nothing is reported.
static bool Record(TPicture* p, std::uint32_t idx, std::uint32_t earlier) {
    try {
        p->store->undo.push_back({idx, earlier});
    } catch (const std::bad_alloc&) {
        return false;
    }
    p->undoList = p->store->undo.data();
    p->undoCount = static_cast<std::uint32_t>(p->store->undo.size());
    return true;
}

// Returns the 32 words of tile idx for writing in place, or null with the error reported. A stored
// tile that needs no undo record is returned as it is. Otherwise a new tile is filled with the
// current pixels: a uniform tile has no words to write to, and a tile being recorded must keep its
// old words for undo.
std::uint32_t* WritableTile(TPicture* p, std::uint32_t idx, const char* op) {
    MarkTile(p, idx);
    std::uint32_t& word = p->store->directory[idx];
    std::uint32_t mark = word & kTileUndoMark;
    std::uint32_t base = word & ~kTileUndoMark;
    // The mark says that the earlier word is already in the undo list, so just the first change to
    // a tile is recorded.
    bool record = p->undoActive && !mark;
    if (!record && IsHandle(base)) return TPictureTile(p, base);
    std::uint32_t h = NewTile(p);
    if (!h) {
        rastReportError(RAST_ERR_NO_MEMORY, op);
        return nullptr;
    }
    // Recording comes after the tile is obtained and before the directory changes, so a failure in
    // either step leaves the pixels as they were.
    if (record && !Record(p, idx, base)) {
        ReleaseTile(p, h);
        rastReportError(RAST_ERR_NO_MEMORY, op);
        return nullptr;
    }
    std::uint32_t* t = TPictureTile(p, h);
    LoadTile(p, base, t);
    // If a record was made, the old handle now belongs to the undo list, so it is not released
    // here.
    word = h | (record ? kTileUndoMark : mark);
    return t;
}

// Replaces the whole directory word; value comes without the undo mark, which is added here. The
// old tile goes to the free list unless it has just been recorded, because undo still needs it
// then.
bool SetTileWord(TPicture* p, std::uint32_t idx, std::uint32_t value, const char* op) {
    MarkTile(p, idx);
    std::uint32_t& word = p->store->directory[idx];
    std::uint32_t mark = word & kTileUndoMark;
    std::uint32_t base = word & ~kTileUndoMark;
    if (p->undoActive && !mark) {
        if (!Record(p, idx, base)) {
            rastReportError(RAST_ERR_NO_MEMORY, op);
            return false;
        }
        word = value | kTileUndoMark;
        return true;
    }
    if (IsHandle(base)) ReleaseTile(p, base);
    word = value | mark;
    return true;
}

// Stores 32 row words in the cheapest form: white word, black word or a tile of its own. An equal
// uniform word or equal stored tile is left alone and so adds no undo record. The caller must
// already have cleared pixels outside the picture, as nothing is masked here.
bool StoreTile(TPicture* p, std::uint32_t idx, const std::uint32_t* content, const char* op) {
    std::uint32_t w = p->store->directory[idx] & ~kTileUndoMark;
    std::uint32_t orAll = 0, andAll = 0xFFFFFFFFu;
    for (int i = 0; i < 32; ++i) {
        orAll |= content[i];
        andAll &= content[i];
    }
    std::uint32_t r = idx / p->tileColumns, c = idx % p->tileColumns;
    if (orAll == 0) return w == kTileWhite || SetTileWord(p, idx, kTileWhite, op);
    // kTileBlack expands to 32 by 32 black pixels, so a tile cut by the picture's edge may not use
    // it, even if its words are all ones.
    if (andAll == 0xFFFFFFFFu && TileIsFull(p, r, c)) return w == kTileBlack || SetTileWord(p, idx, kTileBlack, op);
    if (IsHandle(w) && std::memcmp(TPictureTile(p, w), content, 32 * sizeof(std::uint32_t)) == 0) return true;
    std::uint32_t* t = WritableTile(p, idx, op);
    if (!t) return false;
    std::memcpy(t, content, 32 * sizeof(std::uint32_t));
    return true;
}

// Rebuilds the raw pointers that the header keeps into the store's vectors. It has to run after
// one of these may have moved, and rowTable must already have tileRows entries.
void SyncHeader(TPicture* p) {
    TPictureStore* s = p->store;
    for (std::uint32_t r = 0; r < p->tileRows; ++r) s->rowTable[r] = s->directory.data() + r * p->tileColumns;
    p->tileRow = s->rowTable.data();
    p->tileChunks = s->chunks.data();
    p->undoList = s->undo.data();
    p->undoCount = static_cast<std::uint32_t>(s->undo.size());
}

// Sets a new size with an all-white directory. Old handles are dropped without being released, so
// rastResizeImage copies them beforehand. On false the size and directory are as before, since
// both vectors are built before either is swapped in.
bool Shape(TPicture* p, std::int32_t rows, std::int32_t columns) {
    // Rounds up to whole tiles: 32 columns need 1, 33 need 2, 0 need none. The unsigned type keeps
    // 2147483647 + 31 from overflowing.
    std::uint32_t tc = (static_cast<std::uint32_t>(columns) + 31) / 32;
    std::uint32_t tr = (static_cast<std::uint32_t>(rows) + 31) / 32;
    // Each factor can reach 67108864, so the product needs 64 bits before it is held against
    // kMaxTiles.
    std::uint64_t count = std::uint64_t(tc) * tr;
    if (count > kMaxTiles) return false;
    MarkAllTiles(p);
    TPictureStore* s = p->store;
    long before = static_cast<long>(s->directory.capacity() * 4 + s->rowTable.capacity() * sizeof(void*));
    try {
        std::vector<std::uint32_t> dir(count, kTileWhite);
        std::vector<std::uint32_t*> rowTable(tr);
        s->directory.swap(dir);
        s->rowTable.swap(rowTable);
    } catch (const std::bad_alloc&) {
        return false;
    }
    Account(static_cast<long>(s->directory.capacity() * 4 + s->rowTable.capacity() * sizeof(void*)) - before);
    p->rows = rows;
    p->columns = columns;
    p->tileColumns = tc;
    p->tileRows = tr;
    p->tileCount = static_cast<std::uint32_t>(count);
    SyncHeader(p);
    return true;
}

// Frees the store and takes its bytes off the count, except the size of the store object, which is
// settled together with the header's. Does nothing once the store has been moved away, as Adopt
// does with its source.
static void ReleaseStore(TPicture* p) {
    TPictureStore* s = p->store;
    if (!s) return;
    DropPyramid(p);
    Account(-static_cast<long>(s->chunks.size() * kChunkBytes));
    for (std::uint32_t* chunk : s->chunks) delete[] chunk;
    Account(-static_cast<long>(s->directory.capacity() * 4 + s->rowTable.capacity() * sizeof(void*)));
    delete s;
    p->store = nullptr;
}

// Moves src's store into dst, so holders of dst see the new content under the same pointer. src is
// freed and must not be used afterwards. The resolutions are not moved; the caller sets them.
void Adopt(TPicture* dst, TPicture* src) {
    // dst keeps its reduced copies, to be redone whole.
    TPyramid* kept = dst->store ? dst->store->pyramid : nullptr;
    if (kept) dst->store->pyramid = nullptr;
    ReleaseStore(dst);
    dst->store = src->store;
    src->store = nullptr;
    if (kept && !dst->store->pyramid) {
        dst->store->pyramid = kept;
        kept->MarkAll();
    } else if (kept) {
        Account(-kept->bytes);
        delete kept;
    }
    dst->rows = src->rows;
    dst->columns = src->columns;
    dst->tileColumns = src->tileColumns;
    dst->tileRows = src->tileRows;
    dst->tileCount = src->tileCount;
    dst->undoActive = src->undoActive;
    SyncHeader(dst);
    // src has no store left, so this takes one header and one store size off the count, which
    // balances the old store of dst deleted above.
    FreeTPicture(src);
}

}  // namespace rastkit

// ---- Allocation

TPicture* AllocTPicture(std::int32_t rows, std::int32_t columns) {
    static const char* op = "AllocTPicture";
    // Zero is a valid size and gives a picture without tiles.
    if (rows < 0 || columns < 0) return FailNull<TPicture>(RAST_ERR_SIZE, op);
    TPicture* p = new (std::nothrow) TPicture{};
    TPictureStore* s = p ? new (std::nothrow) TPictureStore{} : nullptr;
    if (!s) {
        delete p;
        return FailNull<TPicture>(RAST_ERR_NO_MEMORY, op);
    }
    p->store = s;
    Account(static_cast<long>(sizeof(TPicture) + sizeof(TPictureStore)));
    if (!Shape(p, rows, columns)) {
        ReleaseStore(p);
        Account(-static_cast<long>(sizeof(TPicture) + sizeof(TPictureStore)));
        delete p;
        return FailNull<TPicture>(RAST_ERR_NO_MEMORY, op);
    }
    // Set last, once the picture is complete. FreeTPicture ignores a header without the magic,
    // which is why the failure path above deletes p directly.
    p->magic = kTPictureMagic;
    return p;
}

// A second call on the same header does nothing while the header is in quarantine. The fields are
// cleared so that a stale handle reads as an empty picture. The bytes leave the count now,
// although the header's memory is held on to.
void FreeTPicture(TPicture* p) {
    if (!p || p->magic != kTPictureMagic) return;
    ReleaseStore(p);
    Account(-static_cast<long>(sizeof(TPicture) + sizeof(TPictureStore)));
    p->magic = 0;
    p->rows = p->columns = 0;
    p->tileColumns = p->tileRows = p->tileCount = 0;
    p->tileRow = nullptr;
    p->tileChunks = nullptr;
    p->undoList = nullptr;
    p->undoCount = 0;
    p->undoActive = 0;
    auto& q = Quarantine();
    try {
        q.push_back(p);
    } catch (const std::bad_alloc&) {
        delete p;
        return;
    }
    if (q.size() > kQuarantine) {
        delete q.front();
        q.pop_front();
    }
}

static bool RoundSize(double v, std::int32_t* out) {
    if (!(v >= 0)) return false;  // negative or not a number
    double r = std::floor(v + 0.5);
    if (r > 2147483647.0) return false;
    *out = static_cast<std::int32_t>(r);
    return true;
}

TPicture* rastAllocImage(double rows, double columns) {
    std::int32_t r, c;
    if (!RoundSize(rows, &r) || !RoundSize(columns, &c)) return FailNull<TPicture>(RAST_ERR_SIZE, "rastAllocImage");
    return AllocTPicture(r, c);
}

// Copies size and resolution, but neither pixels nor undo state. It expects a live picture; the
// public functions check that before calling.
TPicture* AllocLikeTPicture(const TPicture* picture) {
    TPicture* p = AllocTPicture(picture->rows, picture->columns);
    if (p) {
        p->rowDpi = picture->rowDpi;
        p->columnDpi = picture->columnDpi;
    }
    return p;
}

TPicture* rastAllocRegisterImage(const TPicture* image) {
    if (!Alive(image)) return FailNull<TPicture>(RAST_ERR_NO_IMAGE, "rastAllocRegisterImage");
    return AllocLikeTPicture(image);
}

// Both directories have the same layout because the sizes agree, so index i serves both. Undo
// marks are stripped, as the copy starts with no undo list for a mark to refer to.
TPicture* rastCopyImage(const TPicture* image) {
    static const char* op = "rastCopyImage";
    if (!Alive(image)) return FailNull<TPicture>(RAST_ERR_NO_IMAGE, op);
    TPicture* p = AllocLikeTPicture(image);
    if (!p) return nullptr;
    for (std::uint32_t i = 0; i < image->tileCount; ++i) {
        std::uint32_t w = image->store->directory[i] & ~kTileUndoMark;
        if (!IsHandle(w)) {
            p->store->directory[i] = w;
            continue;
        }
        std::uint32_t h = NewTile(p);
        if (!h) {
            FreeTPicture(p);
            return FailNull<TPicture>(RAST_ERR_NO_MEMORY, op);
        }
        std::memcpy(TPictureTile(p, h), TPictureTile(image, w), 32 * sizeof(std::uint32_t));
        p->store->directory[i] = h;
    }
    return p;
}

int rastFreeImage(TPicture* image) {
    if (!Alive(image)) return Fail(RAST_ERR_NO_IMAGE, "rastFreeImage");
    FreeTPicture(image);
    return 1;
}

// Goes through SetTileWord so that undo can bring the tiles back. White tiles are passed over and
// leave no record. On 0 the tiles before the failing one are already white.
int ClearTPicture(TPicture* p) {
    for (std::uint32_t i = 0; i < p->tileCount; ++i) {
        if ((p->store->directory[i] & ~kTileUndoMark) == kTileWhite) continue;
        if (!SetTileWord(p, i, kTileWhite, "ClearTPicture")) return 0;
    }
    return 1;
}

int rastClearImage(TPicture* image) {
    if (!Alive(image)) return Fail(RAST_ERR_NO_IMAGE, "rastClearImage");
    return ClearTPicture(image);
}

double rastGetImageWidth(const TPicture* image) {
    if (!Alive(image)) return Fail(RAST_ERR_NO_IMAGE, "rastGetImageWidth");
    return image->columns;
}
double rastGetImageHeight(const TPicture* image) {
    if (!Alive(image)) return Fail(RAST_ERR_NO_IMAGE, "rastGetImageHeight");
    return image->rows;
}
double rastGetImageRowDPI(const TPicture* image) {
    if (!Alive(image)) return Fail(RAST_ERR_NO_IMAGE, "rastGetImageRowDPI");
    return image->rowDpi;
}
double rastGetImageColumnDPI(const TPicture* image) {
    if (!Alive(image)) return Fail(RAST_ERR_NO_IMAGE, "rastGetImageColumnDPI");
    return image->columnDpi;
}
int rastSetImageDPI(TPicture* image, double rowDpi, double columnDpi) {
    if (!Alive(image)) return Fail(RAST_ERR_NO_IMAGE, "rastSetImageDPI");
    image->rowDpi = static_cast<float>(rowDpi);
    image->columnDpi = static_cast<float>(columnDpi);
    return 1;
}

// ---- Uniform tiles

static int Pack(TPicture* p, bool black) {
    for (std::uint32_t i = 0; i < p->tileCount; ++i) {
        std::uint32_t& word = p->store->directory[i];
        std::uint32_t w = word & ~kTileUndoMark;
        if (!IsHandle(w)) continue;
        const std::uint32_t* t = TPictureTile(p, w);
        std::uint32_t orAll = 0, andAll = 0xFFFFFFFFu;
        for (int k = 0; k < 32; ++k) {
            orAll |= t[k];
            andAll &= t[k];
        }
        // The pixels do not change, so nothing is recorded for undo; the mark
        // stays with the word.
        if (orAll == 0) {
            ReleaseTile(p, w);
            word = kTileWhite | (word & kTileUndoMark);
        } else if (black && andAll == 0xFFFFFFFFu && TileIsFull(p, i / p->tileColumns, i % p->tileColumns)) {
            ReleaseTile(p, w);
            word = kTileBlack | (word & kTileUndoMark);
        }
    }
    return 1;
}

int PackWhiteTPicture(TPicture* picture) { return Pack(picture, false); }
int PackTPicture(TPicture* picture) { return Pack(picture, true); }

// Packs first, so that blank stored tiles become kTileWhite and the words alone decide the answer.
// This can change the directory, hence the parameter is not const.
int TPictureIsAllWhite(TPicture* p) {
    Pack(p, false);
    for (std::uint32_t i = 0; i < p->tileCount; ++i)
        if ((p->store->directory[i] & ~kTileUndoMark) != kTileWhite) return 0;
    return 1;
}

int rastImageIsAllWhite(TPicture* image) {
    if (!Alive(image)) return Fail(RAST_ERR_NO_IMAGE, "rastImageIsAllWhite");
    return TPictureIsAllWhite(image);
}

static bool TileHasBlack(const TPicture* p, std::uint32_t w) {
    w &= ~kTileUndoMark;
    if (w == kTileWhite) return false;
    if (w == kTileBlack) return true;
    const std::uint32_t* t = TPictureTile(p, w);
    for (int k = 0; k < 32; ++k)
        if (t[k]) return true;
    return false;
}

// Bounds are found in tiles and turned into pixels at the end: a single black pixel at (40, 5)
// lies in tile column 1, row 0 and gives 32, 0, 63, 31.
int rastGetImageBounds(const TPicture* image, double* xmin, double* ymin, double* xmax, double* ymax) {
    static const char* op = "rastGetImageBounds";
    if (!Alive(image)) return Fail(RAST_ERR_NO_IMAGE, op);
    if (!xmin || !ymin || !xmax || !ymax) return Fail(RAST_ERR_NO_ARGUMENT, op);
    // A row's tiles are read from the left up to its first black one and
    // from the right down to the widest column found so far: the tiles in
    // between cannot move the bounds.
    long c0 = -1, c1 = -1, r0 = -1, r1 = -1;
    const long columns = image->tileColumns;
    for (std::uint32_t r = 0; r < image->tileRows; ++r) {
        const std::uint32_t* row = image->tileRow[r];
        long first = 0;
        while (first < columns && !TileHasBlack(image, row[first])) ++first;
        if (first == columns) continue;
        if (r0 < 0) r0 = r;
        r1 = r;
        if (c0 < 0 || first < c0) c0 = first;
        long last = first;
        for (long c = columns - 1; c > std::max(first, c1); --c)
            if (TileHasBlack(image, row[c])) {
                last = c;
                break;
            }
        c1 = std::max(c1, last);
    }
    // Without a black pixel the four results are 0 and the call still succeeds.
    if (r0 < 0) {
        *xmin = *ymin = *xmax = *ymax = 0;
    } else {
        *xmin = 32.0 * c0;
        *ymin = 32.0 * r0;
        *xmax = 32.0 * c1 + 31;
        *ymax = 32.0 * r1 + 31;
    }
    return 1;
}

// ---- Pixels

int TPicturePixelIsBlack(const TPicture* p, int x, int y) {
    if (x < 0 || y < 0 || x >= p->columns || y >= p->rows) return 0;
    // Pixel 0 is the highest bit of the row bits, so x = 35 is word 1, bit 28.
    return (RowBits(p, y, static_cast<std::uint32_t>(x) >> 5) >> (31 - (x & 31))) & 1;
}

static bool PointInside(const TPicture* p, const gPoint* pt, int* x, int* y) {
    if (!(pt->x >= 0 && pt->y >= 0 && pt->x < p->columns && pt->y < p->rows)) return false;
    *x = static_cast<int>(pt->x);
    *y = static_cast<int>(pt->y);
    return true;
}

int rastPixelIsBlack(const TPicture* image, const gPoint* point) {
    if (!Alive(image)) return Fail(RAST_ERR_NO_IMAGE, "rastPixelIsBlack");
    if (!point) return Fail(RAST_ERR_NO_ARGUMENT, "rastPixelIsBlack");
    int x, y;
    return PointInside(image, point, &x, &y) && TPicturePixelIsBlack(image, x, y);
}

// Not the negation of rastPixelIsBlack: for a live picture, a point outside it gives 0 from both.
int rastPixelIsWhite(const TPicture* image, const gPoint* point) {
    if (!Alive(image)) return Fail(RAST_ERR_NO_IMAGE, "rastPixelIsWhite");
    if (!point) return Fail(RAST_ERR_NO_ARGUMENT, "rastPixelIsWhite");
    int x, y;
    return PointInside(image, point, &x, &y) && !TPicturePixelIsBlack(image, x, y);
}

// Largest black column <= x in row y, or -1.
static long NearestLeft(const TPicture* p, int y, long x) {
    if (x < 0) return -1;
    if (x >= p->columns) x = p->columns - 1;
    for (long c = x >> 5; c >= 0; --c) {
        std::uint32_t v = RowBits(p, y, static_cast<std::uint32_t>(c));
        if (c == (x >> 5)) v &= ~(0x7FFFFFFFu >> (x & 31));  // keep pixels 0..x%32
        // The lowest set bit is the rightmost black pixel: bit 28 of word 1 gives 32 + 31 - 28 =
        // 35.
        if (v) return c * 32 + 31 - std::countr_zero(v);
    }
    return -1;
}

// Smallest black column >= x in row y, or -1.
static long NearestRight(const TPicture* p, int y, long x) {
    if (x < 0) x = 0;
    if (x >= p->columns) return -1;
    long last = (p->columns - 1) >> 5;
    for (long c = x >> 5; c <= last; ++c) {
        std::uint32_t v = RowBits(p, y, static_cast<std::uint32_t>(c));
        if (c == (x >> 5)) v &= 0xFFFFFFFFu >> (x & 31);
        if (v) {
            long col = c * 32 + std::countl_zero(v);
            return col < p->columns ? col : -1;
        }
    }
    return -1;
}

// Searches rows outwards from the point and takes from each the nearest black pixel on either
// side, since no other in that row can be closer. The point may lie outside the picture, and its
// fraction is cut off. Without a black pixel the call fails with RAST_ERR_RANGE and leaves found
// alone.
int rastFindClosestBlackPixel(const TPicture* image, const gPoint* point, gPoint* found) {
    static const char* op = "rastFindClosestBlackPixel";
    if (!Alive(image)) return Fail(RAST_ERR_NO_IMAGE, op);
    if (!point || !found) return Fail(RAST_ERR_NO_ARGUMENT, op);
    if (!(std::fabs(point->x) < 1e9 && std::fabs(point->y) < 1e9)) return Fail(RAST_ERR_RANGE, op);
    long px = static_cast<long>(point->x), py = static_cast<long>(point->y);
    long long best = std::numeric_limits<long long>::max();
    long bx = -1, by = -1;
    auto consider = [&](long y) {
        long l = NearestLeft(image, static_cast<int>(y), px);
        long r = NearestRight(image, static_cast<int>(y), px);
        long long dy = y - py;
        for (long x : {l, r}) {
            if (x < 0) continue;
            long long dx = x - px;
            long long d = dx * dx + dy * dy;
            // Equal distances go to the smaller y, then the smaller x, so the result does not
            // depend on the search order.
            if (d < best || (d == best && (y < by || (y == by && x < bx)))) {
                best = d;
                bx = x;
                by = y;
            }
        }
    };
    // Rows by growing distance from the point's row; stop once the row
    // distance alone exceeds the best.
    long k0 = py < 0 ? -py : (py >= image->rows ? py - image->rows + 1 : 0);
    // k0 skips the rows outside the picture: for py = -5 it is 5, which reaches row 0 first.
    for (long k = k0;; ++k) {
        long long dk = static_cast<long long>(k) * k;
        // The test is > and not >=, because a row at exactly the best distance can still win the
        // tie.
        if (dk > best || (py - k < 0 && py + k >= image->rows)) break;
        for (long y : {py - k, py + k}) {
            if (y < 0 || y >= image->rows) continue;
            consider(y);
            if (k == 0) break;
        }
    }
    if (bx < 0) return Fail(RAST_ERR_RANGE, op);
    found->x = bx;
    found->y = by;
    return 1;
}
