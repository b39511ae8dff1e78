// MAP polylines: chains of lines, curves and line desegmentation results
// grown from seed links through junctions (or across gaps), cut at width
// class changes and laid down as polyline records with crossovers and
// connectors keeping the topology.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "vectorizer/passes/deseg_combine.h"
#include "vectorizer/passes/map_deseg.h"
#include "vectorizer/passes/width_snap.h"
#include "vectorizer/store/error_report.h"
#include "vectorizer/store/integer_geometry.h"
#include "vectorizer/store/locational_read.h"
#include "vectorizer/store/quad_index.h"
#include "vectorizer/store/store.h"

namespace tw::vr {

namespace {

// Computed in 64 bits because coordinates go up to 65535, and the sum of two such squares, about
// 8.6e9, does not fit in 32.
std::int64_t Sq(std::int64_t dx, std::int64_t dy) { return dx * dx + dy * dy; }

void StartPoint(const VrRecord* r, std::int32_t* x, std::int32_t* y) {
    *x = vrX1(r);
    *y = vrY1(r);
}
void EndPoint(const VrRecord* r, std::int32_t* x, std::int32_t* y) {
    *x = vrX2(r);
    *y = vrY2(r);
}
// The end of r at its start (start != 0) or at its end.
void PointAt(const VrRecord* r, int start, std::int32_t* x, std::int32_t* y) {
    if (start) StartPoint(r, x, y);
    else EndPoint(r, x, y);
}

// The polyline field can also point to a linestyle record, which does not stop the record from
// joining a chain.
bool OwnedByPolyline(const VrRecord* r) { return r->polyline && vrType(r->polyline) != VR_LINESTYLE; }

VrRecord*& ContinuationAt(VrRecord* r, int start) { return start ? r->start_cont : r->end_cont; }

// Whether a record sits in a chain of the current list (crossover nodes do not).
bool IsLinked(VrRecord* r) {
    // A null prev means either the head of a chain or no chain at all, so the objects' chain heads
    // have to be searched before the record can be called unlinked.
    if (r->prev) return true;
    for (VrRecord* o = V_Get_object_anchor()->next; o; o = o->next)
        if (vrAsObject(o)->chains[vrType(r)] == r) return true;
    return false;
}

// A node turned into a blob with the same links; an unlinked one (of a
// crossover) stays unlinked.
void NodeToBlob(VrRecord* node) {
    if (IsLinked(node))
        V_Node_to_blob(node);
    else
        V_Node_to_blob_in_place(node);
}

// A node has room for just two links, so it becomes a blob before a further reference is added. A
// null junction is ignored, which lets callers pass a record's open end.
void AddReference(VrRecord* j, VrRecord* r) {
    if (!j) return;
    if (vrType(j) == VR_NODE) NodeToBlob(j);
    V_Add_topo_ref(j, r);
}

// Builds a ring as a list open at both ends; closed when done.
struct Ring {
    VrListlink* head = nullptr;
    VrListlink* tail = nullptr;

