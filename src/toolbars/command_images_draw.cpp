/*
 * Turns a recipe string into pixels. DrawRecipe splits the text at semicolons and carries pen,
 * fill, width and dash flag from step to step as local state, starting from a black pen and no
 * fill. Shapes go to QPainter; letters are set pixel by pixel from a small bit table while the
 * painter is closed. Nothing is kept between calls.
 */
#include "toolbars/command_images_draw.h"

#include <QPainter>
#include <QPolygon>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace tw::toolbars {

namespace {

// CommandImage later swaps exact black and exact white for palette colours, so k and w must stay
// pure and no other letter may equal them. An unknown letter gives black.
QColor ColorOf(char c) {
    switch (c) {
    case 'k': return QColor(0, 0, 0);
    case 'w': return QColor(255, 255, 255);
    case 'r': return QColor(220, 0, 0);
    case 'b': return QColor(0, 70, 220);
    case 'n': return QColor(0, 0, 128);
    case 'g': return QColor(0, 150, 0);
    case 'c': return QColor(0, 160, 190);
    case 'y': return QColor(250, 210, 40);
    case 'o': return QColor(240, 130, 0);
    case 'd': return QColor(100, 100, 100);
    case 'l': return QColor(190, 190, 190);
    case 'm': return QColor(190, 0, 190);
    case 'p': return QColor(255, 250, 220);
    case 'h': return QColor(150, 90, 30);
    case 'e': return QColor(170, 220, 250);
    default: return QColor(0, 0, 0);
    }
}

// Rows of three bits, top first.
struct Glyph {
    char c;
    // Bit 2 is the left column and bit 0 the right: L is 4, 4, 4, 4, 7, a left stroke above a full
    // bottom row.
    unsigned char rows[5];
};
constexpr Glyph kGlyphs[] = {
    {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}}, {'3', {7, 1, 3, 1, 7}},
    {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}}, {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 2, 2, 2}},
    {'8', {7, 5, 7, 5, 7}}, {'9', {7, 5, 7, 1, 7}}, {'A', {2, 5, 7, 5, 5}}, {'B', {6, 5, 6, 5, 6}},
    {'C', {3, 4, 4, 4, 3}}, {'D', {6, 5, 5, 5, 6}}, {'F', {7, 4, 6, 4, 4}}, {'G', {3, 4, 5, 5, 3}},
    {'H', {5, 5, 7, 5, 5}}, {'L', {4, 4, 4, 4, 7}}, {'O', {2, 5, 5, 5, 2}}, {'P', {6, 5, 6, 4, 4}},
    {'R', {6, 5, 6, 5, 5}}, {'S', {3, 4, 2, 1, 6}}, {'T', {7, 2, 2, 2, 2}}, {'V', {5, 5, 5, 5, 2}},
    {'W', {5, 5, 5, 7, 5}}, {'X', {5, 5, 2, 5, 5}}, {'Y', {5, 5, 2, 2, 2}}, {'+', {0, 2, 7, 2, 0}},
    {'-', {0, 0, 7, 0, 0}}, {'E', {7, 4, 6, 4, 7}}, {'I', {7, 2, 2, 2, 7}},
    {'N', {5, 7, 7, 7, 5}}, {'M', {5, 7, 7, 5, 5}}, {'K', {5, 5, 6, 5, 5}}, {'U', {5, 5, 5, 5, 7}},
};

void DrawText(QImage& img, int x, int y, const std::string& text, QRgb color) {
    for (char ch : text) {
        for (const Glyph& g : kGlyphs) {
            if (g.c != ch) continue;
            for (int r = 0; r < 5; ++r)
                for (int b = 0; b < 3; ++b)
                    if ((g.rows[r] >> (2 - b)) & 1) {
                        const int px = x + b, py = y + r;
                        // setPixel needs coordinates inside the image, so parts of a letter past
                        // the edge are dropped.
                        if (img.rect().contains(px, py)) img.setPixel(px, py, color);
                    }
            break;
        }
        // Three columns and a gap: "90" at x 4 puts its digits at 4 and 8. A character without a
        // glyph still advances, leaving a blank.
        x += 4;
    }
}

QRect Box(const std::vector<int>& v) {
    // A QRect made from two points includes both corners: 2 2 13 13 is 12 pixels wide.
    return QRect(QPoint(v[0], v[1]), QPoint(v[2], v[3]));
}

QPolygon PolygonOf(const std::vector<int>& v) {
    QPolygon poly;
    for (size_t i = 0; i + 1 < v.size(); i += 2) poly << QPoint(v[i], v[i + 1]);
    return poly;
}

}  // namespace

