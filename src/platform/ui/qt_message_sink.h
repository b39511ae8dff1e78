// The message sink of the GUI: each message as a modal QMessageBox with the
// button texts of the Japanese system dialogs.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

#include "platform/message/message_sink.h"

class QAbstractButton;
class QMessageBox;

namespace tw {

class QtMessageSink : public message::MessageSink {
public:
    explicit QtMessageSink(QWidget* parent = nullptr) : parent_(parent) {}
    void SetParent(QWidget* parent) { parent_ = parent; }

    int Show(const message::Message& m) override;

    // The box Show runs, not yet shown.
    static std::unique_ptr<QMessageBox> BuildBox(const message::Message& m, QWidget* parent);
    // The answer (IDOK, IDYES, ...) of a button of such a box; a box closed
    // without a button answers Cancel when it has one, else its last button.
    static int AnswerOf(const QMessageBox& box, const QAbstractButton* clicked);

private:
    QPointer<QWidget> parent_;
};

}  // namespace tw
