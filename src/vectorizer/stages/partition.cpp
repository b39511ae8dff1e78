// Chord-split partition of a stretch's corners into straight pieces, and the
// merging of neighbouring pieces by the fit of their summed moments.
#include <cmath>
#include <cstdlib>
#include <functional>
#include <new>
#include <vector>

#include "vectorizer/stages/vectorizer_state.h"
#include "vectorizer/store/context.h"
#include "vectorizer/store/store.h"

namespace tw::vr {

namespace {

// Scratch stack kept per context and reused between calls. It grows but is not shrunk here, and
// its old contents mean nothing to the next call.
struct PartitionStack {
    std::vector<std::int16_t> entries;
};

}  // namespace

// Compares cross products, which are distance times chord length, and divides just the largest by
// the length. For the chord (0,0) to (10,0) and the corner (5,3) the product is 30, the length 10
// and the distance 3. The distance is truncated to a whole number. 64-bit arithmetic is needed
// because products of 16-bit coordinate differences can exceed 32 bits.
VrChordPoint Farthest_from_chord(int i0, int i1, const std::uint16_t* xs, const std::uint16_t* ys) {
    const std::int64_t x0 = xs[i0], y0 = ys[i0];
    const std::int64_t dx = static_cast<std::int64_t>(xs[i1]) - x0, dy = static_cast<std::int64_t>(ys[i1]) - y0;
    std::int64_t best = -1;
    int index = i1;
    for (int i = i0; i <= i1; ++i) {
        const std::int64_t c = std::llabs((ys[i] - y0) * dx - dy * (xs[i] - x0));
        if (c >= best) {  // equal values: the later index wins
            best = c;
            index = i;
        }
    }
    const double len = std::sqrt(static_cast<double>(dx * dx + dy * dy));
    // Ends that coincide make each product 0 and the length 0; the test avoids the division and
    // reports distance 0.
    const std::int32_t d = len == 0 ? 0 : static_cast<std::int32_t>(static_cast<double>(best) / len);
    return {d, index};
}

// Writes ascending corner indices from 0 to n - 1, then -1. With corners (0,0), (5,5), (10,0) and
// tolerance 2, corner 1 lies 5 off the chord, so 2 is stacked and 0 to 1 is accepted, then 1 to 2,
// giving 0, 1, 2, -1.
void PRTITION(const VrVectorizerState* state, std::int16_t* breakpoints, const std::uint16_t* xs,
              const std::uint16_t* ys, int n, int tolerance) {
    // Guarantees progress: a distance of 0 must pass the test below. Otherwise b would be stacked
    // and replaced by itself without end. A distance of at least 1 means the farthest corner lies
    // strictly between a and b.
    if (tolerance < 1) tolerance = 1;
    // The stack never holds more than n entries; kept by the context, as
    // every stretch of every object partitions. Counted as the allocation
    // it replaces, so the heap's test hook still reaches the report.
    if (!vrCtx().heap.admit()) vrVecNoMemory(state, VrvSite::Prtition);
    std::vector<std::int16_t>& kept = vrCtx().state<PartitionStack>().entries;
    try {
        if (kept.size() < static_cast<std::size_t>(n)) kept.resize(static_cast<std::size_t>(n));
    } catch (const std::bad_alloc&) {
        vrVecNoMemory(state, VrvSite::Prtition);
    }
    std::int16_t* stack = kept.data();
    int top = 0, out = 0;
    int a = 0, b = n - 1;
    for (;;) {
        // Neighbouring corners lie on their chord: no search needed.
        VrChordPoint f{0, b};
        if (b - a >= 2) f = Farthest_from_chord(a, b, xs, ys);
        if (f.distance < tolerance) {
            breakpoints[out++] = static_cast<std::int16_t>(a);
            if (top == 0) break;
            // The next piece starts where the accepted one ended and runs to the nearest postponed
            // right end.
            a = b;
            b = stack[--top];
        } else {
            stack[top++] = static_cast<std::int16_t>(b);
            b = f.index;
        }
    }
    breakpoints[out++] = static_cast<std::int16_t>(b);
    breakpoints[out] = -1;
}

// Neighbouring pairs of breakpoints share a corner, so 0, 1, 2, -1 gives two joined segments. The
// segments array needs one more entry for the end mark, which vrSegmentCount looks for in x1.
void Breakpoints_to_segments(VrSegment* segments, const std::int16_t* breakpoints, const std::uint16_t* xs,
                             const std::uint16_t* ys) {
    int k = 0;
    for (int i = 0; breakpoints[i] >= 0 && breakpoints[i + 1] >= 0; ++i) {
        const int a = breakpoints[i], b = breakpoints[i + 1];
        segments[k++] = {xs[a], ys[a], xs[b], ys[b]};
    }
    segments[k] = {kVrEndOfList, 0, 0, 0};
}

int Partition_corners(VrVectorizerState* state, VrSegment* segments, const std::uint16_t* xs,
                      const std::uint16_t* ys, int n) {
    PRTITION(state, state->breakpoints, xs, ys, n, state->tolerance);
    Breakpoints_to_segments(segments, state->breakpoints, xs, ys);
    return vrSegmentCount(segments);
}

// Pieces inside the state's piece_store are part of that array and must not reach V_Free; others
// are released there. std::less gives a total order even for pointers into unrelated blocks, where
// a plain comparison is unspecified.
void vrFreePiece(const VrVectorizerState* state, VrPiece* piece) {
    const std::less<const VrPiece*> before;
    if (!before(piece, state->piece_store) && before(piece, state->piece_store + kVrListEntries)) return;
    V_Free(piece);
}

int vrSegmentCount(const VrSegment* segments) {
    int n = 0;
    while (segments[n].x1 != kVrEndOfList) ++n;
    return n;
}

namespace {

int NextPresent(VrPiece** pieces, int count, int i) {
    for (++i; i < count; ++i)
        if (pieces[i]) return i;
    return -1;
}

// Stretches segment into to the end of segment gone, so gone must be the next piece still present
// after into. The null slot marks the piece as absorbed, while its segment entry stays, leaving
// the count unchanged. Moments and kind are the caller's to update.
void Absorb(VrVectorizerState* s, VrSegment* segs, VrPiece** pieces, int into, int gone) {
    segs[into].x2 = segs[gone].x2;
    segs[into].y2 = segs[gone].y2;
    vrFreePiece(s, pieces[gone]);
    pieces[gone] = nullptr;
}

bool InRange(std::int16_t e, int lo, int hi) { return e >= lo && e <= hi; }

void LineFits(VrPiece** pieces, int count, bool only_lines) {
    for (int i = 0; i < count; ++i) {
        VrPiece* p = pieces[i];
        if (p && (!only_lines || p->kind == 1)) Regres_fit_line(&p->moments, 0, &p->line);
    }
}

// Each piece that is not of kind 3 takes in its successors until a fit fails or a kind 3 piece
// blocks the way. The sum is built in scratch, so a refused merge leaves both pieces untouched.
void LineGrowth(VrVectorizerState* s, VrSegment* segs, VrPiece** pieces, int count) {
    for (int i = 0; i < count; ++i) {
        VrPiece* c = pieces[i];
        if (!c || c->kind == 3) continue;
        for (int j = NextPresent(pieces, count, i); j >= 0; j = NextPresent(pieces, count, j)) {
            VrPiece* p = pieces[j];
            if (p->kind == 3) break;
            Regres_add(&c->moments, &p->moments, &s->scratch);
            const std::int16_t e = Regres_fit_line(&s->scratch, VR_FIT_ERROR, &s->scratch_line);
            if (!InRange(e, 0, 255)) break;
            c->kind = 1;
            c->line = s->scratch_line;
            c->moments = s->scratch;
            Absorb(s, segs, pieces, i, j);
        }
    }
}

}  // namespace

// Arcs are grown first, then lines from what remains. Absorbed slots stay null and segs is not
// compacted, so callers must skip null pieces.
void Merge_pieces(VrVectorizerState* s, VrSegment* segs, VrPiece** pieces) {
    const int count = vrSegmentCount(segs);
    // Arc growth: an arc needs two pieces and a fit error of at least 1.
    for (int c = 0; c >= 0 && c < count; c = NextPresent(pieces, count, c)) {
        VrPiece* cp = pieces[c];
        for (int p = NextPresent(pieces, count, c); p >= 0; p = NextPresent(pieces, count, p)) {
            Regres_add(&cp->moments, &pieces[p]->moments, &s->scratch);
            const std::int16_t e = Regres_fit_arc(&s->scratch, VR_FIT_ERROR, &s->scratch_arc);
            // An error of 0 ends arc growth too, leaving those pieces to the line pass.
            if (!InRange(e, 1, 127)) break;
            cp->kind = 3;
            cp->arc = s->scratch_arc;
            cp->moments = s->scratch;
            Absorb(s, segs, pieces, c, p);
        }
        // A grown arc whose summed moments also fit a line becomes kind 2, which lets LineGrowth
        // extend it; kind 3 would stop it.
        if (cp->kind == 3 && InRange(Regres_fit_line(&cp->moments, VR_FIT_ERROR, &s->scratch_line), 0, 255))
            cp->kind = 2;
    }
    LineFits(pieces, count, true);
    LineGrowth(s, segs, pieces, count);
}

void Merge_line_pieces(VrVectorizerState* s, VrSegment* segs, VrPiece** pieces) {
    const int count = vrSegmentCount(segs);
    LineFits(pieces, count, true);
    LineGrowth(s, segs, pieces, count);
}

// Tries one line for the whole stretch, then growth from the front, then from the back, with a
// tighter limit than the first attempt. Pieces must all be present on entry.
void Merge_map_pieces(VrVectorizerState* s, VrSegment* segs, VrPiece** pieces) {
    const int count = vrSegmentCount(segs);
    if (count == 0) return;
    LineFits(pieces, count, false);

    // The whole stretch as one line.
    Regres_clear(&s->scratch);
    for (int i = 0; i < count; ++i) Regres_add(&s->scratch, &pieces[i]->moments, &s->scratch);
    std::int16_t e = Regres_fit_line(&s->scratch, VR_FIT_ERROR, &s->scratch_line);
    if (InRange(e, 0, 255)) {
        VrPiece* first = pieces[0];
        first->kind = 1;
        first->line = s->scratch_line;
        first->moments = s->scratch;
        // Absorbing in order leaves segment 0 ending at the last segment's end. This return skips
        // compaction, so segs keeps its old length.
        for (int i = 1; i < count; ++i) Absorb(s, segs, pieces, 0, i);
        return;
    }

    // Forward growth from the first piece, at half a pixel.
    for (int p = 1; p < count; ++p) {
        Regres_add(&pieces[0]->moments, &pieces[p]->moments, &s->scratch);
        e = Regres_fit_line(&s->scratch, VR_FIT_ERROR, &s->scratch_line);
        if (!InRange(e, 0, 127)) break;
        pieces[0]->kind = 1;
        pieces[0]->line = s->scratch_line;
        pieces[0]->moments = s->scratch;
        Absorb(s, segs, pieces, 0, p);
    }

    int left = 0;
    for (int i = 0; i < count; ++i) left += pieces[i] != nullptr;
    // With two pieces left, the pair is the one forward growth just refused. With more, the last
    // slot is still present, so the backward walk can start there.
    if (left > 2) {
        // Backward growth from the last piece.
        int c = count - 1;
        while (c > 0) {
            int q = c - 1;
            while (q >= 0 && !pieces[q]) --q;
            if (q < 0) break;
            Regres_add(&pieces[c]->moments, &pieces[q]->moments, &s->scratch);
            e = Regres_fit_line(&s->scratch, VR_FIT_ERROR, &s->scratch_line);
            if (!InRange(e, 0, 127)) break;
            pieces[q]->kind = 1;
            pieces[q]->line = s->scratch_line;
            pieces[q]->moments = s->scratch;
            // The earlier piece survives, keeping its start point and taking the later one's end.
            Absorb(s, segs, pieces, q, c);
            c = q;
        }
    }

    // Compaction.
    int k = 0;
    for (int i = 0; i < count; ++i) {
        if (!pieces[i]) continue;
        pieces[k] = pieces[i];
        segs[k] = segs[i];
        ++k;
    }
    // Clears slots whose pieces were moved down, so no piece is held twice.
    for (int i = k; i < count; ++i) pieces[i] = nullptr;
    segs[k] = {kVrEndOfList, 0, 0, 0};
    if (k > 1) pieces[0]->curve = 1;
}

}  // namespace tw::vr
