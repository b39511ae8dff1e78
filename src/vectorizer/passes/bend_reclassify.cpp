// Bent-line reclassification.
#include "vectorizer/passes/bend_reclassify.h"

#include "vectorizer/store/integer_geometry.h"
#include "vectorizer/store/store.h"

namespace tw::vr {

namespace {

inline constexpr std::int32_t kFullTurn = 2147483647;
inline constexpr std::uint16_t kSeen = 0x01;

int RefCount(const VrRecord* j) { return vrType(j) == VR_NODE ? 2 : j->nlinks; }

}  // namespace

int Nearest_line_angle(VrRecord* b, VrRecord* j, std::int32_t* angle) {
    if (!j) return 0;
    const std::int32_t a = Angle_code(j->cx, j->cy, b->refx, b->refy);
    const int n = RefCount(j);
    bool found = false;
    std::int32_t best_off = 0, best_h = 0;
    for (int i = 0; i < n; ++i) {
        VrRecord* l = V_Get_topo_ref(j, i);
        if (!l || vrType(l) != VR_LINE) continue;
        std::int32_t fx, fy;
        // A line that loops at j is listed twice; its second visit reads its second end.
        if (l->flags & kSeen) {
            fx = l->ends.p.x2;
            fy = l->ends.p.y2;
        } else {
            l->flags |= kSeen;
            const bool starts_here = l->start == j;
            fx = starts_here ? l->ends.p.x2 : l->ends.p.x1;
            fy = starts_here ? l->ends.p.y2 : l->ends.p.y1;
        }
        const std::int32_t h = Angle_code(j->cx, j->cy, fx, fy);
        std::int64_t off = std::int64_t{h} - a;
        if (off < 0) off += kFullTurn;
        if (!found || off < best_off) {
            found = true;
            best_off = static_cast<std::int32_t>(off);
            best_h = h;
        }
    }
    for (int i = 0; i < n; ++i)
        if (VrRecord* l = V_Get_topo_ref(j, i)) l->flags &= static_cast<std::uint16_t>(~kSeen);
    if (!found) return 0;
    *angle = best_h;
    return 1;
}

int Fillet_angle(std::int32_t hs, std::int32_t he) {
    std::int64_t d = std::int64_t{he} - hs;
    if (d < 0) d += kFullTurn;
    return d > VR_FILLET_MIN && d < VR_FILLET_MAX ? 1 : 0;
}

int Bend_is_fillet(VrRecord* b) {
    std::int32_t hs = 0, he = 0;
    if (!Nearest_line_angle(b, b->start, &hs) || !Nearest_line_angle(b, b->end, &he)) return 0;
    return Fillet_angle(hs, he);
}

void Reclassify_bends() {
    V_Begin_scan(vrTypeBit(VR_BENT_LINE), 1);
    VrObject* current = V_Get_current_object();
    while (VrRecord* b = V_Next_record()) {
        if (!Bend_is_fillet(b)) continue;
        // The arc stays in its own container, not the current one.
        V_Set_current_object(vrAsObject(V_Get_scan_object()));
        V_Change_record_type(b, VR_ARC);
        V_Set_current_object(current);
    }
    V_End_scan();
}

}  // namespace tw::vr
