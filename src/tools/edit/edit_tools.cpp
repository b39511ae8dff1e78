#include "tools/edit/edit_tools.h"

#include "tools/edit/char_recog_tool.h"
#include "tools/edit/clipboard_tool.h"
#include "tools/edit/coord_tool.h"
#include "tools/edit/corner_tool.h"
#include "tools/edit/correction_tools.h"
#include "tools/edit/dim_direction_tool.h"
#include "tools/edit/endpoint_tools.h"
#include "tools/edit/erase_tool.h"
#include "tools/edit/join_tool.h"
#include "tools/edit/measure_tools.h"
#include "tools/edit/mirror_scale_tools.h"
#include "tools/edit/move_resize_tool.h"
#include "tools/edit/move_rotate_tools.h"
#include "tools/edit/multi_point_tool.h"
#include "tools/edit/poly_edit_tool.h"
#include "tools/edit/poly_explode_tool.h"
#include "tools/edit/poly_height_tool.h"
#include "tools/edit/transform_tools.h"
#include "tools/tool_factory.h"

namespace tw::tools {

void RegisterEditTools() {
    RegisterToolClass<COpDeskew>("COpDeskew");
    RegisterToolClass<COp3PtCorrect>("COp3PtCorrect");
    RegisterCoordToolClass();
    RegisterToolClass<COpErase>("COpErase");
    RegisterToolClass<COpMultiPtCorrect>("COpMultiPtCorrect");
    RegisterToolClass<COpDistance>("COpDistance");
    RegisterToolClass<COpAngle3Pt>("COpAngle3Pt");
    RegisterToolClass<COpMeasureScale>("COpMeasureScale");
    RegisterToolClass<COpMoveSel>("COpMoveSel");
    RegisterToolClass<COpRotate>("COpRotate");
    RegisterToolClass<COpBasePtCopy>("COpBasePtCopy");
    RegisterToolClass<COp2PtScaleCopy>("COp2PtScaleCopy");
    RegisterToolClass<COp2PtAlign>("COp2PtAlign");
    RegisterToolClass<COpMirrorCopy>("COpMirrorCopy");
    RegisterToolClass<COpScaleCopy>("COpScaleCopy");
    RegisterToolClass<COpMoveResize>("COpMoveResize");
    RegisterToolClass<COpCopyToClipboard>("COpCopyToClipboard");
    RegisterToolClass<COpEndMove>("COpEndMove");
    RegisterToolClass<COpEndMovePerp>("COpEndMovePerp");
    RegisterToolClass<COpExtendTo>("COpExtendTo");
    RegisterToolClass<COpCorner>("COpCorner");
    RegisterToolClass<COpJoin>("COpJoin");
    RegisterPolyEditTool();
    RegisterPolyExplodeTool();
    RegisterPolyHeightTool();
    RegisterDimDirectionTool();
    RegisterToolClass<COpCharRecog>("COpCharRecog");
}

}  // namespace tw::tools
