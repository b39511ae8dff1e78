// Writes the rendered lettering the recognizer's tests convert, as 1-bit TIFF
// through the program's TIFF writer, with a note of what the tests need to
// know about it:
//   ab23.tif  "AB 23" in Noto Sans CJK JP, capitals 40 px high; the ink of
//             "2" starts one character size (the larger extent of B and 2,
//             xmax - xmin or ymax - ymin of their pixels) right of the ink
//             of B.
//   ab23.txt  "order" and the ids in the order the recognizer's extraction
//             meets the glyphs (tile row by tile row, tile column by tile
//             column, then row by row inside the tile); "origin" and the
//             least x and greatest y of the pixels of A.
//   touch23.tif  the same "2" and "3", the "3" moved left pixel by pixel
//             until its ink touches that of the "2" (8-neighbours), so that
//             the pair is one connected component.
//   touch23.txt  "touch" and the column of the rightmost pixel of the "2"
//             that touches the "3"; "box" and the least and greatest x of
//             the pair's ink.
//   refs23.txt  the "2" and the "3" as touching-character reference
//             patterns in their text format: a line "-", the class between
//             single quotes, "orientation: 0", a line "pattern", then one
//             row per pixel row of the glyph's box, "|" followed by "*"
//             for ink and " " for paper.
#include <QDir>
#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/fileio/file.h"
#include "exchange/tiff_writer.h"

namespace {

constexpr int kWidth = 400, kHeight = 100, kBaseline = 75;

struct Glyph {
    char id;
    std::vector<std::pair<int, int>> pixels;  // (x, y) on the page
    int xmin = 1 << 30, xmax = -1, ymin = 1 << 30, ymax = -1;
    int Extent() const { return std::max(xmax - xmin, ymax - ymin); }
};

// One character drawn with its pen at (x, kBaseline), without antialiasing.
Glyph Render(const QFont& font, char id, int x) {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::TextAntialiasing, false);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QPoint(x, kBaseline), QString(QChar(id)));
    }
    Glyph g{id, {}};
    for (int y = 0; y < kHeight; ++y)
        for (int col = 0; col < kWidth; ++col)
            if (qGray(image.pixel(col, y)) < 128) {
                g.pixels.push_back({col, y});
                g.xmin = std::min(g.xmin, col);
                g.xmax = std::max(g.xmax, col);
                g.ymin = std::min(g.ymin, y);
                g.ymax = std::max(g.ymax, y);
            }
    return g;
}

Glyph Shifted(Glyph g, int dx) {
    for (auto& p : g.pixels) p.first += dx;
    g.xmin += dx;
    g.xmax += dx;
    return g;
}

bool WriteTiff(const std::string& path, const std::vector<Glyph>& glyphs) {
    const int stride = (kWidth + 31) / 32 * 4;
    std::vector<std::uint8_t> dib(48, 0), bits(std::size_t(stride) * kHeight, 0);
    tw::PutLE32(&dib[0], 40);
    tw::PutLE32(&dib[4], kWidth);
    tw::PutLE32(&dib[8], kHeight);  // bottom-up
    tw::PutLE16(&dib[12], 1);
    tw::PutLE16(&dib[14], 1);
    tw::PutLE32(&dib[20], static_cast<std::uint32_t>(bits.size()));
    tw::PutLE32(&dib[32], 2);
    dib[40] = dib[41] = dib[42] = 255;  // entry 0 white, entry 1 black: a set bit is ink
    for (const Glyph& g : glyphs)
        for (auto [x, y] : g.pixels) bits[std::size_t(kHeight - 1 - y) * stride + x / 8] |= 0x80 >> (x % 8);
    return WriteDibTiff(path, dib.data(), bits.data(), 200, 200, 4, 0) == 1;
}

bool Touch(const Glyph& a, const Glyph& b) {
    for (auto [x, y] : a.pixels)
        for (auto [u, v] : b.pixels)
            if (std::abs(x - u) <= 1 && std::abs(y - v) <= 1) return true;
    return false;
}

