// Installs the hatching and measure-mark draws into their slots.
#include "entities/draw_bodies.h"

#include "entities/elem_fill.h"
#include "entities/elem_guide.h"
#include "entities/hatch_paint.h"
#include "entities/measure_draw.h"
#include "entities/services.h"

namespace tw {

void InstallStandardDrawBodies() {
    InstallDrawBody(ELEM_FILL, [](CElement& e, CDrawContext* ctx) {
        return DrawElemFill(static_cast<CElemFill&>(e), ctx);
    });
    InstallDrawBody(ELEM_MEASURE, [](CElement& e, CDrawContext* ctx) {
        return DrawElemMeasure(static_cast<CElemMeasure&>(e), ctx);
    });
}

}  // namespace tw
