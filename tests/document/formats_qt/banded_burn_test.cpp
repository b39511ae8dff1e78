// Layer bitmaps drawn in bands of rows through the Qt surface: the bits are
// those of the whole sheet drawn at once, however thin the bands, with
// lines steep and flat, wide and dashed, curves, arrows, texts and raster
// crossing band edges; and the memory is that of one band.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <mutex>
#include <random>

#include "document/formats/format_fixture.h"
#include "entities/draw_bodies.h"
#include "entities/elem_basic.h"
#include "entities/elem_ellipse.h"
#include "entities/elem_fill.h"
#include "entities/elem_poly.h"
#include "entities/elem_text.h"
#include "entities/font_table.h"
#include "entities/services.h"
#include "exchange/bmp_writer.h"
#include "platform/gdi/parallel.h"
#include "platform/qt/qt_bitmap_surface.h"

namespace tw::document::testing {
namespace {

class BandedBurn : public FormatTest {
public:
    void SetUp() override {
        FormatTest::SetUp();
        gdi::InstallBitmapSurfaceFactory(qtgdi::MakeQtBitmapSurface);
        // 120 x 60 mm at 300 dpi: 1417 x 708 pixels.
        settings::CurrentSettings().paper.width = 120;
        settings::CurrentSettings().paper.height = 60;
    }
    void TearDown() override {
        qtgdi::SetBandBytesForTesting(0);
        gdi::InstallBitmapSurfaceFactory(nullptr);
        FormatTest::TearDown();
    }

    // Texts in fonts of the drawing's (plain, bold, italic, underlined with
    // trailing spaces, Japanese; small and large; one line and three).
    void AddTextsOfEveryStyle() {
        struct Style {
            const char* face;
            int weight, italic, underline;
        };
        const Style styles[] = {{"Arial", 400, 0, 0}, {"Arial", 700, 0, 0}, {"Arial", 400, 1, 0},
                                {"Arial", 400, 0, 1}, {"\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e", 400, 0, 0}};
        const char* texts[] = {"R12.5", "gjpq|   ", "\x90\x7d\x96\xca", "A\r\nB\r\nC"};
        int i = 0;
        for (const Style& style : styles) {
            gdi::LOGFONT lf;
            lf.lfHeight = -20;
            lf.lfWeight = style.weight;
            lf.lfItalic = static_cast<std::uint8_t>(style.italic);
            lf.lfUnderline = static_cast<std::uint8_t>(style.underline);
            lf.lfCharSet = style.face[0] == 'A' ? gdi::DEFAULT_CHARSET : gdi::SHIFTJIS_CHARSET;
            gdi::SetFaceName(lf, style.face);
            const int font = GetDocFontTable().AddFont(lf);
            for (const char* text : texts)
                for (double height : {0.8, 2.5, 9.0}) {
                    auto t = std::make_unique<CElemText>();
                    t->m_text = text;
                    t->m_pos = {4.0 + (i % 6) * 19, 8.0 + (i / 6) * 2.9 + height};
                    t->m_height = height;
                    t->m_textWidth = 4 * height;
                    t->m_font = font;
                    Add(std::move(t));
                    ++i;
                }
        }
    }

