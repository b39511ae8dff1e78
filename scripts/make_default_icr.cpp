// Makes the shipped training file "default.icr": the capital letters and
// digits rendered in Noto Sans CJK JP (its Latin letters are the Noto Sans
// design) at a few pixel sizes, each glyph normalised as the recognizer
// normalises an extracted character, written as the delivered kind 2.
// Usage: make_default_icr <output path>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <fstream>
#include <random>
#include <vector>

#include "recognition/icr/classify.h"
#include "recognition/icr/training_file.h"

namespace {

constexpr const char* kCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr int kPixelSizes[] = {24, 36, 56};

// The ink of one character at a pixel size, as points (column, row).
std::vector<gPoint> Render(char c, int pixelSize) {
    QImage image(pixelSize * 3, pixelSize * 3, QImage::Format_Grayscale8);
    image.fill(255);
    QPainter painter(&image);
    QFont font(QStringLiteral("Noto Sans CJK JP"));
    font.setPixelSize(pixelSize);
    font.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(pixelSize, pixelSize * 2, QString(QChar(c)));
    painter.end();
    std::vector<gPoint> points;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) points.push_back({double(x), double(y)});
    return points;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output path>\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::list<icr::IcrRef> refs;
    for (int size : kPixelSizes) {
        for (const char* c = kCharacters; *c; ++c) {
            const std::vector<gPoint> points = Render(*c, size);
            icr::IcrRef ref;
            icr::IcrBox box;
            if (points.empty() || !icr::Normalise(points, 1, 10000, &ref, &box)) {
                std::fprintf(stderr, "no glyph for %c at %d\n", *c, size);
                return 1;
            }
            ref.id[0] = *c;
            ref.orient = 0;
            ref.size = static_cast<std::int16_t>(box.ymax - box.ymin + 1);
            refs.push_back(ref);
        }
    }
    const char* path = argv[1];
    std::ofstream(path, std::ios::binary | std::ios::trunc).close();  // the writer replaces an existing file
    std::minstd_rand rng(1);
    int count = 0;
    if (icr::WriteTrainingFile(path, refs, rng, &count) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return 1;
    }
    // The writer stores the engine's own kind 1; the delivered file is kind 2.
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(6);
    const char kind[2] = {0, 2};
    f.write(kind, 2);
    return f.good() ? 0 : 1;
}
