/*
 * Holds the installed host as a borrowed pointer, with a static default ToolHost standing in for
 * null.
 */
#include "tools/tool_services.h"

namespace tw::tools {

namespace {
ToolHost* g_host = nullptr;
}

void InstallToolHost(ToolHost* host) { g_host = host; }

ToolHost& GetToolHost() {
    static ToolHost defaults;
    return g_host ? *g_host : defaults;
}

CommandLine* GetCommandLineBar() { return GetToolHost().GetCommandLineBar(); }

}  // namespace tw::tools
