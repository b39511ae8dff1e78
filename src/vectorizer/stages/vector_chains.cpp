// The vectorizers' chain pass (line and raw stretches), vertex pass and
// closing pass, shared by the CAD and MAP modes; MAP differs in its merge,
// its small-object test and the curves it makes of unmerged stretches.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "vectorizer/stages/vectorizer_state.h"
#include "vectorizer/stages/vectorizers.h"
#include "vectorizer/store/context.h"
#include "vectorizer/store/database.h"
#include "vectorizer/store/error_report.h"
#include "vectorizer/store/integer_geometry.h"
#include "vectorizer/store/store.h"
#include "vectorizer/store/store_internal.h"

namespace tw::vr {

namespace {

constexpr const char* kCadVecMessage = "vrCadVectorizer - Insufficient memory";
constexpr const char* kMapVecMessage = "vrMapVectorizer - Insufficient memory";

struct SiteInfo {
    int cad_line;
    int map_line;
    const char* message;  // null: the vectorizer's own message
};

SiteInfo Site(VrvSite site) {
    switch (site) {
        case VrvSite::State: return {1429, 1601, nullptr};
        case VrvSite::Container: return {1439, 1610, nullptr};
        case VrvSite::MarkVertex: return {1542, 1721, nullptr};
        case VrvSite::PieceArray: return {1615, 1794, nullptr};
        case VrvSite::Piece: return {1653, 1852, nullptr};
        case VrvSite::Record: return {1695, 1906, kCadVecMessage};
        case VrvSite::RecordMoments: return {1715, 1926, kCadVecMessage};
        case VrvSite::Node: return {1779, 2072, nullptr};
        case VrvSite::RawChain: return {1964, 2301, nullptr};
        case VrvSite::RawFirstBlock: return {1972, 2309, nullptr};
        case VrvSite::RawVertex: return {2055, 2392, nullptr};
        case VrvSite::RawBlock: return {2082, 2419, nullptr};
        case VrvSite::GroupList: return {2172, 2509, nullptr};
        case VrvSite::GroupBlob: return {2184, 2522, nullptr};
        case VrvSite::GroupBlock: return {2219, 2557, nullptr};
        case VrvSite::LinkBlockFirst: return {2239, 2577, nullptr};
        case VrvSite::LinkBlockFurther: return {2254, 2592, nullptr};
        case VrvSite::SpanHeader: return {2606, 2945, nullptr};
        case VrvSite::SpanRows: return {2614, 2953, nullptr};
        case VrvSite::VertexBlob: return {2827, 3166, nullptr};
        case VrvSite::DotShape: return {2884, 3223, nullptr};
        // Growing a vertex's links is ours: reported like the vertex at a mark.
        case VrvSite::VertexLinks: return {1542, 1721, nullptr};
        case VrvSite::Curve: return {1935, 1935, nullptr};
        case VrvSite::CurveLine1: return {1943, 1943, nullptr};
        case VrvSite::CurveLine1Moments: return {1965, 1965, nullptr};
        case VrvSite::PointBlockFirst: return {1971, 1971, nullptr};
        case VrvSite::PointBlockFurther: return {1988, 1988, nullptr};
        case VrvSite::CurveLine2: return {2124, 2124, nullptr};
        case VrvSite::CurveLine2Moments: return {2147, 2147, nullptr};
        case VrvSite::Prtition: return {249, 247, "PRTITION - Insufficient memory"};
        case VrvSite::Prtition2Empty: return {576, 575, "PRTITION2 - Insufficient memory"};
        case VrvSite::Prtition2After: return {598, 597, "PRTITION2 - Insufficient memory"};
        case VrvSite::Prtition2Between: return {617, 616, "PRTITION2 - Insufficient memory"};
        case VrvSite::FillDisc: return {1027, 1026, "FILLRCG - Insufficient memory"};
        case VrvSite::FillPolygon: return {1079, 1078, "FILLRCG - Insufficient memory"};
    }
    return {0, 0, nullptr};
}

constexpr std::uint16_t kMark = 0x8000;
constexpr std::uint16_t kProcessed = 1;

VrRecord* AsRecord(VrvVertex* v) { return reinterpret_cast<VrRecord*>(v); }
VrRecord* RefPtr(const VrvRef& r) { return r.vertex ? AsRecord(r.vertex) : r.node; }

template <class T>
T* Calloc(VrVectorizerState* s, VrvSite site, std::size_t extra = 0) {
    auto* p = static_cast<T*>(vrCtx().heap.allocate_inline(sizeof(T) + extra, true));
    if (!p) vrVecNoMemory(s, site);
    return p;
}

// A copy of the piece's moments: every byte is written, so the block is not cleared first.
VrRegres* CopyMoments(VrVectorizerState* s, const VrRegres& moments, VrvSite site) {
    auto* r = static_cast<VrRegres*>(vrCtx().heap.allocate_inline(sizeof(VrRegres), false));
    if (!r) vrVecNoMemory(s, site);
    *r = moments;
    return r;
}

template <class T>
T* WorkCalloc(VrVectorizerState* s, VrvSite site) {
    auto* p = static_cast<T*>(vrCtx().heap.allocate_inline(sizeof(T), true));
    if (!p) vrVecNoMemory(s, site);
    return p;
}

void RemoveFromChain(VrVectorizerState* s, VrRecord* r, int type) {
    if (r->prev)
        r->prev->next = r->next;
    else
        s->container->chains[type] = r->next;
    if (r->next)
        r->next->prev = r->prev;
    else
        s->tails[type] = r->prev;
    r->prev = r->next = nullptr;
}

VrvVertex* NewVertex(VrVectorizerState* s, VrvSite site, std::int32_t x, std::int32_t y, std::uint16_t width) {
    auto* v = WorkCalloc<VrvVertex>(s, site);
    v->x = x;
    v->y = y;
    v->width = width;
    v->next = s->vertices;
    if (s->vertices) s->vertices->prev = v;
    s->vertices = v;
    return v;
}

// Replaces the first link of the walked chain by the new link, else appends it.
void LinkInPlace(VrVectorizerState* s, VrvVertex* v, VrvLink link) {
    for (int i = 0; i < v->link_count; ++i) {
        if (v->links[i].chain == s->walking && !v->links[i].record) {
            v->links[i] = link;
            return;
        }
    }
    vrvAddLink(s, v, link);
}

void LinkToStart(VrVectorizerState* s, VrRecord* r) {
    if (s->start_ref.vertex) {
        LinkInPlace(s, s->start_ref.vertex, {nullptr, r});
        return;
    }
    VrRecord* node = s->start_ref.node;
    if (!node) return;
    if (node->nlinks == 0) {
        node->links[0] = r;
        node->nlinks = 1;
    } else if (node->nlinks == 1) {
        node->links[1] = r;
        node->nlinks = 2;
    }
}

// The entry at the cursor, null past the chain's last.
VrChainStep* Entry(const VrVectorizerState* s) {
    if (!s->cursor_block || s->cursor_entry >= kVrChainBlockSteps) return nullptr;
    VrChainStep* e = &s->cursor_block->steps[s->cursor_entry];
    return e->value ? e : nullptr;
}

std::uint16_t PointCount(const VrRegres& m) { return m.n > 65535 ? 0xFFFF : static_cast<std::uint16_t>(m.n); }

void FillFit(VrRecord* r, const VrPiece* p) {
    if (p->kind == 1) {
        r->refx = p->line.cx;
        r->refy = p->line.cy;
        r->shape.dir = {p->line.dx, p->line.dy};
    } else {
        r->refx = p->arc.cx;
        r->refy = p->arc.cy;
        r->shape.radius = p->arc.r;
    }
}

// A record of the piece, its fit and a copy of its moments, appended to its chain.
VrRecord* PieceRecord(VrVectorizerState* s, const VrPiece* p, int type, VrvSite site, VrvSite moments_site) {
    auto* r = Calloc<VrRecord>(s, site);
    r->flags = static_cast<std::uint16_t>(type << 12);
    vrvAppendRecord(s, r);
    r->width = static_cast<std::uint16_t>(s->avg_width);
    r->pntlength = PointCount(p->moments);
    FillFit(r, p);
    r->regres = CopyMoments(s, p->moments, moments_site);
    return r;
}

VrRecord* MakeNode(VrVectorizerState* s, VrRecord* first, std::uint16_t x, std::uint16_t y) {
    auto* node = Calloc<VrRecord>(s, VrvSite::Node);
    node->flags = static_cast<std::uint16_t>(VR_NODE << 12);
    vrvAppendRecord(s, node);
    node->width = static_cast<std::uint16_t>(s->avg_width);
    node->nlinks = 1;
    node->links[0] = first;
    node->cx = x;
    node->cy = y;
    return node;
}

// Ends a stretch's record: a node when more follows or the stretch was cut,
// else the stretch's end vertex.
void LinkEnd(VrVectorizerState* s, VrRecord* r, bool last, std::uint16_t x, std::uint16_t y) {
    if (!last || s->end_ref.empty()) {
        VrRecord* node = MakeNode(s, r, x, y);
        r->end = node;
        s->start_ref = {nullptr, node};
    } else {
        LinkInPlace(s, s->end_ref.vertex, {nullptr, r});
        r->end = AsRecord(s->end_ref.vertex);
    }
}

void Clamp(std::int32_t& v) { v = std::clamp(v, 0, 65535); }

// A piece's fit in 1/1024 pixel, made once for both ends of a stretch.
struct ExtendedFit {
    VrLineFit line;
    VrArcFit arc;
};

void FitExtended(const VrPiece* p, ExtendedFit& f) {
    if (p->kind == 1) {
        // A line piece holds the pixel fit of its moments (every merge that
        // changes them fits them again), a zero direction where they have
        // none; the direction does not depend on the scale.
        f.line = {};
        if (p->line.dx != 0 || p->line.dy != 0) {
            f.line.dx = p->line.dx;
            f.line.dy = p->line.dy;
            Regres_centroid(&p->moments, VR_FIT_EXTENDED, &f.line.cx, &f.line.cy);
        }
    } else {
        f.arc = {};
        Regres_fit_arc(&p->moments, VR_FIT_EXTENDED, &f.arc);
    }
}

// std::lround of a clamped coordinate, inline: in [0, 65535] the truncation
// and the remainder are exact.
std::int32_t RoundPixel(double v) {
    if (!(v >= 0)) return static_cast<std::int32_t>(std::lround(v));
    auto t = static_cast<std::int32_t>(v);
    if (v - t >= 0.5) ++t;
    return t;
}

// The point of the piece's fit nearest to (x, y): the foot on the fitted
// line, or the point of the fitted circle toward it.
void PointOnFit(const VrPiece* p, const ExtendedFit& fit, std::int32_t& x, std::int32_t& y) {
    constexpr double kUnit = 1024;
    double fx, fy;
    if (p->kind == 1) {
        const VrLineFit& f = fit.line;
        const double dx = f.dx, dy = f.dy, len2 = dx * dx + dy * dy;
        if (len2 == 0) return;
        const double cx = f.cx / kUnit, cy = f.cy / kUnit;
        const double t = ((x - cx) * dx + (y - cy) * dy) / len2;
        fx = cx + t * dx;
        fy = cy + t * dy;
    } else {
        const VrArcFit& f = fit.arc;
        const double cx = f.cx / kUnit, cy = f.cy / kUnit, r = f.r / kUnit;
        const double d = std::hypot(x - cx, y - cy);
        if (r <= 0 || d == 0) return;
        fx = cx + (x - cx) * r / d;
        fy = cy + (y - cy) * r / d;
    }
    x = RoundPixel(std::clamp(fx, 0.0, 65535.0));
    y = RoundPixel(std::clamp(fy, 0.0, 65535.0));
}

// A free end: a vertex of the traced graph that holds only the walked chain.
bool FreeEnd(const VrvVertex* v, const VrvVertex* traced) {
    return v && v == traced && v->link_count == 1;
}

void MakeRecord(VrVectorizerState* s, int k, int n, bool last) {
    const VrPiece* p = s->pieces[k];
    const VrSegment& seg = s->segs1[k];
    std::int32_t x1 = seg.x1, y1 = seg.y1, x2 = seg.x2, y2 = seg.y2;
    // A skeleton's tip at a free end runs into one corner of the stroke's end,
    // up to half the stroke width off its centre line: the end and its vertex
    // go to the nearest point of the fit.
    const bool free_start = k == 0 && FreeEnd(s->start_ref.vertex, s->walking->start);
    const bool free_end = last && FreeEnd(s->end_ref.vertex, s->walking->end);
    if (free_start || free_end) {
        ExtendedFit fit;
        FitExtended(p, fit);
        if (free_start) {
            PointOnFit(p, fit, x1, y1);
            s->start_ref.vertex->x = x1;
            s->start_ref.vertex->y = y1;
        }
        if (free_end) {
            PointOnFit(p, fit, x2, y2);
            s->end_ref.vertex->x = x2;
            s->end_ref.vertex->y = y2;
        }
    }
    const auto u16 = [](std::int32_t v) { return static_cast<std::uint16_t>(v); };
    VrRecord* r = PieceRecord(s, p, p->kind, VrvSite::Record, VrvSite::RecordMoments);
    r->start = RefPtr(s->start_ref);
    r->ends.p = {u16(x1), u16(y1), u16(x2), u16(y2)};
    LinkToStart(s, r);
    LinkEnd(s, r, last, u16(x2), u16(y2));
    if (p->kind == 1) return;

    // Orient bent lines and arcs so that they turn the positive way.
    const VrArcFit& a = p->arc;
    auto proj = [&](std::int32_t x, std::int32_t y, std::int32_t& ox, std::int32_t& oy) {
        ox = x;
        oy = y;
        Point_toward(x, y, a.cx, a.cy, a.r, &ox, &oy);
        Clamp(ox);
        Clamp(oy);
    };
    std::int32_t p1x, p1y, p2x, p2y, p3x, p3y;
    proj(x1, y1, p1x, p1y);
    proj(x2, y2, p2x, p2y);
    if (n % 2 == 0)
        proj(s->segs1[k + n / 2].x1, s->segs1[k + n / 2].y1, p3x, p3y);
    else
        proj(s->segs1[k + (n - 1) / 2].x2, s->segs1[k + (n - 1) / 2].y2, p3x, p3y);
    if (static_cast<std::int64_t>(p3y - p1y) * (p2x - p1x) < static_cast<std::int64_t>(p2y - p1y) * (p3x - p1x)) {
        std::swap(r->start, r->end);
        r->ends.p = {u16(x2), u16(y2), u16(x1), u16(y1)};
    }
    if (p->kind == 3 && r->start == r->end) {
        RemoveFromChain(s, r, VR_ARC);
        r->flags = static_cast<std::uint16_t>((r->flags & 0x0FFF) | (VR_CIRCLE << 12));
        vrvAppendRecord(s, r);
    }
}

void AppendPoint(VrVectorizerState* s, VrRecord* curve, VrPointBlock*& block, int& used, std::uint16_t x,
                 std::uint16_t y) {
    if (used == 18) {
        auto* b = Calloc<VrPointBlock>(s, VrvSite::PointBlockFurther);
        block->next = b;
        block = b;
        used = 0;
    }
    (void)curve;
    block->points[used++] = static_cast<std::uint32_t>(x) | (static_cast<std::uint32_t>(y) << 16);
}

// MAP: the whole stretch as one curve with a line at each end.
void MakeCurve(VrVectorizerState* s, int count) {
    const VrSegment* segs = s->segs1;
    auto* curve = Calloc<VrRecord>(s, VrvSite::Curve);
    curve->flags = static_cast<std::uint16_t>(VR_CURVE << 12);
    vrvAppendRecord(s, curve);
    curve->width = static_cast<std::uint16_t>(s->avg_width);
    curve->start = RefPtr(s->start_ref);
    curve->ends.p.x1 = segs[0].x1;
    curve->ends.p.y1 = segs[0].y1;

    VrRecord* line1 = Calloc<VrRecord>(s, VrvSite::CurveLine1);
    curve->line1 = line1;
    line1->flags = static_cast<std::uint16_t>(VR_LINE << 12);
    line1->start = curve;
    line1->end = RefPtr(s->start_ref);
    line1->ends.p = {segs[0].x2, segs[0].y2, segs[0].x1, segs[0].y1};
    line1->width = static_cast<std::uint16_t>(s->avg_width);
    line1->pntlength = PointCount(s->pieces[0]->moments);
    FillFit(line1, s->pieces[0]);
    line1->regres = CopyMoments(s, s->pieces[0]->moments, VrvSite::CurveLine1Moments);
    curve->first_piece_count = s->pieces[0]->moments.n;

    VrPointBlock* block = Calloc<VrPointBlock>(s, VrvSite::PointBlockFirst);
    curve->blocks = block;
    int used = 0;
    std::int64_t total = 0;
    for (int i = 0; i < count; ++i) {
        AppendPoint(s, curve, block, used, segs[i].x1, segs[i].y1);
        total += s->pieces[i]->moments.n;
    }
    AppendPoint(s, curve, block, used, segs[count - 1].x2, segs[count - 1].y2);
    curve->ends.p.x2 = segs[count - 1].x2;
    curve->ends.p.y2 = segs[count - 1].y2;
    curve->point_total = count + 1;
    curve->pntlength = total > 65535 ? 0xFFFF : static_cast<std::uint16_t>(total);

    LinkToStart(s, curve);
    LinkEnd(s, curve, true, segs[count - 1].x2, segs[count - 1].y2);

    const VrPiece* lastp = s->pieces[count - 1];
    VrRecord* line2 = Calloc<VrRecord>(s, VrvSite::CurveLine2);
    curve->line2 = line2;
    line2->flags = static_cast<std::uint16_t>(VR_LINE << 12);
    line2->start = curve;
    line2->end = curve->end;
    line2->ends.p = {segs[count - 1].x1, segs[count - 1].y1, segs[count - 1].x2, segs[count - 1].y2};
    line2->width = static_cast<std::uint16_t>(s->avg_width);
    line2->pntlength = PointCount(lastp->moments);
    FillFit(line2, lastp);
    line2->regres = CopyMoments(s, lastp->moments, VrvSite::CurveLine2Moments);
    curve->last_piece_count = lastp->moments.n;
}

void FreePieces(VrVectorizerState* s) {
    if (!s->pieces) return;
    for (int i = 0; i < s->piece_count; ++i) vrFreePiece(s, s->pieces[i]);
    s->pieces = nullptr;
    s->piece_count = 0;
}

// Fits, merges and records the corners collected for one pass of a line stretch.
void FitStretch(VrVectorizerState* s, int ncorners) {
    const int nseg = Partition_corners(s, s->segs1, s->xs, s->ys, ncorners);
    // The piece list lies in the state: a speckled sheet fits tens of
    // thousands of short stretches, and each took a block of its own.
    // Counted as the allocation it replaces, so the heap's test hook still
    // reaches this report.
    if (!vrCtx().heap.admit()) vrVecNoMemory(s, VrvSite::PieceArray);
    s->pieces = s->piece_slots;
    s->pieces[nseg] = nullptr;
    s->piece_count = 0;  // grows as the pieces are made, so a failure frees only those
    if (s->avg_width == 0 && s->width_count) s->avg_width = s->width_sum / s->width_count;

    for (int i = 0; i < nseg; ++i) {
        // From the state's store, which a speckled sheet's short stretches
        // keep warm; counted as the block it replaces, so the heap's test
        // hook still reaches this report. Every field is set here.
        if (!vrCtx().heap.admit()) vrVecNoMemory(s, VrvSite::Piece);
        VrPiece* p = &s->piece_store[i];
        p->kind = 1;
        p->line = {};
        p->arc = {};
        p->curve = 0;
        Regres_set_path(&p->moments, s->xs, s->ys, s->breakpoints[i], s->breakpoints[i + 1]);
        s->pieces[i] = p;
        s->piece_count = i + 1;
    }

    // A lone CAD piece has nothing to merge with: both merges come down to
    // its line fit. Neither merge moves the list's end, so the count holds.
    if (!s->map && nseg == 1)
        Regres_fit_line(&s->pieces[0]->moments, 0, &s->pieces[0]->line);
    else if (s->small_object)
        Merge_line_pieces(s, s->segs1, s->pieces);
    else if (s->map)
        Merge_map_pieces(s, s->segs1, s->pieces);
    else
        Merge_pieces(s, s->segs1, s->pieces);

    const int count = s->map ? vrSegmentCount(s->segs1) : nseg;
    for (int k = 0; k < count; ++k) {
        if (!s->pieces[k]) continue;
        int next = k + 1;
        while (next < count && !s->pieces[next]) ++next;
        if (s->map && k == 0 && s->pieces[0]->curve && next < count) {
            MakeCurve(s, count);
            break;
        }
        MakeRecord(s, k, next - k, next >= count);
    }
    FreePieces(s);
}

// Moves of the direction codes 0-7; one table, so the walk keeps one address for it.
struct Move {
    std::int8_t dx, dy;
};
constexpr Move kMove[8] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};

// Line stretch from vertex v; returns the vertex the next stretch starts at.
VrvVertex* LineStretch(VrVectorizerState* s, VrvVertex* v) {
    s->start_ref = {v, nullptr};
    s->end_ref = {};
    s->avg_width = 0;
    s->px = static_cast<std::uint16_t>(v->x);
    s->py = static_cast<std::uint16_t>(v->y);
    s->width_sum = v->width & 0x7FFF;
    s->width_count = 1;
    VrvVertex* next_vertex = nullptr;
    if (!Entry(s)) {
        // A chain without steps: nothing to fit; drop its links.
        for (VrvVertex* end : {v, s->walking->end}) {
            if (!end) continue;
            for (int i = 0; i < end->link_count; ++i)
                if (end->links[i].chain == s->walking && !end->links[i].record) {
                    vrvRemoveLinkAt(end, i);
                    break;
                }
        }
        s->stretch_state = -1;
        return nullptr;
    }
    for (;;) {
        int n = 0;
        int prev = -1;
        bool ended = false;
        // The walk keeps its cursor, position and width sums in locals: every
        // step stores a corner into the state's lists, which the compiler
        // must otherwise assume may overwrite them.
        VrChainBlock* block = s->cursor_block;
        int entry = s->cursor_entry;
        std::uint16_t px = s->px, py = s->py, before_x, before_y;
        std::int32_t width_sum = s->width_sum, width_count = s->width_count;
        std::uint16_t* const xs = s->xs;
        std::uint16_t* const ys = s->ys;
        // The step at the cursor is in use here: a stretch starts only
        // where there is one, and the walk goes on only while there is.
        const VrChainStep* e = &block->steps[entry];
        const VrChainStep* block_end = block->steps + kVrChainBlockSteps;
        for (;;) {
            const std::uint16_t raw_code = e->code, raw_value = e->value;
            width_sum += raw_value & 0x7FFF;
            ++width_count;
            const int code = raw_code & 0x7FFF;
            // A corner where the code changes; written every step and kept
            // only then, as whether the code changes is a coin toss on a
            // sloped stroke. The slot past the last corner is written below.
            xs[n] = px;
            ys[n] = py;
            n += code != prev;
            prev = code;
            if (code <= 7) {
                px = static_cast<std::uint16_t>(px + kMove[code].dx);
                py = static_cast<std::uint16_t>(py + kMove[code].dy);
            }
            if (++e == block_end) {
                block = block->next;
                if (block) {
                    e = block->steps;
                    block_end = e + kVrChainBlockSteps;
                } else {
                    e = nullptr;
                }
            }
            if (raw_code & kMark) {
                next_vertex = NewVertex(s, VrvSite::MarkVertex, px, py, raw_value & 0x7FFF);
                s->end_ref = {next_vertex, nullptr};
                s->stretch_state = 1;
                ended = true;
                break;
            }
            if (!e || e->value == 0) {
                s->stretch_state = -1;
                s->end_ref = {s->walking->end, nullptr};
                ended = true;
                break;
            }
            if (n == kVrCornerCut) {
                s->stretch_state = 2;
                break;
            }
        }
        // The position before the last step, taken back from its move: the
        // last step's code is the last corner's.
        if (prev <= 7) {
            before_x = static_cast<std::uint16_t>(px - kMove[prev].dx);
            before_y = static_cast<std::uint16_t>(py - kMove[prev].dy);
        } else {
            before_x = px;
            before_y = py;
        }
        entry = block ? static_cast<int>(e - block->steps) : 0;
        s->cursor_block = block;
        s->cursor_entry = entry;
        s->px = px;
        s->py = py;
        s->before_x = before_x;
        s->before_y = before_y;
        s->width_sum = width_sum;
        s->width_count = width_count;
        if (ended) s->avg_width = s->width_sum / s->width_count;
        if (s->px == s->xs[0] && s->py == s->ys[0]) {
            s->xs[n] = s->before_x;
            s->ys[n] = s->before_y;
        } else {
            s->xs[n] = s->px;
            s->ys[n] = s->py;
        }
        ++n;
        s->xs[n] = s->ys[n] = kVrEndOfList;
        FitStretch(s, n);
        if (s->stretch_state != 2) return next_vertex;
    }
}

// A chain block whose steps are left unset: a raw chain's steps are read up
// to the first free one, which ends its copy.
VrChainBlock* NewRawBlock(VrVectorizerState* s, VrvSite site, VrChainBlock* prev) {
    auto* b = static_cast<VrChainBlock*>(vrMalloc(sizeof(VrChainBlock)));
    if (!b) vrVecNoMemory(s, site);
    b->prev = prev;
    b->next = nullptr;
    return b;
}

// Raw stretch from vertex v, copied into a new chain of class 0.
VrvVertex* RawStretch(VrVectorizerState* s, VrvVertex* v) {
    auto* c = WorkCalloc<VrvChain>(s, VrvSite::RawChain);
    c->next = s->chains;
    if (s->chains) s->chains->prev = c;
    s->chains = c;
    VrChainBlock* block = NewRawBlock(s, VrvSite::RawFirstBlock, nullptr);
    c->first_block = block;
    block->steps[0] = {0xFFFF, v->width};
    c->start = v;
    LinkInPlace(s, v, {c, nullptr});
    int used = 1;
    VrvVertex* end = nullptr;
    VrvVertex* next_vertex = nullptr;
    // The cursor in locals while the steps are copied.
    VrChainBlock* cb = s->cursor_block;
    int ce = s->cursor_entry;
    const VrChainStep* e =
        cb && ce < kVrChainBlockSteps && cb->steps[ce].value ? &cb->steps[ce] : nullptr;
    if (e) {
        std::int32_t x = v->x, y = v->y;
        std::int32_t steps = 0, even = 0;
        for (;;) {
            const VrChainStep step = *e;
            vrStepCode(step.code, x, y);
            if (step.code & kMark) {
                VrChainBlock* nb = cb;
                int ni = ce + 1;
                if (ni == kVrChainBlockSteps) {
                    nb = nb->next;
                    ni = 0;
                }
                if (nb && nb->steps[ni].value) {
                    next_vertex = NewVertex(s, VrvSite::RawVertex, x, y, step.value);
                    cb = nb;
                    ce = ni;
                    end = next_vertex;
                    s->stretch_state = 2;
                }
                break;
            }
            if (used == kVrChainBlockSteps) {
                VrChainBlock* nb = NewRawBlock(s, VrvSite::RawBlock, block);
                block->next = nb;
                block = nb;
                used = 0;
            }
            block->steps[used++] = step;
            ++steps;
            if ((step.code & 1) == 0) ++even;
            if (++ce == kVrChainBlockSteps) {
                cb = cb->next;
                ce = 0;
            }
            if (!cb || !cb->steps[ce].value) break;
            e = &cb->steps[ce];
        }
        c->step_count = steps;
        c->even_count = even;
    }
    if (used < kVrChainBlockSteps) block->steps[used] = {};
    s->cursor_block = cb;
    s->cursor_entry = ce;
    if (!end) {
        s->stretch_state = -1;
        end = s->walking->end;
    }
    c->end = end;
    if (end) LinkInPlace(s, end, {c, nullptr});
    return next_vertex;
}

}  // namespace

