// The spatial index: a quadtree of 32-pixel end-point cells over one
// database's extents, mapping each cell to the links that end in it.
//
// A record is listed under the cells of its two end points only, so a
// collection finds a link by its ends, never by its middle. The index holds
// record pointers and never owns or reads the records after insertion; the
// passes that move, merge or delete records keep it current.
#pragma once

#include <cstdint>
#include <vector>

#include "vectorizer/store/records.h"

namespace tw::vr {

// One block of a bucket chain: up to four references in insertion order.
struct VrQuadBucket {
    VrQuadBucket* next;
    std::int16_t count;      // slots used; cleared slots count until compaction
    std::int16_t compacted;  // 0 after a removal, 1 after a compaction
    VrRecord* refs[4];
};

// Child index = 2 x (x bit set) + (y bit set).
struct VrQuadNode {
    VrQuadNode* child[4];
    VrQuadBucket* bucket;
};

// Nodes and buckets are taken from blocks, released with the tree: a
// speckled sheet's index makes tens of thousands of nodes and holds a
// hundred thousand buckets, and freeing them one by one walked every chain.
// A bucket a removal empties waits on the tree's list for the next one.
template <class Item>
struct VrQuadBlock {
    VrQuadBlock* next;
    std::int32_t room, used;
    Item* items() { return reinterpret_cast<Item*>(this + 1); }
};
using VrQuadNodeBlock = VrQuadBlock<VrQuadNode>;
using VrQuadBucketBlock = VrQuadBlock<VrQuadBucket>;

struct VrQuadtree {
    std::int32_t root_child_size;  // side of the root's children, a power of two
    std::int32_t min_cell;         // side of the cells point keys name
    std::int32_t key_unit;         // divisor bringing a cell origin into 12 bits
    std::int32_t last_level;
    std::int32_t levels[12];  // level k: cells of side root_child_size / 2^k
    std::int32_t xmin, xmax, ymin, ymax;
    std::int32_t width, height;
    VrQuadNode root;
    // Nodes whose children a collection examined one by one (test statistics).
    std::uint32_t visited_nodes;
    VrQuadNodeBlock* node_blocks;  // the newest first
    // Set once a key above the cells put a bucket on an inner node: block
    // collections then take the full walk.
    std::int32_t coarse_buckets;
    // The nodes eight cells wide, by their place over the extents (row by
    // row, dir_cols a row), found once each: block collections start there
    // rather than at the root. Made by the first block collection; null
    // entries are looked for again, as a node may come later.
    VrQuadNode** dir;
    std::int32_t dir_cols, dir_rows;
    VrQuadBucketBlock* bucket_blocks;  // the newest first
    VrQuadBucket* free_buckets;        // linked through next
};

struct VrQuadResult {
    VrQuadResult* next;
    VrQuadBucket* block;  // null in the list's final, empty node
};

// The buckets of one region collection and the position of the next reference.
struct VrQuadCursor {
    VrQuadResult* current;
    VrQuadResult* head;
    int slot;
};

// Cell key: bits 20-31 x of the 2 x 2 block's origin / key unit, bits 8-19 y,
// bits 4-7 the cells meant (0x80 low x low y, 0x40 low x high y, 0x20 high x
// low y, 0x10 high x high y), bits 0-3 the level. VR_QT_NO_CELL: outside.
inline constexpr std::uint32_t VR_QT_NO_CELL = 15;

// Allocation failures end the conversion through the engine's out-of-memory
// report; none of these returns null for lack of memory.
VrQuadtree* Qt_create(std::int32_t xmin, std::int32_t ymin, std::int32_t xmax, std::int32_t ymax,
                      std::int32_t min_size);
void Qt_free(VrQuadtree* tree);  // null is accepted
std::uint32_t Qt_point_key(const VrQuadtree* tree, std::int32_t x, std::int32_t y);
void Qt_insert(VrRecord* record, std::uint32_t key, VrQuadtree* tree);
void Qt_remove(VrRecord* record, std::uint32_t key, VrQuadtree* tree);
// Null when the rectangle (corners in any order) misses the extents.
VrQuadCursor* Qt_collect(VrQuadtree* tree, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);
VrRecord* Qt_next(VrQuadCursor* cursor);  // null at the end and for a null cursor
void Qt_rewind(VrQuadCursor* cursor);
void Qt_free_cursor(VrQuadCursor* cursor);  // null is accepted
// The bucket blocks Qt_collect would hand a cursor, in its order, into blocks
// (cleared first; empty when the rectangle misses). Takes from the run's heap
// only the tree's directory, once: the reads of a spatial pass ask tens of
// thousands of times.
void Qt_collect_blocks(VrQuadtree* tree, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                       std::vector<VrQuadBucket*>& blocks);

// The current index, kept in the conversion's context.
void Qt_set_current(VrQuadtree* tree);
VrQuadtree* Qt_get_current();

// Indexes the non-absorbed lines, bent lines and arcs (CAD) or the records of
// types 1, 2, 3, 4, 5, 7, 8, 9 (MAP) of the store's current object list by
// their plain-layout end points.
VrQuadtree* Build_cad_spatial_index(std::uint16_t xmin, std::uint16_t ymin, std::uint16_t xmax, std::uint16_t ymax);
VrQuadtree* Build_map_spatial_index(std::uint16_t xmin, std::uint16_t ymin, std::uint16_t xmax, std::uint16_t ymax);

// Keeps a plain-layout link listed under the cells of both its end points
// when one end point moves from (ox, oy) to its current place. No-op
// without a current index.
void Qt_move_end(VrRecord* record, std::int32_t ox, std::int32_t oy, std::int32_t nx, std::int32_t ny,
                 std::int32_t other_x, std::int32_t other_y);
// Removes a link from the current index under both its end points.
void Qt_remove_record(VrRecord* record);

}  // namespace tw::vr
