// Vector desegmentation: seeds, chain growth by fit score, the extension
// search, member combining and the VR_LINE_DS records over accepted chains.
#include "vectorizer/passes/vector_deseg.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <utility>

#include "vectorizer/passes/deseg_combine.h"
#include "vectorizer/passes/internal/junction_link_index.h"
#include "vectorizer/store/context.h"
#include "vectorizer/store/integer_geometry.h"
#include "vectorizer/store/locational_read.h"
#include "vectorizer/store/store.h"

namespace tw::vr {

namespace {

struct VrDesegVecState {
    std::int16_t fit_limit = 0;
    VrJunctionLinkIndex* links = nullptr;  // while a topological sweep runs
};

// The index of the sweep's large junctions; gone when the sweep ends.
class SweepIndex {
public:
    SweepIndex() : saved_(vrCtx().state<VrDesegVecState>().links) { vrCtx().state<VrDesegVecState>().links = &index_; }
    ~SweepIndex() { vrCtx().state<VrDesegVecState>().links = saved_; }
    SweepIndex(const SweepIndex&) = delete;
    SweepIndex& operator=(const SweepIndex&) = delete;

private:
    VrJunctionLinkIndex index_;
    VrJunctionLinkIndex* saved_;
};

std::int16_t FitLimit() { return vrCtx().state<VrDesegVecState>().fit_limit; }

struct Candidate {
    VrRecord* record;
    std::uint32_t score;
    VrRegres regres;
    VrLineFit line;
    std::uint32_t d1, d2;
    std::uint16_t nx, ny;
};

int LinkCount(const VrRecord* j) {
    if (!j) return 0;
    return vrType(j) == VR_NODE ? 2 : j->nlinks;
}

std::uint32_t SqDist(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2) {
    const std::int64_t d = (x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2);
    return static_cast<std::uint32_t>(std::min<std::int64_t>(d, std::numeric_limits<std::uint32_t>::max()));
}

std::int64_t TruncSq(double d) {
    if (!(d < 9.0e18)) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(d);
}

// Exact squared distance of F from the line through E and O (E != O).
double SqDistToLine2pt(double fx, double fy, double ex, double ey, double ox, double oy) {
    const double dx = ox - ex, dy = oy - ey;
    const double cross = dx * (fy - ey) - dy * (fx - ex);
    return cross * cross / (dx * dx + dy * dy);
}

bool IsMember(const VrDesegChain* c, const VrRecord* r) {
    return std::find(c->members, c->members + c->count, r) != c->members + c->count;
}

// MAP mode: a chain whose junctions all join exactly two links adds nothing
// to the topology.
bool SimpleChain(const VrDesegChain* c) {
    if (LinkCount(c->members[0]->start) != 2) return false;
    for (int i = 0; i < c->count; ++i) {
        const VrRecord* m = c->members[i];
        if (LinkCount(c->flags[i] ? m->end : m->start) != 2) return false;
    }
    return true;
}

void CombineMembers(VrDesegChain* c) {
    int i = 0, j = 1;
    while (j < c->count) {
        VrRecord* k = nullptr;
        if (Members_share_junction(c->members[i], c->flags[i], c->members[j], c->flags[j], &k) &&
            Combine_recs(c->members[i], c->members[j], k, 1, nullptr)) {
            std::copy(c->members + j + 1, c->members + c->count, c->members + j);
            std::copy(c->flags + j + 1, c->flags + c->count, c->flags + j);
            --c->count;
        } else {
            ++i;
            ++j;
        }
    }
    if (c->count <= 1) return;
    Set_chain_header_ends(c);
}

void MakeLineDesegRecord(VrDesegChain* c) {
    VrRecord* d = V_Create_record(VR_LINE_DS);
    V_Link_record(d);
    d->width = static_cast<std::uint16_t>(Mean_width(c->members, c->count));
    d->pntlength = static_cast<std::uint16_t>(std::min(c->regres.n, 32767));
    d->ends = c->header.ends;
    d->refx = c->header.refx;
    d->refy = c->header.refy;
    d->shape = c->header.shape;
    d->start = c->header.start;
    d->end = c->header.end;
    d->regres = V_Create_regres();
    *d->regres = c->regres;
    for (int i = 0; i < c->count; ++i) {
        VrRecord* m = c->members[i];
        for (VrRecord*& slot : m->owners)
            if (!slot) {
                slot = d;
                break;
            }
    }
    for (int i = 0; i < c->count; ++i) {
        Mark_line_owned(c->members[i]);
        vrSetOwnership(c->members[i], 1);
    }
}

void SetChainLine(VrDesegChain* c, const VrLineFit& f) {
    c->header.refx = f.cx;
    c->header.refy = f.cy;
    c->header.shape.dir.dx = f.dx;
    c->header.shape.dir.dy = f.dy;
}

void Append(VrDesegChain* c, VrRecord* x, std::int32_t flag) {
    c->members[c->count] = x;
    c->flags[c->count] = flag;
    ++c->count;
}

// A topological sweep over a lone object: whether no chain can reach three
// members, so every seed would be refused after its extension searches. A
// chain's members are distinct seeds or links of the read types met at the
// junctions of members. When the object holds fewer than three such
// records, their junctions are the object's own and those junctions list no
// other record of the read types, no chain leaves the object or grows past
// two. Speckles (one line between two blobs) are most of a dirty sheet's
// objects.
bool NoChainReachesThree(int seed_type, std::uint16_t read_mask) {
    const VrObject* o = V_Lone_object();
    return o && No_chain_reaches_three(o, seed_type, read_mask);
}

}  // namespace

bool No_chain_reaches_three(const VrObject* o, int seed_type, std::uint16_t read_mask) {
    const std::uint16_t mask = read_mask | vrTypeBit(seed_type);
    const VrRecord* members[2];
    int n = 0;
    // The set bits only, lowest first: asked for every speckle.
    for (unsigned m = mask & 0x7fffu; m; m &= m - 1)
        for (const VrRecord* r = o->chains[__builtin_ctz(m)]; r; r = r->next) {
            if (n == 2) return false;
            members[n++] = r;
        }
    constexpr int kJunctionRoom = 8, kLinkRoom = 16;
    VrRecord* junctions[kJunctionRoom];
    int nj = 0;
    for (int t : {VR_BLOB, VR_NODE})
        for (VrRecord* j = o->chains[t]; j; j = j->next) {
            if (nj == kJunctionRoom) return false;
            junctions[nj++] = j;
        }
    const auto own_junction = [&](const VrRecord* j) {
        return !j || std::find(junctions, junctions + nj, j) != junctions + nj;
    };
    for (int i = 0; i < n; ++i)
        if (!own_junction(members[i]->start) || !own_junction(members[i]->end)) return false;
    for (int k = 0; k < nj; ++k) {
        VrRecord* j = junctions[k];
        const bool node = vrType(j) == VR_NODE;
        const int links = node ? 2 : j->nlinks;
        if (links > kLinkRoom) return false;
        for (int pos = 0; pos < links; ++pos) {
            // A node's two and a blob's inline links as V_Get_topo_ref reads them.
            const VrRecord* x = node || pos < VR_INLINE_LINKS ? j->links[pos] : V_Get_topo_ref(j, pos);
            if (x && vrTypeIn(x, read_mask) && std::find(members, members + n, x) == members + n) return false;
        }
    }
    return true;
}

void Set_vec_fit_limit(std::int16_t limit) { vrCtx().state<VrDesegVecState>().fit_limit = limit; }

std::int16_t Get_vec_fit_limit() { return FitLimit(); }

int Directions_agree(std::int16_t ux, std::int16_t uy, std::int16_t vx, std::int16_t vy, std::uint16_t q) {
    if (ux == 32767 || uy == 32767 || vx == 32767 || vy == 32767) return 1;
    if (q <= 10) return 1;
    float threshold;
    if (q <= 20)
        threshold = 0.999847f;
    else if (q <= 40)
        threshold = 0.999986f;
    else if (q <= 100)
        threshold = 0.9999999f;
    else
        threshold = 0.999999999f;
    const float lu = std::sqrt(static_cast<float>(ux) * ux + static_cast<float>(uy) * uy);
    const float lv = std::sqrt(static_cast<float>(vx) * vx + static_cast<float>(vy) * vy);
    const float cosine = std::fabs((static_cast<float>(ux) * vx + static_cast<float>(uy) * vy) / (lu * lv));
    return cosine >= threshold ? 1 : 0;
}

VrRecord* Find_vec_extension(VrDesegChain* c, int side, std::int16_t gap, VrRecord* last, std::uint16_t* nx,
                             std::uint16_t* ny, VrRegres* merged, VrLineFit* line) {
    const std::int16_t g_limit = FitLimit();
    VrRecord& h = c->header;
    const std::int32_t ex = side ? h.ends.p.x1 : h.ends.p.x2, ey = side ? h.ends.p.y1 : h.ends.p.y2;
    const std::int32_t ox = side ? h.ends.p.x2 : h.ends.p.x1, oy = side ? h.ends.p.y2 : h.ends.p.y1;
    VrRecord* junction = side ? h.start : h.end;

    // At a large junction only links with an end point near the half-strip
    // the geometry test below accepts far ends in (within 50 pixels of the
    // line through E and O, beyond E) can qualify, and of those only ones
    // that pass the gap-ratio test: a far end within the last member's width
    // (W pixels) of the chain's line, or a link long enough for its far end
    // (q <= 10: closer to O than 11 times the link's length). The index
    // hands over those, in the order the full read would. The margin of 3
    // pixels over W covers the rounding of the projection and of the root.
    const std::vector<VrRecord*>* strip = nullptr;
    VrLocReadState& read = vrLocReadState();
    if (gap > 0) {
        VrPolyPoint poly[VR_QUERY_POLYGON_ROOM];
        std::int16_t n = 0;
        Line_end_search_region(&h, side, poly, &n, gap);
        Open_locational_read(read, nullptr, poly, n, 1, 1, nullptr);
    } else {
        if (VrJunctionLinkIndex* index = vrCtx().state<VrDesegVecState>().links) {
            const VrStripFilter filter{h.refx, h.refy, h.shape.dir.dx, h.shape.dir.dy, last->width / 5 + 3.0, 11};
            strip = index->Strip(junction, read.type_mask, ex, ey, ox, oy, 54, 8, &filter);
        }
        if (!strip) Open_locational_read(read, junction, nullptr, 0, 1, 1, nullptr);
    }
    std::size_t next_in_strip = 0;
    const auto next = [&]() -> VrRecord* {
        if (!strip) return Next_locational_read(read);
        // The strip's links lie scattered in memory: their end points are
        // asked for ahead, or the loop waits on each in turn.
        constexpr std::size_t kAhead = 8;
        if (next_in_strip + kAhead < strip->size()) __builtin_prefetch(&(*strip)[next_in_strip + kAhead]->ends);
        return next_in_strip < strip->size() ? (*strip)[next_in_strip++] : nullptr;
    };

    Candidate buffers[2];
    Candidate* best = nullptr;
    Candidate* trial = &buffers[0];
    while (VrRecord* x = next()) {
        // Geometry: the far end must lie beyond E, away from O, near the chain's line.
        const std::int32_t x1 = x->ends.p.x1, y1 = x->ends.p.y1, x2 = x->ends.p.x2, y2 = x->ends.p.y2;
        const std::uint32_t r1 = SqDist(ex, ey, x1, y1), r2 = SqDist(ex, ey, x2, y2);
        const bool first_near = r1 <= r2;
        const std::int32_t nxx = first_near ? x1 : x2, nyy = first_near ? y1 : y2;
        const std::int32_t fx = first_near ? x2 : x1, fy = first_near ? y2 : y1;
        if (ex == ox && ey == oy) continue;
        std::uint16_t px, py;
        Project_on_line_2pt(static_cast<std::uint16_t>(fx), static_cast<std::uint16_t>(fy),
                            static_cast<std::uint16_t>(ex), static_cast<std::uint16_t>(ey),
                            static_cast<std::uint16_t>(ox), static_cast<std::uint16_t>(oy), &px, &py);
        bool beyond;
        if (std::abs(ox - ex) > std::abs(oy - ey))
            beyond = ox > ex ? px < ex : px > ex;
        else
            beyond = oy > ey ? py < ey : py > ey;
        if (!beyond || SqDistToLine2pt(fx, fy, ex, ey, ox, oy) >= 2500) continue;
        // After the geometry, which turns most candidates away: a long
        // chain's members take a while to search.
        if (IsMember(c, x)) continue;
        trial->d1 = std::min(r1, r2);
        trial->d2 = std::max(r1, r2);
        if (!Candidate_attached(gap, junction, x, nxx, nyy)) continue;
        if (best && !(trial->d1 < best->d2)) continue;

        // Gap ratio: the distance to O over the candidate's own length. Its
        // tests come before the fit, which most far candidates would waste.
        const std::uint32_t g1 = std::abs(ox - fx) + std::abs(oy - fy);
        const std::uint32_t g2 = std::abs(nxx - fx) + std::abs(nyy - fy);
        if (g2 == 0) continue;
        const auto q = static_cast<std::uint16_t>(g1 / g2);
        if (q > 10) {
            const double d = Sqr_dist_to_line_pd(fx, fy, h.refx, h.refy, h.shape.dir.dx, h.shape.dir.dy);
            const auto d32 = static_cast<std::uint32_t>(std::min<double>(d, 4294967295.0));
            if (Isqrt_round(d32) > static_cast<std::uint32_t>(last->width / 5)) continue;
        }

        // Merge and fit.
        if (x->regres)
            trial->regres = *x->regres;
        else
            Regres_clear(&trial->regres);
        Regres_add(&trial->regres, &c->regres, &trial->regres);
        std::int32_t err = Regres_fit_line(&trial->regres, VR_FIT_ERROR, &trial->line);

        // Rescue of a long chain whose new member lies within its width.
        if (err > g_limit && err < 800) {
            const std::int64_t w = Mean_width(c->members, c->count) / 5;
            if (w == 0) continue;  // a chain narrower than a pixel: damaged widths
            VrLineFit own{};
            Regres_fit_line(&c->regres, 0, &own);
            auto within = [&](const VrLineFit& l, std::int32_t qx, std::int32_t qy) {
                return TruncSq(Sqr_dist_to_line_pd(qx, qy, l.cx, l.cy, l.dx, l.dy)) <= w * w;
            };
            if (c->regres.n / w > 20 && within(own, x1, y1) && within(own, x2, y2) && within(trial->line, x1, y1) &&
                within(trial->line, x2, y2) && within(trial->line, ex, ey) && within(trial->line, ox, oy))
                err = best ? 255 : g_limit;
        }

        if (err < 0 || (!best && err > g_limit) || (best && err >= g_limit)) continue;
        if (!Directions_agree(h.shape.dir.dx, h.shape.dir.dy, trial->line.dx, trial->line.dy, q)) continue;

        const std::uint32_t s = SqDist(x1, y1, x2, y2);
        const auto e = static_cast<std::uint32_t>(std::max<std::int32_t>(err, 64));
        const auto g = static_cast<std::uint32_t>(g_limit);
        trial->score = s > 8388608u ? g * (s / e) : g * s / e;
        trial->record = x;
        trial->nx = static_cast<std::uint16_t>(nxx);
        trial->ny = static_cast<std::uint16_t>(nyy);
        if (!best || best->score < trial->score || best->d1 >= trial->d2) std::swap(best, trial);
        if (!trial) trial = best == &buffers[0] ? &buffers[1] : &buffers[0];
    }
    Close_locational_read(read);
    if (!best) return nullptr;

    // Owner check: a link owned three times, or by a record ending at its near point, is taken.
    VrRecord* x = best->record;
    if (vrOwnerCount(x) >= 3) return nullptr;
    for (int i = 0; i < 4 && x->owners[i]; ++i) {
        const VrRecord* o = x->owners[i];
        if ((o->ends.p.x1 == best->nx && o->ends.p.y1 == best->ny) ||
            (o->ends.p.x2 == best->nx && o->ends.p.y2 == best->ny))
            return nullptr;
    }
    *nx = best->nx;
    *ny = best->ny;
    *merged = best->regres;
    *line = best->line;
    return x;
}

void Build_vec_chain(VrRecord* s, VrDesegChain* c, std::int16_t gap) {
    c->header = VrRecord{};
    c->header.flags = static_cast<std::uint16_t>(VR_LINE_DS << 12);
    c->header.start = s->start;
    c->header.end = s->end;
    c->header.ends.p = s->ends.p;
    c->header.width = s->width;
    Regres_clear(&c->regres);
    if (s->regres) c->regres = *s->regres;
    c->header.regres = &c->regres;
    if (vrType(s) == VR_LINE || vrType(s) == VR_LINE_DS) {
        c->header.refx = s->refx;
        c->header.refy = s->refy;
        c->header.shape.dir = s->shape.dir;
    } else {
        VrLineFit f{};
        Regres_fit_line(&c->regres, 0, &f);
        SetChainLine(c, f);
    }
    c->count = 0;
    Append(c, s, 1);
    c->start_count = 1;

    VrRegres merged;
    VrLineFit line;
    std::uint16_t nx, ny;
    for (VrRecord* last = s; c->count < VR_CHAIN_MAX;) {
        VrRecord* x = Find_vec_extension(c, 1, gap, last, &nx, &ny, &merged, &line);
        if (!x) break;
        c->regres = merged;
        SetChainLine(c, line);
        const bool near_first = nx == x->ends.p.x1 && ny == x->ends.p.y1;
        if (near_first) {
            vrSetStartPoint(&c->header, x->ends.p.x2, x->ends.p.y2);
            c->header.start = x->end;
        } else {
            vrSetStartPoint(&c->header, x->ends.p.x1, x->ends.p.y1);
            c->header.start = x->start;
        }
        Append(c, x, near_first ? 0 : 1);
        last = x;
    }
    c->start_count = c->count;
    if (c->count >= VR_CHAIN_MAX) return;

    for (VrRecord* last = s; c->count < VR_CHAIN_MAX;) {
        VrRecord* x = Find_vec_extension(c, 0, gap, last, &nx, &ny, &merged, &line);
        if (!x) break;
        c->regres = merged;
        SetChainLine(c, line);
        const bool near_first = nx == x->ends.p.x1 && ny == x->ends.p.y1;
        if (near_first) {
            vrSetEndPoint(&c->header, x->ends.p.x2, x->ends.p.y2);
            c->header.end = x->end;
        } else {
            vrSetEndPoint(&c->header, x->ends.p.x1, x->ends.p.y1);
            c->header.end = x->start;
        }
        Append(c, x, near_first ? 1 : 0);
        last = x;
    }
}

void Deseg_vectors(std::int16_t seed_type, std::uint16_t read_mask, std::int16_t gap, std::int16_t chain_min,
                   std::int16_t seed_min, std::int32_t map) {
    Set_locational_type_mask(read_mask);
    if (!Scan_may_find(vrTypeBit(seed_type & 15))) {
        V_End_scan();  // where the empty scan would leave the store
        if (gap > 0) Purge_combined_records(read_mask);
        return;
    }
    if (gap == 0 && NoChainReachesThree(seed_type & 15, read_mask)) {
        V_End_scan();  // where the seed scan would leave the store
        return;
    }
    // A topological sweep changes no link list, nor the end points,
    // junctions or types of the links: its junctions can be indexed.
    std::optional<SweepIndex> index;
    if (gap == 0) index.emplace();
    VrDesegChain chain{};
    V_Begin_scan(vrTypeBit(seed_type & 15), 1);
    while (VrRecord* seed = V_Next_record()) {
        // The seed's own fields first: most lines of a speckled sheet fail
        // them, and its junctions lie elsewhere in memory.
        // A width of 0 only comes from a damaged record: no seed.
        if (seed->width == 0 || seed->pntlength * 5 / seed->width < seed_min) continue;
        if (seed->flags & VR_MARK_NO_SEED) continue;
        if (LinkCount(seed->start) >= 50 || LinkCount(seed->end) >= 50) continue;

        Build_vec_chain(seed, &chain, gap);
        if (chain.count < 3 || chain.header.start == chain.header.end) continue;
        const std::uint32_t mean = Mean_width(chain.members, chain.count);
        if (mean == 0) continue;
        const std::int64_t ratio = std::int64_t{chain.regres.n} * 5 / static_cast<std::int64_t>(mean);
        if (ratio < chain_min) continue;
        if (map == 1 && gap == 0 && SimpleChain(&chain)) {
            for (int i = 0; i < chain.count; ++i) chain.members[i]->flags |= VR_MARK_NO_SEED;
            continue;
        }
        Reverse_chain_start(chain.members, chain.flags, chain.start_count);
        if (gap > 0) CombineMembers(&chain);
        if (chain.count > 1) MakeLineDesegRecord(&chain);
    }
    V_End_scan();
    if (gap > 0) Purge_combined_records(read_mask);
}

}  // namespace tw::vr
