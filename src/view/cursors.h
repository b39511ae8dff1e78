// The mouse cursor of the drawing area: a tool cursor (a system cursor or
// one of the program's cursor resources) shown on the view the mouse is
// over, moving the pointer, and the clip a tool may set on the pointer.
#pragma once

#include <QCursor>

#include "document/doc_services.h"

class QWidget;

namespace tw::view {

// The cursor of a tool cursor: the system cursors by their ids (IDC_ARROW
// 32512, IDC_IBEAM 32513, IDC_WAIT 32514, IDC_CROSS 32515, ...), a resource
// by its registered picture (a cross until one is registered).
QCursor CursorFor(const document::ToolCursor& cursor);
void RegisterCursorResource(int resourceId, const QCursor& cursor);

// The widget a cursor query is about (the view under the mouse); the
// document's cursor goes there.
void SetCursorTarget(QWidget* widget);
void ApplyToolCursor(const document::ToolCursor& cursor);
document::ToolCursor CurrentToolCursor();
// No tool cursor: the target shows the arrow again.
void ClearToolCursor();

// Moves the pointer onto the widget's point (x, y) and answers where it went
// on the screen; false where the platform refuses (Wayland).
bool MovePointer(QWidget* widget, int x, int y, QPoint* screen);

}  // namespace tw::view
