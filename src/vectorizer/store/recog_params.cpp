// Recognition parameter records.
#include "vectorizer/store/recog_params.h"

#include <algorithm>

#include "vectorizer/store/error_report.h"
#include "vectorizer/store/store.h"

namespace tw::vr {

// Builds the default parameter record for one kind of drawing: defaults both kinds share come
// first, then kind picks the noise limit, the width limit and the width list. Any kind other than
// 1 is stored as 2.
vrRecogParam* vrCreateVrRecogParam(std::uint8_t kind) {
    // Zero fill matters: fields a branch leaves unset, such as deseg_vec for MAP or map_smoothing
    // for CAD, stay 0.
    auto* p = static_cast<vrRecogParam*>(V_Calloc(1, sizeof(vrRecogParam)));
    if (!p) vrReportError("SOURCE\\vrparam", 48, 6, VR_ERR_NO_MEMORY, "vrCreateVrRecogParam() - out of memory");
    p->resolution = 400;
    p->noise_min = 0;
    p->reserved = 1;
    p->spatial_gap = 0;
    p->small_min = 0;
    p->small_max = 32;
    p->small_spare = 2;
    p->small_handling = 2;
    if (kind == 1) {
        static constexpr std::int16_t kWidths[9] = {5, 10, 15, 20, 25, 30, 32, 32, -1};
        p->kind = 1;
        p->noise_max = 4;
        p->max_line_width = 32;
        std::copy(std::begin(kWidths), std::end(kWidths), p->line_widths);
        p->deseg_vec = 1;
        p->deseg_arc = 1;
        p->solid_triangles = 1;
    } else {
        // All nine slots are filled, and -1 must stay last because it ends the list.
        static constexpr std::int16_t kWidths[9] = {3, 6, 9, 12, 15, 18, 20, 20, -1};
        p->kind = 2;
        p->noise_max = 2;
        p->max_line_width = 20;
        std::copy(std::begin(kWidths), std::end(kWidths), p->line_widths);
        p->map_smoothing = 2;
    }
    return p;
}

void vrFreeVrRecogParam(vrRecogParam* param) { V_Free(param); }

}  // namespace tw::vr
