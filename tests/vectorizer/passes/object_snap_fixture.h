// For the tests of the object snap's callers (the raster engine's REDIT_SNAP):
// the snap with a count of its vectorising runs and a hook that adds records
// to a run's database after junction processing, where no drawing gives them;
// and builders of those records in the extended layout, positions in pixels.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "vectorizer/passes/object_snap.h"
#include "vectorizer/passes/result_snap.h"
#include "vectorizer/store/context.h"
#include "vectorizer/store/database.h"
#include "vectorizer/store/store.h"

namespace tw::vr::testing::snap {

// How many runs vectorised; what to add after junction processing.
inline int g_runs = 0;
inline std::function<void()> g_build;

inline int ObservedSnap(TPicture* image, const gPoint* point, double tolerance, std::uint32_t mode, gPoint* snap,
                        std::uint32_t* type) {
    return vrObjectSnap(image, point, tolerance, mode, snap, type, [](VrContext&) {
        ++g_runs;
        vrSetPassObserver([](const char* pass, VrDatabase* db) {
            if (!g_build || std::string(pass) != "junction processing") return;
            VrStoreSaver saved;
            V_Set_object_list(db->objects);
            V_Set_current_object(db->objects);
            g_build();
        });
    });
}

inline std::int32_t P(double v) { return static_cast<std::int32_t>(v * 1024); }

inline VrRecord* Blob(double x, double y) {
    VrRecord* b = V_Create_record(VR_BLOB);
    b->cx = P(x);
    b->cy = P(y);
    b->width = 20;
    b->pntlength = 10;
    b->flags |= VR_FLAG_EXTENDED;
    V_Link_record(b);
    return b;
}

inline VrRecord* Line(VrRecord* a, VrRecord* b, double x1, double y1, double x2, double y2, int type = VR_LINE) {
    VrRecord* l = V_Create_record(type);
    l->start = a;
    l->end = b;
    l->ends.e = {P(x1), P(y1), P(x2), P(y2)};
    l->refx = (l->ends.e.x1 + l->ends.e.x2) / 2;
    l->refy = (l->ends.e.y1 + l->ends.e.y2) / 2;
    l->width = 10;
    l->pntlength = 20;
    l->flags |= VR_FLAG_EXTENDED;
    if (a && type == VR_LINE) V_Add_topo_ref(a, l);
    if (b && type == VR_LINE) V_Add_topo_ref(b, l);
    V_Link_record(l);
    return l;
}

inline void Absorb(VrRecord* link, VrRecord* owner) {
    link->owners[0] = owner;
    vrSetOwnership(link, 1);
}

}  // namespace tw::vr::testing::snap
