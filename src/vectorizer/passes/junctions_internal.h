// Shared working state and operations of junction processing: the driver,
// placement, through-links and split records.
//
// Coordinates are extended (pixels x 1024). A record's end at junction J is
// its start point when J is its start junction, else its end point. A curve
// takes part through its end records (type 1 lines whose start junction field
// names the curve and whose end junction is the curve's junction).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vectorizer/store/address_filter.h"
#include "vectorizer/store/context.h"
#include "vectorizer/store/records.h"

namespace tw::vr {

// Pass marks of the flag word during junction processing.
inline constexpr std::uint16_t JP_START_PINNED = 0x01;
inline constexpr std::uint16_t JP_END_PINNED = 0x02;
inline constexpr std::uint16_t JP_START_REFIT = 0x04;
inline constexpr std::uint16_t JP_END_REFIT = 0x08;
inline constexpr std::uint16_t JP_PAIRED = 0x10;
inline constexpr std::uint16_t JP_JOINED = 0x20;
inline constexpr std::uint16_t JP_MARK = 0x40;
inline constexpr std::uint16_t JP_FIRM = 0x80;
inline constexpr std::uint16_t JP_BLOB_CREATED = 0x01;  // on blobs

inline constexpr std::size_t JP_END_LIST_MAX = 32;
inline constexpr std::size_t JP_THROUGH_LIST_MAX = 16;

struct JpSplitEntry {
    std::int32_t x, y;
    VrRecord* link;
    VrRecord* target;  // may be null
};

// Split state of a record: the chain of pieces lives in its owner field; the
// piece type and the circle-opened mark are kept here.
struct JpSplitState {
    std::uint16_t split_type = 0;  // 0 none, 1 lines, 2 bent lines, 3 arcs
    std::int16_t circle_opened = 0;
    // Noted when the pieces are ordered: by its commit a merge of junctions
    // may have freed the junction a polyline member still names, so the
    // record's start field is not read again to tell a curve's end record.
    bool curve_end = false;
};

// Split states by record address: open addressing, linear probing; an erase
// moves the later entries of its run back, so a look-up ends at the first
// empty slot. Most look-ups hit a run of one, where a node map's look-up
// waited on its bucket and then its node.
class JpSplitMap {
public:
    JpSplitState* find(const VrRecord* r);
    const JpSplitState* find(const VrRecord* r) const { return const_cast<JpSplitMap*>(this)->find(r); }
    // A new key starts with the default state.
    JpSplitState& operator[](const VrRecord* r);
    void erase(const VrRecord* r);
    bool empty() const { return size_ == 0; }
    // In slot order: for look-ups and sets only.
    template <class F>
    void for_each(F&& fn) const {
        for (const Slot& e : slots_)
            if (e.key) fn(e.key, e.state);
    }

private:
    struct Slot {
        const VrRecord* key = nullptr;
        JpSplitState state;
    };
    std::size_t Home(const VrRecord* r) const {
        return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(r) >> 4) * 0x9E3779B97F4A7C15ull >> shift_);
    }
    void Grow();
    std::vector<Slot> slots_;
    std::size_t size_ = 0;
    unsigned shift_ = 63;
};

// Working storage of one junction-processing run, owned by the context.
struct JpState {
    std::vector<VrRecord*> end_list;      // at most 32
    std::vector<VrRecord*> through_list;  // at most 16
    std::vector<VrRecord*> merge_links;   // merge_junctions' scratch
    std::vector<JpSplitEntry> split_table;  // one entry per end link at most
    std::vector<VrRecord*> new_junctions;   // most recent first
    bool classified = false;  // the last classify_junction_links succeeded
    // Junctions the through pass acts on, in scan order with their objects,
    // noted by the simple pass (see place_junction_ends).
    std::vector<std::pair<VrRecord*, VrObject*>> through_candidates;
    std::int32_t sort_reference = 0;
    // Records given a refit bit since the last refit_moved_records, once
    // the first of those has cleared every bit the run started with.
    std::vector<VrRecord*> refit;
    bool refit_tracked = false;
    std::vector<std::pair<VrRecord*, std::int32_t>> sort_buffer;  // sort_list_by_key's
    // Scratch of the commits, kept from record to record.
    std::vector<VrRecord*> arc_pieces;
    std::vector<VrRecord*> polyline_pieces;
    std::vector<VrListlink*> polyline_links;
    // Looked up only, never iterated: no result depends on addresses.
    JpSplitMap split;
    // Every key ever given an entry in split: most look-ups are of records
    // never split, and the filter answers them without the map.
    VrAddressFilter split_seen;
    // Every record given a split type, once, with the scan's object at the
    // time (its object mostly): the split walks look there before walking
    // every chain of their types. Not usable for the run once a record was
    // split with no scan running, or one of another type (such records may
    // be freed before the walks).
    std::vector<std::pair<VrRecord*, VrObject*>> split_records;
    bool split_records_usable = true;
    // The junctions that list a split polyline member, noted before the
    // members give way to their pieces (note_member_junctions), and the
    // members each such junction lists. Looked up only, like split.
    std::unordered_map<const VrRecord*, std::vector<VrRecord*>> member_junctions;
    std::unordered_map<const VrRecord*, std::vector<const VrRecord*>> junction_members;
};

