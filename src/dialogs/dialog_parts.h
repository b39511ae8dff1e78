// Controls the dialogs of this folder share: a short number edit, the paper
// buttons and the row of OK, cancel and (optionally) save buttons wired to
// the dialog.
#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>

#include "platform/gdi/log_font.h"

class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace tw::ui {
class Dialog;
}

namespace tw::dialogs {

// The control of the dialog whose objectName is the id; null when there is none.
template <typename W>
W* Find(QWidget* dialog, int id) {
    return dialog->findChild<W*>(QString::number(id));
}

// A label, named by its id unless id is -1, whose mnemonic moves the focus
// to buddy when there is one.
QLabel* Label(const QString& text, QWidget* parent, int id = -1, QWidget* buddy = nullptr);

// The number a text starts with, 0 when it starts with none (read as a
// field that takes no message does).
double LooseNumber(const QString& text);

// An edit with the control id as its objectName, wide enough for a number.
QLineEdit* NumberEdit(int id, QWidget* parent);

constexpr int kFirstPaper = 3001;  // 3001-3012: A5 ... B0 in the paper table's order
constexpr int kFreeSizeButton = 3071;
// The paper table's buttons in rows of six on grid, each calling onPaper
// with its index; returns the free-size button for the caller to place.
QRadioButton* PaperButtons(QWidget* paper, QGridLayout* grid, const std::function<void(int)>& onPaper);
// A multi-line edit named by its id: Enter makes a new line and Tab moves
// the focus on, so that no TAB reaches the text.
QPlainTextEdit* MultiLineEdit(int id, QWidget* parent);

// A push button named by its id that never takes Enter, calling act.
QPushButton* ActionButton(QWidget* owner, int id, const char* text, std::function<void()> act);

// "了解(&O)" (id 1, the default button), "ｷｬﾝｾﾙ(&C)" (id 2) and, with a save
// text, a button of id 3019 that ends the dialog with 3019.
QWidget* OkCancelButtons(ui::Dialog* dialog, const char* saveText = nullptr);

// Where a text starts (its baseline, text aligned there) so that its glyphs
// cover lettering whose lower-left corner is (x, y), along lf's escapement.
// fit: lf's height (negative) is first made such that the glyphs are as tall
// as the lettering, which lf's height gives; else it is kept. Text in code
// page 932.
QPoint OverLettering(gdi::LOGFONT& lf, const std::string& cp932, int x, int y, bool fit);

}  // namespace tw::dialogs
