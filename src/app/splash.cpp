#include "app/splash.h"

#include <QPainter>
#include <QVBoxLayout>

#include "platform/ui/dialog_units.h"

namespace tw::app {

SplashPicture::SplashPicture(QWidget* parent)
    : QAbstractButton(parent), picture_(QStringLiteral(":/tracewright/splash.png")) {
    setObjectName(QStringLiteral("3279"));
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void SplashPicture::paintEvent(QPaintEvent*) {
    if (picture_.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(rect(), picture_);
}

CSplashDlg::CSplashDlg(QWidget* parent)
    : QDialog(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("382"));
    setFont(ui::DialogFont("ＭＳ Ｐゴシック", 9));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SplashPicture(this));
    setFixedSize(ui::DialogUnitsToPixels(QSize(228, 144), font()));
}

}  // namespace tw::app
