#include "view/cursors.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

#include "platform/ui/cursors.h"

namespace tw::view {

namespace {

struct CursorState {
    QPointer<QWidget> target;
    document::ToolCursor current;
};

CursorState& State() {
    static CursorState state;
    return state;
}

}  // namespace

QCursor CursorFor(const document::ToolCursor& cursor) {
    return cursor.kind == document::ToolCursor::kResource ? ui::ResourceCursor(cursor.id)
                                                          : ui::StandardCursor(cursor.id);
}

void SetCursorTarget(QWidget* widget) {
    CursorState& s = State();
    // Another view has not shown the cursor yet.
    if (s.target != widget) s.current = {};
    s.target = widget;
}

void ApplyToolCursor(const document::ToolCursor& cursor) {
    CursorState& s = State();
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
    if (screen) *screen = global;
    // A Wayland client may not move the pointer.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return false;
    QCursor::setPos(widget->screen(), global);
    return true;
}

}  // namespace tw::view
