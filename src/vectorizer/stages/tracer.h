// The tracer: a one-pixel skeleton turned into a graph of chains (chain
// codes with the distance value of each pixel reached) between vertices,
// with short spurs pruned and chains through two-link vertices merged.
//
// Chain codes step (dx, drow): 0 (+1, 0), 1 (+1, +1), 2 (0, +1), 3 (-1, +1),
// 4 (-1, 0), 5 (-1, -1), 6 (0, -1), 7 (+1, -1); rows grow downward.
#pragma once

#include <cstdint>
#include <memory>

#include "vectorizer/stages/frame.h"

namespace tw::vr {

struct VrChainStep {
    std::uint16_t code;   // 0xFFFF for a chain's first step; bit 15 the analyzer's section mark
    std::uint16_t value;  // distance value reached; 0 for a free step; bit 15 the transition mark
};

// Steps a chain block holds: enough for a typical chain in one block, so
// the tracer, the analyser and the vectorizers seldom hop between blocks.
inline constexpr int kVrChainBlockSteps = 84;

struct VrChainBlock {
    VrChainStep steps[kVrChainBlockSteps];
    VrChainBlock* prev;
    VrChainBlock* next;
};

struct VrTraceVertex;

struct VrTraceChain {
    VrTraceChain* prev;
    VrTraceChain* next;
    std::uint16_t flags;  // bits 12-15: the analyzer's class
    // The tracer's append point: the first free step of last_block (steps
    // are only ever appended there, so the used ones are a prefix).
    std::uint16_t last_fill;
    VrTraceVertex* start;
    VrTraceVertex* end;  // equals start for a closed loop
    std::int32_t step_count;
    std::int32_t orth_count;  // steps with an even code
    VrChainBlock* first_block;
    VrChainBlock* last_block;
};

inline constexpr int kVrTraceInlineLinks = 6;

// A vertex's links are a growable list: junctions of any number of
// branches keep every chain, and removal searches all of them. The first
// few live in the vertex itself (most vertices end one to four chains), so
// a vertex costs one allocation; links points at them until the list grows.
// (Six of them: the vectorizer's vertex is made in the same block.)
struct VrTraceVertex {
    VrTraceVertex* prev;
    VrTraceVertex* next;
    std::uint16_t flags;  // bits 0-9: spur mark
    std::int32_t x;       // absolute image column
    std::int32_t row;     // absolute image row
    std::int16_t value;
    std::uint16_t link_count;
    std::uint16_t link_capacity;
    VrTraceChain** links;
    VrTraceChain* inline_links[kVrTraceInlineLinks];
};

// The tracer's result, with the frame's header.
struct VrTraceGraph {
    void* link0;
    void* link1;
    VrTraceChain* first_chain;
    VrTraceVertex* first_vertex;
    std::int32_t pixel_count;
    std::int16_t min_x, max_x;
    std::uint16_t min_row, max_row;
};

void vrFreeTraceGraph(VrTraceGraph* graph);

struct VrTraceGraphDeleter {
    void operator()(VrTraceGraph* graph) const { vrFreeTraceGraph(graph); }
};
using VrTraceGraphPtr = std::unique_ptr<VrTraceGraph, VrTraceGraphDeleter>;

// Consumes the frame. Fatal report "VrTracer - Insufficient memory".
VrTraceGraphPtr VrTracer(VrFramePtr frame);

void vrPruneSpurs(VrTraceGraph* graph, std::int32_t threshold);
// Merges the chains that meet at vertices with exactly two links.
void vrMergeChains(VrTraceGraph* graph);
// Removes the chain from its vertices' links; a vertex left without links is freed.
void vrDetachChain(VrTraceGraph* graph, VrTraceChain* chain);
// Unlinks the chain from the chain list and frees it with its blocks.
void vrDeleteChain(VrTraceGraph* graph, VrTraceChain* chain);

void vrVertexAddLink(VrTraceVertex* vertex, VrTraceChain* chain);
bool vrVertexRemoveLink(VrTraceVertex* vertex, VrTraceChain* chain);
bool vrVertexReplaceLink(VrTraceVertex* vertex, VrTraceChain* from, VrTraceChain* to);

// Step i (0 = the start step) of a chain, null beyond its blocks.
VrChainStep* vrChainStep(VrTraceChain* chain, std::int32_t i);
// 10 for an even code, 14 for an odd one (the section mark ignored).
// Without a branch: odd and even codes alternate along a chain at random.
inline std::int32_t vrStepLength(std::uint16_t code) { return 10 + 4 * (code & 1); }

}  // namespace tw::vr
