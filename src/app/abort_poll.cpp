// Esc and mouse polling for the long loops, without taking the input away.
#include "app/abort_poll.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <memory>
#include <utility>
#include <vector>

namespace tw::app {

namespace {

bool IsUserInput(QEvent::Type type) {
    switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ShortcutOverride:
            return true;
        default:
            return false;
    }
}

// Holds back user input while the waiting events run.
class HoldInput : public QObject {
public:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (!IsUserInput(type)) return false;
        if (type == QEvent::MouseButtonPress ||
            (type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape))
            abort = true;
        held.emplace_back(receiver, std::unique_ptr<QEvent>(event->clone()));
        return true;
    }
    bool abort = false;
    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> held;
};

}  // namespace

bool QtAbortPoll::AbortRequested() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return false;
    HoldInput hold;
    app->installEventFilter(&hold);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    app->removeEventFilter(&hold);
    for (auto& [receiver, event] : hold.held)
        if (receiver) QCoreApplication::postEvent(receiver, event.release());
    return hold.abort;
}

}  // namespace tw::app
