// Working state of the CAD and MAP vectorizers: the chains and vertices taken
// over from the analyser, the corner and segment lists of a line stretch, its
// pieces, and the blob pass's span images. Also the partition, merge and blob
// steps that work on it, exposed for the tests.
//
// Coordinates are 16-bit unsigned pixels, x along the row, y down the rows.
#pragma once

#include <cstdint>

#include "vectorizer/stages/tracer.h"
#include "vectorizer/store/records.h"
#include "vectorizer/store/regression.h"

namespace tw::vr {

// Sizes for stretches of up to 999 corners (998 segments) and strips of up
// to 999 rows, each list with its terminator.
inline constexpr int kVrMaxCorners = 999;
inline constexpr int kVrCornerCut = 998;
inline constexpr int kVrListEntries = 1000;
inline constexpr std::uint16_t kVrEndOfList = 0xFFFF;

struct VrvVertex;
struct GroupBlock;

// A chain of the working state: the analyser's, or a raw stretch copied out of one.
struct VrvChain {
    VrvChain* prev;
    VrvChain* next;
    std::uint16_t flags;  // bits 12-15 the class, bits 0-9 the processed mark
    VrvVertex* start;
    VrvVertex* end;
    std::int32_t step_count;
    std::int32_t even_count;
    VrChainBlock* first_block;
};

// A vertex link: a chain still to be walked or an output record made from one.
struct VrvLink {
    VrvChain* chain;
    VrRecord* record;
};

inline constexpr int kVrvInlineLinks = 3;

// A vertex keeps any number of links (grown on demand); the first few in
// the vertex itself, where links points until the list grows.
struct VrvVertex {
    VrvVertex* prev;
    VrvVertex* next;
    std::int32_t x, y;
    std::uint16_t width;
    std::uint16_t link_count;
    std::uint16_t link_capacity;
    VrvLink* links;
    VrvLink inline_links[kVrvInlineLinks];
};

struct VrSegment {
    std::uint16_t x1, y1, x2, y2;  // the list ends with an entry whose x1 is 0xFFFF
};

struct VrPiece {
    std::int32_t kind;  // 1 line, 2 bent line, 3 arc
    VrLineFit line;     // fit result of a line: of its moments, zero without a fit
    VrArcFit arc;       // fit result of a bent line or an arc
    VrRegres moments;
    std::int32_t curve;  // MAP: the stretch stays a curve
};

struct VrSpan {
    VrSpan* prev;
    VrSpan* next;
    std::uint16_t first, last;  // columns, inclusive
};

struct VrSpanImage {
    VrSpanImage* next;  // always none
    std::uint16_t first_row, last_row;
    VrSpan** rows;  // one list head per row, first to last
};

// Reference of a stretch end: a vertex or a node.
struct VrvRef {
    VrvVertex* vertex;
    VrRecord* node;
    bool empty() const { return !vertex && !node; }
};

struct VrVectorizerState {
    bool map;  // MAP mode: its source name, lines and messages
    VrvChain* chains;
    VrvVertex* vertices;
    VrvChain* walking;  // the chain whose stretches are being made
    VrvChain* after;
    VrObject* container;
    VrRecord* tails[15];
    // A container of the vectorizer's own tells the store of its filled
    // chains once, when it is done (a bit per type); another at each fill.
    bool own_container;
    std::uint16_t filled_types;

    // Stretch machine.
    int stretch_state;  // 2 line, 1 raw, -1 done
    VrvRef start_ref, end_ref;
    VrChainBlock* cursor_block;
    int cursor_entry;
    std::uint16_t px, py, before_x, before_y;
    std::int32_t width_sum, width_count;
    std::int32_t avg_width;

    std::int16_t tolerance;
    bool small_object;

    std::uint16_t xs[kVrListEntries];
    std::uint16_t ys[kVrListEntries];
    std::uint16_t xs3[kVrListEntries];  // right borders of the blob pass
    std::int16_t breakpoints[kVrListEntries + 1];
    VrSegment segs1[kVrListEntries];
    VrSegment segs2[kVrListEntries];
    VrPiece piece_store[kVrListEntries];   // the pieces of a stretch being fitted
    VrPiece* piece_slots[kVrListEntries];  // where pieces points while a stretch is fitted

    VrPiece** pieces;  // one per segment of segs1
    int piece_count;

    // Blob pass.
    VrRecord* blob;  // the blob being built
    // The continue record (number link_block) that took link_blob's last
    // link: links are appended, so adding one never walks the blob's blocks.
    VrRecord* link_blob;
    VrContinueRecord* link_tail;
    int link_block;
    std::int32_t ref_width;
    VrSpanImage* span_image;
    GroupBlock* groups;  // chains of the group being built