void DrawRecipe(QImage& img, const char* recipe) {
    // Antialiasing is off by default, so edges keep the exact pen colour that CommandImage
    // compares against.
    QPainter p(&img);
    QColor pen = Qt::black, fill;
    int width = 1;
    bool dashed = false;
    auto applyPen = [&] {
        QPen qp(pen, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
        // Qt measures dashes in pen widths; dividing keeps them at 2 and 1 pixels, so width 2 gets
        // 1.0 and 0.5.
        if (dashed) qp.setDashPattern({2.0 / width, 1.0 / width});
        p.setPen(qp);
        p.setBrush(fill.isValid() ? QBrush(fill) : QBrush());
    };
    applyPen();
    std::istringstream steps(recipe);
    std::string step;
    while (std::getline(steps, step, ';')) {
        std::istringstream in(step);
        std::string op;
        if (!(in >> op)) continue;
        if (op == "k" || op == "f") {
            std::string c;
            in >> c;
            if (op == "k") pen = ColorOf(c.empty() ? 'k' : c[0]);
            else fill = (c == "-" || c.empty()) ? QColor() : ColorOf(c[0]);
            applyPen();
            continue;
        }
        if (op == "T") {
            int x = 0, y = 0;
            std::string text;
            in >> x >> y >> text;
            // DrawText writes to the image directly, so the painter is ended first. Beginning
            // again resets its pen and brush, which applyPen then restores.
            p.end();
            DrawText(img, x, y, text, pen.rgb());
            p.begin(&img);
            applyPen();
            continue;
        }
        std::vector<int> v;
        // Reading stops at the first non-number; a shape left with too few numbers matches no
        // branch below and paints nothing.
        for (int n; in >> n;) v.push_back(n);
        if (op == "w" && v.size() == 1) {
            width = std::max(1, v[0]);
        } else if (op == "s" && v.size() == 1) {
            dashed = v[0] != 0;
        } else if (op == "L" && v.size() >= 4) {
            p.drawPolyline(PolygonOf(v));
        } else if (op == "P" && v.size() >= 6) {
            p.drawPolygon(PolygonOf(v));
        } else if (op == "R" && v.size() == 4) {
            const QRect r = Box(v);
            if (fill.isValid()) p.fillRect(r, fill);
            p.setBrush(Qt::NoBrush);
            // A one-pixel outline lands one past a QRect's right and bottom edges, so the box is
            // shrunk to keep the corners inclusive. E and A do the same.
            p.drawRect(r.adjusted(0, 0, -1, -1));
        } else if (op == "F" && v.size() == 4) {
            p.fillRect(Box(v), pen);
        } else if (op == "E" && v.size() == 4) {
            p.drawEllipse(Box(v).adjusted(0, 0, -1, -1));
        } else if (op == "A" && v.size() == 6) {
            // Qt counts sixteenths of a degree: 0 180 becomes 0 and 2880, the upper half.
            p.drawArc(Box(v).adjusted(0, 0, -1, -1), v[4] * 16, v[5] * 16);
        } else if (op == "D") {
            for (size_t i = 0; i + 1 < v.size(); i += 2) p.fillRect(v[i], v[i + 1], 1, 1, pen);
        } else if (op == "M") {
            for (size_t i = 0; i + 1 < v.size(); i += 2) p.fillRect(v[i] - 1, v[i + 1] - 1, 3, 3, pen);
        } else if (op == "V" && v.size() == 4) {
            const QPointF a(v[0], v[1]), b(v[2], v[3]);
            const QPointF d = b - a;
            const double len = std::hypot(d.x(), d.y());
            // Two equal points would divide by zero below.
            if (len < 1) continue;
            // A chevron head: two wings at 45 degrees back from the tip.
            const QPointF back = -d / len;
            // Each wing is 2.8 long. For V 5 13 10 13, back is (-1, 0), and the wings run from
            // (10, 13) to (8, 11) and (8, 15).
            const double k = std::sqrt(0.5) * 2.8;
            const QPointF w1(k * (back.x() - back.y()), k * (back.x() + back.y()));
            const QPointF w2(k * (back.x() + back.y()), k * (back.y() - back.x()));
            p.drawLine(a, b);
            p.drawLine(b.toPoint(), (b + w1).toPoint());
            p.drawLine(b.toPoint(), (b + w2).toPoint());
        }
    }
}

}  // namespace tw::toolbars