// Where the extraction's scan meets a glyph first.
std::tuple<int, int, int, int> FirstMet(const Glyph& g) {
    std::tuple<int, int, int, int> best{1 << 30, 0, 0, 0};
    for (auto [x, y] : g.pixels) best = std::min(best, std::tuple{y / 32, x / 32, y % 32, x % 32});
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: icr_glyph_fixture <folder>\n");
        return 2;
    }
    const std::string dir = argv[1];
    QDir().mkpath(QString::fromStdString(dir));

    QFont font("Noto Sans CJK JP");
    font.setStyleStrategy(QFont::NoAntialias);
    if (QFontInfo(font).family() != "Noto Sans CJK JP") {
        std::fprintf(stderr, "icr_glyph_fixture: the font Noto Sans CJK JP is not installed\n");
        return 1;
    }
    for (int px = 30; px < 90; ++px) {
        font.setPixelSize(px);
        const Glyph a = Render(font, 'A', 0);
        if (a.ymax - a.ymin + 1 >= 40) break;
    }

    const QFontMetrics metrics(font);
    const int penA = 20;
    const Glyph A = Render(font, 'A', penA);
    const Glyph B = Render(font, 'B', penA + metrics.horizontalAdvance('A'));
    const Glyph twoAtZero = Render(font, '2', 0);
    const int size = std::max(B.Extent(), twoAtZero.Extent());
    const int penTwo = B.xmax + size - twoAtZero.xmin;
    const Glyph two = Render(font, '2', penTwo);
    const Glyph three = Render(font, '3', penTwo + metrics.horizontalAdvance('2'));
    std::vector<Glyph> glyphs{A, B, two, three};
    for (std::size_t i = 0; i < glyphs.size(); ++i)
        for (std::size_t j = i + 1; j < glyphs.size(); ++j)
            if (Touch(glyphs[i], glyphs[j])) {
                std::fprintf(stderr, "icr_glyph_fixture: glyphs %c and %c touch\n", glyphs[i].id, glyphs[j].id);
                return 1;
            }
    if (!WriteTiff(dir + "/ab23.tif", glyphs)) {
        std::fprintf(stderr, "icr_glyph_fixture: cannot write %s/ab23.tif\n", dir.c_str());
        return 1;
    }
    std::vector<Glyph> met = glyphs;
    std::sort(met.begin(), met.end(), [](const Glyph& a, const Glyph& b) { return FirstMet(a) < FirstMet(b); });
    std::ofstream note(dir + "/ab23.txt");
    note << "order";
    for (const Glyph& g : met) note << ' ' << g.id;
    note << "\norigin " << A.xmin << ' ' << A.ymax << '\n';
    if (!note) return 1;

    // The "3" moved left until it touches the "2".
    Glyph touching = three;
    while (!Touch(two, touching) && touching.xmin > two.xmin) touching = Shifted(touching, -1);
    if (!Touch(two, touching)) {
        std::fprintf(stderr, "icr_glyph_fixture: the 2 and the 3 never touch\n");
        return 1;
    }
    int contact = -1;
    for (auto [x, y] : two.pixels)
        for (auto [u, v] : touching.pixels)
            if (std::abs(x - u) <= 1 && std::abs(y - v) <= 1) contact = std::max(contact, x);
    if (!WriteTiff(dir + "/touch23.tif", {two, touching})) {
        std::fprintf(stderr, "icr_glyph_fixture: cannot write %s/touch23.tif\n", dir.c_str());
        return 1;
    }
    std::ofstream touchNote(dir + "/touch23.txt");
    touchNote << "touch " << contact << "\nbox " << std::min(two.xmin, touching.xmin) << ' '
              << std::max(two.xmax, touching.xmax) << '\n';
    if (!touchNote) return 1;

    std::ofstream refs(dir + "/refs23.txt");
    for (const Glyph& g : {two, three}) {
        refs << "-\nclass '" << g.id << "'\norientation: 0\npattern\n";
        for (int y = g.ymin; y <= g.ymax; ++y) {
            std::string row(std::size_t(g.xmax - g.xmin + 1), ' ');
            for (auto [x, v] : g.pixels)
                if (v == y) row[std::size_t(x - g.xmin)] = '*';
            refs << '|' << row << '\n';
        }
    }
    return refs ? 0 : 1;
}
