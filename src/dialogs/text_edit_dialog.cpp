/*
 * A function-local static holds the one installed runner, so it exists from its first use, even
 * during another file's static initialisation.
 */
#include "dialogs/text_edit_dialog.h"

namespace tw::dialogs {

namespace {
TextEditDialogRunner& Runner() {
    static TextEditDialogRunner runner;
    return runner;
}
}  // namespace

void InstallTextEditDialog(TextEditDialogRunner runner) { Runner() = std::move(runner); }

int RunTextEditDialog(QWidget* parent, TextEditValues& values) {
    return Runner() ? Runner()(parent, values) : 2;
}

}  // namespace tw::dialogs
