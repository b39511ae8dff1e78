/*
 * Turns cursor ids into QCursor objects. StandardCursor maps system ids to Qt shapes;
 * ResourceCursor paints the snap cursors itself and looks other ids up in a table read from the Qt
 * resources, ending with a cross when there is no entry or its picture does not load.
 */
#include "platform/ui/cursors.h"

#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <map>

namespace tw::ui {

namespace {

constexpr int kSide = 32;
constexpr int kHot = 15;

// A cross hair with a marker around the hot spot whose size tells the search
// area: a square for key points, a circle for points on an element. Black
// on a white rim, so it shows on raster and on the background alike.
QCursor SnapCursor(bool onElement, int area) {
    // area is used as an index unchecked, so it must be 0 to 2. ResourceCursor derives it from the
    // id: 3432 gives 1, a marker reaching 7 pixels from the hot spot.
    static const int half[3] = {10, 7, 4};
    const int h = half[area];
    QPixmap pixmap(kSide, kSide);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    // White goes first with a 3-pixel pen, so the 1-pixel black lines drawn over it keep a white
    // pixel on either side.
    for (int pass = 0; pass < 2; ++pass) {
        p.setPen(QPen(pass == 0 ? Qt::white : Qt::black, pass == 0 ? 3 : 1));
        // The arms run from 0 to 13 and from 17 to 31, which leaves the hot spot at 15 and its
        // neighbours open.
        p.drawLine(kHot, 0, kHot, kHot - 2);
        p.drawLine(kHot, kHot + 2, kHot, kSide - 1);
        p.drawLine(0, kHot, kHot - 2, kHot);
        p.drawLine(kHot + 2, kHot, kSide - 1, kHot);
        if (onElement) p.drawEllipse(QPoint(kHot, kHot), h, h);
        else p.drawRect(kHot - h, kHot - h, 2 * h, 2 * h);
    }
    p.end();
    return QCursor(pixmap, kHot, kHot);
}

struct Drawn {
    QString picture;
    QPoint hotSpot;
};

// resources/cursors/cursors.txt: "id picture x y" per line, '#' a comment.
const std::map<int, Drawn>& DrawnCursors() {
    // Read once, on first use. If the file does not open, the table stays empty for the rest of
    // the run.
    static const std::map<int, Drawn> table = [] {
        std::map<int, Drawn> t;
        QFile file(QStringLiteral(":/tracewright/cursors/cursors.txt"));
        if (!file.open(QIODevice::ReadOnly)) return t;
        for (const QByteArray& raw : file.readAll().split('\n')) {
            // simplified trims the line and folds runs of white space, so a CR or extra blanks do
            // no harm, but a picture name cannot contain a space.
            const QList<QByteArray> f = raw.simplified().split(' ');
            if (f.size() != 4 || f[0].startsWith('#')) continue;
            bool ok[3] = {};
            const int id = f[0].toInt(&ok[0]);
            const QPoint hot(f[2].toInt(&ok[1]), f[3].toInt(&ok[2]));
            // A line with a bad number is skipped, and a later line for the same id replaces the
            // earlier one.
            if (ok[0] && ok[1] && ok[2]) t[id] = {QStringLiteral(":/tracewright/cursors/") + QString::fromUtf8(f[1]), hot};
        }
        return t;
    }();
    return table;
}

}  // namespace

bool HasDrawnCursor(int id) {
    const auto it = DrawnCursors().find(id);
    // Loads the picture as well, since an entry in the table does not prove that its file exists.
    return it != DrawnCursors().end() && !QPixmap(it->second.picture).isNull();
}

QCursor StandardCursor(int systemId) {
    static const std::map<int, Qt::CursorShape> shapes = {
        {32512, Qt::ArrowCursor},   {32513, Qt::IBeamCursor},    {32514, Qt::WaitCursor},
        {32515, Qt::CrossCursor},   {32516, Qt::UpArrowCursor},  {32642, Qt::SizeFDiagCursor},
        {32643, Qt::SizeBDiagCursor}, {32644, Qt::SizeHorCursor}, {32645, Qt::SizeVerCursor},
        {32646, Qt::SizeAllCursor}, {32648, Qt::ForbiddenCursor}, {32649, Qt::PointingHandCursor},
        {32650, Qt::BusyCursor},
    };
    const auto it = shapes.find(systemId);
    return QCursor(it != shapes.end() ? it->second : Qt::ArrowCursor);
}

QCursor ResourceCursor(int id) {
    if (id >= 3431 && id <= 3433) return SnapCursor(false, id - 3431);
    if (id >= 3434 && id <= 3436) return SnapCursor(true, id - 3434);
    if (const auto it = DrawnCursors().find(id); it != DrawnCursors().end()) {
        const QPixmap picture(it->second.picture);
        if (!picture.isNull()) return QCursor(picture, it->second.hotSpot.x(), it->second.hotSpot.y());
    }
    return QCursor(Qt::CrossCursor);
}

}  // namespace tw::ui
