// Default document-to-device mapping of the draw context.
#include "entities/draw_context.h"

#include <cmath>

namespace tw {

gdi::Point CDrawContext::DocToLogical(const CDPoint& p) const {
    return {static_cast<std::int32_t>(std::lround(p.x * scale + originX)),
            static_cast<std::int32_t>(std::lround(p.y * scale + originY))};
}

int CDrawContext::DocToLogicalLength(double length) const {
    return static_cast<int>(std::lround(DocToLogicalLengthF(length)));
}

void CDrawContext::DocToLogicalPoints(int n, const CDPoint* in, gdi::Point* out) const {
    for (int i = 0; i < n; ++i) out[i] = DocToLogical(in[i]);
}

PreviewXform& GetPreviewXform() {
    static PreviewXform xform;
    return xform;
}

}  // namespace tw
