// Classification of 1,000 rendered characters against 500 references under
// eight orientations. Reports characters per second and the share of
// comparisons the coarse score prunes before the full 400-cell score.
// The characters are the printable ASCII glyphs of Noto Sans CJK JP drawn
// without antialiasing: references at six sizes (regular), the characters
// to classify at eleven other sizes (regular and bold).
#include <benchmark/benchmark.h>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "recognition/icr/classify.h"
#include "recognition/icr/icr_state.h"
#include "recognition/icr/recognizer.h"

namespace {

using namespace icr;

constexpr int kFirst = 33, kGlyphs = 94;  // '!' to '~'

// The ink of one glyph at a pixel size, as the points of one character.
std::vector<gPoint> Render(char glyph, int pixelSize, bool bold) {
    QFont font("Noto Sans CJK JP");
    font.setStyleStrategy(QFont::NoAntialias);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    const int side = pixelSize * 2;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::TextAntialiasing, false);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QPoint(pixelSize / 2, pixelSize * 3 / 2), QString(QChar(glyph)));
    }
    std::vector<gPoint> points;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            if (qGray(image.pixel(x, y)) < 128) points.push_back({double(x), double(y)});
    return points;
}

IcrRef Pattern(char glyph, int pixelSize, bool bold) {
    IcrRef r;
    IcrBox box;
    Normalise(Render(glyph, pixelSize, bold), 0, 1000, &r, &box);
    std::memset(r.id, 0, sizeof r.id);
    r.id[0] = glyph;
    r.size = r.gsize;
    return r;
}

struct Data {
    std::vector<IcrRef> characters;
};

Data& Fixture() {
    static Data data = [] {
        Data d;
        std::int16_t orientations[8] = {0, 45, 90, 135, 180, 225, 270, 315};
        icrInit(orientations, 8);
        IcrFileEntry file;
        file.fileID = 1;
        for (int i = 0; i < 500; ++i) file.refs.push_back(Pattern(char(kFirst + i % kGlyphs), 24 + 8 * (i / kGlyphs), false));
        Icr().files.push_back(std::move(file));
        for (int i = 0; i < 1000; ++i) {
            const int variant = i / kGlyphs;  // 0..10
            d.characters.push_back(Pattern(char(kFirst + i % kGlyphs), 22 + 5 * variant, variant % 2 == 1));
        }
        return d;
    }();
    return data;
}

void BM_Classify(benchmark::State& state) {
    Data& d = Fixture();
    IcrClassifyStats stats;
    long correct = 0, classified = 0;
    for (auto _ : state) {
        for (const IcrRef& c : d.characters) {
            const IcrMatch m = Classify(c, Icr().files, Icr().rotTables, &stats);
            benchmark::DoNotOptimize(m);
            correct += m.id[0] == c.id[0] && m.angle == 0;
            ++classified;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(classified));
    state.counters["pruned_share"] = stats.coarse ? 1.0 - double(stats.fine) / double(stats.coarse) : 0;
    state.counters["correct_share"] = classified ? double(correct) / double(classified) : 0;
}
BENCHMARK(BM_Classify)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