    void AddMixedDrawing() {
        std::mt19937 rng(88);
        std::uniform_real_distribution<double> px(-5, 125), py(-5, 65), size(0.2, 30), unit(0, 1);
        for (int i = 0; i < 700; ++i) {
            const CDPoint c{px(rng), py(rng)};
            const double r = size(rng) / 2;
            std::unique_ptr<CElement> e;
            LineStyle style;
            style.width = static_cast<int>(rng() % 16);
            if (i % 3 == 0) style.width = 0;
            style.type = static_cast<int>(rng() % 5);
            switch (i % 9) {
            case 0:
            case 1: {
                // Steep, flat and sloped lines, some running across the sheet.
                auto l = std::make_unique<CElemLine>();
                const double a = unit(rng) * 6.283, n = i % 7 == 0 ? 80 : 2 * r;
                l->m_start = c;
                l->m_end = {c.x + n * std::cos(a) * (i % 4 == 0 ? 0.02 : 1), c.y + n * std::sin(a)};
                l->m_style = style;
                e = std::move(l);
                break;
            }
            case 2: {
                auto a = std::make_unique<CElemArc>();
                a->m_center = c;
                a->m_radius = r;
                a->m_start = {c.x + r, c.y};
                a->m_end = {c.x - r * 0.6, c.y - r * 0.8};
                a->m_style = style;
                e = std::move(a);
                break;
            }
            case 3: {
                auto k = std::make_unique<CElemCirc>();
                k->m_center = c;
                k->m_radius = r;
                k->m_style = style;
                e = std::move(k);
                break;
            }
            case 4: {
                auto p = std::make_unique<CElemPoly>();
                for (int v = 0; v < 7; ++v) p->m_pts.push_back({c.x + 2 * r * unit(rng), c.y + 2 * r * unit(rng)});
                p->m_open = i % 2;
                p->m_style = style;
                e = std::move(p);
                break;
            }
            case 5: {
                auto o = std::make_unique<CElemOval>();
                o->m_center = c;
                o->m_rx = r;
                o->m_ry = r * unit(rng);
                o->m_rotation = unit(rng) * 3;
                o->m_style = style;
                e = std::move(o);
                break;
            }
            case 6: {
                auto o = std::make_unique<CElemEArc>();
                o->m_center = c;
                o->m_rx = r;
                o->m_ry = r / 2;
                o->m_rotation = unit(rng);
                o->m_start = {c.x + r, c.y};
                o->m_end = {c.x, c.y + r};
                o->m_style = style;
                e = std::move(o);
                break;
            }
            case 7: {
                auto w = std::make_unique<CElemArrow>();
                w->m_pts[0] = c;
                w->m_pts[1] = {c.x + r, c.y + r / 4};
                w->m_pts[2] = {c.x, c.y + r / 2};
                w->m_style = style;
                e = std::move(w);
                break;
            }
            default: {
                auto t = std::make_unique<CElemText>();
                t->m_text = "Band 88";
                t->m_pos = c;
                t->m_height = 1 + r / 3;
                t->m_textWidth = 2 + r;
                e = std::move(t);
                break;
            }
            }
            Add(std::move(e));
        }
        CRasterLayer* layer = doc_->GetActiveLayer();
        Paint(layer, 100, 3, 900, 5);
        Paint(layer, 400, 0, 402, 700);
        Paint(layer, 10, 300, 1400, 340);
    }

    // An A0 sheet at 300 dpi with n lines and n circles of every width spread
    // over all of it, and (texts) a text beside every third circle.
    void OpenA0At300(int n, bool texts) {
        settings::CurrentSettings().paper.index = 5;  // A0
        settings::CurrentSettings().paper.orientation = 1;
        OpenAt(300);
        for (int i = 0; i < n; ++i) {
            const double x = 20 + (i * 37) % 1150, y = 20 + (i * 53) % 800;
            Add(MakeLine(x, y, x + 30, y + (i % 2 ? 25 : 0)));
            auto k = std::make_unique<CElemCirc>();
            k->m_center = {x, y};
            k->m_radius = 5;
            k->m_style.width = i % 16;
            Add(std::move(k));
            if (!texts || i % 3) continue;
            auto t = std::make_unique<CElemText>();
            t->m_text = "R12.5";
            t->m_pos = {x + 8, y + 4};
            t->m_height = 2.5;
            t->m_textWidth = 8;
            Add(std::move(t));
        }
    }