void vrChainPass(VrVectorizerState* s) {
    for (VrvChain* c = s->chains; c;) {
        VrvChain* next = c->next;
        s->after = next;
        const int cls = c->flags >> 12;
        if (cls == 1 || cls == 2) {
            s->walking = c;
            s->stretch_state = cls;
            s->cursor_block = c->first_block;
            s->cursor_entry = 1;
            VrvVertex* v = c->start;
            while (s->stretch_state != -1) {
                VrvVertex* nv = s->stretch_state == 2 ? LineStretch(s, v) : RawStretch(s, v);
                if (nv) v = nv;
            }
            c->flags |= kProcessed;
            if (c->prev)
                c->prev->next = c->next;
            else
                s->chains = c->next;
            if (c->next) c->next->prev = c->prev;
            vrvFreeChain(c);
            s->walking = nullptr;
        }
        c = next;
    }
}

void vrVertexPass(VrVectorizerState* s) {
    while (VrvVertex* v = s->vertices) {
        auto* blob = Calloc<VrRecord>(s, VrvSite::VertexBlob);
        blob->flags = static_cast<std::uint16_t>(VR_BLOB << 12);
        vrvAppendRecord(s, blob);
        blob->cx = v->x;
        blob->cy = v->y;
        blob->width = v->width;
        if (v->link_count) {
            for (int i = 0; i < v->link_count; ++i) {
                VrRecord* r = v->links[i].record;
                if (!r) continue;
                vrvBlobAddLink(s, blob, r);
                vrvRedirectEnd(r, AsRecord(v), blob);
            }
        } else {
            const int r = ((v->width & 0x7FFF) + 5) / 10;
            if (r >= 2) {
                auto* sh = Calloc<VrShape>(s, VrvSite::DotShape, 8 * sizeof(std::uint16_t));
                sh->kind = SHAPE_DISC;
                sh->ndata = 8;
                sh->data()[0] = static_cast<std::uint16_t>(v->x);
                sh->data()[1] = static_cast<std::uint16_t>(v->y);
                sh->data()[2] = static_cast<std::uint16_t>(r);
                blob->shapes = sh;
            }
        }
        vrvUnlinkVertex(s, v);
    }
}

