// Lettering drawn by the tests into a picture as a scan holds it: black,
// unsmoothed glyphs of an installed face at a pixel size.
#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>

namespace tw::testing {

// text with its baseline starting at (x, y).
inline void DrawLettering(QImage& image, const QString& text, const QString& family, int pixelSize, int x, int y) {
    QPainter p(&image);
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setStyleStrategy(QFont::NoAntialias);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(x, y, text);
}

}  // namespace tw::testing
