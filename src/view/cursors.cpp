/*
 * Keeps the state of the tool cursor in one function-local static: the registered resource
 * pictures, the widget to show the cursor on and the cursor set last. SetCursorTarget picks the
 * widget, and ApplyToolCursor records a cursor and shows it there through CursorFor. The recorded
 * cursor goes back to a default one when it is cleared or the target changes.
 */
#include "view/cursors.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <map>

namespace tw::view {

namespace {

struct CursorState {
    std::map<int, QCursor> resources;
    // Turns null by itself when the widget is destroyed, so the tests of target below also cover a
    // view that has closed.
    QPointer<QWidget> target;
    document::ToolCursor current;
};

CursorState& State() {
    static CursorState state;
    return state;
}

}  // namespace

QCursor CursorFor(const document::ToolCursor& cursor) {
    if (cursor.kind == document::ToolCursor::kResource) {
        const auto it = State().resources.find(cursor.id);
        return it != State().resources.end() ? it->second : QCursor(Qt::CrossCursor);
    }
    switch (cursor.id) {
    case 32513: return QCursor(Qt::IBeamCursor);
    case 32514: return QCursor(Qt::WaitCursor);
    case 32515: return QCursor(Qt::CrossCursor);
    case 32516: return QCursor(Qt::UpArrowCursor);
    case 32642: return QCursor(Qt::SizeFDiagCursor);
    case 32643: return QCursor(Qt::SizeBDiagCursor);
    case 32644: return QCursor(Qt::SizeHorCursor);
    case 32645: return QCursor(Qt::SizeVerCursor);
    case 32646: return QCursor(Qt::SizeAllCursor);
    case 32648: return QCursor(Qt::ForbiddenCursor);
    case 32649: return QCursor(Qt::PointingHandCursor);
    case 32650: return QCursor(Qt::BusyCursor);
    default: return QCursor(Qt::ArrowCursor);
    }
}

void RegisterCursorResource(int resourceId, const QCursor& cursor) { State().resources[resourceId] = cursor; }

void SetCursorTarget(QWidget* widget) {
    CursorState& s = State();
    // Another view has not shown the cursor yet.
    if (s.target != widget) s.current = {};
    s.target = widget;
}

void ApplyToolCursor(const document::ToolCursor& cursor) {
    CursorState& s = State();
    // Recorded even without a target, so CurrentToolCursor answers it either way.
    s.current = cursor;
    if (s.target) s.target->setCursor(CursorFor(cursor));
}

document::ToolCursor CurrentToolCursor() { return State().current; }

void ClearToolCursor() {
    CursorState& s = State();
    s.current = {};
    if (s.target) s.target->unsetCursor();
}

bool MovePointer(QWidget* widget, int x, int y, QPoint* screen) {
    const QPoint global = widget->mapToGlobal(QPoint(x, y));
    // Written before the platform test, so the caller gets the point even when the answer is
    // false.
    if (screen) *screen = global;
    // A Wayland client may not move the pointer.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return false;
    QCursor::setPos(widget->screen(), global);
    return true;
}

}  // namespace tw::view
