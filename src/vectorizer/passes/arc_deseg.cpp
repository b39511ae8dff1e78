// Arc desegmentation: seeds, chain growth with the sector tests, the side
// finishing (radial members, centre drift), judging and recording.
#include "vectorizer/passes/arc_deseg.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "vectorizer/passes/deseg_combine.h"
#include "vectorizer/store/context.h"
#include "vectorizer/store/integer_geometry.h"
#include "vectorizer/store/locational_read.h"
#include "vectorizer/store/store.h"

namespace tw::vr {

namespace {

// One possible extension with the sums and circle the chain would have after taking it. near_pt is
// the end facing the chain, far_pt the end that would become the new chain end.
struct Candidate {
    VrRecord* record;
    std::uint32_t score;
    VrRegres regres;
    VrArcFit circle;
    VrPoint16 near_pt, far_pt;
};

int LinkCount(const VrRecord* j) {
    if (!j) return 0;
    return vrType(j) == VR_NODE ? 2 : j->nlinks;
}

std::int64_t Sq(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2) {
    return (x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2);
}

// Squared distances outside 32 bits are clamped rather than wrapped, so a very long distance
// saturates near 65536.
std::uint32_t Isqrt64(std::int64_t v) {
    return Isqrt_round(static_cast<std::uint32_t>(std::clamp<std::int64_t>(v, 0, 0xffffffffLL)));
}

std::int32_t Count(const VrRecord* r) { return r && r->regres ? r->regres->n : 0; }

// Returns a copy, cleared when the record has no sums, so callers can add or subtract it without a
// null test.
VrRegres RegresOf(const VrRecord* r) {
    VrRegres g;
    Regres_clear(&g);
    if (r->regres) g = *r->regres;
    return g;
}

VrPoint16 First(const VrRecord* r) { return {r->ends.p.x1, r->ends.p.y1}; }
VrPoint16 Second(const VrRecord* r) { return {r->ends.p.x2, r->ends.p.y2}; }

bool IsMember(const VrArcChainRecord* c, const VrRecord* r) {
    return std::find(c->members, c->members + c->count, r) != c->members + c->count;
}

VrArcFit StateCircle(const VrArcState& s) { return {s.cx, s.cy, s.r}; }

void SetChainCircle(VrArcChainRecord* c, const VrArcFit& f) {
    c->header.refx = f.cx;
    c->header.refy = f.cy;
    c->header.shape.radius = f.r;
}

// Does not check for room; Build_arc_chain stops both sides once the count reaches
// VR_ARC_CHAIN_MAX. A flag of 1 means the member runs from its first to its second point in the
// chain's start-to-end direction.
void Append(VrArcChainRecord* c, VrRecord* x, std::int32_t flag) {
    c->members[c->count] = x;
    c->flags[c->count] = flag;
    ++c->count;
}

// Measures around the centre in the shared state, not the one in the header, so the state must be
// up to date before the call.
float SweepOf(const VrArcChainRecord* c) {
    return Arc_sweep(c->header.ends.p.x1, c->header.ends.p.y1, c->header.ends.p.x2, c->header.ends.p.y2);
}

// Refit after a dropped member; a failed fit keeps the circle.
void Refit(VrArcChainRecord* c) {
    VrArcFit f{};
    if (Regres_fit_arc(&c->regres, 0, &f) < 0 || f.r <= 0) return;
    SetChainCircle(c, f);
    Update_arc_state(f);
}

// Undoes the last Append: takes the member's sums out and moves the chain's end back to the member
// before it. Callers make sure that the seed itself is never dropped.
void Drop_last_arc_member(int side, VrArcChainRecord* c) {
    VrRecord* gone = c->members[c->count - 1];
    if (gone->regres) Regres_subtract(&c->regres, gone->regres, &c->regres);
    --c->count;
    int idx = c->count - 1;
    // Members lie as seed, start side, end side. With start_count 3 and four members, dropping
    // index 3 leaves index 2, a start-side member, so the chain's end must come from the seed at
    // index 0.
    if (side == 0 && idx < c->start_count) idx = 0;  // the seed, when the first end-side member went
    VrRecord* m = c->members[idx];
    const std::int32_t flag = c->flags[idx];
    if (side) {
        if (flag) {
            vrSetStartPoint(&c->header, m->ends.p.x1, m->ends.p.y1);
            c->header.start = m->start;
        } else {
            vrSetStartPoint(&c->header, m->ends.p.x2, m->ends.p.y2);
            c->header.start = m->end;
        }
    } else {
        if (flag) {
            vrSetEndPoint(&c->header, m->ends.p.x2, m->ends.p.y2);
            c->header.end = m->end;
        } else {
            vrSetEndPoint(&c->header, m->ends.p.x1, m->ends.p.y1);
            c->header.end = m->start;
        }
    }
}

// k is the state saved before growth. The chain has drifted too far when the centre moved by more
// than the old radius: with radius 100, a shift of 101 fails and a shift of 100 passes.
bool Centre_moved_too_far(const VrArcState& k) {
    const VrArcState& s = vrArcState();
    return static_cast<double>(k.r2) < static_cast<double>(Sq(k.cx, k.cy, s.cx, s.cy));
}

// Fits a circle without the seed's sums and compares it with the circle of the whole chain. A
// chain of two members or fewer counts as unstable without a fit.
bool Arc_chain_unstable(const VrArcChainRecord* c) {
    if (c->count <= 2) return true;
    VrRegres rest;
    VrRegres first = RegresOf(c->members[0]);
    Regres_subtract(&c->regres, &first, &rest);
    VrArcFit f{};
    Regres_fit_arc(&rest, 0, &f);
    return !Circle_stable(f, rest, StateCircle(vrArcState()), c->regres, c->members[0]->width);
}

// The saved state has to come back first, because SweepOf measures around its centre.
// Start_arc_chain then discards the members of both sides and clears circle_jump.
void ResetToSeed(VrArcChainRecord* c, const VrArcState& k, VrRecord* s) {
    vrArcState() = k;
    Start_arc_chain(s, c);
    vrArcState().sweep = SweepOf(c);
}

// The costlier refit is made only for a chain that Accept_new_circle let through on its exception.
bool DriftReset(VrArcChainRecord* c, const VrArcState& k) {
    return Centre_moved_too_far(k) || (c->circle_jump && Arc_chain_unstable(c));
}

// Start-side growth ends here: a radial last member is dropped, then the drift is tested against
// k. start_count is stored after the drop, because the end side and the later reversal rely on it;
// a reset sets it back to 1.
void Finish_arc_start_side(VrArcChainRecord* c, const VrArcState& k, VrRecord* s) {
    const VrArcState& st = vrArcState();
    if (c->count > 1 && Is_radial_member(c->members[c->count - 1], st.cx, st.cy)) {
        Drop_last_arc_member(1, c);
        Refit(c);
        vrArcState().sweep = SweepOf(c);
    }
    c->start_count = c->count;
    if (c->count > 1 && DriftReset(c, k)) ResetToSeed(c, k, s);
}

// n is the start-side count including the seed, so nothing happens unless the end side added a
// member. A reset here also gives up the start-side members.
void Finish_arc_end_side(VrArcChainRecord* c, const VrArcState& k, VrRecord* s, int n) {
    const VrArcState& st = vrArcState();
    if (c->count > n && Is_radial_member(c->members[c->count - 1], st.cx, st.cy)) {
        Drop_last_arc_member(0, c);
        Refit(c);
        vrArcState().sweep = SweepOf(c);
    }
    if (c->count > n && DriftReset(c, k)) ResetToSeed(c, k, s);
}

bool Arc_candidate_in_band(const VrRecord* x, const VrArcChainRecord* c, int side, VrPoint16* n, VrPoint16* f) {
    if (!Get_near_and_far_points(&c->header, x, side, n, f)) return false;
    const VrArcState& s = vrArcState();
    // A long straight line can have both ends on the circle while its middle is far inside it,
    // which the band test on the ends would not notice.
    if (vrType(x) == VR_LINE &&
        Sq(x->ends.p.x1, x->ends.p.y1, x->ends.p.x2, x->ends.p.y2) > std::int64_t{s.chord_limit})
        return false;
    for (VrPoint16 p : {First(x), Second(x)}) {
        const auto d = static_cast<double>(Sq(p.x, p.y, s.cx, s.cy));
        if (d < s.inner || d > s.outer) return false;
    }
    return true;
}

// A record holds at most four owners, filled from the front, so a taken last slot leaves no room
// for a new arc. It also refuses a record whose arc or circle owner ends at the joining point and
// has nearly the same circle as the current one.
bool Arc_owner_check(const VrRecord* x, VrPoint16 n) {
    if (x->owners[3]) return false;
    for (const VrRecord* o : x->owners) {
        if (!o) break;
        if (vrType(o) != VR_ARC_DS && vrType(o) != VR_CIRCLE_DS) continue;
        if ((First(o) == n || Second(o) == n) && !Circles_differ(o)) return false;
    }
    return true;
}

bool Accept_new_circle(const VrArcState& k, const VrRegres& chain_regres, const VrArcFit& circle,
                       const VrRegres& merged, VrArcChainRecord* c, std::uint16_t width) {
    if (Circle_stable(StateCircle(k), chain_regres, circle, merged, width)) return true;
    if (c->count < 3 && vrArcState().sweep <= 0.523f) {
        c->circle_jump = 1;
        return true;
    }
    return false;
}

// More points and a smaller error raise the score; errors under 64 count as 64. With 100 points
// and an error of 128 the score is 400, or 100 for a radial record. Large counts are divided first
// to stay within 32 bits.
std::uint32_t Score(std::int32_t n, std::int32_t err, bool radial) {
    const auto e = static_cast<std::uint32_t>(std::max<std::int32_t>(err, 64));
    const auto un = static_cast<std::uint32_t>(std::max<std::int32_t>(n, 0));
    std::uint32_t s = un > 4194303u ? (un / e) * 512u : un * 512u / e;
    if (radial) s >>= 2;
    return s;
}

// side(c; A -> B) around the current centre.
bool Side(VrPoint16 a, VrPoint16 b) {
    const VrArcState& s = vrArcState();
    return Point_side_of_line(s.cx, s.cy, a.x, a.y, b.x, b.y) != 0;
}

// Advances the scan opened by Deseg_arcs to the next usable seed and loads its circle into the
// shared state, which Start_arc_chain does not do itself.
bool Next_arc_seed(VrRecord*& seed, std::int16_t seed_min) {
    while (VrRecord* r = V_Next_record()) {
        // The record's own fields first, then its point sums, then its
        // junctions: each lies elsewhere in memory.
        if (r->flags & (VR_MARK_ARC_OWNED | VR_MARK_LINE_OWNED_AGAIN)) continue;
        if (r->shape.radius < 16) continue;
        // A width of 0 only comes from a damaged record: no seed.
        if (r->width == 0 || std::int64_t{Count(r)} * 6 / r->width < seed_min) continue;
        if (LinkCount(r->start) >= 50 || LinkCount(r->end) >= 50) continue;
        Set_arc_state(r);
        seed = r;
        return true;
    }
    return false;
}

}  // namespace

// One state per engine context, shared by the functions here. It is returned by reference, so a
// reference taken earlier sees later updates, while a saved copy such as k does not.
VrArcState& vrArcState() { return vrCtx().state<VrArcState>(); }

void Set_arc_state(const VrRecord* r) {
    VrArcState& s = vrArcState();
    s.cx = r->refx;
    s.cy = r->refy;
    s.r = -1;  // force the band values
    Update_arc_state(VrArcFit{r->refx, r->refy, r->shape.radius});
}

// The band is kept as squared distances, so candidates are tested without a root. It depends on
// the radius alone and is recomputed only when that changes. Radius 300 gives 40000 to 160000; up
// to radius 100 the inner bound is 0.
void Update_arc_state(const VrArcFit& f) {
    VrArcState& s = vrArcState();
    s.cx = f.cx;
    s.cy = f.cy;
    if (f.r != s.r) {
        s.r = f.r;
        s.r2 = static_cast<std::uint32_t>(std::int64_t{f.r} * f.r);
        s.outer = (static_cast<double>(f.r) + 100) * (static_cast<double>(f.r) + 100);
        s.inner = f.r > 100 ? (static_cast<double>(f.r) - 100) * (static_cast<double>(f.r) - 100) : 0.0;
    }
    // This is the squared chord whose arc rises 8 units above it: 8 * r * 8 - 4 * 8 * 8. Radius
    // 1000 gives 63744, a chord of about 252. Below radius 4 the limit is negative, so no line
    // passes.
    s.chord_limit = static_cast<std::int32_t>(std::clamp<std::int64_t>(64 * std::int64_t{f.r} - 256, INT32_MIN, INT32_MAX));
}

float Arc_sweep(std::int32_t ax, std::int32_t ay, std::int32_t bx, std::int32_t by) {
    const VrArcState& s = vrArcState();
    return Angle_between(static_cast<std::uint16_t>(s.cx), static_cast<std::uint16_t>(s.cy), ax, ay, bx, by);
}

// The allowed error grows with arc length from 256 at 32 units to 512 at 720. An arc of 376 units
// within a half turn gets 256 + 0.5 * 256 = 384. Past a half turn the base itself rises, to about
// 416 at a full turn.
std::int32_t Arc_fit_limit(int side, VrPoint16 f, const VrArcChainRecord* c, const VrArcFit& q) {
    const VrPoint16 a = side ? f : First(&c->header);
    const VrPoint16 b = side ? Second(&c->header) : f;
    const float theta = Angle_between(q.cx, q.cy, a.x, a.y, b.x, b.y);
    const float len = static_cast<float>(q.r) * theta;
    if (len >= 720.0f) return 512;
    if (len <= 32.0f) return 256;
    const std::int32_t base =
        theta <= kPiFloat ? 256 : static_cast<std::int32_t>((theta - kPiFloat) * 50.92958f + 256.0f);
    return base + static_cast<std::int32_t>((len - 32.0f) / 688.0f * static_cast<float>(512 - base));
}

// A line is radial when its ends differ in distance from the centre by at least 80% of its length:
// distances 100 and 109 with length 10 qualify. A difference of exactly 1 is never counted.
int Is_radial_member(const VrRecord* x, std::int32_t cx, std::int32_t cy) {
    if (vrType(x) != VR_LINE && vrType(x) != VR_BENT_LINE) return 0;
    const std::int64_t d1 = Isqrt64(Sq(x->ends.p.x1, x->ends.p.y1, cx, cy));
    const std::int64_t d2 = Isqrt64(Sq(x->ends.p.x2, x->ends.p.y2, cx, cy));
    const std::int64_t o = std::llabs(d1 - d2);
    const double len = Isqrt64(Sq(x->ends.p.x1, x->ends.p.y1, x->ends.p.x2, x->ends.p.y2));
    return o != 1 && static_cast<double>(o) >= 0.8 * len ? 1 : 0;
}

int Circle_stable(const VrArcFit& o, const VrRegres& ro, const VrArcFit& n, const VrRegres& rn,
                  std::uint16_t width) {
    // Below a pixel the width tells nothing (and w / 5 would be 0).
    if (width < 5) return 0;
    const std::int32_t w5 = width / 5;
    const auto m = static_cast<std::int16_t>(std::abs(o.r - n.r));
    // Small circles are judged by width: at width 20, w5 is 4, so radius 22 gives 22 / 4 = 5 and a
    // radius change below 4 is stable.
    if (o.r / w5 <= 5 && m < w5) return 1;
    if (m == 1) return 1;
    // Both values are divisors in the next line.
    if (o.r == 0 || ro.n == 0) return 0;
    return static_cast<double>(m / o.r) <= 0.4 * static_cast<double>(rn.n - ro.n) / ro.n ? 1 : 0;
}

// The fewer points the candidate adds, the closer its far end must lie to the circle. From half
// the chain's count there is no test, from a tenth the tolerance is w, below that w / 5. Ten
// points against 200 at width 20 allow 4 units.
int Far_point_off_circle(const VrArcState& k, std::int32_t cc, std::int32_t xc, VrPoint16 f, std::uint16_t w) {
    const double x = static_cast<double>(xc) / cc;
    // Written as a negated comparison so that the NaN of 0 / 0 points also returns 0.
    if (!(x < 0.5)) return 0;
    const std::int64_t d = Isqrt64(Sq(k.cx, k.cy, f.x, f.y));
    const std::int64_t e = std::llabs(k.r - d);
    return x >= 0.1 ? (e > w ? 1 : 0) : (e > w / 5 ? 1 : 0);
}

// Radii differ once the gap reaches a quarter of the smaller one: 100 and 125 differ, 100 and 124
// do not. Otherwise the centres decide, by an offset in x or y larger than the smaller radius.
int Circles_differ(const VrRecord* p) {
    const VrArcState& s = vrArcState();
    const std::int64_t c = std::llabs(std::int64_t{p->shape.radius} - s.r);
    const std::int64_t m = std::min<std::int64_t>(p->shape.radius, s.r);
    if (4 * c >= m) return 1;
    return std::llabs(std::int64_t{p->refx} - s.cx) > m || std::llabs(std::int64_t{p->refy} - s.cy) > m ? 1 : 0;
}

// Restricts only type 2. Such a chain needs either a line owner of its seed with the same two
// ends, in either direction, or a member that has no owner yet. It reads the owner slots, so it
// has to run before Drop_superseded_line_desegs.
int Bent_chain_acceptable(std::int16_t t, const VrArcChainRecord* c) {
    if (t != 2) return 1;
    const VrRecord* seed = c->members[0];
    const VrPoint16 a = First(&c->header), b = Second(&c->header);
    for (int i = 0; i < 3; ++i) {
        const VrRecord* o = seed->owners[i];
        if (!o) break;
        if (vrType(o) != VR_LINE_DS) continue;
        if ((First(o) == a && Second(o) == b) || (First(o) == b && Second(o) == a)) return 1;
    }
    for (int i = 0; i < c->count; ++i)
        if (!c->members[i]->owners[0]) return 1;
    return 0;
}

// Makes a one-member chain from the seed. The header is a record in its own right, so helpers that
// take a VrRecord work on the whole chain.
void Start_arc_chain(VrRecord* s, VrArcChainRecord* c) {
    c->header = VrRecord{};
    c->header.flags = static_cast<std::uint16_t>(VR_ARC << 12);
    c->header.start = s->start;
    c->header.end = s->end;
    c->header.width = s->width;
    c->header.ends.p = s->ends.p;
    c->regres = RegresOf(s);
    // The header points into its own chain, so a copied VrArcChainRecord would still refer to the
    // sums of the original.
    c->header.regres = &c->regres;
    c->header.refx = s->refx;
    c->header.refy = s->refy;
    c->header.shape.radius = s->shape.radius;
    c->count = 0;
    c->circle_jump = 0;
    Append(c, s, 1);
    c->start_count = 1;
}

// Looks for the best record to continue the chain at one end (side 1 is the start, 0 the end)
// without changing its members or sums. The outputs are written only on success; null means that
// this side is finished.
VrRecord* Find_arc_extension(VrArcChainRecord* c, int side, std::int16_t gap, VrRecord* last, VrPoint16* n_out,
                             VrPoint16* f_out, VrRegres* merged, VrArcFit* circle) {
    const VrArcState k = vrArcState();
    VrRecord& h = c->header;
    const VrPoint16 e = side ? First(&h) : Second(&h);
    VrRecord* junction = side ? h.start : h.end;
    const bool closed = h.start == h.end;
    // A gap larger than the radius is cut to one and a half radii: gap 40 at radius 20 searches 30
    // units.
    const std::int32_t d32 = gap > k.r ? k.r + k.r / 2 : gap;
    const auto d = static_cast<std::int16_t>(std::min<std::int32_t>(d32, 32767));

    if (gap > 0) {
        h.refx = k.cx;
        h.refy = k.cy;
        h.shape.radius = k.r;
        VrPolyPoint poly[VR_QUERY_POLYGON_ROOM];
        std::int16_t np = 0;
        Arc_end_search_region(&h, side, poly, &np, d);
        Open_locational_read(nullptr, poly, np, 1, 1, nullptr);
    } else {
        // Without a gap, only records at the chain's end junction are considered.
        Open_locational_read(junction, nullptr, 0, 1, 1, nullptr);
    }

    // best and trial point to different buffers and trade places when a trial wins, so the sums
    // are not copied.
    Candidate buffers[2];
    Candidate* best = nullptr;
    Candidate* trial = &buffers[0];
    while (VrRecord* x = Next_locational_read()) {
        if (IsMember(c, x)) continue;
        VrPoint16 n{}, f{};
        if (!Arc_candidate_in_band(x, c, side, &n, &f)) continue;
        if (!Candidate_attached(gap, junction, x, n.x, n.y)) continue;
        if (closed && x->start != x->end) continue;
        const bool ordered = gap > 0 || closed;
        // Skips a candidate that begins beyond the far end of the best one, before the cost of a
        // fit.
        if (best && ordered) {
            const bool pass = side ? (!Side(best->far_pt, e) || Side(best->far_pt, n))
                                   : (!Side(e, best->far_pt) || Side(n, best->far_pt));
            if (!pass) continue;
        }
        VrRegres xr = RegresOf(x);
        // Too many points ends the whole search, not just this candidate. The read must be closed
        // on this early way out too.
        if (std::int64_t{xr.n} + c->regres.n > 32767) {
            Close_locational_read();
            return nullptr;
        }
        Regres_add(&xr, &c->regres, &trial->regres);
        const std::int32_t err = Regres_fit_arc(&trial->regres, VR_FIT_ERROR, &trial->circle);
        // The error is that of the combined fit, chain plus candidate; a negative value means that
        // the fit failed.
        if (err < 0 || err >= Arc_fit_limit(side, f, c, trial->circle)) continue;
        if (Far_point_off_circle(k, c->regres.n, xr.n, f, last->width)) continue;
        trial->record = x;
        trial->near_pt = n;
        trial->far_pt = f;
        trial->score = Score(trial->regres.n, err, Is_radial_member(x, k.cx, k.cy) != 0);
        bool take = !best;
        if (best) {
            // A candidate that ends before the best one begins lies between it and the chain, so
            // it wins whatever its score. Otherwise the higher score wins, and a tie keeps the
            // earlier one.
            const bool outright = ordered && (side ? (Side(f, e) && !Side(f, best->near_pt))
                                                   : (Side(e, f) && !Side(best->near_pt, f)));
            take = outright || trial->score > best->score;
        }
        if (take) {
            Candidate* old = best;
            best = trial;
            trial = old ? old : (best == &buffers[0] ? &buffers[1] : &buffers[0]);
        }
    }
    Close_locational_read();
    if (!best) return nullptr;
    // Owners and circle stability are tested for the winner only. If it fails, the side ends; no
    // runner-up is tried.
    if (!Arc_owner_check(best->record, best->near_pt)) return nullptr;
    if (!Accept_new_circle(k, c->regres, best->circle, best->regres, c, best->record->width)) return nullptr;
    *n_out = best->near_pt;
    *f_out = best->far_pt;
    *merged = best->regres;
    *circle = best->circle;
    return best->record;
}

// Grows the chain from its seed, first past the start and then past the end. Each accepted record
// updates the sums, header, member list and shared state, so the next search follows the refitted
// circle. k keeps the seed's circle for the drift tests after each side.
void Build_arc_chain(VrRecord* s, VrArcChainRecord* c, std::int16_t gap) {
    const VrArcState k = vrArcState();
    vrArcState().sweep = SweepOf(c);
    VrPoint16 n{}, f{};
    VrRegres merged;
    VrArcFit circle{};

    bool end_side = true;
    for (VrRecord* last = s;;) {
        VrRecord* x = Find_arc_extension(c, 1, gap, last, &n, &f, &merged, &circle);
        if (!x) break;
        const float sweep = Arc_sweep(f.x, f.y, c->header.ends.p.x2, c->header.ends.p.y2);
        // Adding a record should widen the sweep. When the chain passes a full turn the angle
        // wraps, say from 5.9 to 0.2, and fails the 80% test; the end side is then not grown
        // either.
        if (!(sweep > 0.8f * vrArcState().sweep)) {
            end_side = false;
            break;
        }
        vrArcState().sweep = sweep;
        c->regres = merged;
        SetChainCircle(c, circle);
        const bool near_first = n == First(x);
        if (near_first) {
            vrSetStartPoint(&c->header, x->ends.p.x2, x->ends.p.y2);
            c->header.start = x->end;
        } else {
            vrSetStartPoint(&c->header, x->ends.p.x1, x->ends.p.y1);
            c->header.start = x->start;
        }
        Append(c, x, near_first ? 0 : 1);
        last = x;
        if (c->count >= VR_ARC_CHAIN_MAX) {
            end_side = false;
            break;
        }
        Update_arc_state(circle);
    }
    Finish_arc_start_side(c, k, s);
    if (!end_side) return;

    // Read after the start side is finished, since a drop or reset there changes it.
    const int start_count = c->start_count;
    for (VrRecord* last = s;;) {
        VrRecord* x = Find_arc_extension(c, 0, gap, last, &n, &f, &merged, &circle);
        if (!x) break;
        const float sweep = Arc_sweep(c->header.ends.p.x1, c->header.ends.p.y1, f.x, f.y);
        if (!(sweep > 0.8f * vrArcState().sweep)) break;
        vrArcState().sweep = sweep;
        c->regres = merged;
        SetChainCircle(c, circle);
        const bool near_first = n == First(x);
        if (near_first) {
            vrSetEndPoint(&c->header, x->ends.p.x2, x->ends.p.y2);
            c->header.end = x->end;
        } else {
            vrSetEndPoint(&c->header, x->ends.p.x1, x->ends.p.y1);
            c->header.end = x->start;
        }
        Append(c, x, near_first ? 1 : 0);
        last = x;
        if (c->count >= VR_ARC_CHAIN_MAX) break;
        Update_arc_state(circle);
    }
    Finish_arc_end_side(c, k, s, start_count);
}

// Deletes line owners whose members all belong to this chain. It adds up the members' points per
// owner: a line with 60 points goes when members with 25 and 35 are found, and stays when only the
// 25 are.
void Drop_superseded_line_desegs(VrArcChainRecord* c) {
    const std::int64_t limit = 2 * std::int64_t{vrArcState().chord_limit};
    int member = 0, slot = 0;
    while (member < c->count) {
        struct Entry {
            VrRecord* owner;
            std::int64_t sum;
        } table[10];
        int used = 0;
        bool filled = false;
        int next_member = c->count, next_slot = 0;
        for (int i = member; i < c->count && !filled; ++i) {
            VrRecord* m = c->members[i];
            for (int k = i == member ? slot : 0; k < 4; ++k) {
                VrRecord* o = m->owners[k];
                if (!o) break;
                if (vrType(o) != VR_LINE_DS) continue;
                // The limit is on squared length, so lines longer than about 1.4 times the longest
                // allowed chord are kept.
                if (Sq(o->ends.p.x1, o->ends.p.y1, o->ends.p.x2, o->ends.p.y2) > limit) continue;
                Entry* e = std::find_if(table, table + used, [o](const Entry& t) { return t.owner == o; });
                if (e != table + used) {
                    e->sum += Count(m);
                    break;
                }
                table[used++] = {o, Count(m)};
                // A full table ends this pass; the position after the last owner is kept so that
                // the next pass resumes there.
                if (used == 10) {
                    filled = true;
                    if (k + 1 < 4 && m->owners[k + 1]) {
                        next_member = i;
                        next_slot = k + 1;
                    } else {
                        next_member = i + 1;
                        next_slot = 0;
                    }
                    break;
                }
            }
        }
        for (int t = 0; t < used; ++t) {
            VrRecord* o = table[t].owner;
            if (Count(o) != table[t].sum) continue;
            // The owner is taken out of every member before it is deleted, or their slots would
            // point to a deleted record.
            for (int i = 0; i < c->count; ++i) V_Remove_owner(c->members[i], o);
            V_Delete_record(o);
        }
        if (!filled) break;
        member = next_member;
        slot = next_slot;
    }
}

// Joins neighbouring members that share a junction. It expects start-to-end order, so
// Reverse_chain_start must have run. The last member is tried against the first before the others,
// for chains that close on themselves.
void Combine_arc_chain(VrArcChainRecord* c) {
    VrRecord* k = nullptr;
    while (c->count > 1 &&
           Members_share_junction(c->members[c->count - 1], c->flags[c->count - 1], c->members[0], c->flags[0], &k) &&
           Combine_recs(c->members[0], c->members[c->count - 1], k, 3, &c->flags[0]))
        --c->count;
    for (int i = 1; i < c->count;) {
        if (Members_share_junction(c->members[i - 1], c->flags[i - 1], c->members[i], c->flags[i], &k) &&
            Combine_recs(c->members[i - 1], c->members[i], k, 3, &c->flags[i - 1])) {
            // The merged member stays at i - 1 and the index does not advance, so it is tried
            // against its new neighbour next.
            std::copy(c->members + i + 1, c->members + c->count, c->members + i);
            std::copy(c->flags + i + 1, c->flags + c->count, c->flags + i);
            --c->count;
        } else {
            ++i;
        }
    }
    if (c->count == 1) {
        VrRecord* m = c->members[0];
        if (m->start == m->end) V_Change_record_type(m, VR_CIRCLE);
        return;
    }
    Set_chain_header_ends(c);
}

// A chain with one junction at both ends becomes a circle whatever t is. For type 2, a line fit
// with an error below 256 makes it a bent line instead of an arc. With link 0 the record is
// returned without being linked or entered as an owner.
VrRecord* Make_arc_deseg_record(VrArcChainRecord* c, std::int16_t t, int link) {
    int type = VR_ARC_DS;
    if (c->header.start == c->header.end) {
        type = VR_CIRCLE_DS;
    } else if (t == 2) {
        VrLineFit f{};
        const std::int16_t err = Regres_fit_line(&c->regres, VR_FIT_ERROR, &f);
        if (err >= 0 && err < 256) type = VR_BENT_LINE_DS;
    }
    VrRecord* d = V_Create_record(type);
    d->width = static_cast<std::uint16_t>(Mean_width(c->members, c->count));
    d->pntlength = static_cast<std::uint16_t>(std::min(c->regres.n, 32767));
    d->ends = c->header.ends;
    d->start = c->header.start;
    d->end = c->header.end;
    const VrArcState& s = vrArcState();
    d->refx = s.cx;
    d->refy = s.cy;
    d->shape.radius = s.r;
    // The record needs its own sums, because the chain's are overwritten by the next seed.
    d->regres = V_Create_regres();
    *d->regres = c->regres;
    if (!link) return d;
    V_Link_record(d);
    for (int i = 0; i < c->count; ++i)
        for (VrRecord*& slot : c->members[i]->owners)
            if (!slot) {
                slot = d;
                break;
            }
    return d;
}

// Grows one chain and records it if it passes. The tests come first, since the steps after them
// change the store: superseded lines go, members may be merged, and the result is linked and its
// members marked.
void Process_arc_chain(VrRecord* s, VrArcChainRecord* c, std::int16_t t, std::uint16_t, std::int16_t g,
                       std::int16_t cmin) {
    Build_arc_chain(s, c, g);
    if (c->count <= 1) return;
    if (!Bent_chain_acceptable(t, c)) return;
    const std::uint32_t mean = Mean_width(c->members, c->count);
    if (mean == 0) return;  // damaged widths
    // Point count against mean width: 120 points at mean width 20 give 30, which must reach cmin.
    if (std::int64_t{c->regres.n} * 5 / static_cast<std::int64_t>(mean) < cmin) return;
    Drop_superseded_line_desegs(c);
    // The start side was stored seed first and then outward, so this part is reversed to make the
    // whole list run from start to end.
    Reverse_chain_start(c->members, c->flags, c->start_count);
    if (g > 0) Combine_arc_chain(c);
    // Merging may have left a single record, which needs no owner above it.
    if (c->count <= 1) return;
    Make_arc_deseg_record(c, t, 1);
    for (int i = 0; i < c->count; ++i) {
        Mark_arc_owned(c->members[i]);
        vrSetOwnership(c->members[i], 1);
    }
}

// Runs over all seeds of type t with one reused chain. The mask m is set first, because the
// searches during growth depend on it. Combining happens only for a positive g, and so does the
// purge, after the scan has ended.
void Deseg_arcs(std::int16_t t, std::uint16_t m, std::int16_t g, std::int16_t cmin, std::int16_t smin) {
    Set_locational_type_mask(m);
    if (!Scan_may_find(vrTypeBit(t & 15))) {
        V_End_scan();  // where the empty scan would leave the store
        if (g > 0) Purge_combined_records(m);
        return;
    }
    VrArcChainRecord chain{};
    V_Begin_scan(vrTypeBit(t & 15), 0);
    VrRecord* seed = nullptr;
    while (Next_arc_seed(seed, smin)) {
        Start_arc_chain(seed, &chain);
        Process_arc_chain(seed, &chain, t, m, g, cmin);
    }
    V_End_scan();
    if (g > 0) Purge_combined_records(m);
}

}  // namespace tw::vr
