#include "platform/ui/qt_message_sink.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace tw {

using namespace tw::message;

namespace {

constexpr char kAnswer[] = "twAnswer";

struct ButtonText {
    int answer;
    const char* text;
    QMessageBox::ButtonRole role;
};

constexpr ButtonText kButtons[] = {
    {IDOK, "OK", QMessageBox::AcceptRole},           {IDCANCEL, "キャンセル", QMessageBox::RejectRole},
    {IDABORT, "中止(&A)", QMessageBox::RejectRole},   {IDRETRY, "再試行(&R)", QMessageBox::AcceptRole},
    {IDIGNORE, "無視(&I)", QMessageBox::AcceptRole},  {IDYES, "はい(&Y)", QMessageBox::YesRole},
    {IDNO, "いいえ(&N)", QMessageBox::NoRole},
};

QMessageBox::Icon IconOf(unsigned type) {
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONASTERISK: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

}  // namespace

std::unique_ptr<QMessageBox> QtMessageSink::BuildBox(const Message& m, QWidget* parent) {
    auto box = std::make_unique<QMessageBox>(parent);
    QString caption = QString::fromStdString(m.caption);
    if (caption.isEmpty()) caption = QApplication::applicationName();
    if (caption.isEmpty()) caption = QStringLiteral("Tracewright");
    box->setWindowTitle(caption);
    box->setText(m.text.empty() ? QStringLiteral("(%1)").arg(m.id) : QString::fromStdString(m.text));
    box->setIcon(IconOf(m.type));

    const std::vector<int> answers = Buttons(m.type);
    const int defaultAnswer = DefaultAnswer(m.type);
    for (int answer : answers) {
        for (const ButtonText& b : kButtons) {
            if (b.answer != answer) continue;
            QPushButton* button = box->addButton(QString::fromUtf8(b.text), b.role);
            button->setProperty(kAnswer, answer);
            if (answer == defaultAnswer) box->setDefaultButton(button);
            // Esc answers Cancel, or OK when OK stands alone; otherwise it does nothing.
            if (answer == IDCANCEL || answers.size() == 1) box->setEscapeButton(button);
        }
    }
    return box;
}

int QtMessageSink::AnswerOf(const QMessageBox& box, const QAbstractButton* clicked) {
    if (clicked) {
        const QVariant v = clicked->property(kAnswer);
        if (v.isValid()) return v.toInt();
    }
    int last = IDOK;
    for (const QAbstractButton* b : box.buttons()) {
        const int answer = b->property(kAnswer).toInt();
        if (answer == IDCANCEL) return IDCANCEL;
        last = answer;
    }
    return last;
}

int QtMessageSink::Show(const Message& m) {
    std::unique_ptr<QMessageBox> box = BuildBox(m, parent_.data());
    box->exec();
    return AnswerOf(*box, box->clickedButton());
}

}  // namespace tw
