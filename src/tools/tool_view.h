// Tools take the view that sent them an event through the document's view
// interface: the tool manager hands its events on unchanged.
#pragma once

#include "document/tool_view.h"

namespace tw::tools {

using document::ToolView;
using document::MK_CONTROL;
using document::MK_LBUTTON;
using document::MK_MBUTTON;
using document::MK_RBUTTON;
using document::MK_SHIFT;

}  // namespace tw::tools
