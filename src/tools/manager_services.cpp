#include "tools/manager_services.h"

namespace tw::tools {

namespace {
ManagerHost* g_host = nullptr;
}

void InstallManagerHost(ManagerHost* host) { g_host = host; }

ManagerHost& GetManagerHost() {
    static ManagerHost defaults;
    return g_host ? *g_host : defaults;
}

}  // namespace tw::tools
