#include "platform/ui/dialog_units.h"

#include <QFontMetrics>

#include "platform/qt/font_map.h"

namespace tw::ui {

QFont DialogFont(std::string_view face, int points) {
    QFont font(QString::fromStdString(qtgdi::MapFaceName(face, true)));
    font.setPointSize(points);
    return font;
}

QSize DialogUnitsToPixels(QSize units, const QFont& font) {
    const QFontMetrics fm(font);
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const int baseX = (fm.horizontalAdvance(letters) / 26 + 1) / 2;
    const int baseY = fm.height();
    return QSize(units.width() * baseX / 4, units.height() * baseY / 8);
}

}  // namespace tw::ui
