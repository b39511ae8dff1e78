#include "tools/edit/edit_tools.h"

#include "tools/edit/char_recog_tool.h"
#include "tools/edit/coord_tool.h"
#include "tools/edit/correction_tools.h"
#include "tools/edit/erase_tool.h"
#include "tools/edit/measure_tools.h"
#include "tools/edit/multi_point_tool.h"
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
    RegisterToolClass<COpCharRecog>("COpCharRecog");
}

}  // namespace tw::tools
