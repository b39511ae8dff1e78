#include "platform/qt/stamps.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/qt/qt_dc.h"

namespace tw::qtgdi {
namespace {

using namespace tw::gdi;

// Draws the same thing with stamps and without, each time on a fresh picture.
struct OnAndOff {
    QImage on, off;
    std::size_t kept = 0;
    OnAndOff(const std::function<void(QImage&)>& draw, int w, int h, QRgb paper) {
        for (bool stamps : {false, true}) {
            QImage& img = stamps ? on : off;
            img = QImage(w, h, QImage::Format_RGB32);
            img.fill(paper);
            SetStampsForTesting(stamps);
            draw(img);
            if (stamps) kept = StampsKeptForTesting();
        }
        SetStampsForTesting(true);
    }
    bool Same() const { return std::memcmp(on.constBits(), off.constBits(), std::size_t(on.sizeInBytes())) == 0; }
};

// Circles and arcs flattened as the entities flatten them, open and closed
// zigzags with sharp corners, and lines every way: each shape several times
// at other places, so that most of them are set from a stamp.
std::vector<std::vector<Point>> Shapes() {
    std::vector<std::vector<Point>> shapes;
    for (int r : {2, 3, 7, 16, 40, 90}) {
        for (double sweep : {6.2831853, 2.0}) {
            std::vector<Point> pts;
            const int steps = std::max(4, r / 2);
            for (int k = 0; k <= steps; ++k) {
                const double a = sweep * k / steps;
                pts.push_back({static_cast<int>(std::lround(r * std::cos(a))), static_cast<int>(std::lround(-r * std::sin(a)))});
            }
            shapes.push_back(pts);
        }
    }
    shapes.push_back({{0, 0}, {9, 14}, {18, 0}, {27, 14}, {36, 0}});
    shapes.push_back({{0, 0}, {30, 1}, {0, 2}, {30, 3}});  // corners of almost no angle
    shapes.push_back({{0, 0}, {20, 0}, {20, 20}, {0, 20}, {0, 0}});
    for (Point d : {Point{25, 0}, Point{0, 31}, Point{17, 9}, Point{-12, 23}, Point{1, 1}}) shapes.push_back({{0, 0}, d});
    return shapes;
}

TEST(Stamps, WidePensDrawWhatQtDrawsEveryTimeAShapeComesBack) {
    const std::vector<std::vector<Point>> shapes = Shapes();
    const int styles[] = {PS_SOLID, PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_JOIN_MITER,
                          PS_GEOMETRIC | PS_ENDCAP_SQUARE | PS_JOIN_BEVEL, PS_DASH};
    for (int style : styles) {
        for (int width : {1, 2, 3, 6}) {
            auto draw = [&](QImage& img) {
                std::mt19937 rng(static_cast<unsigned>(style + width));
                QtDc dc(img);
                dc.SetViewportOrg(7, -5);
                // The sheet's rows drawn in two bands, and a clip rectangle on the second.
                std::unique_ptr<Dc> bands[2] = {dc.OpenBand(0, 150), dc.OpenBand(150, 300)};
                bands[1]->IntersectClipRect(30, 140, 330, 260);
                for (int pass = 0; pass < 3; ++pass) {
                    for (std::size_t i = 0; i < shapes.size(); ++i) {
                        const Point at{static_cast<int>(rng() % 440) - 40, static_cast<int>(rng() % 380) - 40};
                        std::vector<Point> pts = shapes[i];
                        for (Point& p : pts) p = {p.x + at.x, p.y + at.y};
                        for (auto& band : bands) {
                            band->SelectPen(Pen{style, width, RGB((i * 40) % 256, 0, pass * 90)});
                            band->SetROP2(i % 9 == 4 ? R2_WHITE : R2_COPYPEN);
                            if (pts.size() == 2) {
                                band->MoveTo(pts[0].x, pts[0].y);
                                band->LineTo(pts[1].x, pts[1].y);
                            } else {
                                band->Polyline(pts);
                            }
                        }
                    }
                }
            };
            const OnAndOff both(draw, 400, 300, qRgb(255, 255, 255));
            EXPECT_TRUE(both.Same()) << "style " << style << " width " << width;
            // Wide solid pens are kept, one stamp a shape; thin and dashed ones are Qt's.
            if (width > 1 && style != PS_DASH) {
                EXPECT_GT(both.kept, shapes.size() / 2) << style << " " << width;
                EXPECT_LE(both.kept, shapes.size()) << style << " " << width;
            } else {
                EXPECT_EQ(both.kept, 0u) << style << " " << width;
            }
        }
    }
}

// Level texts in several fonts, heights and colours, many crossing others
// (whose pixels blend: those are drawn by Qt), some cut by the band's edge
// or over ink drawn before.
// Fresh: the band is known to be paper but for what its Dc records as drawn
// (a second pass), and its texts are set without reading what they cover.
TEST(Stamps, LevelTextsDrawWhatQtDrawsOverPaperAndOverOneAnother) {
    const char* faces[] = {"DejaVu Sans", "DejaVu Serif"};
    const std::string texts[] = {"R12.5", "M8x1.25", "\x93\xfa\x96\x7b", "A", "  ", "0.05"};
    for (bool fresh : {false, true})
    for (QRgb paper : {qRgb(255, 255, 255), qRgb(0, 0, 0)}) {
        auto draw = [&](QImage& img) {
            std::mt19937 rng(paper & 0xFF);
            QtDc dc(img);
            std::unique_ptr<Dc> band = dc.OpenBand(20, 260);
            std::vector<QRect> drawn;
            if (fresh) dynamic_cast<QtDc&>(*band).RecordDrawn(&drawn, true);
            band->SetBkMode(TRANSPARENT);
            band->SelectPen(Pen{PS_SOLID, 3, RGB(90, 90, 90)});
            band->MoveTo(0, 100);
            // Fresh, a line would make the whole band drawn: its texts would be set as over ink.
            if (!fresh) band->LineTo(420, 130);
            for (int i = 0; i < 240; ++i) {
                LOGFONT lf;
                lf.lfHeight = -(12 + (i % 3) * 9);
                lf.lfWeight = i % 5 == 0 ? 700 : 400;
                lf.lfItalic = i % 7 == 0;
                std::strncpy(lf.lfFaceName, faces[i % 2], LF_FACESIZE - 1);
                band->SelectFont(lf);
                band->SetTextColor(i % 4 == 0 ? RGB(200, 0, 0) : (paper == qRgb(0, 0, 0) ? RGB(255, 255, 255) : RGB(0, 0, 0)));
                band->SetTextAlign(i % 3 == 0 ? TA_BOTTOM : i % 3 == 1 ? TA_BASELINE | TA_CENTER : TA_TOP | TA_RIGHT);
                band->TextOut(static_cast<int>(rng() % 460) - 20, static_cast<int>(rng() % 300), texts[i % 6]);
            }
        };
        const OnAndOff both(draw, 420, 280, paper);
        EXPECT_TRUE(both.Same()) << "paper " << std::hex << paper << " fresh " << fresh;
        EXPECT_GT(both.kept, 10u);
    }
}

// Black and white level texts crossing one another, drawn on a grey picture
// (DrawInGreys, as a save's second passes are): each pixel is the grey of
// what Qt draws on a 32-bit picture, and the picture stays exact. Any other
// draw makes it inexact.
TEST(Stamps, BlackAndWhiteTextsOnAGreyPictureAreTheGreysOfA32BitOne) {
    const std::string texts[] = {"R12.5", "M8x1.25", "\x93\xfa\x96\x7b", "A", "0.05"};
    auto write = [&](Dc& band, QRgb paper, int count) {
        std::mt19937 rng(paper & 0xFF);
        band.SetBkMode(TRANSPARENT);
        for (int i = 0; i < count; ++i) {
            LOGFONT lf;
            lf.lfHeight = -(12 + (i % 3) * 9);
            lf.lfItalic = i % 7 == 0;
            std::strncpy(lf.lfFaceName, i % 2 ? "DejaVu Serif" : "DejaVu Sans", LF_FACESIZE - 1);
            band.SelectFont(lf);
            band.SetTextColor(paper == qRgb(0, 0, 0) ? RGB(255, 255, 255) : RGB(0, 0, 0));
            band.SetTextAlign(i % 2 ? TA_BOTTOM : TA_BASELINE | TA_CENTER);
            band.TextOut(static_cast<int>(rng() % 460) - 20, static_cast<int>(rng() % 300), texts[i % 5]);
        }
    };
    for (bool fresh : {false, true})
    for (QRgb paper : {qRgb(255, 255, 255), qRgb(0, 0, 0)}) {
        SCOPED_TRACE(::testing::Message() << "paper " << std::hex << paper << " fresh " << fresh);
        QImage whole(420, 280, QImage::Format_RGB32);
        whole.fill(paper);
        SetStampsForTesting(false);
        {
            QtDc dc(whole);
            write(*dc.OpenBand(20, 260), paper, 240);
        }
        SetStampsForTesting(true);
        for (int pass = 0; pass < 2; ++pass) {  // stamps made, then stamps met again
            QImage grey(420, 280, QImage::Format_Grayscale8);
            grey.fill(qRed(paper));
            QtDc dc(grey);
            dc.DrawInGreys();
            std::unique_ptr<Dc> band = dc.OpenBand(20, 260);
            std::vector<QRect> drawn;
            if (fresh) dynamic_cast<QtDc&>(*band).RecordDrawn(&drawn, true);
            write(*band, paper, 240);
            EXPECT_FALSE(dynamic_cast<QtDc&>(*band).Inexact());
            int wrong = 0;
            for (int y = 0; y < whole.height(); ++y)
                for (int x = 0; x < whole.width(); ++x)
                    if (grey.constScanLine(y)[x] != qRed(whole.pixel(x, y)) || !qIsGray(whole.pixel(x, y))) ++wrong;
            EXPECT_EQ(wrong, 0) << pass;
        }
    }
    const std::function<void(Dc&)> inexact[] = {
        [](Dc& dc) { dc.LineTo(40, 50); },
        [](Dc& dc) {
            dc.SetTextColor(RGB(200, 0, 0));
            dc.TextOut(30, 40, "R12.5");
        },
        [](Dc& dc) {
            LOGFONT lf;
            lf.lfHeight = -20;
            lf.lfUnderline = 1;
            dc.SelectFont(lf);
            dc.TextOut(30, 40, "R12.5");
        },
        [](Dc& dc) { dc.FillRect(Rect{1, 1, 5, 5}, Brush::Solid(RGB(0, 0, 0))); },
    };
    for (std::size_t i = 0; i < std::size(inexact); ++i) {
        QImage grey(100, 80, QImage::Format_Grayscale8);
        grey.fill(255);
        QtDc dc(grey);
        dc.DrawInGreys();
        dc.SetBkMode(TRANSPARENT);
        inexact[i](dc);
        EXPECT_TRUE(dc.Inexact()) << i;
    }
}

// Runs kept on a thread of their own, more than fill a block of its, are put
// again on another thread and let go there, last first, once that thread is
// gone: the pixels of drawing them there.
// Texts and wide strokes whose points lie at the ends of the 32-bit range,
// as a far entity's clamped points do, under a viewport that moves them
// further: nothing is drawn, and nothing is read or written outside the
// picture or a stamp (a box moved there in 32 bits wrapped round onto it).
TEST(Stamps, TextsAndStrokesAtTheEndsOfTheRangeDrawNothing) {
    constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
    const Point ats[] = {{kMax, 100}, {kMax - 19, 100}, {kMin, 100}, {kMin + 5, 100},
                         {100, kMax}, {100, kMin},      {kMax, kMax}, {kMin, kMin}};
    for (Point origin : {Point{0, 0}, Point{7, -5}, Point{-40, 60}}) {
        QImage img(400, 300, QImage::Format_RGB32);
        img.fill(qRgb(255, 255, 255));
        const QImage paper = img.copy();
        {
            QtDc dc(img);
            dc.SetViewportOrg(origin.x, origin.y);
            dc.SetBkMode(TRANSPARENT);
            LOGFONT lf;
            lf.lfHeight = -20;
            std::strncpy(lf.lfFaceName, "DejaVu Sans", LF_FACESIZE - 1);
            dc.SelectFont(lf);
            for (int twice = 0; twice < 2; ++twice)  // the second from the stamp
                for (Point at : ats) {
                    dc.SetTextAlign(twice ? TA_BASELINE | TA_UPDATECP : TA_BOTTOM);
                    dc.MoveTo(at.x, at.y);
                    dc.TextOut(at.x, at.y, "FAR");
                    dc.SelectPen(Pen{PS_SOLID, 5, RGB(0, 0, 0)});
                    const int dx = at.x > 0 ? -8 : 8, dy = at.y > 0 ? -4 : 4;
                    dc.MoveTo(at.x, at.y);
                    dc.LineTo(at.x + dx, at.y + dy);
                    const std::vector<Point> zigzag{at, {at.x + dx, at.y}, {at.x + dx, at.y + dy}};
                    dc.Polyline(zigzag);
                }
        }
        EXPECT_TRUE(img == paper) << "origin " << origin.x << ", " << origin.y;
    }
}

TEST(Stamps, RunsKeptOnOneThreadArePutAndLetGoOnAnother) {
    const std::vector<std::vector<Point>> shapes = Shapes();
    constexpr int kRuns = 1500;
    QImage kept(400, 200, QImage::Format_RGB32), drawn(400, 200, QImage::Format_RGB32);
    kept.fill(qRgb(255, 255, 255));
    drawn.fill(qRgb(255, 255, 255));
    QtDc keptSheet(kept), drawnSheet(drawn);
    auto draw = [&](Dc& dc, int i) {
        std::vector<Point> pts = shapes[static_cast<std::size_t>(i) % shapes.size()];
        for (Point& p : pts) p = {p.x + (i * 37) % 330, p.y + 85 + (i % 4) * 5};  // across row 100
        dc.SelectPen(Pen{PS_SOLID, 2 + i % 3, RGB(0, 0, 0)});
        dc.Polyline(pts);
    };
    std::vector<std::unique_ptr<Dc::Kept>> runs(kRuns);
    std::thread maker([&] {
        std::unique_ptr<Dc> first = keptSheet.OpenBand(0, 100);
        for (int i = 0; i < kRuns; ++i) {
            first->BeginKeep();
            draw(*first, i);
            runs[static_cast<std::size_t>(i)] = first->EndKeep();
        }
    });
    maker.join();
    std::unique_ptr<Dc> second = keptSheet.OpenBand(100, 200), whole = drawnSheet.OpenBand(0, 200);
    for (int i = kRuns - 1; i >= 0; --i) {
        draw(*whole, i);
        std::unique_ptr<Dc::Kept>& run = runs[static_cast<std::size_t>(i)];
        ASSERT_NE(run, nullptr) << i;
        EXPECT_TRUE(second->PutKept(*run)) << i;
        run.reset();
    }
    EXPECT_EQ(std::memcmp(kept.constBits(), drawn.constBits(), std::size_t(kept.sizeInBytes())), 0);
}

// What a run of draws on one band put is put again on another band of the
// same sheet (the bands of a save drawn side by side): the pixels are those
// of drawing it there. A run with a draw no stamp gave is not kept.
TEST(Stamps, KeptDrawsPutOnAnotherBandAreTheDrawsThere) {
    const std::vector<std::vector<Point>> shapes = Shapes();
    struct Run {
        int width;
        int rop;
        bool twoDraws;
        bool kept;
    };
    const Run runs[] = {{3, R2_COPYPEN, false, true},   // one stamp
                        {4, R2_COPYPEN, true, true},    // a line and a polyline
                        {1, R2_COPYPEN, false, false},  // a thin pen: Qt's
                        {3, R2_NOP, false, false},      // prepared, nothing drawn
                        {3, R2_XORPEN, false, false}};  // combined with the pixels
    for (const Run& run : runs) {
        SCOPED_TRACE(::testing::Message() << "width " << run.width << " rop " << run.rop);
        QImage kept(300, 200, QImage::Format_RGB32), drawn(300, 200, QImage::Format_RGB32);
        kept.fill(qRgb(255, 255, 255));
        drawn.fill(qRgb(255, 255, 255));
        QtDc keptSheet(kept), drawnSheet(drawn);
        std::unique_ptr<Dc> first = keptSheet.OpenBand(0, 100), second = keptSheet.OpenBand(100, 200);
        std::unique_ptr<Dc> whole = drawnSheet.OpenBand(0, 200);
        int put = 0;
        for (std::size_t i = 0; i < shapes.size(); ++i) {
            std::vector<Point> pts = shapes[i];
            // Across the bands' edge at row 100.
            for (Point& p : pts) p = {p.x + static_cast<int>(20 + 23 * i % 150), p.y + 90 + static_cast<int>(i % 3) * 5};
            auto draw = [&](Dc& dc) {
                dc.SelectPen(Pen{PS_SOLID, run.width, RGB(0, 0, i * 20 % 256)});
                dc.SetROP2(run.rop);
                if (run.twoDraws) {
                    dc.MoveTo(pts.front().x, pts.front().y);
                    dc.LineTo(pts.front().x + 9, pts.front().y + 12);
                }
                dc.Polyline(pts);
            };
            draw(*whole);
            first->BeginKeep();
            draw(*first);
            const std::unique_ptr<Dc::Kept> what = first->EndKeep();
            EXPECT_EQ(what != nullptr, run.kept) << i;
            if (what && second->PutKept(*what)) ++put;
            else draw(*second);
        }
        if (run.kept) {
            EXPECT_EQ(put, static_cast<int>(shapes.size()));
        }
        EXPECT_EQ(std::memcmp(kept.constBits(), drawn.constBits(), std::size_t(kept.sizeInBytes())), 0);
    }
    // Drawn clear of the band, a shape gives no stamp to keep; a band
    // recording what it draws (a second pass) puts nothing kept.
    QImage img(300, 200, QImage::Format_RGB32);
    img.fill(qRgb(255, 255, 255));
    QtDc sheet(img);
    std::unique_ptr<Dc> band = sheet.OpenBand(0, 100);
    band->SelectPen(Pen{PS_SOLID, 3, RGB(0, 0, 0)});
    band->BeginKeep();
    band->MoveTo(10, 150);
    band->LineTo(90, 160);
    EXPECT_EQ(band->EndKeep(), nullptr);
    band->BeginKeep();
    band->MoveTo(10, 50);
    band->LineTo(90, 60);
    const std::unique_ptr<Dc::Kept> line = band->EndKeep();
    ASSERT_NE(line, nullptr);
    std::vector<QRect> recorded;
    dynamic_cast<QtDc&>(*band).RecordDrawn(&recorded);
    EXPECT_FALSE(band->PutKept(*line));
}

}  // namespace
}  // namespace tw::qtgdi
