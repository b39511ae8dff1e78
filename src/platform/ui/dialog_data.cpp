/*
 * Moves values between a dialog's widgets and plain variables, checks them, and runs the modal
 * dialogs built on that. DoModal fills the controls, lets OnInitDialog adjust them, then hands
 * over to the installed runner or to exec. OK and save read the controls back and end the dialog
 * only if no field failed. Each pass uses a new DataExchange, whose failed flag turns the
 * remaining field calls into no-ops, so a subclass can list its fields without testing for errors.
 */
#include "platform/ui/dialog_data.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSpinBox>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include "platform/message/message_sink.h"
#include "platform/text/cp932.h"
#include "settings/settings.h"

namespace tw::ui {

namespace {

// The exchange's own messages (texts in the string table).
constexpr unsigned kNeedInt = 61712;
constexpr unsigned kNeedIntRange = 61713;
constexpr unsigned kNeedReal = 61715;
constexpr unsigned kNeedRealRange = 61716;
constexpr unsigned kTooLong = 61717;

// Fills the first "%1" and then the first "%2": "%1 to %2" with 1 and 9 reads "1 to 9". A text
// without a marker is left as it is.
std::string Replace(std::string text, const std::string& a, const std::string& b) {
    for (auto [key, value] : {std::pair<std::string, std::string>{"%1", a}, {"%2", b}}) {
        const std::size_t at = text.find(key);
        if (at != std::string::npos) text.replace(at, 2, value);
    }
    return text;
}

// A multi-line edit shows its lines broken by "\n"; the values break them by CR LF.
QString TextOf(QWidget* w) {
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* p = qobject_cast<QPlainTextEdit*>(w)) return p->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    if (auto* s = qobject_cast<QAbstractSpinBox*>(w)) return s->text();
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
    return {};
}

// A spin box gets its value through toInt, so a text that is not a whole number sets 0, and
// setValue keeps the result within the box's range.
void SetTextOf(QWidget* w, const QString& text) {
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(text);
    else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) p->setPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    else if (auto* s = qobject_cast<QSpinBox*>(w)) s->setValue(text.toInt());
    else if (auto* c = qobject_cast<QComboBox*>(w)) c->setEditText(text);
}

}  // namespace

std::string FormatDouble(double value) {
    // snprintf would follow the locale Qt takes from the environment.
    char buf[64];
    // The general format picks fixed or scientific notation by magnitude: 0.1 gives "0.1" and 1e20
    // gives "1e+20".
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    return ec == std::errc() ? std::string(buf, end) : std::string();
}

void DigitsOnly(QLineEdit* edit) {
    // The pattern also matches an empty text, so the edit may be left blank. The edit owns the
    // validator.
    if (edit) edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
}

void MoveOntoScreen(QWidget& window, QPoint topLeft) {
    // Before the first show the layout may not have run yet; these two calls settle the size that
    // the edge checks below depend on.
    if (QLayout* layout = window.layout()) layout->activate();
    window.adjustSize();
    const QScreen* screen = window.screen();
    if (!screen) {
        window.move(topLeft);
        return;
    }
    const QRect area = screen->geometry();
    const QSize size = window.frameGeometry().size();
    int x = std::max(topLeft.x(), area.left());
    int y = std::max(topLeft.y(), area.top());
    // QRect::right is left + width - 1, hence the + 1. On a screen 1920 wide from 0, a window 400
    // wide asked to x 1700 would reach 2100, so it moves to 1520.
    if (x + size.width() > area.right() + 1) x = area.right() + 1 - size.width();
    if (y + size.height() > area.bottom() + 1) y = area.bottom() + 1 - size.height();
    window.move(x, y);
}

QWidget* DataExchange::Control(int id) const {
    // The search goes through nested widgets too, so controls inside group boxes are found. It
    // gives null for an unknown id, and the field methods then leave the value untouched.
    return dialog_->findChild<QWidget*>(QString::number(id));
}

void DataExchange::Fail(QWidget* control, unsigned messageId, const std::string& a, const std::string& b) {
    failed_ = true;
    message::CurrentSink().Show(
        {messageId, Replace(message::LookupString(messageId), a, b), message::MB_OK | message::MB_ICONEXCLAMATION, {}});
    // May be null, as Range passes the lookup's result on unchecked; the pass still fails with its
    // message.
    if (control) {
        control->setFocus();
        if (auto* e = qobject_cast<QLineEdit*>(control)) e->selectAll();
    }
}

void DataExchange::Text(int id, std::string& value) {
    if (failed_) return;
    QWidget* w = Control(id);
    if (!w) return;
    if (save_) value = TextOf(w).toStdString();
    else SetTextOf(w, QString::fromStdString(value));
}

void DataExchange::Text932(int id, std::string& value, std::size_t maxBytes) {
    if (failed_) return;
    QWidget* w = Control(id);
    if (!w) return;
    if (!save_) {
        SetTextOf(w, QString::fromStdString(text::Cp932ToUtf8Lossy(value)));
        return;
    }
    const std::string text = text::Utf8ToCp932Lossy(TextOf(w).toStdString());
    // The limit counts bytes of code page 932, not characters: with maxBytes 8, four double-byte
    // characters fit and five are refused. The value keeps its old content on refusal.
    if (text.size() > maxBytes) return Fail(w, kTooLong, std::to_string(maxBytes));
    value = text;
}