// Inline: asked for several times per junction.
inline JpState& jpState() { return vrCtx().state<JpState>(); }

// For tests: junction processing walks every pass over the live typed scan,
// as it did before its passes were gathered and the through pass narrowed.
struct JpWalkOptions {
    bool plain = false;
};
JpWalkOptions& jpWalkOptions();

// A copy of a link list that the placement walks while the lists change;
// lists of a junction's usual size stay out of the heap.
class JpLinkCopy {
public:
    explicit JpLinkCopy(const std::vector<VrRecord*>& links) : n_(links.size()) {
        if (n_ <= kInline) {
            std::copy(links.begin(), links.end(), inline_);
            p_ = inline_;
        } else {
            heap_ = links;
            p_ = heap_.data();
        }
    }
    JpLinkCopy(const JpLinkCopy&) = delete;
    JpLinkCopy& operator=(const JpLinkCopy&) = delete;
    VrRecord* const* begin() const { return p_; }
    VrRecord* const* end() const { return p_ + n_; }
    std::size_t size() const { return n_; }
    bool empty() const { return n_ == 0; }
    VrRecord* operator[](std::size_t i) const { return p_[i]; }

private:
    static constexpr std::size_t kInline = JP_END_LIST_MAX;
    std::size_t n_;
    VrRecord* inline_[kInline];
    std::vector<VrRecord*> heap_;
    VrRecord* const* p_;
};

// ---- small record helpers ----
inline bool jpIsCurveEnd(const VrRecord* r) { return r->start && vrType(r->start) == VR_CURVE; }
inline std::uint16_t jpPinBit(const VrRecord* r, const VrRecord* j) {
    return r->start == j ? JP_START_PINNED : JP_END_PINNED;
}
inline bool jpPinnedAt(const VrRecord* r, const VrRecord* j) { return (r->flags & jpPinBit(r, j)) != 0; }
inline bool jpFirm(const VrRecord* r) { return (r->flags & JP_FIRM) != 0; }
void jpEndAt(const VrRecord* r, const VrRecord* j, std::int32_t* x, std::int32_t* y);
bool jpInRange(std::int32_t x, std::int32_t y);
void jpClamp(std::int32_t* x, std::int32_t* y);
JpSplitState& jpSplit(const VrRecord* r);
std::uint16_t jpSplitTypeListed(const JpState& s, const VrRecord* r);
// Most records were never split: their bit answers without the map.
inline std::uint16_t jpSplitType(const JpState& s, const VrRecord* r) {
    if (!s.split_seen.may_hold(r)) return 0;
    return jpSplitTypeListed(s, r);
}
inline std::uint16_t jpSplitType(const VrRecord* r) { return jpSplitType(jpState(), r); }
int jpRefCount(VrRecord* junction);  // 2 for a node

// One link end's share of a weighted centre: x w, y w, w, and whether it
// counts towards the two shares a centre needs.
struct JpWeight {
    double wx = 0, wy = 0, w = 0;
    bool counts = false;
};

// The weighted centre of link ends, shared by the placement and the
// through-link groups: the shares of `links` (weigh(l)) are summed, counted
// from `count`; while links left unmarked lie too far from the centre
// (too_far(l, cx, cy)), their shares are taken back and they get JP_MARK,
// which stays for the caller. True with the centre (truncated, clamped to 32
// bits) when at least two shares and a nonzero weight remain.
template <class Weigh, class TooFar>
bool jpWeightedCentre(const std::vector<VrRecord*>& links, int count, Weigh weigh, TooFar too_far, std::int32_t* cx,
                      std::int32_t* cy) {
    double sx = 0, sy = 0, sw = 0;
    int n = count;
    for (VrRecord* l : links) {
        const JpWeight s = weigh(l);
        if (!s.counts) continue;
        sx += s.wx;
        sy += s.wy;
        sw += s.w;
        ++n;
    }
    auto centre = [&] {
        *cx = static_cast<std::int32_t>(std::clamp(std::trunc(sx / sw), -2147483648.0, 2147483647.0));
        *cy = static_cast<std::int32_t>(std::clamp(std::trunc(sy / sw), -2147483648.0, 2147483647.0));
    };
    for (;;) {
        if (sw == 0 || n < 2) break;
        centre();
        bool excluded = false;
        for (VrRecord* l : links) {
            if ((l->flags & JP_MARK) || !too_far(l, *cx, *cy)) continue;
            const JpWeight s = weigh(l);
            sx -= s.wx;
            sy -= s.wy;
            sw -= s.w;
            if (s.counts) --n;
            l->flags |= JP_MARK;
            excluded = true;
        }
        if (!excluded) break;
    }
    if (sw == 0 || n < 2) return false;
    centre();
    return true;
}

