// Record-level operations the desegmentation passes share: merging one link
// into its neighbour, purging the merged-away links, the chain helpers, the
// ownership marks and the direction and angle helpers.
//
// Plain layout throughout: end points are unsigned 16-bit pixels, widths
// fifths of a pixel, angles codes with a full turn of 2147483647.
#pragma once

#include <cstdint>
#include <memory>

#include "vectorizer/store/records.h"

namespace tw::vr {

// Pass marks of the desegmentation passes.
inline constexpr std::uint16_t VR_MARK_LINE_OWNED = 0x01;
inline constexpr std::uint16_t VR_MARK_LINE_OWNED_AGAIN = 0x02;
inline constexpr std::uint16_t VR_MARK_ARC_OWNED = 0x04;
inline constexpr std::uint16_t VR_MARK_ARC_OWNED_AGAIN = 0x08;
inline constexpr std::uint16_t VR_MARK_COMBINED = 0x10;
inline constexpr std::uint16_t VR_MARK_NO_SEED = 0x20;

// Merges b into a at junction j: a takes b's accumulator and far end, is
// refitted as a line (type 1) or an arc (type 3) and moved in the current
// index; b stays, absorbed, marked combined and owned by a, until
// Purge_combined_records. flip (arcs only, may be null) says whether a's
// ends agree with the chain direction. Any other type is a fatal internal error.
int Combine_recs(VrRecord* a, VrRecord* b, VrRecord* j, std::int16_t type, std::int32_t* flip);
void Purge_combined_records(std::uint16_t mask);

struct VrPurgeState;

// For a pass over one fixed object list in which only Combine_recs marks
// records combined, changes junction lists and gives links of types 1 to 3
// as owners, and which deletes no junction and no link such a purge has not:
// its first purge walks the whole list and notes the junctions, owners and
// marked records later ones need, and those purges (of masks within types 1
// to 3) work from the notes; one that follows a purge leaving no marked
// record, with no combine since, only ends the scan, as the walk would.
class VrPurgeTracking {
public:
    VrPurgeTracking();
    ~VrPurgeTracking();
    VrPurgeTracking(const VrPurgeTracking&) = delete;
    VrPurgeTracking& operator=(const VrPurgeTracking&) = delete;

private:
    std::unique_ptr<VrPurgeState> saved_;
};
// A record the tracked pass frees itself (a temporary chain seed) leaves the notes.
void Forget_combined_record(VrRecord* record);

// The fold that opens a tracked pass walks every junction and record of the
// list already: it takes the notes (between Begin and End), and the pass's
// first purge then works from them too. End's complete: the fold ran over
// every object and left no marked record.
void Begin_purge_notes();
bool Purge_notes_open();
void Note_purge_link(VrRecord* junction, const VrRecord* link);  // listed there, ending elsewhere
void Note_purge_owned(VrRecord* record);        // names an owner of a type in VR_PURGE_NOTE_OWNERS
void Note_purge_marked(VrRecord* record);
void End_purge_notes(bool complete);
// Types of owners the notes follow: the links a purge may delete, and the
// desegmentation types the fold turns into them.
inline constexpr std::uint16_t VR_PURGE_NOTE_OWNERS = 0x01ae;
// Whether a typed scan of the current object list may return a record of a
// type in mask: false for an empty list and for a list of one object whose
// chains of those types are empty (most objects of a speckled page, which
// the per-object passes need not scan).
bool Scan_may_find(std::uint16_t mask);
// For loops that work object by object through a long list: asks for the
// object after next and for the chain heads of the next one, which the
// previous call asked for. Reads only; the list may change afterwards.
void Prefetch_objects_after(const VrObject* object);

// Σ(point count x width) / Σ point count; 0 when every member has point count 0.
std::uint32_t Mean_width(VrRecord* const* members, std::int16_t n);
void Reverse_chain_start(VrRecord** members, std::int32_t* flags, std::int16_t n);
// 1 when a's exit junction is b's entry junction; *junction gets a's exit junction.
int Members_share_junction(VrRecord* a, std::int32_t flag_a, VrRecord* b, std::int32_t flag_b,
                           VrRecord** junction);
int Candidate_attached(std::int16_t gap, VrRecord* junction, VrRecord* candidate, std::int32_t nx, std::int32_t ny);
void Mark_line_owned(VrRecord* link);
void Mark_arc_owned(VrRecord* link);

// The end point P of a record at the selected end (nonzero: first) and a
// point Q showing its direction leaving that end. Other types: internal error 213.
void Set_direction_vector(int end, VrRecord* record, std::uint16_t* px, std::uint16_t* py, std::uint16_t* qx,
                          std::uint16_t* qy);
void Set_short_direction_vector(int end, VrRecord* record, std::uint16_t* px, std::uint16_t* py,
                                std::uint16_t* qx, std::uint16_t* qy);
// Angles folded to 0 .. 1073741823 (a half turn).
std::int32_t Record_angle_difference(VrRecord* a, int end_a, VrRecord* b, int end_b);
std::int32_t Record_short_angle_difference(VrRecord* a, int end_a, VrRecord* b, int end_b);
std::int32_t Angle_difference(std::uint16_t ax, std::uint16_t ay, std::uint16_t cx, std::uint16_t cy,
                              std::uint16_t ex, std::uint16_t ey);
// cos of the angle at C x 32767, truncated; 0 when A or E coincides with C.
std::int32_t Cosine_at_point(std::int32_t ax, std::int32_t ay, std::int32_t cx, std::int32_t cy, std::int32_t ex,
                             std::int32_t ey);
int Point_in_lens(std::int32_t ax, std::int32_t ay, std::int32_t cx, std::int32_t cy, std::int32_t ex,
                  std::int32_t ey);
int Longest_side_test(std::uint16_t ax, std::uint16_t ay, std::uint16_t cx, std::uint16_t cy, std::uint16_t ex,
                      std::uint16_t ey);
void Project_on_line_2pt(std::uint16_t px, std::uint16_t py, std::uint16_t cx, std::uint16_t cy, std::uint16_t ex,
                         std::uint16_t ey, std::uint16_t* ox, std::uint16_t* oy);

// A chain record's header takes its end junctions and end points from its
// first and last members, each read in the chain's direction (flag set: the
// member runs forward).
template <class Chain>
void Set_chain_header_ends(Chain* c) {
    VrRecord* first = c->members[0];
    if (c->flags[0]) {
        c->header.start = first->start;
        vrSetStartPoint(&c->header, first->ends.p.x1, first->ends.p.y1);
    } else {
        c->header.start = first->end;
        vrSetStartPoint(&c->header, first->ends.p.x2, first->ends.p.y2);
    }
    VrRecord* last = c->members[c->count - 1];
    if (c->flags[c->count - 1]) {
        c->header.end = last->end;
        vrSetEndPoint(&c->header, last->ends.p.x2, last->ends.p.y2);
    } else {
        c->header.end = last->start;
        vrSetEndPoint(&c->header, last->ends.p.x1, last->ends.p.y1);
    }
}

}  // namespace tw::vr