    // The flag is 1 when the polyline runs through the member from its start to its end. The
    // member also gets pointers back to its ring cell and owner, so ring and member must be
    // changed together.
    void Append(VrRecord* member, int forward, VrRecord* owner) {
        VrListlink* l = V_Create_listlink();
        l->member = member;
        l->flags = forward ? 1 : 0;
        l->prev = tail;
        l->next = nullptr;
        if (tail) tail->next = l;
        else head = l;
        tail = l;
        member->listlink = l;
        member->polyline = owner;
    }
    // Takes over a polyline's closed ring, reversed when forward is 0.
    void Splice(VrRecord* polyline, int forward) {
        VrListlink* first = polyline->first_listlink;
        // The cells now belong to this ring. Because the pointer is cleared,
        // Adopt_polyline_members, which walks it, has to run before this.
        polyline->first_listlink = nullptr;
        if (!first) return;
        if (!forward) {
            VrListlink* last = first->prev;
            VrListlink* l = first;
            do {
                // Reversing swaps the two pointers of a cell and flips its direction flag, so ring
                // A B C becomes C B A with its members walked the other way. After the swap the
                // former next is in prev, hence the step through prev.
                std::swap(l->prev, l->next);
                l->flags ^= 1;
                l = l->prev;  // the former next
            } while (l && l != first);
            first = last;
        }
        // Relies on the ring being closed, where the first cell's prev is the last cell. The two
        // outer pointers are then opened so that more members can follow.
        VrListlink* last = first->prev;
        first->prev = tail;
        if (tail) tail->next = first;
        else head = first;
        last->next = nullptr;
        tail = last;
    }
    void Close() {
        if (!head) return;
        head->prev = tail;
        tail->next = head;
    }
};

}  // namespace

// A node counts as two links whatever its slots hold, and a null junction as none. A count of 1
// marks a free end, which is what the gap mode looks for.
int vrJunctionLinkCount(const VrRecord* j) {
    if (!j) return 0;
    return vrType(j) == VR_NODE ? 2 : j->nlinks;
}

// ---- the pass ----

void Build_map_polylines(std::int16_t gap, std::int16_t min_seed_ratio, std::int32_t angle_limit,
                         std::int32_t ambiguity_limit, const VrMapPolyPass& pass) {
    Set_locational_type_mask(pass.read_mask);
    V_Begin_scan(vrTypeBit(pass.seed_type & 15), 1);
    VrPolyChain chain;
    // Next_polyline_seed continues the scan opened above, so nothing in this loop may start
    // another one.
    while (VrRecord* seed = Next_polyline_seed(min_seed_ratio)) {
        Start_polyline_chain(seed, &chain);
        Grow_polyline_chain(seed, &chain, gap, angle_limit, ambiguity_limit);
        if (chain.count > 1) {
            // Growth stores the seed first, then the start side outwards, then the end side. With
            // seed S, A and B before it and C after it, the array is S A B C with start_count 3,
            // and reversing the first three gives B A S C, the order of travel.
            Reverse_chain_start(chain.members, chain.flags, chain.start_count);
            Make_map_polylines(&chain, gap);
        }
    }
    V_End_scan();
}

VrRecord* Next_polyline_seed(std::int16_t min_seed_ratio) {
    while (VrRecord* r = V_Next_record()) {
        const int w = r->width / 5;
        if (w == 0) continue;  // narrower than a whole pixel: no ratio to measure
        // Length over width in whole pixels, with integer division: 40 points at width 12 give w =
        // 2 and a ratio of 20. Records that are too stubby cannot start a chain but can still be
        // joined by one.
        if (r->pntlength / w >= min_seed_ratio) return r;
    }
    return nullptr;
}

// The header is a scratch record outside the database. Its start and end hold the junctions where
// the chain currently stops, and growth moves them outwards. Point counts are capped at 32767.
void Start_polyline_chain(VrRecord* seed, VrPolyChain* c) {
    c->header = VrRecord{};
    c->header.flags = static_cast<std::uint16_t>(VR_POLYLINE << 12);
    c->header.start = seed->start;
    c->header.end = seed->end;
    c->header.width = seed->width;
    c->header.ends = seed->ends;
    c->header.pntlength = std::min<std::uint16_t>(seed->pntlength, 32767);
    c->count = 1;
    c->start_count = 1;
    c->members[0] = seed;
    c->flags[0] = 1;
}

void Grow_polyline_chain(VrRecord* seed, VrPolyChain* c, std::int16_t gap, std::int32_t angle_limit,
                         std::int32_t ambiguity_limit) {
    auto add = [&](VrRecord* k, int flag) {
        c->header.pntlength = static_cast<std::uint16_t>(std::min(c->header.pntlength + k->pntlength, 32767));
        c->members[c->count] = k;
        c->flags[c->count] = flag;
        ++c->count;
    };
    // The start side is grown first, so its members lie directly behind the seed and start_count
    // can delimit them for the later reversal.
    for (int side = 1; side >= 0; --side) {
        VrRecord* link = seed;
        int e_start = side;
        while (c->count < VR_POLY_CHAIN_MAX) {
            // A reference into the header, so the assignment to j below also moves the chain's
            // outer junction.
            VrRecord*& j = side ? c->header.start : c->header.end;
            VrRecord* k = nullptr;
            int dir = 0;
            if (!j || Next_chain_link(j, link, e_start, gap, c, angle_limit, ambiguity_limit, &k, &dir) != 1) break;
            j = dir ? k->end : k->start;
            // Flags are stored for the final order. On the start side a link that begins at the
            // junction (dir = 1) is walked from its end towards the seed, which makes its flag 0.
            add(k, side ? !dir : dir);
            link = k;
            // The link was entered at one end, so growth goes on from the other: entering at the
            // start means leaving by the end.
            e_start = dir ? 0 : 1;
        }
        if (side) {
            c->start_count = c->count;
            if (c->count >= VR_POLY_CHAIN_MAX) return;
        }
    }
}

int Next_chain_link(VrRecord* j, VrRecord* link, int e_start, std::int16_t gap, const VrPolyChain* chain,
                    std::int32_t angle_limit, std::int32_t ambiguity_limit, VrRecord** next, int* direction) {
    // A continuation set by the junction preparation takes precedence over the search. If it is
    // already in this chain or in a polyline, the chain stops here and no other candidate is
    // tried.
    if (gap == 0 && vrTypeIn(link, vrTypeBit(VR_LINE) | vrTypeBit(VR_CURVE) | vrTypeBit(VR_LINE_DS))) {
        if (VrRecord* k = ContinuationAt(link, e_start)) {
            if (In_polyline_chain(chain, nullptr, k) || OwnedByPolyline(k)) return 2;
            *next = k;
            *direction = k->start == j ? 1 : 0;
            return 1;
        }
    }
    VrBestCandidate best{};
    if (Best_link_candidate(j, link, e_start, gap, chain, angle_limit, ambiguity_limit, &best) != 1) return 2;
    // Mutual check: from the candidate's matched end, the chain's link must come back.
    VrRecord* k = best.record;
    VrPolyChain back_chain;
    VrPolyChain* back = &back_chain;
    Start_polyline_chain(k, back);
    VrRecord* kj = best.direction ? k->start : k->end;
    VrBestCandidate again{};
    // The return search starts from a chain holding just k, so it weighs all rivals at that end. A
    // link that would prefer another partner, or whose choice is ambiguous, is not taken.
    if (!kj || Best_link_candidate(kj, k, best.direction, gap, back, angle_limit, ambiguity_limit, &again) != 1 ||
        again.record != link)
        return 2;
    *next = k;
    *direction = best.direction;
    return 1;
}

// Returns 1 with a clear best, 2 when there is nothing to consider, 3 when no candidate is usable
// and 4 when the best is ambiguous. With a gap it searches a region around the link's end,
// otherwise the junction's references.
int Best_link_candidate(VrRecord* j, VrRecord* link, int e_start, std::int16_t gap, const VrPolyChain* chain,
                        std::int32_t angle_limit, std::int32_t ambiguity_limit, VrBestCandidate* best) {
    std::int32_t ex, ey;
    PointAt(link, e_start, &ex, &ey);
    if (gap > 0) {
        if (vrJunctionLinkCount(j) != 1) return 2;
        VrPolyPoint poly[VR_QUERY_POLYGON_ROOM];
        std::int16_t n = 0;
        // The search size is four times the width in whole pixels: width 15 gives 3 and so 12.
        Point_search_region(ex, ey, poly, &n, static_cast<std::int16_t>(4 * (link->width / 5)));
        Open_locational_read(nullptr, poly, n, 1, 1, nullptr);
    } else {
        Open_locational_read(j, nullptr, 0, 1, 1, nullptr);
    }
    VrRecord* found[VR_POLY_CANDIDATES_MAX];
    int n = 0;
    while (n < VR_POLY_CANDIDATES_MAX) {
        VrRecord* r = Next_link_candidate(gap, j);
        if (!r) break;
        if (In_polyline_chain(chain, link, r)) continue;
        if (std::find(found, found + n, r) != found + n) continue;  // an owner met through two members
        found[n++] = r;
    }
    if (n == 0) {
        Close_locational_read();
        return 2;
    }
    *best = VrBestCandidate{};
    int have = 0;
    for (int i = 0; i < n; ++i) {
        std::int32_t angle = 0;
        int dir = 0;
        if (Candidate_acceptable(link, e_start, j, found[i], gap, angle_limit, &angle, &dir))
            Keep_best_candidate(found[i], angle, ambiguity_limit, dir, ex, ey, best, &have);
    }
    Close_locational_read();
    // Links already in a polyline take part in the comparison on purpose: if one wins, the chain
    // ends here instead of settling for the second best.
    if (have && gap == 0 && OwnedByPolyline(best->record)) have = 0;
    if (!have) return 3;
    return best->ambiguous ? 4 : 1;
}

VrRecord* Next_link_candidate(std::int16_t gap, VrRecord* j) {
    while (VrRecord* r = Next_locational_read()) {
        if (gap > 0) {
            if (vrOwnership(r) == 0) return r;
            continue;
        }
        // Polyline members are returned as they are, to be weighed by the caller. For other owned
        // records the owner stands in, provided exactly one owner ends at j; with two the
        // reference cannot be assigned and is skipped.
        if (vrOwnership(r) == 0 || OwnedByPolyline(r)) return r;
        VrRecord* only = nullptr;
        int count = 0;
        for (int k = 0; k < 4 && r->owners[k]; ++k) {
            VrRecord* o = r->owners[k];
            if (o->start == j || o->end == j) {
                only = o;
                ++count;
            }
        }
        if (count == 1) return only;
    }
    return nullptr;
}

int Candidate_acceptable(VrRecord* link, int e_start, VrRecord* j, VrRecord* k, std::int16_t gap,
                         std::int32_t angle_limit, std::int32_t* angle, int* direction) {
    if (gap == 0) {
        if (!Topological_near_end(j, link, e_start, k, direction)) return 0;
        // A continuation at this end already promises k to another link, so it is not available
        // here.
        if (vrTypeIn(k, vrTypeBit(VR_LINE) | vrTypeBit(VR_CURVE) | vrTypeBit(VR_LINE_DS)) &&
            ContinuationAt(k, *direction))
            return 0;
        // With two links at the junction there is no rival, so the near-end test is enough and the
        // angle limit does not apply.
        if (vrJunctionLinkCount(j) == 2) {
            *angle = 0;
            return 1;
        }
    } else {
        if (!Spatial_near_end(link, e_start, k, direction)) return 0;
        if (vrJunctionLinkCount(*direction ? k->start : k->end) != 1) return 0;
    }
    *angle = Record_angle_difference(link, e_start, k, *direction);
    return *angle >= angle_limit ? 1 : 0;
}

int Spatial_near_end(VrRecord* link, int e_start, VrRecord* k, int* direction) {
    const std::int64_t w = (link->width + k->width) / 5;
    const std::int64_t h = w / 2 + 2;
    // Reach is a squared distance built from the summed widths in pixels. Widths 10 and 10 give w
    // = 4, h = 4 and max(16, 32) = 32, so thin lines get some slack; widths 50 and 50 give
    // max(400, 288) = 400. If both ends of k are within reach the nearer one counts, and a tie
    // goes to the start.
    const std::int64_t reach = std::max(w * w, 2 * h * h);
    std::int32_t ex, ey, sx, sy, tx, ty;
    PointAt(link, e_start, &ex, &ey);
    StartPoint(k, &sx, &sy);
    EndPoint(k, &tx, &ty);
    const std::int64_t d1 = Sq(sx - ex, sy - ey);
    const std::int64_t d2 = Sq(tx - ex, ty - ey);
    if (d1 > reach) {
        if (d2 > reach) return 0;
        *direction = 0;
        return 1;
    }
    *direction = d2 < d1 ? 0 : 1;
    return 1;
}

// Decides whether two records at one junction really meet, by extending both along their end
// directions and looking at where the lines cross. The direction is set even when the result is 0.
int Topological_near_end(VrRecord* j, VrRecord* link, int e_start, VrRecord* k, int* direction) {
    // The mean of the two widths in whole pixels: 20 and 30 give 5. It is compared squared with
    // squared distances.
    const std::int64_t m = (link->width + k->width) / 10;
    const std::int64_t m2 = m * m;
    std::uint16_t ex, ey, dx, dy;
    Set_direction_vector(e_start, link, &ex, &ey, &dx, &dy);
    // Both ends of a loop are at j, so the junction cannot tell which one is meant; the end nearer
    // to the link's end is taken.
    if (k->start == k->end) {
        std::int32_t sx, sy, tx, ty;
        StartPoint(k, &sx, &sy);
        EndPoint(k, &tx, &ty);
        *direction = Sq(sx - ex, sy - ey) < Sq(tx - ex, ty - ey) ? 1 : 0;
    } else {
        *direction = k->start == j ? 1 : 0;
    }
    std::uint16_t fx, fy, gx, gy;
    Set_direction_vector(*direction, k, &fx, &fy, &gx, &gy);
    std::int32_t xx = 0, xy = 0;
    const bool crossing = Intersect_lines(dx, dy, ex, ey, fx, fy, gx, gy, &xx, &xy) == 1;
    bool e_fail = false, f_fail = false;
    if (crossing) {
        if (ex == fx && ey == fy) return 1;
        // A test fails when the crossing lies beyond that end as seen from inside the record.
        const bool in_range = xx >= 0 && xy >= 0 && xx <= 65535 && xy <= 65535;
        e_fail = in_range && Longest_side_test(dx, dy, ex, ey, static_cast<std::uint16_t>(xx),
                                               static_cast<std::uint16_t>(xy)) == 0;
        f_fail = in_range && Longest_side_test(gx, gy, fx, fy, static_cast<std::uint16_t>(xx),
                                               static_cast<std::uint16_t>(xy)) == 0;
        const std::int64_t de = Sq(std::int64_t{xx} - ex, std::int64_t{xy} - ey);
        const std::int64_t df = Sq(std::int64_t{xx} - fx, std::int64_t{xy} - fy);
        // If the crossing lies ahead of both ends, the records point at each other's path and are
        // accepted at any distance. A crossing inside one or both records must be within the mean
        // width of the end it overshoots.
        if (e_fail && f_fail) return 1;
        if (e_fail && df <= m2) return 1;
        if (f_fail && de <= m2) return 1;
        if (!e_fail && !f_fail && de <= m2 && df <= m2) return 1;
    }
    // For nearly straight pairs the crossing point shifts widely with small angle changes, so the
    // sideways offset between the lines is tested instead. The limit is on squares: mean width 5
    // gives 125, an offset of about 11 pixels.
    if (Record_angle_difference(link, e_start, k, *direction) > VR_ANGLE_150) {
        const std::int64_t q1 = static_cast<std::int64_t>(Sqr_dist_to_line_through(ex, ey, fx, fy, gx, gy));
        const std::int64_t q2 = static_cast<std::int64_t>(Sqr_dist_to_line_through(fx, fy, ex, ey, dx, dy));
        const std::int64_t lim = 5 * m2;
        if (!crossing) return q1 <= lim || q2 <= lim ? 1 : 0;
        if (e_fail && !f_fail) return q2 <= lim ? 1 : 0;
        if (f_fail && !e_fail) return q1 <= lim ? 1 : 0;
    }
    return 0;
}

void Keep_best_candidate(VrRecord* k, std::int32_t angle, std::int32_t ambiguity_limit, int direction,
                         std::int32_t ex, std::int32_t ey, VrBestCandidate* best, int* found) {
    if (!*found) {
        *best = {k, angle, 0, direction};
        *found = 1;
        return;
    }
    // Nearness goes before angle: a candidate lying wholly between the link and the current best
    // replaces it even if it is less straight. The reverse case below keeps the current best.
    if (Wholly_nearer(k, direction, best->record, best->direction, ex, ey)) {
        best->record = k;
        best->angle = angle;
        best->direction = direction;
        return;
    }
    if (Wholly_nearer(best->record, best->direction, k, direction, ex, ey)) return;
    // Neither candidate is in front of the other, so the straighter one wins and an equal angle
    // keeps the earlier one. A difference within the limit marks the choice ambiguous, which
    // Best_link_candidate reports as 4.
    best->ambiguous = std::llabs(std::int64_t{angle} - best->angle) <= ambiguity_limit ? 1 : 0;
    if (angle > best->angle) {
        best->record = k;
        best->angle = angle;
        best->direction = direction;
    }
}

int Wholly_nearer(VrRecord* a, int a_dir, VrRecord* b, int b_dir, std::int32_t ex, std::int32_t ey) {
    // Polylines and curves of 11 or more points are not judged by their end points and never count
    // as wholly nearer.
    if (vrType(a) == VR_POLYLINE || (vrType(a) == VR_CURVE && a->pntlength >= 11)) return 0;
    std::int32_t ax, ay, bx, by;
    PointAt(a, a_dir ? 0 : 1, &ax, &ay);  // a's far end
    PointAt(b, b_dir, &bx, &by);          // b's near end
    return Sq(std::int64_t{ax} - ex, std::int64_t{ay} - ey) <= Sq(std::int64_t{bx} - ex, std::int64_t{by} - ey)
               ? 1
               : 0;
}

int In_polyline_chain(const VrPolyChain* chain, const VrRecord* link, const VrRecord* candidate) {
    if (candidate == link) return 1;
    for (int i = 0; i < chain->count; ++i)
        if (chain->members[i] == candidate) return 1;
    return 0;
}

// ---- polyline records ----

void Make_map_polylines(VrPolyChain* c, std::int16_t gap) {
    const int n = c->count;
    int breaks[VR_POLY_CHAIN_MAX];
    int nb = 0;
    for (int i = 0; i + 1 < n; ++i)
        if (Width_break(c->members[i], c->members[i + 1], gap)) breaks[nb++] = i;
    if (nb == 0) {
        Make_map_polyline(c->members, n, c->flags, &c->header, gap);
        return;
    }
    // The last index is added as a final cut so that the last run is handled like the others. Six
    // members cut after 1 and 2 give the runs 0-1, 2 and 3-5; the single member 2 gets no
    // polyline.
    breaks[nb++] = n - 1;
    int first = 0;
    for (int b = 0; b < nb; ++b) {
        const int last = breaks[b];
        if (last > first) {
            VrRecord header{};
            Sub_chain_junctions(c, first, last, &header);
            int points = 0;
            for (int i = first; i <= last; ++i) points += c->members[i]->pntlength;
            header.pntlength = static_cast<std::uint16_t>(std::min(points, 32767));
            Make_map_polyline(c->members + first, last - first + 1, c->flags + first, &header, gap);
        }
        first = last + 1;
    }
}

// A run begins at its first member's start if that is walked forward, otherwise at its end, and
// the reverse holds for the last member.
void Sub_chain_junctions(const VrPolyChain* c, int first, int last, VrRecord* header) {
    const VrRecord* a = c->members[first];
    const VrRecord* b = c->members[last];
    header->start = c->flags[first] ? a->start : a->end;
    header->end = c->flags[last] ? b->end : b->start;
}

// Compares the end where a is left with the end where b is entered. They must be the same point,
// since one unit of difference already calls for a connecting line.
int Members_touch(const VrRecord* a, int fa, const VrRecord* b, int fb) {
    std::int32_t ax, ay, bx, by;
    PointAt(a, fa ? 0 : 1, &ax, &ay);
    PointAt(b, fb, &bx, &by);
    return ax == bx && ay == by ? 1 : 0;
}

void Adopt_polyline_members(VrRecord* polyline, VrRecord* np) {
    VrListlink* first = polyline->first_listlink;
    VrListlink* l = first;
    for (int i = 0; l && i < polyline->member_count; ++i) {
        l->member->polyline = np;
        l = l->next;
        if (l == first) break;
    }
}

// Direct references are searched before owned ones, so e itself is preferred over a line that
// merely belongs to it. The caller must know that e is at j, as a miss is fatal.
VrRecord* Get_blob_ref_corr_to_entity(VrRecord* j, VrRecord* e) {
    const int n = vrJunctionLinkCount(j);
    for (int i = 0; i < n; ++i)
        if (V_Get_topo_ref(j, i) == e) return e;
    for (int i = 0; i < n; ++i) {
        VrRecord* r = V_Get_topo_ref(j, i);
        if (!r) continue;
        for (int k = 0; k < 4 && r->owners[k]; ++k)
            if (r->owners[k] == e) return r;
    }
    Err_Rtn("Get_blob_ref_corr_to_entity()", 63);
}

// Gives e sole ownership of r, so that r can be moved to a new node without dragging other owners
// along. The copy must be made before the owners are cleared, because it inherits them and drops
// just e.
void Claim_link_for_owner(VrRecord* j, VrRecord* r, VrRecord* e) {
    bool shared = false;
    for (int k = 0; k < 4 && r->owners[k]; ++k)
        if (r->owners[k] != e) shared = true;
    if (!shared) return;
    Split_shared_link(j, r, e);
    std::fill(std::begin(r->owners), std::end(r->owners), nullptr);
    r->owners[0] = e;
}

VrRecord* Split_shared_link(VrRecord* /*j*/, VrRecord* r, VrRecord* e) {
    VrRecord* copy = V_Create_record(VR_LINE);
    *copy = *r;
    // The structure copy also copied the list pointers, ring cell, polyline and continuations,
    // which belong to the original. The regression is duplicated below so that the two records do
    // not share one.
    copy->prev = copy->next = nullptr;
    copy->regres = nullptr;
    copy->listlink = nullptr;
    copy->polyline = nullptr;
    copy->start_cont = nullptr;
    copy->end_cont = nullptr;
    copy->flags = static_cast<std::uint16_t>((r->flags & ~VR_FLAG_TYPE) | (VR_LINE << 12));
    if (r->regres) {
        copy->regres = V_Create_regres();
        *copy->regres = *r->regres;
    }
    V_Link_record(copy);
    V_Remove_owner(copy, e);
    // The junction J keeps its pointer when a node becomes a blob: the change
    // is in place. A loop's junction gets the copy twice, as it lists a loop.
    for (VrRecord* jn : {r->start, r->end}) {
        if (!jn) continue;
        if (vrType(jn) == VR_NODE) NodeToBlob(jn);
        V_Add_topo_ref(jn, copy);
    }
    return copy;
}

VrRecord* Make_map_polyline(VrRecord* const* m, int n, const std::int32_t* f, const VrRecord* h, std::int16_t gap) {
    // Marks the members as owned before anything else, and leaves out polylines because they are
    // dissolved into the new record rather than owned by it.
    for (int i = 0; i < n; ++i)
        if (vrType(m[i]) != VR_POLYLINE) vrSetOwnership(m[i], 1);
    VrRecord* p = V_Create_record(VR_POLYLINE);
    V_Link_record(p);
    p->width = static_cast<std::uint16_t>(std::min<std::uint32_t>(Mean_width(m, static_cast<std::int16_t>(n)), 65535));
    p->pntlength = std::min<std::uint16_t>(h->pntlength, 32767);
    p->start = h->start;
    p->end = h->end;
    std::int32_t x, y;
    PointAt(m[0], f[0], &x, &y);
    vrSetStartPoint(p, x, y);
    PointAt(m[n - 1], f[n - 1] ? 0 : 1, &x, &y);
    vrSetEndPoint(p, x, y);
    // Counts what the ring holds beyond one cell per member: each connector, and the additional
    // members of absorbed polylines. Three members, one of them a polyline of 4, with two gap
    // connectors give 3 + 3 + 2 = 8.
    int extra = 0;
    Ring ring;
    auto take_polyline = [&](VrRecord* q, int forward) {
        Adopt_polyline_members(q, p);
        extra += q->member_count - 1;
        ring.Splice(q, forward);
    };
    if (vrType(m[0]) == VR_POLYLINE) take_polyline(m[0], f[0]);
    else ring.Append(m[0], f[0], p);

    for (int i = 1; i < n; ++i) {
        VrRecord* a = m[i - 1];
        VrRecord* b = m[i];
        const int fa = f[i - 1], fb = f[i];
        if (gap == 0) {
            if (Members_touch(a, fa, b, fb)) {
                ring.Append(b, fb, p);
                continue;
            }
            VrRecord* j = fa ? a->end : a->start;
            VrRecord* r1 = Get_blob_ref_corr_to_entity(j, a);
            VrRecord* r2 = Get_blob_ref_corr_to_entity(j, b);
            // Shared links must be split while they still end at j, since the split registers the
            // copy at the junctions it finds in r. Only afterwards are the ends moved to the new
            // nodes.
            if (r1 != a) Claim_link_for_owner(j, r1, a);
            if (r2 != b) Claim_link_for_owner(j, r2, b);
            // The members share a junction but not a point, so a short line between two new nodes
            // bridges it. The crossover record ties that line to the junction and to both members.
            // The nodes and the line are not put into the record lists, which is why IsLinked
            // exists.
            VrRecord* x = V_Create_record(VR_CROSSOVER);
            V_Link_record(x);
            VrRecord* line = V_Create_record(VR_LINE);
            VrRecord* n1 = V_Create_record(VR_NODE);
            VrRecord* n2 = V_Create_record(VR_NODE);
            line->width = n1->width = n2->width = 10;
            ++extra;
            line->start = n1;
            line->end = n2;
            auto move_end = [&](VrRecord* r, VrRecord* from, VrRecord* to) {
                if (r->start == from) r->start = to;
                else if (r->end == from) r->end = to;
            };
            // The end is picked by the walking flag and not by comparing with j, because both ends
            // of a loop equal j.
            if (fa) a->end = n1;
            else a->start = n1;
            if (fb) b->start = n2;
            else b->end = n2;
            if (r1 != a) move_end(r1, j, n1);
            if (r2 != b) move_end(r2, j, n2);
            // A curve's end line has to follow the curve to the new node: line2 if the curve is
            // left at its end, line1 if it is left at its start.
            VrRecord* a_sub = vrType(a) == VR_CURVE ? (fa ? a->line2 : a->line1) : a;
            VrRecord* b_sub = vrType(b) == VR_CURVE ? (fb ? b->line1 : b->line2) : b;
            if (a_sub && a_sub != a) move_end(a_sub, j, n1);
            if (b_sub && b_sub != b) move_end(b_sub, j, n2);
            std::int32_t x1, y1, x2, y2;
            PointAt(a, fa ? 0 : 1, &x1, &y1);
            PointAt(b, fb, &x2, &y2);
            n1->cx = x1;
            n1->cy = y1;
            n2->cx = x2;
            n2->cy = y2;
            n1->links[0] = r1;
            n1->links[1] = line;
            n2->links[0] = line;
            n2->links[1] = r2;
            vrSetStartPoint(line, x1, y1);
            vrSetEndPoint(line, x2, y2);
            line->refx = (x1 + x2) / 2;
            line->refy = (y1 + y2) / 2;
            Direction_vector(x1 - x2, y1 - y2, &line->shape.dir.dx, &line->shape.dir.dy);
            x->blob = j;
            // The crossover takes the place of both references, so the junction keeps its link
            // count and still leads to the two members through the crossover.
            V_Replace_first_topo_reference(j, r1, x);
            V_Replace_first_topo_reference(j, r2, x);
            x->link1 = a_sub ? a_sub : a;
            x->intvec = line;
            x->link2 = b_sub ? b_sub : b;
            // The bridging line goes in before b, since ring order is the order in which the
            // polyline is walked.
            ring.Append(line, 1, p);
            vrSetOwnership(line, 1);
            ring.Append(b, fb, p);
        } else {
            // Across a gap the two ends have separate junctions, so a connector record joins them
            // and is added to both as a reference, or once if they are the same junction.
            VrRecord* c = V_Create_record(VR_INTVEC);
            V_Link_record(c);
            c->width = 10;
            ++extra;
            std::int32_t x1, y1, x2, y2;
            PointAt(a, fa ? 0 : 1, &x1, &y1);
            PointAt(b, fb, &x2, &y2);
            c->start = fa ? a->end : a->start;
            c->end = fb ? b->start : b->end;
            vrSetStartPoint(c, x1, y1);
            vrSetEndPoint(c, x2, y2);
            c->refx = (x1 + x2) / 2;
            c->refy = (y1 + y2) / 2;
            Direction_vector(x1 - x2, y1 - y2, &c->shape.dir.dx, &c->shape.dir.dy);
            AddReference(c->start, c);
            if (c->end != c->start) AddReference(c->end, c);
            ring.Append(c, 1, p);
            vrSetOwnership(c, 1);
            if (vrType(b) == VR_POLYLINE) take_polyline(b, fb);
            else ring.Append(b, fb, p);
        }
    }
    // Absorbed polylines are deleted after the loop because it still reads the previous member's
    // ends and junctions for the next connector. Each is taken out of the spatial index first, and
    // its list pointer is cleared because its cells now belong to the new ring.
    for (int i = 0; i < n; ++i) {
        if (vrType(m[i]) != VR_POLYLINE) continue;
        Qt_remove_record(m[i]);
        m[i]->first_listlink = nullptr;
        V_Delete_record(m[i]);
    }
    // Closing comes last, as Append and Splice need an open tail. A later pass that absorbs this
    // polyline finds the last cell through the first one's prev.
    ring.Close();
    p->first_listlink = ring.head;
    p->member_count = n + extra;
    return p;
}

}  // namespace tw::vr
