/*
 * Turns messages into Qt boxes and checks their text, icon, button labels and default and escape
 * buttons, and the ID answer given for a button. The first test inspects boxes from BuildBox
 * without showing them. The second installs a sink, calls MessageBox and has a timer press a
 * button while the modal box is up.
 */
#include "platform/ui/qt_message_sink.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace tw {
namespace {

using namespace tw::message;

// Sorted, so a comparison doesn't depend on the platform's button order.
QStringList Texts(const QMessageBox& box) {
    QStringList texts;
    for (const QAbstractButton* b : box.buttons()) texts << b->text();
    texts.sort();
    return texts;
}

TEST(QtMessageSink, BuildsTheBoxOfTheMessage) {
    const Message m{0, "レイヤ「A」とそのレイヤに属するオブジェクトを削除しますか？", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2, ""};
    auto box = QtMessageSink::BuildBox(m, nullptr);
    EXPECT_EQ(box->text().toStdString(), m.text);
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_EQ(Texts(*box), (QStringList{"いいえ(&N)", "はい(&Y)"}));
    // MB_DEFBUTTON2 makes the second of Yes and No the default.
    EXPECT_EQ(QtMessageSink::AnswerOf(*box, box->defaultButton()), IDNO);
    for (const QAbstractButton* b : box->buttons())
        EXPECT_EQ(QtMessageSink::AnswerOf(*box, b), b->text() == "はい(&Y)" ? IDYES : IDNO);

    auto error = QtMessageSink::BuildBox(Message{50016, "ファイルを保存することができません", MB_ICONERROR, ""}, nullptr);
    EXPECT_EQ(error->icon(), QMessageBox::Critical);
    EXPECT_EQ(Texts(*error), QStringList{"OK"});
    // A lone OK button also serves as the escape button.
    EXPECT_EQ(error->escapeButton(), error->buttons().front());

    auto three = QtMessageSink::BuildBox(Message{0, "x", MB_YESNOCANCEL, "題"}, nullptr);
    EXPECT_EQ(three->windowTitle(), "題");
    EXPECT_EQ(QtMessageSink::AnswerOf(*three, three->escapeButton()), IDCANCEL);
    // A null button stands for a box closed without a press.
    EXPECT_EQ(QtMessageSink::AnswerOf(*three, nullptr), IDCANCEL);
}

TEST(QtMessageSink, ShowRunsTheBoxAndAnswersTheButtonPressed) {
    QtMessageSink sink;
    ScopedSink installed(sink);
    // Queued before MessageBox blocks; it fires inside the box's own event loop.
    QTimer::singleShot(0, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        for (QAbstractButton* b : box->buttons())
            if (b->text() == "再試行(&R)") b->click();
    });
    EXPECT_EQ(MessageBox("再試行しますか", MB_RETRYCANCEL | MB_DEFBUTTON2), IDRETRY);
}

}  // namespace
}  // namespace tw
