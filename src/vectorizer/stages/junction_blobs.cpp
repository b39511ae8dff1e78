// The blob pass: raw chains grouped through shared vertices become junction
// blobs, and groups clearly thicker than their lines become solid areas
// redrawn as unions of discs and described by polygon and disc shapes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>

#include "vectorizer/stages/vectorizer_state.h"
#include "vectorizer/store/context.h"
#include "vectorizer/store/error_report.h"
#include "vectorizer/store/store.h"

namespace tw::vr {

struct GroupBlock {
    GroupBlock* prev;
    GroupBlock* next;
    int count;
    VrvChain* chains[256];
};

namespace {

// The first block of a group list, kept by the context between groups: a
// speckled sheet makes tens of thousands of groups of one or two chains,
// and each took a 2 KB cleared block.
struct SpareGroupBlock {
    std::unique_ptr<GroupBlock> block;
    bool in_use = false;
};

GroupBlock* NewGroupList(VrVectorizerState* s) {
    // Counted as the allocation it replaces, so the heap's test hook still
    // reaches this report.
    if (!vrCtx().heap.admit()) vrVecNoMemory(s, VrvSite::GroupList);
    SpareGroupBlock& spare = vrCtx().state<SpareGroupBlock>();
    GroupBlock* g;
    if (spare.in_use) {
        g = static_cast<GroupBlock*>(vrCalloc(1, sizeof(GroupBlock)));
        if (!g) vrVecNoMemory(s, VrvSite::GroupList);
        return g;
    }
    try {
        if (!spare.block) spare.block = std::make_unique<GroupBlock>();
    } catch (const std::bad_alloc&) {
        vrVecNoMemory(s, VrvSite::GroupList);
    }
    g = spare.block.get();
    g->prev = g->next = nullptr;
    g->count = 0;  // entries past the count are never read
    spare.in_use = true;
    return g;
}

void FreeGroupBlock(GroupBlock* g) {
    SpareGroupBlock& spare = vrCtx().state<SpareGroupBlock>();
    if (g == spare.block.get())
        spare.in_use = false;
    else
        vrFree(g);
}

constexpr std::uint16_t kProcessed = 1;
constexpr std::uint16_t kWidthMark = 0x8000;

// Calls fn(x, y, width) for every entry of a chain, entry 0 at the start vertex.
template <class F>
void WalkChain(const VrvChain* c, F&& fn) {
    std::int32_t x = c->start ? c->start->x : 0, y = c->start ? c->start->y : 0;
    for (const VrChainBlock* b = c->first_block; b; b = b->next) {
        for (const VrChainStep& st : b->steps) {
            if (st.value == 0) return;
            vrStepCode(st.code, x, y);
            fn(x, y, st.value);
        }
    }
}

}  // namespace

void vrFreeGroupList(VrVectorizerState* s) {
    for (GroupBlock* g = s->groups; g;) {
        GroupBlock* next = g->next;
        FreeGroupBlock(g);
        g = next;
    }
    s->groups = nullptr;
}

void vrvBlobAddLink(VrVectorizerState* s, VrRecord* blob, VrRecord* link) {
    const int k = blob->nlinks;
    if (k == INT32_MAX) Err_Rtn("Error: vrvBlobAddLink(): too many links", 58);
    if (k < VR_INLINE_LINKS) {
        blob->links[k] = link;
    } else {
        const int j = k - VR_INLINE_LINKS;
        const int block = j / VR_CONTINUE_LINKS;
        // Every blob passes block 0 here before its further blocks, so the
        // cached tail never belongs to a freed blob at the same address.
        if (block == 0 || s->link_blob != blob || s->link_block != block - (j % VR_CONTINUE_LINKS == 0)) {
            s->link_blob = blob;
            s->link_tail = nullptr;
            s->link_block = -1;
            for (VrContinueRecord* c = blob->cont; c && s->link_block < block; c = c->next) {
                s->link_tail = c;
                ++s->link_block;
            }
        }
        if (s->link_block < block) {
            VrContinueRecord*& next = block == 0 ? blob->cont : s->link_tail->next;
            if (!next) {
                next = static_cast<VrContinueRecord*>(vrCtx().heap.allocate_inline(sizeof(VrContinueRecord), true));
                if (!next) vrVecNoMemory(s, j == 0 ? VrvSite::LinkBlockFirst : VrvSite::LinkBlockFurther);
            }
            s->link_tail = next;
            s->link_block = block;
        }
        s->link_tail->links[j % VR_CONTINUE_LINKS] = link;
    }
    blob->nlinks = k + 1;
}

void Delete_raw_chain(VrVectorizerState* s, VrvChain* c) {
    VrvVertex* ends[2] = {c->start, c->end};
    bool freed = false;
    for (int e = 0; e < 2; ++e) {
        VrvVertex* v = ends[e];
        if (!v || (e == 1 && v == ends[0] && freed)) continue;
        for (int i = 0; i < v->link_count; ++i) {
            if (v->links[i].chain == c) {
                vrvRemoveLinkAt(v, i);
                if (v->link_count == 0) {
                    vrvUnlinkVertex(s, v);
                    freed = true;
                }
                break;
            }
        }
    }
    if (c->prev)
        c->prev->next = c->next;
    else if (s->chains == c)
        s->chains = c->next;
    if (c->next) c->next->prev = c->prev;
    vrvFreeChain(c);
}

VrSpanImage* vrCreateSpanImage(VrVectorizerState* s, std::uint16_t first_row, std::uint16_t last_row) {
    auto* im = static_cast<VrSpanImage*>(vrCalloc(1, sizeof(VrSpanImage)));
    if (!im) vrVecNoMemory(s, VrvSite::SpanHeader);
    im->first_row = first_row;
    im->last_row = last_row;
    const int rows = last_row >= first_row ? last_row - first_row + 1 : 0;
    im->rows = static_cast<VrSpan**>(vrCalloc(static_cast<std::size_t>(rows) + 1, sizeof(VrSpan*)));
    if (!im->rows) {
        vrFree(im);
        vrVecNoMemory(s, VrvSite::SpanRows);
    }
    return im;
}

void vrFreeSpanImage(VrSpanImage* im) {
    while (im) {
        VrSpanImage* next = im->next;
        if (im->rows) {
            const int rows = im->last_row >= im->first_row ? im->last_row - im->first_row + 1 : 0;
            for (int i = 0; i < rows; ++i) {
                for (VrSpan* p = im->rows[i]; p;) {
                    VrSpan* n = p->next;
                    vrFree(p);
                    p = n;
                }
            }
            vrFree(im->rows);
        }
        vrFree(im);
        im = next;
    }
}

void PRTITION2(VrVectorizerState* s, VrSpanImage* im, int row, std::uint16_t c, std::uint16_t d) {
    const auto i = static_cast<std::int16_t>(row - im->first_row);
    if (i < 0 || row > im->last_row) return;
    VrSpan*& head = im->rows[i];
    auto make = [&](VrvSite site) {
        auto* n = static_cast<VrSpan*>(vrCtx().heap.allocate_inline(sizeof(VrSpan), true));
        if (!n) vrVecNoMemory(s, site);
        n->first = c;
        n->last = d;
        return n;
    };
    if (!head) {
        head = make(VrvSite::Prtition2Empty);
        return;
    }
    VrSpan* q = nullptr;
    VrSpan* p = head;
    while (p && !(c <= p->last + 1)) {
        q = p;
        p = p->next;
    }
    if (!p) {
        VrSpan* n = make(VrvSite::Prtition2After);
        n->prev = q;
        q->next = n;
        return;
    }
    if (d + 1 < p->first) {
        VrSpan* n = make(VrvSite::Prtition2Between);
        n->prev = q;
        n->next = p;
        p->prev = n;
        if (q)
            q->next = n;
        else
            head = n;
        return;
    }
    p->first = std::min(p->first, c);
    p->last = std::max(p->last, d);
    while (p->next && p->next->first <= p->last + 1) {
        VrSpan* p2 = p->next;
        p->first = std::min(p->first, p2->first);
        p->last = std::max(p->last, p2->last);
        p->next = p2->next;
        if (p2->next) p2->next->prev = p;
        vrFree(p2);
    }
}

void Add_disc_spans(VrVectorizerState* s, VrSpanImage* im, int cx, int cy, int r) {
    int x = r, y = -1, d = -r;
    auto span = [&](int row, int a, int b) {
        PRTITION2(s, im, row, static_cast<std::uint16_t>(std::max(a, 0)), static_cast<std::uint16_t>(b));
    };
    do {
        d += 2 * y + 1;
        ++y;
        if (d > 0) {
            d += 2 - 2 * x;
            --x;
        }
        span(cy + y, cx - x, cx + x);
        span(cy + x, cx - y, cx + y);
        span(cy - y, cx - x, cx + x);
        span(cy - x, cx - y, cx + y);
    } while (!(x <= y + 1));
}

std::uint32_t Span_area(const VrSpanImage* im) {
    std::uint32_t a = 0;
    for (; im; im = im->next) {
        const int rows = im->last_row >= im->first_row ? im->last_row - im->first_row + 1 : 0;
        for (int i = 0; i < rows; ++i)
            for (const VrSpan* p = im->rows[i]; p; p = p->next) a += static_cast<std::uint32_t>(p->last - p->first + 1);
    }
    return a;
}

int Extract_span_strip(VrSpanImage* im, std::uint16_t* left, std::uint16_t* right, std::uint16_t* rows,
                       std::uint32_t* area) {
    // One image per group: the next-image link is never set.
    int n = 0;
    *area = 0;
    left[0] = right[0] = rows[0] = kVrEndOfList;
    const int count = im->last_row >= im->first_row ? im->last_row - im->first_row + 1 : 0;
    int i = 0;
    while (i < count && !im->rows[i]) ++i;
    for (; i < count && im->rows[i] && n < kVrMaxCorners; ++i) {
        VrSpan* p = im->rows[i];
        if (n > 0) {
            const std::uint16_t pl = left[n - 1], pr = right[n - 1];
            while (p && p->last < pl) p = p->next;
            if (!p || p->first > pr) break;
        }
        left[n] = p->first;
        right[n] = p->last;
        rows[n] = static_cast<std::uint16_t>(im->first_row + i);
        ++n;
        left[n] = right[n] = rows[n] = kVrEndOfList;
        if (p->prev)
            p->prev->next = p->next;
        else
            im->rows[i] = p->next;
        if (p->next) p->next->prev = p->prev;
        *area += static_cast<std::uint32_t>(p->last - p->first + 1);
        vrFree(p);
    }
    return n;
}

VrShape* FILLRCG(VrVectorizerState* s, std::uint32_t a, int /*rows*/) {
    const VrSegment* L = s->segs1;
    const VrSegment* R = s->segs2;
    const int k = vrSegmentCount(L), j = vrSegmentCount(R);
    int x0 = 65535, x1 = 0;
    for (int i = 0; i < k; ++i) x0 = std::min({x0, static_cast<int>(L[i].x1), static_cast<int>(L[i].x2)});
    for (int i = 0; i < j; ++i) x1 = std::max({x1, static_cast<int>(R[i].x1), static_cast<int>(R[i].x2)});
    const int top = R[0].y1, bottom = L[k - 1].y2;
    std::int64_t A = x1 - x0 + 1, B = bottom - top + 1;
    const std::int64_t box = A * B;
    const std::int64_t fill = box > 0 ? static_cast<std::int64_t>(a) * 100 / box : 0;
    if (A < B) std::swap(A, B);

    bool disc = B > 0 && A * 10 / B < 12 && fill >= 75 && fill <= 85 && k > 2 && j > 2;
    auto bulge = [](const VrSegment* segs, int count) {
        const std::int64_t tx = segs[0].x1, ty = segs[0].y1;
        const std::int64_t mx = segs[count / 2].x1, my = segs[count / 2].y1;
        const std::int64_t zx = segs[count - 1].x2, zy = segs[count - 1].y2;
        return (my - ty) * (zx - tx) - (zy - ty) * (mx - tx);
    };
    if (disc) disc = bulge(L, k) > 0 && bulge(R, j) < 0;
    if (disc && a > 0) {
        std::int64_t P = 0;
        for (const VrSegment* segs : {L, R}) {
            const int cnt = segs == L ? k : j;
            for (int i = 0; i < cnt; ++i) {
                const double dx = segs[i].x2 - segs[i].x1, dy = segs[i].y2 - segs[i].y1;
                P += static_cast<std::int64_t>(std::sqrt(dx * dx + dy * dy));
            }
        }
        P += (R[0].x1 - L[0].x1) + (R[j - 1].x2 - L[k - 1].x2);
        const std::int64_t sq = P * P;
        std::int64_t ratio = sq / a;
        if (2 * (sq % a) >= static_cast<std::int64_t>(a)) ++ratio;
        disc = ratio >= 10 && ratio <= 13;
    } else {
        disc = false;
    }

    if (disc) {
        auto* sh = static_cast<VrShape*>(V_Calloc(1, sizeof(VrShape) + 8 * sizeof(std::uint16_t)));
        if (!sh) vrVecNoMemory(s, VrvSite::FillDisc);
        sh->kind = SHAPE_DISC;
        sh->ndata = 8;
        sh->data()[0] = static_cast<std::uint16_t>(s->blob->cx);
        sh->data()[1] = static_cast<std::uint16_t>(s->blob->cy);
        sh->data()[2] = static_cast<std::uint16_t>((s->blob->width + 5) / 10);
        return sh;
    }
    const int npoints = k + j + 2;
    const auto ndata = static_cast<std::uint16_t>(2 * npoints + 1);
    auto* sh = static_cast<VrShape*>(V_Calloc(1, sizeof(VrShape) + ndata * sizeof(std::uint16_t)));
    if (!sh) vrVecNoMemory(s, VrvSite::FillPolygon);
    sh->kind = SHAPE_POLYGON;
    sh->npoints = static_cast<std::int16_t>(npoints);
    sh->ndata = ndata;
    std::uint16_t* out = sh->data();
    for (int i = 0; i < k; ++i) {
        *out++ = L[i].x1;
        *out++ = L[i].y1;
    }
    *out++ = L[k - 1].x2;
    *out++ = L[k - 1].y2;
    for (int i = j - 1; i >= 0; --i) {
        *out++ = R[i].x2;
        *out++ = R[i].y2;
    }
    *out++ = R[0].x1;
    *out++ = R[0].y1;
    *out = kVrEndOfList;
    return sh;
}

namespace {

// Appends a chain to the group list, adding a block when the last is full.
void GroupAppend(VrVectorizerState* s, GroupBlock*& last, VrvChain* c) {
    if (last->count == 256) {
        auto* g = static_cast<GroupBlock*>(vrCalloc(1, sizeof(GroupBlock)));
        if (!g) vrVecNoMemory(s, VrvSite::GroupBlock);
        g->prev = last;
        last->next = g;
        last = g;
    }
    last->chains[last->count++] = c;
}

template <class F>
void ForEachGrouped(GroupBlock* g, F&& fn) {
    for (; g; g = g->next)
        for (int i = 0; i < g->count; ++i) fn(g->chains[i]);
}

// The same walk for passes that read every chain's steps: the chains of a
// busy group (speckle makes groups of a hundred thousand) lie scattered in
// memory, so each chain is fetched some places ahead and its first block
// and start vertex half as far ahead.
template <class F>
void ForEachGroupedAhead(GroupBlock* g, F&& fn) {
    constexpr int kAhead = 8;
    for (; g; g = g->next) {
        const int n = g->count;
        for (int i = 0; i < n; ++i) {
            if (i + kAhead < n) __builtin_prefetch(g->chains[i + kAhead]);
            if (i + kAhead / 2 < n) {
                const VrvChain* c = g->chains[i + kAhead / 2];
                if (const VrChainBlock* b = c->first_block) {
                    __builtin_prefetch(b);
                    __builtin_prefetch(reinterpret_cast<const char*>(b) + 64);
                }
                if (c->start) __builtin_prefetch(c->start);
            }
            fn(g->chains[i]);
        }
    }
}

// Step 2 of the pass: takes over the record links of V and gathers its chains.
void GatherAt(VrVectorizerState* s, GroupBlock*& last, VrvVertex* v) {
    VrRecord* blob = s->blob;
    for (int i = 0; i < v->link_count;) {
        VrvLink& l = v->links[i];
        if (l.record) {
            VrRecord* r = l.record;
            vrvBlobAddLink(s, blob, r);
            vrvRedirectEnd(r, reinterpret_cast<VrRecord*>(v), blob);
            vrvRemoveLinkAt(v, i);
            if (v->link_count == 0) {
                vrvUnlinkVertex(s, v);
                return;
            }
            continue;
        }
        if (l.chain && (l.chain->flags & 0x3FF) == 0) {
            l.chain->flags |= kProcessed;
            GroupAppend(s, last, l.chain);
        }
        ++i;
    }
}

// Walks the continue records once: busy junctions hold tens of thousands of links.
template <class F>
void ForEachBlobLink(const VrRecord* blob, F&& fn) {
    const int k = blob->nlinks;
    for (int i = 0; i < k && i < VR_INLINE_LINKS; ++i) fn(blob->links[i]);
    int i = VR_INLINE_LINKS;
    for (const VrContinueRecord* c = blob->cont; c && i < k; c = c->next)
        for (int j = 0; j < VR_CONTINUE_LINKS && i < k; ++j, ++i) fn(c->links[j]);
}

VrRecord* BlobLink(const VrRecord* blob, int i) {
    if (i < VR_INLINE_LINKS) return blob->links[i];
    i -= VR_INLINE_LINKS;
    const VrContinueRecord* c = blob->cont;
    while (i >= VR_CONTINUE_LINKS) {
        c = c->next;
        i -= VR_CONTINUE_LINKS;
    }
    return c->links[i];
}

}  // namespace

void vrSpanShapes(VrVectorizerState* s, bool joint) {
    VrShape** tail = &s->blob->shapes;
    while (*tail) tail = &(*tail)->next;
    for (;;) {
        std::uint32_t a = 0;
        const int n = Extract_span_strip(s->span_image, s->xs, s->xs3, s->ys, &a);
        if (n == 0) break;
        if (n < 2) continue;
        s->tolerance = 1;
        int k = Partition_corners(s, s->segs1, s->xs, s->ys, n);
        int j = Partition_corners(s, s->segs2, s->xs3, s->ys, n);
        while (k + j > 252) {
            ++s->tolerance;
            k = Partition_corners(s, s->segs1, s->xs, s->ys, n);
            j = Partition_corners(s, s->segs2, s->xs3, s->ys, n);
        }
        VrShape* sh = FILLRCG(s, a, n);
        if (joint) sh->kind = sh->kind == SHAPE_POLYGON ? SHAPE_JOINT_POLYGON : SHAPE_JOINT_DISC;
        *tail = sh;
        tail = &sh->next;
    }
}

void vrBlobPass(VrVectorizerState* s) {
    while (s->chains) {
        VrvChain* head = s->chains;
        head->flags |= kProcessed;
        s->groups = NewGroupList(s);
        GroupBlock* last = s->groups;
        last->chains[last->count++] = head;
        auto* blob = static_cast<VrRecord*>(vrCtx().heap.allocate_inline(sizeof(VrRecord), true));
        if (!blob) vrVecNoMemory(s, VrvSite::GroupBlob);
        blob->flags = static_cast<std::uint16_t>(VR_BLOB << 12);
        vrvAppendRecord(s, blob);
        s->blob = blob;
        VrvVertex* first_vertex = head->start;
        const std::int32_t fx = first_vertex ? first_vertex->x : 0, fy = first_vertex ? first_vertex->y : 0;

        // Grouping: the list grows while it is walked.
        for (GroupBlock* g = s->groups; g; g = g->next) {
            for (int i = 0; i < g->count; ++i) {
                // Fetched ahead as in ForEachGroupedAhead: the chains and
                // their vertices lie scattered.
                if (i + 8 < g->count) __builtin_prefetch(g->chains[i + 8]);
                if (i + 4 < g->count) {
                    const VrvChain* ahead = g->chains[i + 4];
                    if (ahead->start) __builtin_prefetch(ahead->start);
                    if (ahead->end) __builtin_prefetch(ahead->end);
                }
                VrvChain* c = g->chains[i];
                if (c->start) GatherAt(s, last, c->start);
                if (c->end && c->end != c->start) GatherAt(s, last, c->end);
            }
        }

        // Maximum width over widths without the mark, the sums over the
        // entries of that width (for the centre) and the row range of the
        // discs (for a solid group) in one walk: the chains of a busy group
        // lie scattered in memory.
        std::int32_t m = 0;
        std::int64_t sx = 0, sy = 0, count = 0;
        std::int32_t top = 65535, bottom = 0;
        ForEachGroupedAhead(s->groups, [&](VrvChain* c) {
            ++blob->merged_chains;
            WalkChain(c, [&](std::int32_t x, std::int32_t y, std::uint16_t u) {
                if (u & kWidthMark) return;
                const std::int32_t r = (u + 5) / 10 - 1;
                top = std::min(top, y - r);
                bottom = std::max(bottom, y + r);
                if (u > m) {
                    m = u;
                    sx = sy = count = 0;
                }
                if (u == m) {
                    sx += x;
                    sy += y;
                    ++count;
                }
            });
        });
        blob->width = static_cast<std::uint16_t>(m);

        const int k = blob->nlinks;
        std::int32_t W = m;
        if (k == 2) {
            VrRecord* a = BlobLink(blob, 0);
            VrRecord* b = BlobLink(blob, 1);
            if (vrType(a) != VR_CURVE && vrType(b) != VR_CURVE && a->regres && b->regres) {
                Regres_add(a->regres, b->regres, &s->scratch);
                const std::int16_t e = Regres_fit_line(&s->scratch, VR_FIT_ERROR, &s->scratch_line);
                if (!(e >= 0 && e <= 255)) W = m * 72 / 100;
            }
        }
        s->ref_width = W;

        // Centre of the widest entries; without any, the group's first vertex.
        blob->cx = count ? static_cast<std::int32_t>(sx / count) : fx;
        blob->cy = count ? static_cast<std::int32_t>(sy / count) : fy;

        std::int32_t w = 0, smaller = 0;
        ForEachBlobLink(blob, [&](const VrRecord* r) { w = std::max<std::int32_t>(w, r->width); });
        if (k == 2) smaller = std::min(BlobLink(blob, 0)->width, BlobLink(blob, 1)->width);
        bool junction;
        if (k >= 1 && k <= 8)
            junction = (k <= 2 && w + 10 >= W) || (k > 2 && 2 * w >= W);
        else
            junction = (m + 5) / 10 < 2;

        if (junction) {
            ForEachGrouped(s->groups, [&](VrvChain* c) { Delete_raw_chain(s, c); });
        } else {
            top = std::max<std::int32_t>(top, 0);
            s->span_image = vrCreateSpanImage(s, static_cast<std::uint16_t>(top), static_cast<std::uint16_t>(bottom));
            ForEachGroupedAhead(s->groups, [&](VrvChain* c) {
                WalkChain(c, [&](std::int32_t x, std::int32_t y, std::uint16_t u) {
                    if (u & kWidthMark) return;
                    const std::int32_t r = (u + 5) / 10 - 1;
                    if (r > 0) Add_disc_spans(s, s->span_image, x, y, r);
                });
                Delete_raw_chain(s, c);
            });
            const std::uint32_t area = Span_area(s->span_image);
            // The checks read the weight as signed 16 bits: a larger area would read negative.
            blob->pntlength = static_cast<std::uint16_t>(std::min<std::uint32_t>(area, 32767));

            const bool joint_possible =
                k >= 1 && k <= 8 && 2 * w >= W &&
                (k == 1 || (k == 2 && smaller > 0 && (smaller / 2 + W) / smaller < 2));
            vrSpanShapes(s, joint_possible);
            vrFreeSpanImage(s->span_image);
            s->span_image = nullptr;
        }
        vrFreeGroupList(s);
        s->blob = nullptr;
    }
}

}  // namespace tw::vr