void vrClosingPass(VrVectorizerState* s) {
    // The tail is the state's, at hand; the head lies in the container, whose
    // line a speckle's object has not touched yet.
    if (!s->tails[VR_ARC]) return;
    for (VrRecord* a = s->container->chains[VR_ARC]; a;) {
        VrRecord* next = a->next;
        if (a->start && a->start == a->end && vrType(a->start) == VR_BLOB) {
            const double x1 = a->ends.p.x1, y1 = a->ends.p.y1, x2 = a->ends.p.x2, y2 = a->ends.p.y2;
            if ((y1 - y2) * (a->refx - x2) + (x2 - x1) * (a->refy - y2) > 0) {
                RemoveFromChain(s, a, VR_ARC);
                a->flags = static_cast<std::uint16_t>((a->flags & 0x0FFF) | (VR_CIRCLE << 12));
                vrvAppendRecord(s, a);
            }
        }
        a = next;
    }
}

namespace {

// Tracer vertices and chains become the vectorizer's in their own blocks, so
// that every chain end and vertex link keeps naming the same record: a
// copy of each was a block and a pass over the graph's scattered records
// more. A chain matches the vectorizer's field for field up to its first
// block; a vertex is rebuilt from its fields.
static_assert(sizeof(VrvChain) <= sizeof(VrTraceChain) && alignof(VrvChain) == alignof(VrTraceChain));
static_assert(offsetof(VrvChain, start) == offsetof(VrTraceChain, start) &&
              offsetof(VrvChain, first_block) == offsetof(VrTraceChain, first_block));
static_assert(sizeof(VrvVertex) <= sizeof(VrTraceVertex) && alignof(VrvVertex) == alignof(VrTraceVertex));

// The graph of a large object lies scattered: its lists are walked with the
// record after next fetched ahead.
template <class T>
void FetchAfterNext(const T* r) {
    if (r->next) __builtin_prefetch(r->next->next);
}

// A vertex's links while its record is rebuilt, kept by the context.
struct TakeOverLinks {
    std::vector<VrvChain*> chains;
};

}  // namespace