    std::vector<std::uint8_t> Burn(std::size_t bandBytes, int content, int invert) {
        qtgdi::SetBandBytesForTesting(bandBytes);
        MonoBitmapInfo info;
        std::vector<std::uint8_t> bits;
        EXPECT_EQ(doc_->CreateLayerDib(&info, &bits, content, invert, 0), 1);
        return bits;
    }
};

// One thread and bands one at a time, then five threads and bands side by
// side (the text pass stays on one thread), and blank bands left undrawn.
TEST_F(BandedBurn, BandsGiveTheBitsOfTheWholeSheet) {
    OpenAt(300);
    AddMixedDrawing();
    constexpr std::size_t kStride = 1417 * 4;
    for (int threads : {1, 5}) {
        gdi::parallel_testing::SetThreads(threads);
        for (int content : {1, 5})
            for (int invert : {0, 1}) {
                SCOPED_TRACE(::testing::Message() << threads << " threads, content " << content << " invert " << invert);
                const std::vector<std::uint8_t> whole = Burn(std::size_t(1) << 30, content, invert);
                ASSERT_FALSE(whole.empty());
                EXPECT_NE(std::count(whole.begin(), whole.end(), std::uint8_t(0)), static_cast<long>(whole.size()));
                for (std::size_t rows : {3, 64, 333}) {
                    SCOPED_TRACE(rows);
                    EXPECT_TRUE(Burn(rows * threads * kStride, content, invert) == whole);
                }
            }
    }
    gdi::parallel_testing::SetThreads(0);
}

// Bands side by side draw their first pass in the narrower picture: wide
// lines and circles and the raster's runs all of them, and the bits are
// those of the sheet drawn whole. A one-pixel sloped line (which Qt draws
// slowly there) has its band drawn again in the whole picture, and the bands
// after it are drawn there: the same bits.
TEST_F(BandedBurn, FirstPassesInTheNarrowerPictureGiveTheBitsOfTheWholeSheet) {
    OpenAt(300);
    for (int i = 0; i < 60; ++i) {
        auto k = std::make_unique<CElemCirc>();
        k->m_center = {5.0 + i * 1.9, 5.0 + (i * 13) % 50};
        k->m_radius = 1 + i % 7;
        k->m_style.width = i % 5;
        Add(std::move(k));
        auto l = MakeLine(3.0 + i * 1.9, 2, 8.0 + i * 1.8, 58);
        l->m_style.width = 1 + i % 4;
        Add(std::move(l));
    }
    CRasterLayer* layer = doc_->GetActiveLayer();
    Paint(layer, 100, 3, 900, 5);
    Paint(layer, 10, 300, 1400, 340);
    constexpr std::size_t kStride = 1417 * 4;
    gdi::parallel_testing::SetThreads(5);
    for (bool thin : {false, true}) {
        SCOPED_TRACE(thin);
        if (thin) {
            settings::CurrentSettings().lineWidths.widths[15] = 0.02;
            auto l = MakeLine(10, 24, 110, 30);  // across the raster's rows 300 to 340
            l->m_style.width = 15;
            Add(std::move(l));
        }
        const std::vector<std::uint8_t> whole = Burn(std::size_t(1) << 30, 5, 0);
        ASSERT_FALSE(whole.empty());
        qtgdi::TakeNarrowCountsForTesting();
        EXPECT_TRUE(Burn(20 * 7 * kStride, 5, 0) == whole);
        const qtgdi::NarrowCounts counts = qtgdi::TakeNarrowCountsForTesting();
        // 36 bands of 20 rows. The bands in hand when the first was drawn
        // again may be too, and those had after it are drawn whole.
        if (thin) {
            EXPECT_GT(counts.narrow, 0);
            EXPECT_TRUE(counts.redrawn >= 1 && counts.redrawn <= 7) << counts.redrawn;
        } else {
            EXPECT_EQ(counts.narrow, 36);
            EXPECT_EQ(counts.redrawn, 0);
        }
    }
    gdi::parallel_testing::SetThreads(0);
}

// A drawing with hatchings (its raster pass then collects the runs for them)
// drawn in bands, one at a time: the bits of the whole sheet.
TEST_F(BandedBurn, HatchingsInBandsGiveTheBitsOfTheWholeSheet) {
    InstallStandardDrawBodies();
    OpenAt(300);
    Add(MakeLine(5, 5, 110, 55));
    for (int i = 0; i < 12; ++i) {
        auto loop = std::make_unique<CElemFillLoop>();
        loop->m_kind = i % 3;
        if (i % 3 == 1) loop->m_params = {30.0 + i, 1.5};
        if (i % 3 == 2) loop->m_params = {45, 100.0 + i, 2, 2.5};
        const double x = 4 + 9 * i, y = 3 + 4 * i, w = 7 + i, h = 5 + 2 * i;
        loop->m_pts = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}, {x, y}};
        auto fill = std::make_unique<CElemFill>();
        fill->AddLoop(std::move(loop));
        Add(std::move(fill));
    }
    CRasterLayer* layer = doc_->GetActiveLayer();
    Paint(layer, 100, 3, 900, 5);
    Paint(layer, 10, 300, 1400, 340);
    constexpr std::size_t kStride = 1417 * 4;
    for (int content : {1, 5}) {
        SCOPED_TRACE(content);
        const std::vector<std::uint8_t> whole = Burn(std::size_t(1) << 30, content, 0);
        ASSERT_FALSE(whole.empty());
        for (std::size_t rows : {7, 100})
            EXPECT_TRUE(Burn(rows * kStride, content, 0) == whole);
    }
    ResetDrawBodies();
}