// ---- driver (junctions.cpp) ----
int classify_junction_links(VrRecord* junction);
// The first call of a run may ask whether any record a junction can list
// has an owner.
void refit_moved_records(bool* any_owned = nullptr);
void refit_line_ends(VrRecord* r);
void refit_arc_ends(VrRecord* r);
void arc_to_line(VrRecord* r);
void adopt_owner_geometry(VrRecord* r, VrRecord* owner);

// ---- placement (junction_placement.cpp) ----
std::int32_t link_length(const VrRecord* r);
double link_length_sq(const VrRecord* r);
double link_tolerance(const VrRecord* r);
int point_in_junction(std::int32_t x, std::int32_t y, VrRecord* junction);
double extension_allowance(const VrRecord* link, const VrRecord* other);
void set_link_end(VrRecord* j, VrRecord* link, std::int32_t x, std::int32_t y, bool refit, VrRecord* target);
void unpin_link_end(VrRecord* j, VrRecord* link);
void place_end_on_own_carrier(VrRecord* j, VrRecord* link);
VrRecord* new_junction_blob(std::int32_t x, std::int32_t y, int n);
VrRecord* new_end_blob(VrRecord* j, VrRecord* link);
VrRecord* new_pair_blob(std::int32_t x, std::int32_t y, VrRecord* l1, VrRecord* l2);
void pass_link_through(VrRecord* link);
void materialise_splits(VrRecord* j);
void replace_junction(VrRecord* j);
void place_simple_junction(VrRecord* j);
void place_two_link_junction(VrRecord* j, VrRecord* l1, VrRecord* l2);
void place_multi_link_junction(VrRecord* j);
void place_junction_final(VrRecord* j);
int two_link_crossing(VrRecord* j, VrRecord* l1, VrRecord* l2, std::int32_t* x, std::int32_t* y);
int two_link_meeting_point(VrRecord* j, VrRecord* l1, VrRecord* l2, std::int32_t* x, std::int32_t* y);
int meeting_point_near_centre(VrRecord* j, VrRecord* l1, VrRecord* l2, std::int32_t* x, std::int32_t* y);
int meeting_point_near_ends(VrRecord* j, VrRecord* l1, VrRecord* l2, std::int32_t* x, std::int32_t* y);
// Runs fn with the scan's object (or the current object when no scan runs)
// as the current object.
void jpLinkIntoScanObject(VrRecord* first, VrRecord* last);
void jpChangeTypeInScanObject(VrRecord* r, int type);

// ---- through-links (junction_through_links.cpp) ----
void place_through_junction(VrRecord* j);
void resolve_through_links(VrRecord* j);
void pair_end_links(VrRecord* j);

// ---- split records (junction_splits.cpp) ----
void add_split_point(VrRecord* r, VrRecord* blob);
void re_order_split_line(VrRecord* r);
void commit_split_line(VrRecord* r);
void insert_pieces_in_polyline(VrRecord* r);
// Notes the junctions that list each split polyline member: a junction that
// processing skipped (too many links) keeps listing a member it passes.
void note_member_junctions();
void restore_curve_end(VrRecord* curve, VrRecord* end_record);
void update_polyline_ends(VrRecord* polyline);
void merge_junctions(VrRecord* a, VrRecord* b);
std::int32_t angle_key(const VrRecord* r);
using JpKeyFn = std::int32_t (*)(const VrRecord*);
using JpCompareFn = int (*)(std::int32_t, std::int32_t);
std::int32_t split_key_x(const VrRecord* piece);
std::int32_t split_key_y(const VrRecord* piece);
std::int32_t split_key_angle(const VrRecord* piece);
int compare_key_ascending(std::int32_t a, std::int32_t b);
int compare_key_descending(std::int32_t a, std::int32_t b);
// Sorts a chain linked through prev/next; equal keys keep their chain order.
VrRecord* sort_list_by_key(VrRecord* head, JpKeyFn key, JpCompareFn compare);
VrRecord* sort_list(VrRecord* head, int (*compare)(VrRecord* const*, VrRecord* const*));

}  // namespace tw::vr
