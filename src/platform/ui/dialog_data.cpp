#include "platform/ui/dialog_data.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/message/message_sink.h"
#include "settings/settings.h"

namespace tw::ui {

namespace {

// The exchange's own messages (texts in the string table).
constexpr unsigned kNeedInt = 61712;
constexpr unsigned kNeedIntRange = 61713;
constexpr unsigned kNeedReal = 61715;
constexpr unsigned kNeedRealRange = 61716;

std::string Replace(std::string text, const std::string& a, const std::string& b) {
    for (auto [key, value] : {std::pair<std::string, std::string>{"%1", a}, {"%2", b}}) {
        const std::size_t at = text.find(key);
        if (at != std::string::npos) text.replace(at, 2, value);
    }
    return text;
}

std::string FormatDouble(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

QString TextOf(QWidget* w) {
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* s = qobject_cast<QAbstractSpinBox*>(w)) return s->text();
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
    return {};
}

void SetTextOf(QWidget* w, const QString& text) {
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(text);
    else if (auto* s = qobject_cast<QSpinBox*>(w)) s->setValue(text.toInt());
    else if (auto* c = qobject_cast<QComboBox*>(w)) c->setEditText(text);
}

}  // namespace

QWidget* DataExchange::Control(int id) const {
    return dialog_->findChild<QWidget*>(QString::number(id));
}

void DataExchange::Fail(QWidget* control, unsigned messageId, const std::string& a, const std::string& b) {
    failed_ = true;
    message::CurrentSink().Show(
        {messageId, Replace(message::LookupString(messageId), a, b), message::MB_OK | message::MB_ICONEXCLAMATION, {}});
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
        if (!b) break;
        if (save_ && b->isChecked()) value = i;
        if (!save_) b->setChecked(i == value);
    }
}

void DataExchange::ComboIndex(int id, int& value) {
    if (failed_) return;
    auto* c = qobject_cast<QComboBox*>(Control(id));
    if (!c) return;
    if (save_) value = c->currentIndex();
    else c->setCurrentIndex(value);
}

void DataExchange::Range(int id, int value, int minimum, int maximum) {
    if (failed_ || !save_ || (value >= minimum && value <= maximum)) return;
    Fail(Control(id), kNeedIntRange, std::to_string(minimum), std::to_string(maximum));
}

void DataExchange::Range(int id, double value, double minimum, double maximum) {
    if (failed_ || !save_ || (value >= minimum && value <= maximum)) return;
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

bool Dialog::UpdateData(bool save) {
    DataExchange dx(this, save);
    DoDataExchange(dx);
    return !dx.Failed();
}

int Dialog::DoModal() {
    UpdateData(false);
    OnInitDialog();
    if (sharedPosition_) {
        int x = 0, y = 0;
        if (settings::ReadDialogPos(x, y)) move(x, y);
    }
    // A copy: the runner may install another for the dialogs it opens.
    if (ModalRunner runner = Runner()) return runner(*this);
    return exec();
}

void Dialog::OnOK() {
    if (UpdateData(true)) EndDialog(kOk);
}

void Dialog::OnCancel() { EndDialog(kCancel); }

void Dialog::OnSave() {
    if (UpdateData(true)) EndDialog(kSave);
}

void Dialog::done(int result) {
    if (sharedPosition_) settings::WriteDialogPos(pos().x(), pos().y());
    QDialog::done(result);
}

}  // namespace tw::ui