// A hatching burnt into a layer bitmap and saved as TIFF: its strokes lie
// inside its loop, well clear of the outline (a one-colour draw has no view,
// and it once made no region for the loop, so every export lost it).
TEST_F(BandedBurn, HatchingsReachTheBitmapAndTheSavedTiff) {
    InstallStandardDrawBodies();
    OpenAt(300);
    for (int kind : {0, 1, 2}) {
        auto loop = std::make_unique<CElemFillLoop>();
        loop->m_kind = kind;
        const double x = 10 + 35 * kind;
        loop->m_pts = {{x, 10}, {x + 30, 10}, {x + 30, 40}, {x, 40}, {x, 10}};
        if (kind == 1) loop->m_params = {30, 2};
        if (kind == 2) loop->m_params = {45, 135, 3, 3};
        auto fill = std::make_unique<CElemFill>();
        fill->AddLoop(std::move(loop));
        Add(std::move(fill));
    }
    constexpr double kDots = 300 / 25.4;
    // Black pixels of rows y, columns x, within the square 3 mm inside kind k's loop.
    auto inside = [&](auto black, int k) {
        int n = 0;
        const double x0 = 10 + 35 * k + 3;
        for (int y = static_cast<int>(13 * kDots); y < static_cast<int>(37 * kDots); ++y)
            for (int x = static_cast<int>(x0 * kDots); x < static_cast<int>((x0 + 24) * kDots); ++x) n += black(x, y);
        return n;
    };
    MonoBitmapInfo info;
    std::vector<std::uint8_t> bits;
    ASSERT_EQ(doc_->CreateLayerDib(&info, &bits, 1, 0, 0), 1);
    const int stride = (info.header.biWidth + 31) / 32 * 4, height = info.header.biHeight;
    auto bitmapBlack = [&](int x, int y) {
        // Bottom-up rows.
        return (bits[static_cast<std::size_t>(height - 1 - y) * stride + x / 8] >> (7 - x % 8)) & 1;
    };
    const std::string path = Path("hatched.tif");
    ASSERT_EQ(doc_->OnSaveDocument(path.c_str()), 1);
    TPicture* saved = ImportPage(path, 0);
    ASSERT_NE(saved, nullptr);
    auto savedBlack = [&](int x, int y) { return TPicturePixelIsBlack(saved, x, y) ? 1 : 0; };
    for (int k : {0, 1, 2}) {
        SCOPED_TRACE(k);
        EXPECT_GT(inside(bitmapBlack, k), 100);
        EXPECT_EQ(inside(savedBlack, k), inside(bitmapBlack, k));
    }
    // Solid (kind 0) covers all of it, a hatching some of it.
    EXPECT_EQ(inside(savedBlack, 0), inside([](int, int) { return 1; }, 0));
    EXPECT_LT(inside(savedBlack, 1), inside(savedBlack, 0) / 2);
    rastFreeImage(saved);
    ResetDrawBodies();
}

// Keeps a copy of each row as it is told final, or declines the rows. In a
// ring of rows (8 at once) it takes them only when asked whether it has
// (and at the last row): a row whose place was written again before is
// copied wrong.
class CopyingSink : public MonoRowsSink {
public:
    enum Take { kNone, kAll, kInARing };
    explicit CopyingSink(Take take) : take_(take) {}
    bool Begin(const MonoBitmapInfo& info, const std::uint8_t* bits, int ringRows) override {
        begun = true;
        if (take_ == kNone || (ringRows > 0 && (take_ != kInARing || ringRows % 8 != 0))) return false;
        ring = ringRows;
        bits_ = bits;
        stride_ = static_cast<std::size_t>((info.header.biWidth + 31) / 32 * 4);
        height_ = info.header.biHeight;
        copy.assign(stride_ * static_cast<std::size_t>(height_), 0);
        return true;
    }
    void RowsReady(int rows) override {
        std::lock_guard<std::mutex> lock(mutex_);
        told_ = std::max(told_, std::min(rows, height_));
        if (take_ != kInARing || told_ == height_) CopyTold();
    }
    int RowsTaken() const override {
        std::lock_guard<std::mutex> lock(mutex_);
        CopyTold();
        return done_;
    }
    int RowsAtOnce(const MonoBitmapInfo&) const override { return take_ == kInARing ? 8 : 0; }

