// Dialog templates give sizes in dialog units of their font; these turn
// them into pixels as the dialog manager did (a horizontal unit is a quarter
// of the font's average character width, a vertical one an eighth of its height).
#pragma once

#include <QFont>
#include <QSize>
#include <string_view>

namespace tw::ui {

// The font of a template: its face (UTF-8, mapped to an installed family) and points.
QFont DialogFont(std::string_view face, int points);
QSize DialogUnitsToPixels(QSize units, const QFont& font);

}  // namespace tw::ui
