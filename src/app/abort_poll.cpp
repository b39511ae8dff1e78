// Esc and mouse polling for the long loops, without taking the input away.
#include "app/abort_poll.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <memory>
#include <typeinfo>
#include <utility>
#include <vector>

namespace tw::app {

namespace {

// Holds back every event the poll's pass would deliver, in order, and notes
// whether the input among them asks to stop.
class HoldEvents : public QObject {
public:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        // Qt decides when an object may go; an event whose copy would lose
        // its body (a queued call) cannot wait and runs as it comes.
        if (event->type() == QEvent::DeferredDelete) return false;
        std::unique_ptr<QEvent> copy(event->clone());
        if (!copy || typeid(*copy) != typeid(*event)) return false;
        Note(*event);
        held.emplace_back(receiver, std::move(copy));
        return true;
    }
    void Note(const QEvent& event) {
        if (event.type() == QEvent::KeyPress) {
            // Only the first key waiting counts: a key typed before the Esc
            // keeps the loop going.
            if (!keySeen && static_cast<const QKeyEvent&>(event).key() == Qt::Key_Escape) abort = true;
            keySeen = true;
        } else if (event.type() == QEvent::MouseButtonPress) {
            const Qt::MouseButton b = static_cast<const QMouseEvent&>(event).button();
            if (b == Qt::LeftButton || b == Qt::RightButton) abort = true;
        }
    }
    bool abort = false;
    bool keySeen = false;
    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> held;
};

}  // namespace

bool QtAbortPoll::AbortRequested() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return false;
    HoldEvents hold;
    app->installEventFilter(&hold);
    // The window system's queue is read only by a pass of the event loop;
    // timers and sockets wait for the loop's end.
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::X11ExcludeTimers |
                                    QEventLoop::ExcludeSocketNotifiers);
    app->removeEventFilter(&hold);
    for (auto& [receiver, event] : hold.held)
        if (receiver) QCoreApplication::postEvent(receiver, event.release());
    return hold.abort;
}

}  // namespace tw::app
