#include "dialogs/about_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace tw::dialogs {

QPixmap CAboutDlg::ProductPicture(int size) {
    QPixmap picture(size, size);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const double u = size / 64.0;
    // The sheet, its left half still a scan (grey speckled strokes), its right
    // half clean vectors in blue.
    p.setPen(QPen(QColor(60, 60, 60), 1.5 * u));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(6 * u, 4 * u, 52 * u, 56 * u));
    p.setPen(QPen(QColor(120, 120, 120), 2.2 * u, Qt::DotLine));
    p.drawLine(QPointF(12 * u, 16 * u), QPointF(32 * u, 16 * u));
    p.drawLine(QPointF(12 * u, 16 * u), QPointF(12 * u, 48 * u));
    p.drawArc(QRectF(14 * u, 24 * u, 24 * u, 24 * u), 90 * 16, 90 * 16);
    p.setPen(QPen(QColor(20, 80, 200), 2.2 * u));
    p.drawLine(QPointF(32 * u, 16 * u), QPointF(52 * u, 16 * u));
    p.drawLine(QPointF(52 * u, 16 * u), QPointF(52 * u, 48 * u));
    p.drawLine(QPointF(12 * u, 48 * u), QPointF(52 * u, 48 * u));
    p.drawArc(QRectF(14 * u, 24 * u, 24 * u, 24 * u), 0, 90 * 16);
    p.setBrush(QColor(20, 80, 200));
    for (QPointF c : {QPointF(32 * u, 16 * u), QPointF(52 * u, 48 * u)}) p.drawEllipse(c, 2 * u, 2 * u);
    return picture;
}

CAboutDlg::CAboutDlg(QWidget* parent) : ui::Dialog(parent) {
    setObjectName(QStringLiteral("302"));
    setWindowTitle(QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報(Tracewright)"));
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("1058"));
    picture->setPixmap(ProductPicture(64));
    auto* version = new QLabel(QStringLiteral("Tracewright Version 4.1 Studio Rev2"), this);
    version->setObjectName(QStringLiteral("version"));
    auto* ok = new QPushButton(QStringLiteral("了解(&O)"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });

    auto* row = new QHBoxLayout;
    row->addWidget(picture, 0, Qt::AlignTop);
    row->addSpacing(12);
    row->addWidget(version, 1, Qt::AlignVCenter);
    row->addSpacing(12);
    row->addWidget(ok, 0, Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace tw::dialogs
