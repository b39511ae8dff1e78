// Controls the dialogs of this folder share: a short number edit and the
// row of OK, cancel and (optionally) save buttons wired to the dialog.
#pragma once

class QLineEdit;
class QWidget;

namespace tw::ui {
class Dialog;
}

namespace tw::dialogs {

// An edit with the control id as its objectName, wide enough for a number.
QLineEdit* NumberEdit(int id, QWidget* parent);
// "了解(&O)" (id 1, the default button), "ｷｬﾝｾﾙ(&C)" (id 2) and, with a save
// text, a button of id 3019 that ends the dialog with 3019.
QWidget* OkCancelButtons(ui::Dialog* dialog, const char* saveText = nullptr);

}  // namespace tw::dialogs
