// The spatial index: creation, point keys, insertion and removal in bucket
// chains, region collection and the index builders of the passes.
#include "vectorizer/store/quad_index.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "vectorizer/store/context.h"
#include "vectorizer/store/error_report.h"
#include "vectorizer/store/store.h"
#include "vectorizer/store/store_internal.h"

namespace tw::vr {

namespace {

constexpr const char* kSource = "SOURCE\\vrquad";

struct VrSpatialState {
    VrQuadtree* current = nullptr;
};

template <class T>
T* Allocate(long line, const char* message) {
    T* p = vrAllocZeroed<T>();
    if (!p) vrReportError(kSource, line, 6, VR_ERR_NO_MEMORY, message);
    return p;
}

static_assert(sizeof(VrQuadNodeBlock) % alignof(VrQuadNode) == 0);
static_assert(sizeof(VrQuadBucketBlock) % alignof(VrQuadBucket) == 0);

// A zeroed item from the newest block of a tree's list. A block stays within
// the heap's small blocks (496 bytes), which reuse released memory: larger
// ones would take fresh pages, dearer than the allocations saved.
template <class Item>
Item* TakeItem(VrQuadBlock<Item>*& newest, long line) {
    VrQuadBlock<Item>* b = newest;
    if (!b || b->used == b->room) {
        constexpr std::int32_t room = (496 - sizeof(VrQuadBlock<Item>)) / sizeof(Item);
        auto* fresh = static_cast<VrQuadBlock<Item>*>(
            V_Calloc(1, sizeof(VrQuadBlock<Item>) + sizeof(Item) * static_cast<std::size_t>(room)));
        if (!fresh) vrReportError(kSource, line, 6, VR_ERR_NO_MEMORY, "Qt_insert() - out of memory");
        fresh->next = b;
        fresh->room = room;
        newest = b = fresh;
    }
    return &b->items()[b->used++];
}

VrQuadNode* NewNode(VrQuadtree* tree) { return TakeItem(tree->node_blocks, 120); }

// A cleared bucket: a released one, else one from the tree's blocks.
VrQuadBucket* NewBucket(VrQuadtree* tree) {
    if (VrQuadBucket* b = tree->free_buckets) {
        tree->free_buckets = b->next;
        *b = VrQuadBucket{};
        return b;
    }
    return TakeItem(tree->bucket_blocks, 140);
}

void ReleaseBucket(VrQuadtree* tree, VrQuadBucket* b) {
    b->next = tree->free_buckets;
    tree->free_buckets = b;
}

// Packs the references to the front of the block, keeping their order. The
// count becomes the number of references, so no slot below it is lost.
void Compact(VrQuadBucket* b) {
    int n = 0;
    for (VrRecord* r : b->refs)
        if (r) b->refs[n++] = r;
    for (int i = n; i < 4; ++i) b->refs[i] = nullptr;
    b->count = static_cast<std::int16_t>(n);
    b->compacted = 1;
}

void AddToChain(VrQuadtree* tree, VrQuadBucket** link, VrRecord* record) {
    for (;;) {
        VrQuadBucket* b = *link;
        if (!b) {
            b = NewBucket(tree);
            b->refs[0] = record;
            b->count = 1;
            b->compacted = 1;
            *link = b;
            return;
        }
        if (b->count >= 4 && !b->compacted) Compact(b);
        if (b->count < 4) {
            b->refs[b->count++] = record;
            return;
        }
        link = &b->next;
    }
}

bool AllEmpty(const VrQuadBucket* b) { return !b->refs[0] && !b->refs[1] && !b->refs[2] && !b->refs[3]; }

void RemoveFromChain(VrQuadtree* tree, VrQuadBucket** link, VrRecord* record) {
    VrQuadBucket* b = *link;
    if (!b) return;
    for (int i = 0; i < 4; ++i) {
        if (b->refs[i] != record) continue;
        b->refs[i] = nullptr;
        b->compacted = 0;
        if (i == 3 && AllEmpty(b) && !b->next) {
            *link = nullptr;
            ReleaseBucket(tree, b);
        }
        return;
    }
    RemoveFromChain(tree, &b->next, record);
    if (!b->next && AllEmpty(b)) {
        *link = nullptr;
        ReleaseBucket(tree, b);
    }
}

// The node of side S that one mask bit of a key names; created on the way
// when create is set, else null when a node on the path is missing.
VrQuadNode* WalkToCell(VrQuadtree* tree, std::uint32_t key, std::uint32_t bit, bool create) {
    const int level = static_cast<int>(key & 15);
    const std::int32_t size = tree->levels[level];
    std::int32_t x = static_cast<std::int32_t>(key >> 20) * tree->key_unit;
    std::int32_t y = static_cast<std::int32_t>((key >> 8) & 0xfff) * tree->key_unit;
    if (bit == 0x20 || bit == 0x10) x += size;
    if (bit == 0x40 || bit == 0x10) y += size;
    VrQuadNode* node = &tree->root;
    for (int j = 0; j <= level; ++j) {
        const std::int32_t test = tree->root_child_size >> j;
        const int index = 2 * ((x & test) ? 1 : 0) + ((y & test) ? 1 : 0);
        if (!node->child[index]) {
            if (!create) return nullptr;
            node->child[index] = NewNode(tree);
        }
        node = node->child[index];
    }
    if (create && level != tree->last_level) tree->coarse_buckets = 1;
    return node;
}

bool ValidKey(const VrQuadtree* tree, std::uint32_t key) {
    return tree && key != VR_QT_NO_CELL && static_cast<std::int32_t>(key & 15) <= tree->last_level;
}

// Result lists: the list always ends in one empty node, which the next
// appended block fills.
struct Collector {
    VrQuadResult* head;
    VrQuadResult* last;
    void add(VrQuadBucket* b);
};

void FreeResults(VrQuadResult* r) {
    while (r) {
        VrQuadResult* next = r->next;
        V_Free(r);
        r = next;
    }
}

VrQuadResult* NewResult(Collector* c) {
    auto* r = vrAllocZeroed<VrQuadResult>();
    if (!r) {
        FreeResults(c->head);
        vrReportError(kSource, 300, 6, VR_ERR_NO_MEMORY, "Qt_collect() - out of memory");
    }
    return r;
}

void Collector::add(VrQuadBucket* b) {
    last->block = b;
    last->next = NewResult(this);
    last = last->next;
}

struct BlockList {
    std::vector<VrQuadBucket*>* blocks;
    void add(VrQuadBucket* b) { blocks->push_back(b); }
};

template <class Sink>
void AppendChain(Sink* c, VrQuadBucket* b) {
    for (; b; b = b->next) c->add(b);
}

template <class Sink>
void AppendSubtree(Sink* c, VrQuadNode* node) {
    for (VrQuadNode* child : node->child)
        if (child) AppendSubtree(c, child);
    AppendChain(c, node->bucket);
}

struct Rect {
    std::int32_t lx, ly, hx, hy;
};

template <class Sink>
void Visit(VrQuadtree* tree, Sink* c, VrQuadNode* node, std::int32_t ox, std::int32_t oy, std::int32_t g,
           const Rect& q) {
    if (g >= tree->min_cell) {
        ++tree->visited_nodes;
        // The nodes lie scattered: the children the query meets are asked
        // for together, and so are the first blocks of leaves, before the
        // walk reads them in order.
        VrQuadNode* hit[4];
        std::int32_t hx[4], hy[4];
        bool whole[4];
        int n = 0;
        for (int i = 0; i < 4; ++i) {
            VrQuadNode* child = node->child[i];
            if (!child) continue;
            const std::int32_t sx = ox + ((i & 2) ? g : 0);
            const std::int32_t sy = oy + ((i & 1) ? g : 0);
            if (sx > q.hx || sx + g < q.lx || sy > q.hy || sy + g < q.ly) continue;
            __builtin_prefetch(child);
            hit[n] = child;
            hx[n] = sx;
            hy[n] = sy;
            whole[n] = q.lx < sx && sx + g < q.hx && q.ly < sy && sy + g < q.hy;
            ++n;
        }
        if (g / 2 < tree->min_cell) {
            // Leaves: their own blocks only.
            for (int k = 0; k < n; ++k)
                if (hit[k]->bucket) __builtin_prefetch(hit[k]->bucket);
            for (int k = 0; k < n; ++k) {
                if (whole[k])
                    AppendSubtree(c, hit[k]);
                else
                    AppendChain(c, hit[k]->bucket);
            }
        } else {
            for (int k = 0; k < n; ++k) {
                if (whole[k])
                    AppendSubtree(c, hit[k]);
                else
                    Visit(tree, c, hit[k], hx[k], hy[k], g / 2, q);
            }
        }
    }
    AppendChain(c, node->bucket);
}

// Visit from the root. A query strictly inside one child's square meets no
// other child (the tests take squares closed): the walk goes straight down
// to the node where the query spreads over several children, and the
// buckets of the nodes it passed come last, deepest first, as the recursion
// would append them.
// Which half of [o, o + 2g] holds [lo, hi] strictly inside, -1 for neither.
int HalfHolding(std::int32_t o, std::int32_t g, std::int32_t lo, std::int32_t hi) {
    if (o < lo && hi < o + g) return 0;
    if (o + g < lo && hi < o + 2 * g) return 1;
    return -1;
}

template <class Sink>
void VisitFromRoot(VrQuadtree* tree, Sink* c, const Rect& q) {
    VrQuadNode* passed[16];
    int depth = 0;
    VrQuadNode* node = &tree->root;
    std::int32_t ox = 0, oy = 0, g = tree->root_child_size;
    while (g / 2 >= tree->min_cell && depth < 16) {
        const int ix = HalfHolding(ox, g, q.lx, q.hx), iy = HalfHolding(oy, g, q.ly, q.hy);
        if (ix < 0 || iy < 0) break;
        passed[depth++] = node;
        node = node->child[2 * ix + iy];
        ox += ix * g;
        oy += iy * g;
        g /= 2;
        if (!node) break;
    }
    if (node) Visit(tree, c, node, ox, oy, g, q);
    while (depth > 0) AppendChain(c, passed[--depth]->bucket);
}

// The cells under node, whose children are s cells wide from cell (ox, oy),
// that lie in the columns c[0]..c[1] and rows r[0]..r[1]: their chains, in
// child order at every level. The range meets the node's square; a half the
// range starts beyond or ends before is skipped.
void AppendCells(const VrQuadNode* node, std::int32_t ox, std::int32_t oy, std::int32_t s, const std::int32_t* c,
                 const std::int32_t* r, std::vector<VrQuadBucket*>& blocks) {
    const int x0 = c[0] >= ox + s, x1 = c[1] >= ox + s;
    const int y0 = r[0] >= oy + s, y1 = r[1] >= oy + s;
    if (s == 1) {
        const VrQuadNode* leaves[4];
        int n = 0;
        for (int hx = x0; hx <= x1; ++hx)
            for (int hy = y0; hy <= y1; ++hy)
                if (const VrQuadNode* leaf = node->child[2 * hx + hy]) {
                    __builtin_prefetch(leaf);
                    leaves[n++] = leaf;
                }
        for (int k = 0; k < n; ++k)
            for (VrQuadBucket* b = leaves[k]->bucket; b; b = b->next) blocks.push_back(b);
        return;
    }
    for (int hx = x0; hx <= x1; ++hx)
        for (int hy = y0; hy <= y1; ++hy)
            if (const VrQuadNode* child = node->child[2 * hx + hy])
                AppendCells(child, ox + hx * s, oy + hy * s, s / 2, c, r, blocks);
}

// Bits of v spread to the odd places of a Morton code (v below 2^16).
std::uint32_t Spread(std::uint32_t v) {
    v = (v | (v << 8)) & 0x00ff00ffu;
    v = (v | (v << 4)) & 0x0f0f0f0fu;
    v = (v | (v << 2)) & 0x33333333u;
    v = (v | (v << 1)) & 0x55555555u;
    return v;
}

constexpr int kDirShift = 3;  // the directory's nodes are 2^3 cells wide

// Whether the directory can serve the tree: point keys name cells, cells
// and the root's children are powers of two wide, the root's children span
// at least eight cells, and the extents are not inverted. *shift: the cell side's exponent.
bool DirectoryFits(const VrQuadtree* tree, int* shift) {
    const std::int32_t cell = tree->min_cell;
    if (tree->levels[tree->last_level] != cell || tree->width < 0 || tree->height < 0) return false;
    *shift = __builtin_ctz(static_cast<unsigned>(cell));
    return (tree->root_child_size >> *shift) >= (1 << kDirShift);
}

void EnsureDirectory(VrQuadtree* tree, int shift) {
    if (tree->dir) return;
    // Cells beyond the extents hold nothing: no point key names them.
    tree->dir_cols = ((tree->width >> shift) >> kDirShift) + 1;
    tree->dir_rows = ((tree->height >> shift) >> kDirShift) + 1;
    tree->dir = static_cast<VrQuadNode**>(V_Calloc(
        static_cast<std::size_t>(tree->dir_cols) * static_cast<std::size_t>(tree->dir_rows), sizeof(VrQuadNode*)));
    if (!tree->dir) vrReportError(kSource, 300, 6, VR_ERR_NO_MEMORY, "Qt_collect() - out of memory");
}

// The node eight cells wide over cells (bx x 8, by x 8); made on the way
// when create is set, else null while there is none.
VrQuadNode* DirNode(VrQuadtree* tree, std::int32_t half, std::int32_t bx, std::int32_t by, bool create) {
    VrQuadNode*& slot = tree->dir[by * tree->dir_cols + bx];
    if (slot) return slot;
    const std::int32_t cx = bx << kDirShift, cy = by << kDirShift;
    VrQuadNode* node = &tree->root;
    for (std::int32_t s = half; s >= (1 << kDirShift); s /= 2) {
        VrQuadNode*& child = node->child[2 * ((cx & s) ? 1 : 0) + ((cy & s) ? 1 : 0)];
        if (!child) {
            if (!create) return nullptr;
            child = NewNode(tree);
        }
        node = child;
    }
    slot = node;
    return node;
}

// Qt_collect_blocks where only cells hold buckets: the cells whose closed
// squares meet the query, in the full walk's order (at every level lower x
// first, then lower y), which is the order of the cells' Morton codes. The
// full walk starts above the first boundary the query touches and tests
// every node's children on the way down. The cells are taken by the
// directory's nodes, in the order of theirs, each walked from there. False
// when the full walk must answer.
// Cells and the root's children are powers of two wide there, and cell
// numbers are not negative: shifts and masks stand for the divisions.
bool CollectCells(VrQuadtree* tree, const Rect& q, std::vector<VrQuadBucket*>& blocks) {
    constexpr std::int32_t kMaxCells = 256;
    const std::int32_t cell = tree->min_cell;
    int shift = 0;
    if (tree->coarse_buckets || !DirectoryFits(tree, &shift)) return false;
    const std::int32_t half = tree->root_child_size >> shift;  // the root's children, in cells
    std::int32_t c[2] = {q.lx > cell ? (q.lx - 1) >> shift : 0, std::min(q.hx >> shift, 2 * half - 1)};
    std::int32_t r[2] = {q.ly > cell ? (q.ly - 1) >> shift : 0, std::min(q.hy >> shift, 2 * half - 1)};
    if (c[1] < c[0] || r[1] < r[0]) return true;
    if ((c[1] - c[0] + 1) * (r[1] - r[0] + 1) > kMaxCells) return false;
    EnsureDirectory(tree, shift);
    const std::int32_t bx0 = c[0] >> kDirShift, bx1 = std::min(c[1] >> kDirShift, tree->dir_cols - 1);
    const std::int32_t by0 = r[0] >> kDirShift, by1 = std::min(r[1] >> kDirShift, tree->dir_rows - 1);
    if (bx1 == bx0 && by1 == by0) {
        if (const VrQuadNode* node = DirNode(tree, half, bx0, by0, false))
            AppendCells(node, bx0 << kDirShift, by0 << kDirShift, 1 << (kDirShift - 1), c, r, blocks);
        return true;
    }
    struct Entry {
        std::uint32_t code;
        const VrQuadNode* node;
        std::int32_t bx, by;
    };
    Entry found[64];
    int n = 0;
    for (std::int32_t bx = bx0; bx <= bx1; ++bx)
        for (std::int32_t by = by0; by <= by1; ++by) {
            const VrQuadNode* node = DirNode(tree, half, bx, by, false);
            if (!node) continue;
            if (n == 64) return false;  // not met: a range of 256 cells spans fewer
            Entry e{(Spread(static_cast<std::uint32_t>(bx)) << 1) | Spread(static_cast<std::uint32_t>(by)), node, bx, by};
            int k = n++;
            for (; k > 0 && found[k - 1].code > e.code; --k) found[k] = found[k - 1];
            found[k] = e;
        }
    for (int k = 0; k < n; ++k)
        AppendCells(found[k].node, found[k].bx << kDirShift, found[k].by << kDirShift, 1 << (kDirShift - 1), c, r,
                    blocks);
    return true;
}

// The query relative to the extents; false when it misses them.
bool QueryRect(const VrQuadtree* tree, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, Rect* q) {
    x1 -= tree->xmin;
    x2 -= tree->xmin;
    y1 -= tree->ymin;
    y2 -= tree->ymin;
    *q = {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    return !(q->hx < 0 || q->lx > tree->width || q->hy < 0 || q->ly > tree->height);
}

// The leaf a point key names, remembered while an index is built: nothing is
// freed then, and the records of an object, met one after another, mostly
// end in cells met just before.
class LeafCache {
public:
    VrQuadNode* Leaf(VrQuadtree* tree, std::uint32_t key) {
        Slot& s = slots_[(key >> 4) * 2654435761u >> (32 - kBits)];
        if (s.node && s.key == key) return s.node;
        VrQuadNode* node = WalkToCell(tree, key, key & 0xf0, true);
        s.key = key;
        s.node = node;
        return node;
    }

private:
    static constexpr int kBits = 10;
    struct Slot {
        std::uint32_t key = 0;
        VrQuadNode* node = nullptr;
    };
    Slot slots_[1 << kBits];  // on the stack: a large heap request makes malloc consolidate
};

// As Qt_insert for a point key, which names one cell.
void InsertAtPoint(VrRecord* record, std::uint32_t key, VrQuadtree* tree, LeafCache& cache) {
    if (!ValidKey(tree, key)) return;
    AddToChain(tree, &cache.Leaf(tree, key)->bucket, record);
}

// The cell of a point as Qt_point_key names it, by column and row; false
// where the key would be VR_QT_NO_CELL.
bool PointCell(const VrQuadtree* tree, int shift, std::int32_t x, std::int32_t y, std::int32_t* cx,
               std::int32_t* cy) {
    const std::int64_t dx = std::int64_t{x} - tree->xmin, dy = std::int64_t{y} - tree->ymin;
    if (dx < 0 || dx > tree->width || dy < 0 || dy > tree->height) return false;
    if (dx >= 2 * std::int64_t{tree->root_child_size} || dy >= 2 * std::int64_t{tree->root_child_size}) return false;
    *cx = static_cast<std::int32_t>(dx >> shift);
    *cy = static_cast<std::int32_t>(dy >> shift);
    return true;
}

// The cell node of column cx and row cy, made on the way: the node Qt_insert
// walks to from the root for the point key of a point in that cell.
VrQuadNode* CellNode(VrQuadtree* tree, std::int32_t half, std::int32_t cx, std::int32_t cy) {
    VrQuadNode* node = DirNode(tree, half, cx >> kDirShift, cy >> kDirShift, true);
    for (std::int32_t s = 1 << (kDirShift - 1); s >= 1; s /= 2) {
        VrQuadNode*& child = node->child[2 * ((cx & s) ? 1 : 0) + ((cy & s) ? 1 : 0)];
        if (!child) child = NewNode(tree);
        node = child;
    }
    return node;
}

VrQuadtree* BuildIndex(std::uint16_t xmin, std::uint16_t ymin, std::uint16_t xmax, std::uint16_t ymax,
                       std::uint16_t mask) {
    VrQuadtree* tree = Qt_create(xmin, ymin, xmax, ymax, 32);
    int shift = 0;
    if (DirectoryFits(tree, &shift)) {
        // Each end point's cell through the directory, a few levels down.
        EnsureDirectory(tree, shift);
        const std::int32_t half = tree->root_child_size >> shift;
        vrForEachGathered(mask, [&](VrRecord* r) {
            if (vrOwnership(r) != 0) return;
            std::int32_t cx1 = 0, cy1 = 0, cx2 = 0, cy2 = 0;
            const bool in1 = PointCell(tree, shift, r->ends.p.x1, r->ends.p.y1, &cx1, &cy1);
            if (in1) AddToChain(tree, &CellNode(tree, half, cx1, cy1)->bucket, r);
            if (PointCell(tree, shift, r->ends.p.x2, r->ends.p.y2, &cx2, &cy2) && (!in1 || cx2 != cx1 || cy2 != cy1))
                AddToChain(tree, &CellNode(tree, half, cx2, cy2)->bucket, r);
        });
        return tree;
    }
    LeafCache cache;
    // The skipping scan, gathered: inserting changes no chain.
    vrForEachGathered(mask, [&](VrRecord* r) {
        if (vrOwnership(r) != 0) return;
        const std::uint32_t k1 = Qt_point_key(tree, r->ends.p.x1, r->ends.p.y1);
        InsertAtPoint(r, k1, tree, cache);
        const std::uint32_t k2 = Qt_point_key(tree, r->ends.p.x2, r->ends.p.y2);
        if (k2 != k1) InsertAtPoint(r, k2, tree, cache);
    });
    return tree;
}

}  // namespace

VrQuadtree* Qt_create(std::int32_t xmin, std::int32_t ymin, std::int32_t xmax, std::int32_t ymax,
                      std::int32_t min_size) {
    auto* t = Allocate<VrQuadtree>(60, "Qt_create() - out of memory");
    const std::int32_t width = xmax - xmin, height = ymax - ymin;
    std::int32_t size = 32768;
    while (size > min_size && width < size && height < size) size /= 2;
    t->root_child_size = size;
    int k = 0;
    while (k < 12 && (size >> k) >= min_size && (size >> k) > 0) {
        t->levels[k] = size >> k;
        ++k;
    }
    if (k == 0) t->levels[k++] = size;  // a minimum size above 32768 still gets one level
    t->last_level = k - 1;
    t->key_unit = 2 * (size / 4095);
    if (t->key_unit == 0) t->key_unit = 1;
    t->min_cell = std::max(size >> 11, min_size);
    t->xmin = xmin;
    t->xmax = xmax;
    t->ymin = ymin;
    t->ymax = ymax;
    t->width = width;
    t->height = height;
    return t;
}

void Qt_free(VrQuadtree* tree) {
    if (!tree) return;
    // Every node but the root and every bucket lie in blocks: the blocks
    // are released, not the scattered tree and chains.
    if (tree->dir) V_Free(tree->dir);
    auto release = [](auto* b) {
        while (b) V_Free(std::exchange(b, b->next));
    };
    release(tree->bucket_blocks);
    release(tree->node_blocks);
    V_Free(tree);
}

std::uint32_t Qt_point_key(const VrQuadtree* tree, std::int32_t x, std::int32_t y) {
    const std::int64_t dx = std::int64_t{x} - tree->xmin, dy = std::int64_t{y} - tree->ymin;
    if (dx < 0 || dx > tree->width || dy < 0 || dy > tree->height) return VR_QT_NO_CELL;
    // The root spans twice its child size; beyond it (extents wider than a
    // 16-bit image) the 12-bit key fields would wrap.
    if (dx >= 2 * std::int64_t{tree->root_child_size} || dy >= 2 * std::int64_t{tree->root_child_size})
        return VR_QT_NO_CELL;
    std::int64_t cx = dx / tree->min_cell, cy = dy / tree->min_cell;
    std::uint32_t mask;
    if (cx % 2 == 0)
        mask = cy % 2 == 0 ? 0x80 : 0x40;
    else
        mask = cy % 2 == 0 ? 0x20 : 0x10;
    cx &= ~std::int64_t{1};
    cy &= ~std::int64_t{1};
    const auto kx = static_cast<std::uint32_t>(cx * tree->min_cell / tree->key_unit);
    const auto ky = static_cast<std::uint32_t>(cy * tree->min_cell / tree->key_unit);
    return (kx << 20) | (ky << 8) | mask | static_cast<std::uint32_t>(tree->last_level);
}

void Qt_insert(VrRecord* record, std::uint32_t key, VrQuadtree* tree) {
    if (!ValidKey(tree, key)) return;
    for (std::uint32_t bit : {0x80u, 0x40u, 0x20u, 0x10u}) {
        if (!(key & bit)) continue;
        VrQuadNode* node = WalkToCell(tree, key, bit, true);
        AddToChain(tree, &node->bucket, record);
    }
}

void Qt_remove(VrRecord* record, std::uint32_t key, VrQuadtree* tree) {
    if (!ValidKey(tree, key)) return;
    for (std::uint32_t bit : {0x80u, 0x40u, 0x20u, 0x10u}) {
        if (!(key & bit)) continue;
        VrQuadNode* node = WalkToCell(tree, key, bit, false);
        if (node) RemoveFromChain(tree, &node->bucket, record);
    }
}

VrQuadCursor* Qt_collect(VrQuadtree* tree, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    Rect q;
    if (!tree || !QueryRect(tree, x1, y1, x2, y2, &q)) return nullptr;
    auto* cursor = Allocate<VrQuadCursor>(280, "Qt_collect() - out of memory");
    Collector c{nullptr, nullptr};
    c.head = vrAllocZeroed<VrQuadResult>();
    if (!c.head) {
        V_Free(cursor);
        vrReportError(kSource, 290, 6, VR_ERR_NO_MEMORY, "Qt_collect() - out of memory");
    }
    c.last = c.head;
    try {
        VisitFromRoot(tree, &c, q);
    } catch (...) {
        V_Free(cursor);
        throw;
    }
    cursor->head = c.head;
    cursor->current = c.head;
    cursor->slot = 0;
    return cursor;
}

void Qt_collect_blocks(VrQuadtree* tree, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                       std::vector<VrQuadBucket*>& blocks) {
    blocks.clear();
    Rect q;
    if (!tree || !QueryRect(tree, x1, y1, x2, y2, &q)) return;
    if (CollectCells(tree, q, blocks)) return;
    BlockList sink{&blocks};
    VisitFromRoot(tree, &sink, q);
}

VrRecord* Qt_next(VrQuadCursor* cursor) {
    if (!cursor) return nullptr;
    while (cursor->current) {
        if (VrQuadBucket* b = cursor->current->block) {
            for (int s = cursor->slot; s < 4; ++s) {
                if (b->refs[s]) {
                    cursor->slot = s + 1;
                    return b->refs[s];
                }
            }
        }
        cursor->slot = 0;
        cursor->current = cursor->current->next;
    }
    return nullptr;
}

void Qt_rewind(VrQuadCursor* cursor) {
    if (!cursor) return;
    cursor->current = cursor->head;
    cursor->slot = 0;
}

void Qt_free_cursor(VrQuadCursor* cursor) {
    if (!cursor) return;
    FreeResults(cursor->head);
    V_Free(cursor);
}

void Qt_set_current(VrQuadtree* tree) { vrCtx().state<VrSpatialState>().current = tree; }

VrQuadtree* Qt_get_current() { return vrCtx().state<VrSpatialState>().current; }

VrQuadtree* Build_cad_spatial_index(std::uint16_t xmin, std::uint16_t ymin, std::uint16_t xmax, std::uint16_t ymax) {
    return BuildIndex(xmin, ymin, xmax, ymax, 14);
}

VrQuadtree* Build_map_spatial_index(std::uint16_t xmin, std::uint16_t ymin, std::uint16_t xmax, std::uint16_t ymax) {
    return BuildIndex(xmin, ymin, xmax, ymax, 958);
}

void Qt_move_end(VrRecord* record, std::int32_t ox, std::int32_t oy, std::int32_t nx, std::int32_t ny,
                 std::int32_t other_x, std::int32_t other_y) {
    VrQuadtree* tree = Qt_get_current();
    if (!tree) return;
    const std::uint32_t other = Qt_point_key(tree, other_x, other_y);
    const std::uint32_t old_key = Qt_point_key(tree, ox, oy);
    const std::uint32_t new_key = Qt_point_key(tree, nx, ny);
    if (old_key == new_key) return;
    // A cell shared with the other end point holds the record's one listing there.
    if (old_key != other) Qt_remove(record, old_key, tree);
    if (new_key != other) Qt_insert(record, new_key, tree);
}

void Qt_remove_record(VrRecord* record) {
    VrQuadtree* tree = Qt_get_current();
    if (!tree) return;
    const std::uint32_t k1 = Qt_point_key(tree, vrX1(record), vrY1(record));
    const std::uint32_t k2 = Qt_point_key(tree, vrX2(record), vrY2(record));
    Qt_remove(record, k1, tree);
    if (k2 != k1) Qt_remove(record, k2, tree);
}

}  // namespace tw::vr
