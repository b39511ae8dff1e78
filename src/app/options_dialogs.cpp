#include "app/options_dialogs.h"

namespace tw::app {

namespace {
OptionsDialogs* g_dialogs = nullptr;
}

void InstallOptionsDialogs(OptionsDialogs* dialogs) { g_dialogs = dialogs; }

OptionsDialogs& CurrentOptionsDialogs() {
    static OptionsDialogs none;
    return g_dialogs ? *g_dialogs : none;
}

}  // namespace tw::app
