// The program's cursors: the system cursors by their documented ids and
// the program's own cursor resources, drawn for this project (the snap
// cursors here, the tool cursors by resources/cursors/draw_cursors.py).
#pragma once

#include <QCursor>

namespace tw::ui {

// A system cursor id (IDC_ARROW 32512, IDC_CROSS 32515, ...); the arrow for
// an id without a counterpart.
QCursor StandardCursor(int systemId);
// A cursor resource by id: 3431-3433 a point snapped to a key point or an
// intersection, 3434-3436 a point on an element, each with the large,
// medium or small search area; the tool cursors as resources/cursors/
// draws them. The cross for an id not drawn.
QCursor ResourceCursor(int id);
// A picture is drawn for the tool cursor id.
bool HasDrawnCursor(int id);

}  // namespace tw::ui