void vrVecTakeOver(VrVectorizerState* s, VrTraceGraph* g) {
    VrvChain* ctail = nullptr;
    for (VrTraceChain* tc = g->first_chain; tc;) {
        VrTraceChain* const next = tc->next;
        FetchAfterNext(tc);
        const auto flags = static_cast<std::uint16_t>(tc->flags & 0xF000);
        auto* const start = reinterpret_cast<VrvVertex*>(tc->start);
        auto* const end = reinterpret_cast<VrvVertex*>(tc->end);
        const std::int32_t steps = tc->step_count, even = tc->orth_count;
        VrChainBlock* const first = tc->first_block;
        auto* c = new (static_cast<void*>(tc)) VrvChain{ctail, nullptr, flags, start, end, steps, even, first};
        if (ctail)
            ctail->next = c;
        else
            s->chains = c;
        ctail = c;
        tc = next;
    }
    g->first_chain = nullptr;

    std::vector<VrvChain*>& links = vrCtx().state<TakeOverLinks>().chains;
    VrvVertex* vtail = nullptr;
    while (VrTraceVertex* tv = g->first_vertex) {
        // Off the graph's list before it changes shape; on the state's
        // before its links are added, so a failure frees it there.
        g->first_vertex = tv->next;
        FetchAfterNext(tv);
        const std::int32_t x = tv->x, y = tv->row;
        const auto width = static_cast<std::uint16_t>(tv->value);
        // A speckle's vertex has one or two links: they go straight into the
        // rebuilt vertex's own slots, as adding them one by one leaves them.
        const int count = tv->link_count;
        const bool few = count <= kVrvInlineLinks;
        VrvChain* kept[kVrvInlineLinks];
        if (few) {
            for (int i = 0; i < count; ++i) kept[i] = reinterpret_cast<VrvChain*>(tv->links[i]);
        } else {
            try {
                links.clear();
                for (int i = 0; i < count; ++i) links.push_back(reinterpret_cast<VrvChain*>(tv->links[i]));
            } catch (const std::bad_alloc&) {
                g->first_vertex = tv;
                vrVecNoMemory(s, VrvSite::VertexLinks);
            }
        }
        if (tv->links != tv->inline_links) vrFree(tv->links);
        // Field by field: the inline slots past the count are never read, and
        // clearing the whole vertex took a string instruction per vertex.
        auto* v = new (static_cast<void*>(tv)) VrvVertex;
        v->prev = vtail;
        v->next = nullptr;
        v->x = x;
        v->y = y;
        v->width = width;
        v->link_count = 0;
        v->link_capacity = 0;
        v->links = nullptr;
        if (vtail)
            vtail->next = v;
        else
            s->vertices = v;
        vtail = v;
        if (!few) {
            for (VrvChain* c : links) vrvAddLink(s, v, {c, nullptr});
        } else if (count > 0) {
            v->links = v->inline_links;
            v->link_capacity = kVrvInlineLinks;
            v->link_count = static_cast<std::uint16_t>(count);
            for (int i = 0; i < count; ++i) v->inline_links[i] = {kept[i], nullptr};
        }
    }
}

