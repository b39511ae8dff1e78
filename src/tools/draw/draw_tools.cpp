#include "tools/draw/draw_tools.h"

#include "tools/draw/line_tools.h"
#include "tools/tool_factory.h"

namespace tw::tools {

void RegisterDrawTools() {
    RegisterToolClass<COpLine>("COpLine");
    RegisterToolClass<COpLinePtTan>("COpLinePtTan");
    RegisterToolClass<COpLine2Tan>("COpLine2Tan");
}

}  // namespace tw::tools
