/*
 * Passes the drawing tool classes to the RegisterToolClass template, each as a type argument with
 * a string spelled like the class. RegisterDrawTools is the entry point and calls
 * RegisterTangentTools partway through its own list, so one call covers both lists. The compiler
 * checks the type argument but not the string, so a misspelled string still builds. A class added
 * here also needs its header included above.
 */
#include "tools/draw/draw_tools.h"

#include "tools/draw/arc_tools.h"
#include "tools/draw/circle_tools.h"
#include "tools/draw/dimension_tool.h"
#include "tools/draw/dxf_add_tool.h"
#include "tools/draw/ellipse_tools.h"
#include "tools/draw/guide_tools.h"
#include "tools/draw/hatch_tool.h"
#include "tools/draw/line_tools.h"
#include "tools/draw/offset_tool.h"
#include "tools/draw/rect_tools.h"
#include "tools/draw/shape_tools.h"
#include "tools/draw/tangent_arc_tools.h"
#include "tools/draw/tangent_circle_tools.h"
#include "tools/draw/text_tool.h"
#include "tools/tool_factory.h"

namespace tw::tools {

namespace {

// Six arc and six circle classes, split out of the main list. The unnamed namespace keeps this
// function local, so these classes are registered only through the call in RegisterDrawTools. The
// tangent classes for lines and guides are not here: COpLinePtTan, COpLine2Tan, COpGuidePtTan and
// COpGuide2Tan stand in the main list.
void RegisterTangentTools() {
    RegisterToolClass<COpArcCenterTan>("COpArcCenterTan");
    RegisterToolClass<COpArcRadiusTanPt>("COpArcRadiusTanPt");
    RegisterToolClass<COpArc2PtTan>("COpArc2PtTan");
    RegisterToolClass<COpArc2TanPt>("COpArc2TanPt");
    RegisterToolClass<COpArcRadius2Tan>("COpArcRadius2Tan");
    RegisterToolClass<COpArc3Tan>("COpArc3Tan");
    RegisterToolClass<COpCircleCenterTan>("COpCircleCenterTan");
    RegisterToolClass<COpCircleRadiusTanPt>("COpCircleRadiusTanPt");
    RegisterToolClass<COpCircleRadius2Tan>("COpCircleRadius2Tan");
    RegisterToolClass<COpCircle2PtTan>("COpCircle2PtTan");
    RegisterToolClass<COpCircle2TanPt>("COpCircle2TanPt");
    RegisterToolClass<COpCircle3Tan>("COpCircle3Tan");
}

}  // namespace

// Makes 35 registrations itself and 12 through RegisterTangentTools, 47 in all. It returns nothing
// and tests no result, so a caller learns nothing here about a registration that did not take
// effect.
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
    RegisterToolClass<COpRect>("COpRect");
    RegisterToolClass<COpRect2Side>("COpRect2Side");
    RegisterToolClass<COpPolygon>("COpPolygon");
    RegisterToolClass<COpPolyline>("COpPolyline");
    RegisterToolClass<COpParallelLine>("COpParallelLine");
    RegisterToolClass<COpEllipse3Pt>("COpEllipse3Pt");
    RegisterToolClass<COpEllipseArc3Pt>("COpEllipseArc3Pt");
    RegisterToolClass<COpText>("COpText");
    // Without this call the twelve tangent arc and circle classes would go unregistered, as
    // nothing else calls the helper.
    RegisterTangentTools();
    RegisterToolClass<COpDxfAdd>("COpDxfAdd");
    RegisterToolClass<COpGuideHorz>("COpGuideHorz");
    RegisterToolClass<COpGuideVert>("COpGuideVert");
    RegisterToolClass<COpGuideCross>("COpGuideCross");
    RegisterToolClass<COpGuide2Pt>("COpGuide2Pt");
    RegisterToolClass<COpGuideAngle>("COpGuideAngle");
    RegisterToolClass<COpGuideRef>("COpGuideRef");
    RegisterToolClass<COpGuidePerp>("COpGuidePerp");
    RegisterToolClass<COpGuidePtTan>("COpGuidePtTan");
    RegisterToolClass<COpGuide2Tan>("COpGuide2Tan");
    // One registration is enough for all dimension kinds, because DimKindOfCommand derives the
    // kind from the command id and COpDimension keeps it as a number.
    RegisterToolClass<COpDimension>("COpDimension");
    RegisterToolClass<COpOffset>("COpOffset");
    RegisterToolClass<COpHatch>("COpHatch");
}

}  // namespace tw::tools