void vrVecSmallObject(VrVectorizerState* s, int w, int h, const vrRecogParam& param) {
    if (!s->map) {
        const int size = param.small_max ? param.small_max : 5;
        s->small_object = w < size && h < size;
    } else {
        const int size = param.small_max;
        s->small_object = (size >= w && size >= h) || (w - 1 <= 49 && h - 1 <= 49);
        s->tolerance = param.map_smoothing;
    }
    if (s->small_object) s->tolerance = 1;
}

namespace {

// The working state, kept by the context between objects: its corner, segment
// and piece lists take 250 KB, and clearing them for every speckle of a dirty
// sheet cost more than vectorizing it. Every list entry is written before it
// is read, so only the fields around the lists are cleared for a new object.
// It lies on the heap's segments: from malloc, its fresh pages took a fault
// each, sixty per conversion.
struct StateRelease {
    VrHeap* heap;
    void operator()(VrVectorizerState* s) const { heap->release_scratch(s, sizeof(VrVectorizerState)); }
};
static_assert(std::is_trivially_destructible_v<VrVectorizerState>);

struct StateSlot {
    std::unique_ptr<VrVectorizerState, StateRelease> state{nullptr, StateRelease{nullptr}};
    bool busy = false;  // a vectorizer inside another one gets a state of its own
};

// Null when the heap has no room.
VrVectorizerState* NewKeptState(VrHeap& heap) {
    void* p = heap.allocate_scratch(sizeof(VrVectorizerState));
    if (!p) return nullptr;
    // Scratch memory from malloc (no pooling) is not known to be zero.
    if (!kVrHeapPools) std::memset(p, 0, sizeof(VrVectorizerState));
    return new (p) VrVectorizerState;
}

void ClearOutsideLists(VrVectorizerState* s) {
    constexpr std::size_t kListsBegin = offsetof(VrVectorizerState, xs);
    constexpr std::size_t kListsEnd =
        offsetof(VrVectorizerState, piece_slots) + sizeof(VrVectorizerState::piece_slots);
    // The merge scratch at the end is written by every sum and fit before it
    // is read: a speckle's lone piece never touches its lines.
    constexpr std::size_t kScratchBegin = offsetof(VrVectorizerState, scratch);
    static_assert(kScratchBegin >= kListsEnd &&
                  offsetof(VrVectorizerState, scratch_line) > kScratchBegin &&
                  offsetof(VrVectorizerState, scratch_arc) > kScratchBegin);
    auto* bytes = reinterpret_cast<unsigned char*>(s);
    vrClearFixed<kListsBegin>(bytes);
    vrClearFixed<kScratchBegin - kListsEnd>(bytes + kListsEnd);
}

VrObject* Vectorize(VrTraceGraphPtr graph, const vrRecogParam& param, bool map) {
    // Counted as the allocation it replaces, so the heap's test hook still
    // reaches this report.
    if (!vrCtx().heap.admit()) vrVecNoMemory(map, VrvSite::State);
    StateSlot& slot = vrCtx().state<StateSlot>();
    std::unique_ptr<VrVectorizerState> own;
    VrVectorizerState* s;
    try {
        if (slot.busy) {
            own = std::make_unique<VrVectorizerState>();
            s = own.get();
        } else {
            if (!slot.state) {
                VrHeap& heap = vrCtx().heap;
                slot.state = {NewKeptState(heap), StateRelease{&heap}};
                if (!slot.state) throw std::bad_alloc();
            }
            s = slot.state.get();
            ClearOutsideLists(s);
            slot.busy = true;
        }
    } catch (const std::bad_alloc&) {
        vrVecNoMemory(map, VrvSite::State);
    }
    s->map = map;
    struct Guard {
        VrVectorizerState* s;
        StateSlot* slot;  // null for a state of its own
        ~Guard() {
            vrClearVectorizerState(s);
            if (slot) slot->busy = false;
        }
    } guard{s, own ? nullptr : &slot};

    s->tolerance = 2;
    if (graph) vrVecTakeOver(s, graph.get());
    auto* obj = static_cast<VrObject*>(vrCtx().heap.allocate_inline(sizeof(VrObject), true));
    if (!obj) vrVecNoMemory(s, VrvSite::Container);
    s->container = obj;
    s->own_container = true;
    obj->flags = static_cast<std::uint16_t>(VR_OBJECT << 12);
    // The extents from locals: the container is fresh memory, still on its way in.
    std::uint16_t xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    if (graph) {
        xmin = static_cast<std::uint16_t>(graph->min_x);
        ymin = graph->min_row;
        xmax = static_cast<std::uint16_t>(graph->max_x);
        ymax = graph->max_row;
        obj->xmin = xmin;
        obj->ymin = ymin;
        obj->xmax = xmax;
        obj->ymax = ymax;
    }
    graph.reset();

    vrVecSmallObject(s, xmax - xmin + 1, ymax - ymin + 1, param);

    vrChainPass(s);
    vrBlobPass(s);
    vrVertexPass(s);
    if (!map) vrClosingPass(s);

    vrChainsFilled(obj, s->filled_types);
    s->container = nullptr;
    return obj;
}

}  // namespace

