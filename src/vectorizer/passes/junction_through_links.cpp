// Junctions that carry through-links (crossovers, loops, records passing
// through): attachment of the end links to the through-links, grouping of
// nearby attachments, and the pairwise decision table for end links.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "vectorizer/passes/junctions_internal.h"
#include "vectorizer/store/integer_geometry.h"
#include "vectorizer/store/store.h"

namespace tw::vr {

namespace {

// Resolves a junction that has both through-links and end links. place_through_junction classifies
// the links, joins the through-links where they cross, moves the end links onto them, pairs end
// links with each other and finally materialises the splits. The steps share the lists and split
// table in JpState and pass results on through flag bits on the records, so their order matters.
// JP_JOINED and JP_PAIRED tell later steps that a link is settled, and JP_MARK is a scratch bit
// that each user has to clear. Limits derived from a width are squared, so they are compared with
// squared distances.
double Sq(double v) { return v * v; }
// The division is on integers and truncates: width 37 with divisor 10 gives 3, hence (3 * 1024)
// squared. A width below the divisor gives a radius of zero, which callers must expect.
double WidthRadiusSq(int width, int divisor) { return Sq(double(width / divisor) * 1024.0); }

bool NearerEndIsJ(std::int32_t x, std::int32_t y, const VrRecord* r, const VrRecord* j) {
    return V_Nearer_end_junction(x, y, r) == j;
}

bool Marked(const VrRecord* r) { return (r->flags & JP_MARK) != 0; }
bool Joined(const VrRecord* r) { return (r->flags & JP_JOINED) != 0; }
bool Paired(const VrRecord* r) { return (r->flags & JP_PAIRED) != 0; }
bool ArcLink(VrRecord* r) { return V_Get_basic_line_type(r) == 6; }

// An end link longer than 20 of its widths.
bool Long(const VrRecord* r) {
    const double len = link_length_sq(r);
    const double w = WidthRadiusSq(r->width, 5);
    // With width 10 the radius is 2048, so the length must exceed 20 * 2048 = 40960. Widths 0 to 4
    // give w = 0; the division is then avoided and every nonzero length counts as long.
    return w == 0 ? len > 0 : len / w > 400;
}

// Where an end link l meets a through-link x; part is what would be split.
bool Attachment(VrRecord* j, VrRecord* l, VrRecord* x, std::int32_t* ox, std::int32_t* oy, VrRecord** part) {
    // Results go through locals so that ox and oy stay untouched when the attachment is refused.
    std::int32_t cx, cy;
    if (vrType(x) == VR_CROSSOVER) {
        if (!V_Intersect_crossover(j, l, x, &cx, &cy, part)) return false;
        // The crossing must lie on j's side of l; otherwise the end at the far junction would be
        // the one to move. The range test keeps coordinates outside the picture from being stored.
        if (!NearerEndIsJ(cx, cy, l, j) || !jpInRange(cx, cy)) return false;
    } else {
        if (!V_Intersect_records(j, l, x, &cx, &cy)) return false;
        // A plain through-link must also contain the point, since its carrier may be met beyond
        // its ends.
        if (!NearerEndIsJ(cx, cy, l, j) || !jpInRange(cx, cy) || !V_Point_within_record(cx, cy, x)) return false;
        *part = x;
    }
    *ox = cx;
    *oy = cy;
    return true;
}

VrRecord* OneLinkBlobAt(std::int32_t x, std::int32_t y, VrRecord* l) {
    VrRecord* b = new_junction_blob(x, y, 1);
    V_Add_topo_ref(b, l);
    b->width = l->width;
    return b;
}

// A closed circle leaves the junction with a blob of its own, linked at once.
// A circle cut by the picture's edge can have its nearest point just outside
// the picture: that point is clamped, as an arc's moved end is, so the blob
// stays in the coordinate range.
void DetachCircle(VrRecord* x) {
    std::int32_t px = vrX1(x), py = vrY1(x);
    // If Point_toward finds no point, px and py keep the circle's stored start point.
    if (Point_toward(vrX1(x), vrY1(x), x->refx, x->refy, x->shape.radius, &px, &py)) jpClamp(&px, &py);
    VrRecord* b = V_Create_record(VR_BLOB);
    b->cx = px;
    b->cy = py;
    b->flags |= VR_FLAG_EXTENDED | JP_BLOB_CREATED;
    b->width = x->width;
    // Two references, because both the start and the end of the circle become this blob. A record
    // listed twice is what classify_junction_links takes for a through-link.
    V_Add_topo_ref(b, x);
    V_Add_topo_ref(b, x);
    b->prev = b->next = nullptr;
    jpLinkIntoScanObject(b, b);
    x->start = x->end = b;
    vrSetStartPoint(x, px, py);
    vrSetEndPoint(x, px, py);
}

// Firm links go first and use the narrower radius, a tenth of the width. Each takes the nearest
// acceptable through-link, and the point is an exact crossing, so no refit is asked for.
void attach_firm_links(VrRecord* j) {
    JpState& s = jpState();
    for (VrRecord* l : JpLinkCopy(s.end_list)) {
        if (!jpFirm(l) || jpPinnedAt(l, j)) continue;
        const double t = WidthRadiusSq(l->width, 10);
        bool found = false;
        double best = 0;
        std::int32_t bx = 0, by = 0;
        VrRecord* bpart = nullptr;
        for (VrRecord* x : s.through_list) {
            std::int32_t cx, cy;
            VrRecord* part = nullptr;
            if (!Attachment(j, l, x, &cx, &cy, &part)) continue;
            const double d = V_Dist_to_end_at(cx, cy, l, j);
            // Both limits must hold. With width 30, t is 3072 squared and 400 * t allows a move of
            // 20 * 3072 = 61440. The strict comparison lets the first through-link win a tie.
            if (d > 400 * t || d > extension_allowance(l, x) || (found && !(d < best))) continue;
            found = true;
            best = d;
            bx = cx;
            by = cy;
            bpart = part;
        }
        if (found) set_link_end(j, l, bx, by, false, bpart);
    }
}

// Lets a link that is neither firm nor pinned share a split point already in the table instead of
// making another one close by.
void attach_to_split_points(VrRecord* j) {
    JpState& s = jpState();
    for (VrRecord* l : JpLinkCopy(s.end_list)) {
        if (jpFirm(l) || jpPinnedAt(l, j)) continue;
        const double t = WidthRadiusSq(l->width, 10);
        int best_index = -1;
        double best = 0;
        for (std::size_t i = 0; i < s.split_table.size(); ++i) {
            const double d = V_Dist_to_record(s.split_table[i].x, s.split_table[i].y, l);
            if (best_index < 0 || d < best) {
                best_index = static_cast<int>(i);
                best = d;
            }
        }
        // The strict test means that links narrower than 10, whose t is zero, are not joined here
        // even at distance zero.
        if (best_index < 0 || !(best < t)) continue;
        // A copy of the entry, so it stays usable even if set_link_end changes the table.
        const JpSplitEntry e = s.split_table[best_index];
        set_link_end(j, l, e.x, e.y, true, e.target);
        l->flags |= JP_JOINED;
        // The link that made the split point is marked too, so group_attached_links will not move
        // it away from the shared point.
        e.link->flags |= JP_JOINED;
    }
}

// Handles every end link still unpinned, firm or not, with a radius of a fifth of the width. For
// width 30 the reach is 20 * 6144 = 122880, twice that of attach_firm_links.
void attach_free_links(VrRecord* j) {
    JpState& s = jpState();
    for (VrRecord* l : JpLinkCopy(s.end_list)) {
        if (jpPinnedAt(l, j)) continue;
        const double t = WidthRadiusSq(l->width, 5);
        bool found = false, best_refit = false;
        double best = 0;
        std::int32_t bx = 0, by = 0;
        VrRecord* bpart = nullptr;
        for (VrRecord* x : s.through_list) {
            std::int32_t cx, cy;
            VrRecord* part = nullptr;
            bool refit = false;
            if (vrType(x) == VR_CROSSOVER) {
                if (!Attachment(j, l, x, &cx, &cy, &part)) continue;
            } else {
                if (!V_Intersect_records(j, l, x, &cx, &cy) || !NearerEndIsJ(cx, cy, l, j) || !jpInRange(cx, cy))
                    continue;
                part = x;
                if (!V_Point_within_record(cx, cy, x)) {
                    // A firm link may not be bent towards a point off its carrier, so it gives up
                    // this through-link when the crossing lies beyond its ends.
                    if (jpFirm(l)) continue;
                    std::int32_t ex, ey;
                    V_Nearer_end_point(cx, cy, x, &ex, &ey);
                    // The end of x replaces the crossing if it lies within t of l. Since that
                    // point need not be on l's carrier, refit is set so that l is fitted to it
                    // later.
                    if (V_Dist_to_record(ex, ey, l) > t || !jpInRange(ex, ey)) continue;
                    cx = ex;
                    cy = ey;
                    refit = true;
                }
            }
            // Measured after a possible replacement, so the limits apply to the point that will
            // really be used.
            const double d = V_Dist_to_end_at(cx, cy, l, j);
            if (d > 400 * t || d > extension_allowance(l, x) || (found && !(d < best))) continue;
            found = true;
            best = d;
            bx = cx;
            by = cy;
            bpart = part;
            best_refit = refit;
        }
        if (found) set_link_end(j, l, bx, by, best_refit, bpart);
    }
}

// Merges nearby attachments on the same target into one point. Each round finds a weighted centre,
// moves the links within tolerance there and leaves the rest for the next round.
void group_attached_links(VrRecord* j) {
    JpState& s = jpState();
    // Targets are collected once, in order of first appearance, before set_link_end is called.
    std::vector<VrRecord*> targets;
    for (const JpSplitEntry& e : s.split_table)
        if (e.target && std::find(targets.begin(), targets.end(), e.target) == targets.end())
            targets.push_back(e.target);
    std::vector<VrRecord*> group;
    for (VrRecord* target : targets) {
        for (;;) {
            group.clear();
            for (VrRecord* l : s.end_list) {
                // Joined links drop out, which is what makes the group shrink from round to round.
                if (jpFirm(l) || Joined(l)) continue;
                const bool attached = std::any_of(s.split_table.begin(), s.split_table.end(),
                                                  [&](const JpSplitEntry& e) { return e.link == l && e.target == target; });
                if (attached) group.push_back(l);
            }
            auto weigh = [&](VrRecord* l) {
                JpWeight s;
                if (!jpPinnedAt(l, j)) return s;
                std::int32_t x, y;
                jpEndAt(l, j, &x, &y);
                // The weight is the squared length, so a link three times as long pulls the centre
                // nine times as hard.
                s.w = link_length_sq(l);
                s.wx = x * s.w;
                s.wy = y * s.w;
                s.counts = true;
                return s;
            };
            auto too_far = [](VrRecord* l, std::int32_t cx, std::int32_t cy) {
                // Written as a negated comparison so that a distance that is not a number counts
                // as too far.
                return !(V_Dist_to_record(cx, cy, l) <= link_tolerance(l));
            };
            std::int32_t cx = 0, cy = 0;
            if (!jpWeightedCentre(group, 0, weigh, too_far, &cx, &cy)) break;
            for (VrRecord* l : group) {
                if (Marked(l)) {
                    // A marked link was left out of this centre; clearing the bit lets it compete
                    // again in the next round.
                    l->flags &= static_cast<std::uint16_t>(~JP_MARK);
                } else if (link_tolerance(l) >= V_Dist_to_record(cx, cy, l)) {
                    set_link_end(j, l, cx, cy, true, target);
                    l->flags |= JP_JOINED;
                }
            }
        }
        // Marks can remain when no centre is found. pair_end_links reads the same bit as "pinned
        // before pairing", so they must not survive.
        for (VrRecord* l : group) l->flags &= static_cast<std::uint16_t>(~JP_MARK);
    }
}

// Needs exactly one new junction, so there is no choice of blob to make. It runs before the other
// attachment steps, and the two flags keep its links out of grouping and limit what pairing may do
// with them.
void attach_to_single_new_junction(VrRecord* j) {
    JpState& s = jpState();
    if (s.new_junctions.size() != 1) return;
    VrRecord* b = s.new_junctions.front();
    for (VrRecord* l : JpLinkCopy(s.end_list)) {
        if (jpFirm(l) || link_tolerance(l) < V_Dist_to_record(b->cx, b->cy, l)) continue;
        set_link_end(j, l, b->cx, b->cy, true, nullptr);
        V_Add_topo_ref(b, l);
        l->flags |= JP_JOINED | JP_PAIRED;
    }
}

void refit_end_links(VrRecord* /*j*/) {
    for (VrRecord* l : JpLinkCopy(jpState().end_list)) {
        if (ArcLink(l))
            refit_arc_ends(l);
        else
            refit_line_ends(l);
    }
}

void resolve_through_junction(VrRecord* j) {
    // Exact attachments come before approximate ones, and grouping needs the attachments in the
    // table. The refit must precede pairing, which intersects the carriers of the moved links.
    attach_firm_links(j);
    attach_to_split_points(j);
    attach_free_links(j);
    group_attached_links(j);
    refit_end_links(j);
    pair_end_links(j);
}

void resolve_multi_through_junction(VrRecord* j) {
    if (jpState().through_list.size() == 2) attach_to_single_new_junction(j);
    resolve_through_junction(j);
}

// The decision of the pairwise table for one pair of crossing end links.
struct PairDecision {
    // u alone ends lj on li, and v alone ends li on lj; u and v together make both end at the
    // crossing. w and x stand for extending lj or li to a crossing outside it; combined with a cut
    // of the other link, they also give a common end.
    bool u = false, v = false, w = false, x = false;
};

PairDecision Decide(VrRecord* li, VrRecord* lj, VrRecord* j, std::int32_t cx, std::int32_t cy) {
    PairDecision d;
    const bool in_i = V_Point_within_record(cx, cy, li) != 0, in_j = V_Point_within_record(cx, cy, lj) != 0;
    const bool pin_i = jpPinnedAt(li, j), pin_j = jpPinnedAt(lj, j);
    const bool free_i = !Paired(li), free_j = !Paired(lj);
    const bool marked_i = Marked(li), unmarked_j = !Marked(lj);
    const bool long_i = Long(li), long_j = Long(lj);
    // Two unpinned links that both contain the crossing simply end there together.
    if (!pin_i && !pin_j && in_i && in_j) {
        d.u = d.v = true;
    } else if (pin_i && pin_j && free_i && free_j && in_i && in_j) {
        // When just one link is long, the short one ends on it and the long one keeps its course.
        if (long_i && !long_j) {
            d.u = true;
        } else if (long_j && !long_i) {
            d.v = true;
        } else if (long_i && long_j) {
            if (V_Dist_to_nearer_end(cx, cy, lj) <= V_Dist_to_nearer_end(cx, cy, li))
                d.v = true;
            else
                d.u = true;
        } else {
            d.u = d.v = true;
        }
    } else if (pin_i && pin_j && free_i && in_i) {
        // lj is not both unpaired and crossed within its extent here. A short li is cut; a long
        // one stays whole.
        d.v = !long_i;
        if (!in_j) {
            // A pinned lj without the mark was settled during this pairing and may be extended to
            // li. With the mark, its pin predates pairing, so neither link is changed.
            if (unmarked_j)
                d.w = true;
            else
                d.v = false;
        }
    } else if (pin_i && pin_j && free_j && in_j) {
        d.u = !long_j;
        if (!in_i) {
            if (!marked_i)
                d.x = true;
            else
                d.u = false;
        }
    } else if (!(pin_i && pin_j) && pin_i && in_i) {
        // Just li is pinned. A long or already paired li stays whole and lj ends on it; otherwise
        // both end at the crossing.
        d.v = free_i && !long_i;
        if (in_j)
            d.u = true;
        else if (unmarked_j)
            d.w = true;
        else
            d.v = false;
    } else if (!(pin_i && pin_j) && pin_j && in_j) {
        d.u = free_j && !long_j;
        if (in_i)
            d.v = true;
        else if (!marked_i)
            d.x = true;
        else
            d.u = false;
    }
    return d;
}

void Settle(VrRecord* r) {
    r->flags |= JP_PAIRED;
    r->flags &= static_cast<std::uint16_t>(~JP_MARK);
}

}  // namespace

void pair_end_links(VrRecord* j) {
    const JpLinkCopy links(jpState().end_list);
    const std::size_t n = links.size();
    for (VrRecord* l : links)
        if (jpPinnedAt(l, j)) l->flags |= JP_MARK;
    // Written as a + 1 < n because n - 1 would wrap around for an empty list.
    for (std::size_t a = 0; a + 1 < n; ++a) {
        VrRecord* li = links[a];
        if (Joined(li)) continue;
        for (std::size_t b = a + 1; b < n; ++b) {
            VrRecord* lj = links[b];
            std::int32_t cx, cy;
            if (!V_Intersect_records(j, li, lj, &cx, &cy) || !jpInRange(cx, cy)) {
                // Covers a pair involving an arc whose carriers do not cross: both ends are moved
                // to a computed meeting point and refitted.
                if (n == 2 && !Joined(li) && !Joined(lj) && (ArcLink(li) || ArcLink(lj)) && !jpFirm(li) &&
                    !jpFirm(lj)) {
                    std::int32_t px, py;
                    if (two_link_meeting_point(j, li, lj, &px, &py)) {
                        set_link_end(j, li, px, py, true, nullptr);
                        set_link_end(j, lj, px, py, true, nullptr);
                        new_pair_blob(px, py, li, lj);
                    }
                }
                continue;
            }
            if (!NearerEndIsJ(cx, cy, li, j) || !NearerEndIsJ(cx, cy, lj, j)) continue;
            // Pins are read before set_link_end moves anything, so pass_link_through below depends
            // on the state the decision was based on.
            const bool pin_i = jpPinnedAt(li, j), pin_j = jpPinnedAt(lj, j);
            const PairDecision d = Decide(li, lj, j, cx, cy);
            const bool joined_j = Joined(lj);
            // A joined lj rules out the plain u and v case, since its end already belongs to a
            // shared point.
            if ((d.u && d.v && !joined_j) || (d.v && d.w) || (d.x && d.u) || (d.x && d.w)) {
                set_link_end(j, li, cx, cy, false, nullptr);
                set_link_end(j, lj, cx, cy, false, nullptr);
                if (d.x && pin_i) pass_link_through(li);
                if (d.w && pin_j) pass_link_through(lj);
                new_pair_blob(cx, cy, li, lj);
                Settle(li);
                Settle(lj);
            } else if (d.v || d.x || joined_j || (!d.u && !d.w)) {
                if (!d.u && !d.w && (d.v || d.x)) {
                    set_link_end(j, li, cx, cy, false, lj);
                    if (d.x && pin_i) pass_link_through(li);
                    Settle(li);
                }
            } else {
                set_link_end(j, lj, cx, cy, false, li);
                if (d.w && pin_j) pass_link_through(lj);
                Settle(lj);
            }
        }
    }
    // Second chance for links still loose. The three methods are tried in order and the first that
    // succeeds supplies the point.
    for (std::size_t a = 0; a + 1 < n; ++a) {
        VrRecord* li = links[a];
        if (jpPinnedAt(li, j) || jpFirm(li)) continue;
        for (std::size_t b = a + 1; b < n; ++b) {
            VrRecord* lj = links[b];
            if (jpPinnedAt(lj, j) || jpFirm(lj)) continue;
            std::int32_t px, py;
            if (!two_link_meeting_point(j, li, lj, &px, &py) && !meeting_point_near_centre(j, li, lj, &px, &py) &&
                !meeting_point_near_ends(j, li, lj, &px, &py))
                continue;
            set_link_end(j, li, px, py, true, nullptr);
            set_link_end(j, lj, px, py, true, nullptr);
            new_pair_blob(px, py, li, lj);
            // li has its partner now; continuing would move its end again.
            break;
        }
    }
    // Whatever is still unpinned gets an end blob of its own, at a place on its own carrier.
    for (VrRecord* l : links) {
        if (jpPinnedAt(l, j)) continue;
        place_end_on_own_carrier(j, l);
        unpin_link_end(j, l);
        new_end_blob(j, l);
    }
    // A link can also be listed at the junction at its other end, where leftover bits would be
    // taken for that junction's results.
    for (VrRecord* l : links) l->flags &= static_cast<std::uint16_t>(~(JP_PAIRED | JP_JOINED | JP_MARK));
    refit_end_links(j);
}

void resolve_through_links(VrRecord* j) {
    JpState& s = jpState();
    // Read in place: nothing below classifies a junction again.
    const std::vector<VrRecord*>& through = s.through_list;
    if (through.size() >= 2) {
        for (std::size_t a = 0; a < through.size(); ++a) {
            for (std::size_t b = a + 1; b < through.size(); ++b) {
                // Each unordered pair is tried once: three through-links give (0,1), (0,2) and
                // (1,2).
                VrRecord* bi = through[a];
                VrRecord* bj = through[b];
                const bool xi = vrType(bi) == VR_CROSSOVER, xj = vrType(bj) == VR_CROSSOVER;
                std::int32_t cx, cy;
                VrRecord* pi = bi;
                VrRecord* pj = bj;
                bool found;
                if (xi && xj) {
                    found = V_Intersect_crossovers(j, bi, bj, &cx, &cy, &pi, &pj) != 0;
                } else if (xi) {
                    // The crossover is passed last, so the arguments swap, and the part that is
                    // hit replaces it in pi or pj.
                    found = V_Intersect_crossover(j, bj, bi, &cx, &cy, &pi) != 0;
                } else if (xj) {
                    found = V_Intersect_crossover(j, bi, bj, &cx, &cy, &pj) != 0;
                } else {
                    found = V_Intersect_records(j, bi, bj, &cx, &cy) && V_Point_within_record(cx, cy, bi) &&
                            V_Point_within_record(cx, cy, bj);
                }
                if (!found || !jpInRange(cx, cy)) continue;
                VrRecord* blob = new_junction_blob(cx, cy, 4);
                // Both parts pass through the new blob, so each is referenced twice, giving the
                // four links the blob is created for.
                V_Add_topo_ref(blob, pi);
                V_Add_topo_ref(blob, pi);
                V_Add_topo_ref(blob, pj);
                V_Add_topo_ref(blob, pj);
                add_split_point(pi, blob);
                add_split_point(pj, blob);
                bi->flags |= JP_FIRM;
                bj->flags |= JP_FIRM;
            }
        }
    }
    for (VrRecord* x : through) {
        if (vrType(x) == VR_CROSSOVER) {
            for (VrRecord* arm : {x->link1, x->link2})
                if (arm && (arm->start == j || arm->end == j)) new_end_blob(j, arm);
            continue;
        }
        // Just records with both ends at j go on: loops that must be cut loose from it.
        if (x->start != j) continue;
        if (x->end != j) continue;
        // A circle already opened is treated like any loop with two separate ends. The look-up
        // creates an empty split state if x has none.
        const bool circle = vrTypeIn(x, VR_MASK_CIRCLE) && jpSplit(x).circle_opened == 0;
        if (circle) {
            DetachCircle(x);
        } else {
            OneLinkBlobAt(vrX1(x), vrY1(x), x);
            OneLinkBlobAt(vrX2(x), vrY2(x), x);
        }
        x->flags |= JP_FIRM;
    }
}

void place_through_junction(VrRecord* j) {
    JpState& s = jpState();
    // Cleared before the early returns, so a skipped junction leaves no entries of an earlier one
    // behind.
    s.split_table.clear();
    s.new_junctions.clear();
    // A single slot makes its record a through-link or an end link (a curve
    // gives its end records), never both: nothing to resolve, and its record
    // need not be read.
    if (jpRefCount(j) <= 1) return;
    // The classification must run first because it fills both lists; it returns 0 when a list
    // would overflow.
    if (!classify_junction_links(j) || s.through_list.empty() || s.end_list.empty()) return;
    if (s.through_list.size() == 1) {
        // One through-link with a single end link is left unchanged here.
        if (s.end_list.size() == 1) return;
        resolve_through_links(j);
        resolve_through_junction(j);
    } else {
        // Crossings of the through-links come first: they mark records firm and create the blobs
        // that attach_to_single_new_junction may use.
        resolve_through_links(j);
        resolve_multi_through_junction(j);
    }
    materialise_splits(j);
}

}  // namespace tw::vr