void DataExchange::Int(int id, int& value) {
    if (failed_) return;
    QWidget* w = Control(id);
    if (!w) return;
    if (!save_) {
        SetTextOf(w, QString::number(value));
        return;
    }
    const std::string text = TextOf(w).trimmed().toStdString();
    int v = 0;
    const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars stops at the first character that does not fit, so p must have reached the end:
    // "12a" stops at the 'a' and is refused. A number too large for int is caught by ec, and a
    // leading '+' is not accepted.
    if (text.empty() || ec != std::errc() || p != text.data() + text.size()) return Fail(w, kNeedInt);
    value = v;
}

void DataExchange::Double(int id, double& value) {
    if (failed_) return;
    QWidget* w = Control(id);
    if (!w) return;
    if (!save_) {
        SetTextOf(w, QString::fromStdString(FormatDouble(value)));
        return;
    }
    const std::string text = TextOf(w).trimmed().toStdString();
    double v = 0;
    const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars also reads "inf" and "nan", which the isfinite test turns away.
    if (text.empty() || ec != std::errc() || p != text.data() + text.size() || !std::isfinite(v))
        return Fail(w, kNeedReal);
    value = v;
}

void DataExchange::Check(int id, int& value) {
    if (failed_) return;
    auto* b = qobject_cast<QAbstractButton*>(Control(id));
    if (!b) return;
    if (save_) value = b->isChecked() ? 1 : 0;
    else b->setChecked(value != 0);
}

void DataExchange::Radio(int firstId, int& value) {
    if (failed_) return;
    if (save_) value = -1;
    for (int i = 0;; ++i) {
        auto* b = qobject_cast<QAbstractButton*>(Control(firstId + i));
        // The first id without a button ends the group, so the ids must be consecutive, and the id
        // after the last one must not belong to another button.
        if (!b) break;
        if (save_ && b->isChecked()) value = i;
        if (!save_) b->setChecked(i == value);
    }
}

void DataExchange::ComboIndex(int id, int& value) {
    if (failed_) return;
    auto* c = qobject_cast<QComboBox*>(Control(id));
    if (!c) return;
    // In both directions -1 stands for no selection.
    if (save_) value = c->currentIndex();
    else c->setCurrentIndex(value);
}

// A tickId of 0 means there is no tick box. A box that is not found counts as ticked, so the range
// check still applies.
bool DataExchange::Unticked(int tickId) const {
    if (tickId == 0) return false;
    auto* tick = qobject_cast<QAbstractButton*>(Control(tickId));
    return tick && !tick->isChecked();
}

// Tests the value passed in, not the control, so it must follow the Int call for the same id. That
// call has already stored the value, which stays in the variable even when it is out of range.
void DataExchange::Range(int id, int value, int minimum, int maximum, int tickId) {
    if (failed_ || !save_ || (value >= minimum && value <= maximum) || Unticked(tickId)) return;
    Fail(Control(id), kNeedIntRange, std::to_string(minimum), std::to_string(maximum));
}

void DataExchange::Range(int id, double value, double minimum, double maximum, int tickId) {
    if (failed_ || !save_ || (value >= minimum && value <= maximum) || Unticked(tickId)) return;
    // The limits go through FormatDouble so that the message writes them as the fields do.
    Fail(Control(id), kNeedRealRange, FormatDouble(minimum), FormatDouble(maximum));
}

namespace {
Dialog::ModalRunner& Runner() {
    static Dialog::ModalRunner runner;
    return runner;
}
}  // namespace

Dialog::Dialog(QWidget* parent) : QDialog(parent) {}

Dialog::ModalRunner Dialog::InstallModalRunner(ModalRunner runner) {
    ModalRunner previous = std::move(Runner());
    Runner() = std::move(runner);
    return previous;
}

// With save, the fields before a failing one are already written, so a false result can leave the
// variables partly updated.
bool Dialog::UpdateData(bool save) {
    DataExchange dx(this, save);
    DoDataExchange(dx);
    return !dx.Failed();
}

int Dialog::DoModal() {
    UpdateData(false);
    OnInitDialog();
    // Comes after OnInitDialog, so that the size used to keep the window on the screen includes
    // what that changed.
    if (sharedPosition_) {
        int x = 0, y = 0;
        if (settings::ReadDialogPos(x, y)) MoveOntoScreen(*this, {x, y});
    }
    // A copy: the runner may install another for the dialogs it opens.
    if (ModalRunner runner = Runner()) return runner(*this);
    return exec();
}

void Dialog::OnOK() {
    if (UpdateData(true)) EndDialog(kOk);
}

// Reads nothing back: the variables keep what they held.
void Dialog::OnCancel() { EndDialog(kCancel); }

void Dialog::OnSave() {
    if (UpdateData(true)) EndDialog(kSave);
}

// The position is taken before QDialog::done hides the window. accept and reject lead to OnOK and
// OnCancel, so with those base versions the Escape key ends here too and stores the place.
void Dialog::done(int result) {
    if (sharedPosition_) settings::WriteDialogPos(pos().x(), pos().y());
    QDialog::done(result);
}

}  // namespace tw::ui