void vrVecNoMemory(bool map, VrvSite site) {
    const SiteInfo info = Site(site);
    const char* message = info.message ? info.message : (map ? kMapVecMessage : kCadVecMessage);
    vrReportError(map ? "SOURCE\\vrmapvtr" : "SOURCE\\vrcadvtr", map ? info.map_line : info.cad_line, 6,
                  VR_ERR_NO_MEMORY, message);
    throw VrFatalError(6, VR_ERR_NO_MEMORY, message);  // not reached
}

void vrvAddLink(VrVectorizerState* s, VrvVertex* v, VrvLink link) {
    if (v->link_count == v->link_capacity) {
        if (v->link_capacity == 0) {
            v->links = v->inline_links;
            v->link_capacity = kVrvInlineLinks;
        } else {
            // The list held up to 45056 links when it grew from 11 by doubling.
            constexpr int kMaxLinks = 45056;
            if (v->link_capacity >= kMaxLinks) vrVecNoMemory(s, VrvSite::VertexLinks);
            const int cap = std::min(v->link_capacity * 2, kMaxLinks);
            // Slots past the count are never read: no need to clear them.
            auto* links = static_cast<VrvLink*>(vrMalloc(static_cast<std::size_t>(cap) * sizeof(VrvLink)));
            if (!links) vrVecNoMemory(s, VrvSite::VertexLinks);
            std::copy(v->links, v->links + v->link_count, links);
            if (v->links != v->inline_links) vrFree(v->links);
            v->links = links;
            v->link_capacity = static_cast<std::uint16_t>(cap);
        }
    }
    v->links[v->link_count++] = link;
}