    VrRegres scratch;
    VrLineFit scratch_line;
    VrArcFit scratch_arc;
};

// Allocation sites of the vectorizers; each mode reports its own source line.
enum class VrvSite {
    State, Container, MarkVertex, PieceArray, Piece, Record, RecordMoments, Node, RawChain, RawFirstBlock,
    RawVertex, RawBlock, GroupList, GroupBlob, GroupBlock, LinkBlockFirst, LinkBlockFurther, SpanHeader,
    SpanRows, VertexBlob, DotShape, VertexLinks, Curve, CurveLine1, CurveLine1Moments, PointBlockFirst,
    PointBlockFurther, CurveLine2, CurveLine2Moments, Prtition, Prtition2Empty, Prtition2After,
    Prtition2Between, FillDisc, FillPolygon,
};

// Fatal insufficient-memory report of the site under the mode (true: MAP).
[[noreturn]] void vrVecNoMemory(bool map, VrvSite site);
[[noreturn]] inline void vrVecNoMemory(const VrVectorizerState* state, VrvSite site) {
    vrVecNoMemory(state->map, site);
}

// Partition and merging of a line stretch.
struct VrChordPoint {
    std::int32_t distance;
    int index;
};
VrChordPoint Farthest_from_chord(int i0, int i1, const std::uint16_t* xs, const std::uint16_t* ys);
// Tolerances below 1 are taken as 1 (0 would split forever).
void PRTITION(const VrVectorizerState* state, std::int16_t* breakpoints, const std::uint16_t* xs,
              const std::uint16_t* ys, int n, int tolerance);
void Breakpoints_to_segments(VrSegment* segments, const std::int16_t* breakpoints, const std::uint16_t* xs,
                             const std::uint16_t* ys);
// Returns the number of segments written.
int Partition_corners(VrVectorizerState* state, VrSegment* segments, const std::uint16_t* xs,
                      const std::uint16_t* ys, int n);
int vrSegmentCount(const VrSegment* segments);
// Frees a piece unless it lies in the state's store (a test's pieces are blocks).
void vrFreePiece(const VrVectorizerState* state, VrPiece* piece);
void Merge_pieces(VrVectorizerState* state, VrSegment* segments, VrPiece** pieces);
void Merge_line_pieces(VrVectorizerState* state, VrSegment* segments, VrPiece** pieces);
void Merge_map_pieces(VrVectorizerState* state, VrSegment* segments, VrPiece** pieces);

// Blob pass.
void vrBlobPass(VrVectorizerState* state);
void vrFreeGroupList(VrVectorizerState* state);
void Delete_raw_chain(VrVectorizerState* state, VrvChain* chain);
VrSpanImage* vrCreateSpanImage(VrVectorizerState* state, std::uint16_t first_row, std::uint16_t last_row);
void vrFreeSpanImage(VrSpanImage* image);
void Add_disc_spans(VrVectorizerState* state, VrSpanImage* image, int cx, int cy, int r);
void PRTITION2(VrVectorizerState* state, VrSpanImage* image, int row, std::uint16_t first, std::uint16_t last);
std::uint32_t Span_area(const VrSpanImage* image);
int Extract_span_strip(VrSpanImage* image, std::uint16_t* left, std::uint16_t* right, std::uint16_t* rows,
                       std::uint32_t* area);
VrShape* FILLRCG(VrVectorizerState* state, std::uint32_t area, int rows);
// Consumes the state's span image strip by strip into shapes appended to the
// state's blob; joint: the shapes belong to the lines meeting there.
void vrSpanShapes(VrVectorizerState* state, bool joint);

// Passes of the two vectorizers (vector_chains.cpp).
struct vrRecogParam;
void vrVecTakeOver(VrVectorizerState* state, VrTraceGraph* graph);  // steals the chains' blocks
// Small-object flag and partition tolerance from the object's extents.
void vrVecSmallObject(VrVectorizerState* state, int width, int height, const vrRecogParam& param);
void vrChainPass(VrVectorizerState* state);
void vrVertexPass(VrVectorizerState* state);
void vrClosingPass(VrVectorizerState* state);

// Shared steps of the two vectorizers.
void vrvAddLink(VrVectorizerState* state, VrvVertex* vertex, VrvLink link);
void vrvRemoveLinkAt(VrvVertex* vertex, int i);
void vrvUnlinkVertex(VrVectorizerState* state, VrvVertex* vertex);
void vrvFreeChain(VrvChain* chain);
void vrvAppendRecord(VrVectorizerState* state, VrRecord* record);
// Adds a link to a blob: 11 inline, then blocks of 19.
void vrvBlobAddLink(VrVectorizerState* state, VrRecord* blob, VrRecord* link);
// The link's end at `from` (a vertex or node) moves to the blob; a curve's
// end record at that end follows.
void vrvRedirectEnd(VrRecord* link, VrRecord* from, VrRecord* blob);
// Frees everything the state still holds (chains, vertices, pieces, span
// image, group list and the container with its records); the Free variant
// also frees the state, a block of the context's heap.
void vrClearVectorizerState(VrVectorizerState* state);
void vrFreeVectorizerState(VrVectorizerState* state);

// Position after a step of a direction code; codes above 7 do not move.
inline void vrStepCode(std::uint16_t code, std::int32_t& x, std::int32_t& y) {
    static constexpr int kDx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
    static constexpr int kDy[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    code &= 0x7FFF;
    if (code > 7) return;
    x += kDx[code];
    y += kDy[code];
}

}  // namespace tw::vr