    bool begun = false;
    int ring = 0;
    mutable std::vector<std::uint8_t> copy;

private:
    void CopyTold() const {
        for (; done_ < told_; ++done_) {
            const int place = ring > 0 ? ring - 1 - done_ % ring : height_ - 1 - done_;  // bottom-up
            std::memcpy(copy.data() + static_cast<std::size_t>(height_ - 1 - done_) * stride_,
                        bits_ + static_cast<std::size_t>(place) * stride_, stride_);
        }
    }

    Take take_;
    const std::uint8_t* bits_ = nullptr;
    std::size_t stride_ = 0;
    int height_ = 0, told_ = 0;
    mutable int done_ = 0;
    mutable std::mutex mutex_;
};

// Texts in a few rows only: the text pass leaves the other bands undrawn,
// and the bits are those of the sheet drawn whole, in either pass.
TEST_F(BandedBurn, BandsNoEntityReachesStayPaper) {
    OpenAt(300);
    for (int i = 0; i < 6; ++i) {
        auto t = std::make_unique<CElemText>();
        t->m_text = "Band 88";
        t->m_pos = {10.0 + 15 * i, 30};
        t->m_height = 3;
        t->m_textWidth = 12;
        Add(std::move(t));
    }
    Add(MakeLine(5, 50, 100, 50));
    constexpr std::size_t kStride = 1417 * 4;
    for (int invert : {0, 1}) {
        SCOPED_TRACE(invert);
        const std::vector<std::uint8_t> whole = Burn(std::size_t(1) << 30, 1, invert);
        ASSERT_FALSE(whole.empty());
        EXPECT_NE(std::count(whole.begin(), whole.end(), std::uint8_t(0)), static_cast<long>(whole.size()));
        EXPECT_TRUE(Burn(16 * kStride, 1, invert) == whole);
    }
    // Through a sink that takes the rows in a ring: a band no entity
    // reaches writes its rows of paper all the same (its place held another
    // band's rows).
    gdi::parallel_testing::SetThreads(5);
    qtgdi::SetBandBytesForTesting(16 * 5 * kStride);
    MonoBitmapInfo info;
    std::vector<std::uint8_t> expected, left;
    ASSERT_EQ(doc_->CreateLayerDibWithTexts(info, expected, 1, 1, 0), 1);
    CopyingSink sink(CopyingSink::kInARing);
    ASSERT_EQ(doc_->CreateLayerDibWithTexts(info, left, 1, 1, 0, &sink), 1);
    EXPECT_GT(sink.ring, 0);
    EXPECT_TRUE(left.empty());
    EXPECT_TRUE(sink.copy == expected);
    gdi::parallel_testing::SetThreads(0);
}

// Bands side by side whose rows cannot be had at the first band or at the
// first band past the first huge page: the bitmap fails, with its texts or
// without (and nothing waits for a band that never comes).
TEST_F(BandedBurn, ABandThatCannotBeHadFailsTheBitmap) {
    OpenAt(300);
    AddMixedDrawing();
    constexpr std::size_t kStride = 1417 * 4;
    gdi::parallel_testing::SetThreads(5);
    for (int after : {0, 1}) {
        SCOPED_TRACE(after);
        qtgdi::SetBandBytesForTesting(10 * 5 * kStride);
        qtgdi::FailRowsAfterForTesting(after);
        MonoBitmapInfo info;
        std::vector<std::uint8_t> bits;
        EXPECT_EQ(doc_->CreateLayerDib(&info, &bits, 5, 0, 0), 0);
        // The same with the text pass drawn in the same bands.
        qtgdi::FailRowsAfterForTesting(after);
        EXPECT_EQ(doc_->CreateLayerDibWithTexts(info, bits, 7, 1, 0), 0);
        qtgdi::FailRowsAfterForTesting(-1);

    }
    EXPECT_FALSE(Burn(10 * 5 * kStride, 5, 0).empty());
    gdi::parallel_testing::SetThreads(0);
}