void vrvRemoveLinkAt(VrvVertex* v, int i) {
    std::copy(v->links + i + 1, v->links + v->link_count, v->links + i);
    --v->link_count;
    v->links[v->link_count] = {};
}

void vrvUnlinkVertex(VrVectorizerState* s, VrvVertex* v) {
    if (v->prev)
        v->prev->next = v->next;
    else if (s->vertices == v)
        s->vertices = v->next;
    if (v->next) v->next->prev = v->prev;
    if (v->links != v->inline_links) vrFree(v->links);
    vrFree(v);
}

void vrvFreeChain(VrvChain* c) {
    for (VrChainBlock* b = c->first_block; b;) {
        VrChainBlock* next = b->next;
        vrFree(b);
        b = next;
    }
    vrFree(c);
}

void vrvRedirectEnd(VrRecord* link, VrRecord* from, VrRecord* blob) {
    if (link->start == from) {
        link->start = blob;
        if (vrType(link) == VR_CURVE && link->line1) link->line1->end = blob;
    } else {
        link->end = blob;
        if (vrType(link) == VR_CURVE && link->line2) link->line2->end = blob;
    }
}

void vrvAppendRecord(VrVectorizerState* s, VrRecord* r) {
    const int type = vrType(r);
    r->next = nullptr;
    r->prev = s->tails[type];
    if (s->tails[type]) {
        s->tails[type]->next = r;
    } else {
        s->container->chains[type] = r;
        if (s->own_container)
            s->filled_types |= vrTypeBit(type);
        else
            vrChainFilled(s->container, type);
    }
    s->tails[type] = r;
}

void vrFreeVrObject(VrObject* obj) {
    if (!obj) return;
    for (int t = 0; t < 15; ++t) {
        vrFreeChain(obj, t);
        obj->chains[t] = nullptr;
    }
    V_Free_record(obj);
}

void vrClearVectorizerState(VrVectorizerState* s) {
    if (!s) return;
    while (s->chains) {
        VrvChain* next = s->chains->next;
        vrvFreeChain(s->chains);
        s->chains = next;
    }
    while (s->vertices) vrvUnlinkVertex(s, s->vertices);
    FreePieces(s);
    vrFreeSpanImage(s->span_image);
    s->span_image = nullptr;
    vrFreeGroupList(s);
    vrFreeVrObject(s->container);
    s->container = nullptr;
}

void vrFreeVectorizerState(VrVectorizerState* s) {
    if (!s) return;
    vrClearVectorizerState(s);
    vrFree(s);
}

VrObject* vrCadVectorizer(VrTraceGraphPtr graph, const vrRecogParam& param) {
    return Vectorize(std::move(graph), param, false);
}

VrObject* vrMapVectorizer(VrTraceGraphPtr graph, const vrRecogParam& param) {
    return Vectorize(std::move(graph), param, true);
}

}  // namespace tw::vr
