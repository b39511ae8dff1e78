#include "app/options_dialogs.h"

#include "dialogs/hatch_dialogs.h"

namespace tw::app {

namespace {
OptionsDialogs* g_dialogs = nullptr;
}

void InstallOptionsDialogs(OptionsDialogs* dialogs) { g_dialogs = dialogs; }

bool ProgramOptionsDialogs::Has(int commandId) const { return commandId == 34011; }

int ProgramOptionsDialogs::RunHatchInterval(QWidget* parent) {
    dialogs::CDlgHatchInterval dialog(parent);
    return dialog.DoModal();
}

OptionsDialogs& CurrentOptionsDialogs() {
    static OptionsDialogs none;
    return g_dialogs ? *g_dialogs : none;
}

}  // namespace tw::app