// Texts of the drawing's fonts drawn in bands as thin as three rows, a band
// leaving out the texts whose glyphs lie clear of it, and merged as the
// second pass of such bands: the bits of the sheet drawn whole.
TEST_F(BandedBurn, TextsOfEveryStyleInThinBandsGiveTheBitsOfTheWholeSheet) {
    OpenAt(300);
    // The fonts are the program's: the next tests' texts keep the default one.
    struct KeepFonts {
        CFontTable saved = GetDocFontTable();
        ~KeepFonts() { GetDocFontTable() = saved; }
    } keep;
    AddTextsOfEveryStyle();
    constexpr std::size_t kStride = 1417 * 4;
    for (int threads : {1, 5}) {
        gdi::parallel_testing::SetThreads(threads);
        SCOPED_TRACE(threads);
        const std::vector<std::uint8_t> whole = Burn(std::size_t(1) << 30, 1, 1);
        ASSERT_FALSE(whole.empty());
        EXPECT_NE(std::count(whole.begin(), whole.end(), std::uint8_t(0)), static_cast<long>(whole.size()));
        for (std::size_t rows : {3, 17}) {
            EXPECT_TRUE(Burn(rows * kStride, 1, 1) == whole) << rows;
            // The same texts as the second pass of bands drawn side by side,
            // where only what they reached is put, over a blank first pass.
            qtgdi::SetBandBytesForTesting(rows * threads * kStride);
            MonoBitmapInfo merged;
            std::vector<std::uint8_t> bits;
            qtgdi::TakeNarrowCountsForTesting();
            ASSERT_EQ(doc_->CreateLayerDibWithTexts(merged, bits, 1, 1, 0), 1);
            EXPECT_TRUE(bits == whole) << rows;
            // Side by side, the second passes are drawn in a grey picture;
            // those with an underlined text again in the whole one.
            const qtgdi::NarrowCounts counts = qtgdi::TakeNarrowCountsForTesting();
            if (threads > 1) {
                EXPECT_GT(counts.redrawnAgain, 0) << rows;
            }
        }
    }
    gdi::parallel_testing::SetThreads(0);
}

