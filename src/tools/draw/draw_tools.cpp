#include "tools/draw/draw_tools.h"

#include "tools/draw/arc_tools.h"
#include "tools/draw/circle_tools.h"
#include "tools/draw/dxf_add_tool.h"
#include "tools/draw/line_tools.h"
#include "tools/tool_factory.h"

namespace tw::tools {

void RegisterDrawTools() {
    RegisterToolClass<COpLine>("COpLine");
    RegisterToolClass<COpLinePtTan>("COpLinePtTan");
    RegisterToolClass<COpLine2Tan>("COpLine2Tan");
    RegisterToolClass<COpCircleRadiusCenter>("COpCircleRadiusCenter");
    RegisterToolClass<COpCircleCenterPt>("COpCircleCenterPt");
    RegisterToolClass<COpCircleRadius2Pt>("COpCircleRadius2Pt");
    RegisterToolClass<COpCircle2Pt>("COpCircle2Pt");
    RegisterToolClass<COpCircle3Pt>("COpCircle3Pt");
    RegisterToolClass<COpArc2PtDir>("COpArc2PtDir");
    RegisterToolClass<COpArc2Pt>("COpArc2Pt");
    RegisterToolClass<COpArc3Pt>("COpArc3Pt");
    RegisterToolClass<COpArcCenterPt>("COpArcCenterPt");
    RegisterToolClass<COpArcRadiusCenter>("COpArcRadiusCenter");
    RegisterToolClass<COpArcRadius2Pt>("COpArcRadius2Pt");
    RegisterToolClass<COpDxfAdd>("COpDxfAdd");
}

}  // namespace tw::tools