// An A0 sheet at 300 dpi (17 MB in one bit) with entities over all of it: the
// bitmap's memory rises by no more than the 1-bit sheet and 64 MB (a sheet
// of 32-bit pixels would be 558 MB). Measured in a child process of its own.
TEST_F(BandedBurn, AnA0SheetAt300DpiNeedsItsBitmapAndLittleMore) {
    OpenA0At300(400, false);
    auto resident = [] {
        std::ifstream in("/proc/self/statm");
        long size = 0, pages = 0;
        in >> size >> pages;
        return pages * sysconf(_SC_PAGESIZE);
    };
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const long start = resident();
        MonoBitmapInfo info;
        std::vector<std::uint8_t> bits;
        const int ok = doc_->CreateLayerDib(&info, &bits, 5, 0, 0);
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        const long rise = u.ru_maxrss * 1024 - start;
        const long sheet = static_cast<long>(bits.size());
        _exit(ok == 1 && sheet > (16L << 20) && rise < sheet + (64L << 20) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The text pass drawn into the bits of the first: the bits of the two passes
// drawn apart and OR-ed, through the Qt surface (merged band by band, on one
// thread and on five) and through the 1-bit back end (which cannot merge, so
// the passes are drawn apart and the caller's bits are given back to it).
TEST_F(BandedBurn, TextsMergedIntoTheDrawingAreTheTwoPassesOred) {
    OpenAt(300);
    AddMixedDrawing();
    constexpr std::size_t kStride = 1417 * 4;
    for (bool qt : {true, false}) {
        gdi::InstallBitmapSurfaceFactory(qt ? qtgdi::MakeQtBitmapSurface : nullptr);
        for (int threads : {1, 5}) {
            gdi::parallel_testing::SetThreads(threads);
            for (std::size_t rows : {40, 100000}) {
                SCOPED_TRACE(::testing::Message() << (qt ? "Qt, " : "1-bit, ") << threads << " threads, " << rows);
                qtgdi::SetBandBytesForTesting(rows * threads * kStride);
                MonoBitmapInfo info, textInfo;
                std::vector<std::uint8_t> expected, texts;
                ASSERT_EQ(doc_->CreateLayerDib(&info, &expected, 7, 0, 0), 1);
                ASSERT_EQ(doc_->CreateLayerDib(&textInfo, &texts, 1, 1, 0), 1);
                ASSERT_EQ(texts.size(), expected.size());
                if (qt) {
                    EXPECT_GT(std::count(texts.begin(), texts.end(), std::uint8_t(0)), 0);
                }
                for (std::size_t i = 0; i < texts.size(); ++i) expected[i] |= texts[i];

                MonoBitmapInfo merged;
                std::vector<std::uint8_t> bits;
                ASSERT_EQ(doc_->CreateLayerDibWithTexts(merged, bits, 7, 1, 0), 1);
                EXPECT_TRUE(bits == expected);
                EXPECT_EQ(merged.colors[0].rgbRed, 255);  // white first, as the first pass's

                // Told to a sink as the rows are final, where the texts are
                // drawn in the bands: a sink that takes every row is left
                // the only holder of the bits (in a ring of rows smaller
                // than the sheet where it takes them so); one that
                // declines, not.
                for (CopyingSink::Take take : {CopyingSink::kAll, CopyingSink::kInARing, CopyingSink::kNone}) {
                    SCOPED_TRACE(take);
                    CopyingSink sink(take);
                    MonoBitmapInfo told;
                    std::vector<std::uint8_t> left;
                    ASSERT_EQ(doc_->CreateLayerDibWithTexts(told, left, 7, 1, 0, &sink), 1);
                    EXPECT_EQ(sink.begun, qt && threads > 1 && rows == 40);
                    if (sink.begun && take != CopyingSink::kNone) {
                        EXPECT_TRUE(left.empty());
                        EXPECT_TRUE(sink.copy == expected);
                        if (take == CopyingSink::kInARing) {
                            EXPECT_GT(sink.ring, 0);
                            EXPECT_LT(sink.ring, 708);
                        }
                    } else {
                        EXPECT_TRUE(left == expected);
                    }
                }
            }
        }
    }
    gdi::parallel_testing::SetThreads(0);
}

// An A0 drawing at 300 dpi saved as TIFF in a child process whose data may
// grow by the 1-bit sheet and 64 MB only (a limit that counts every page the
// bands make writable): it saves, and the file reads back. With room for the
// sheet but not for a band, the save fails with its message, and the file
// that was there stays as it was.
TEST_F(BandedBurn, AnA0DrawingSavesAsTiffUnderALimitOnItsMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer cannot map its shadow under a limit on the data";
#endif
    OpenA0At300(600, true);
    CRasterLayer* layer = doc_->GetActiveLayer();
    TPicture* p = layer->m_hCurrent;
    Paint(layer, 50, 50, p->columns - 51, 57);
    const long sheet = static_cast<long>((p->columns + 31) / 32 * 4) * p->rows;
    ASSERT_GT(sheet, 16L << 20);

    const std::string path = Path("a0.tif");
    const Bytes before{'I', 'I', 42, 0};
    WriteAll(path, before);
    auto dataBytes = [] {
        std::ifstream in("/proc/self/status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("VmData:", 0) == 0) return std::stol(line.substr(7)) * 1024;
        return 0L;
    };
    for (bool room : {false, true}) {
        SCOPED_TRACE(room);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The drawing threads (their stacks count as data) exist before.
            gdi::ParallelFor(8, [](int) {});
            const rlim_t limit = static_cast<rlim_t>(dataBytes() + sheet + (room ? 64L << 20 : 1L << 20));
            const rlimit r{limit, limit};
            if (setrlimit(RLIMIT_DATA, &r) != 0) _exit(2);
            messages_.Clear();
            const int ok = doc_->OnSaveDocument(path.c_str());
            const bool told = !messages_.Messages().empty() && messages_.Messages().back().id == 50016;
            _exit(room ? (ok == 1 ? 0 : 1) : (ok == 0 && told ? 0 : 1));
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0);
        if (!room) {
            EXPECT_EQ(ReadAll(path), before);
        }
    }
    TPicture* saved = ImportPage(path, 0);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->columns, p->columns);
    EXPECT_EQ(saved->rows, p->rows);
    EXPECT_TRUE(TPicturePixelIsBlack(saved, 60, 53));
    rastFreeImage(saved);
}

}  // namespace
}  // namespace tw::document::testing
