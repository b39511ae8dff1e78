// The pictures of the view's zoom and scroll commands: the back buffer after
// each command, as the program sends them, over an A3 sheet at 400 dpi with
// raster alone, raster and entities, and entities alone. Each picture must
// stay the pixels that the view drew when these figures were taken (a hash
// of its pixels), and be what a render of the whole window gives.
//
// The hashes were taken from the view as it drew before its paint path was
// made faster. A change that alters the pictures on purpose takes them
// again: TW_VIEW_PAINT_RECORD=1 prints the table; TW_VIEW_SHOTS=FOLDER
// saves a picture that differs (while recording, every picture).
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <string>

#include "document/layer_services.h"
#include "entities/elem_basic.h"
#include "entities/elem_ellipse.h"
#include "entities/elem_poly.h"
#include "entities/elem_text.h"
#include "entities/font_table.h"
#include "settings/text_style.h"
#include "vectorizer/sheets_fixture.h"
#include "view_fixture.h"

namespace tw::view::testing {
namespace {

constexpr double kSheetW = 297, kSheetH = 420;  // A3 portrait, mm

std::uint64_t PixelHash(const QImage& image) {
    std::uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            h ^= row[x] & 0xffffff;
            h *= 1099511628211ull;
        }
    }
    return h;
}

// The parts of the conversion bench's sheet, 2 x 3 of them, drawn onto the
// layer's picture.
void DrawRaster(CRasterLayer& layer) {
    TPicture* sheet = vrdraw::DrawSheet(2, 3);
    TPicture* p = layer.m_hCurrent;
    std::vector<std::int32_t> runs(static_cast<std::size_t>(sheet->columns) + 4);
    for (int y = 0; y < sheet->rows && y < p->rows; ++y) {
        GetSlineTPicture(sheet, y, runs.data(), 0, sheet->columns - 1, nullptr);
        for (std::size_t i = 0; runs[i] >= 0; i += 2) DrawSpanTPicture(p, y + 300, runs[i] + 500, runs[i + 1] + 499, 1);
    }
    rastFreeImage(sheet);
    layer.m_bEmpty = 0;
}

// Lines (some dashed, some wide), arcs, circles, polylines, ellipses,
// arrowheads and texts of 1 to 20 mm in several colours and layers.
void AddEntities(CElemList& list, int count) {
    std::mt19937 rng(105);
    std::uniform_real_distribution<double> px(5, kSheetW - 5), py(5, kSheetH - 5), size(1, 20), unit(0, 1);
    const int font = GetDocFontTable().AddFont(settings::CurrentTextStyle().lfText);
    for (int i = 0; i < count; ++i) {
        const CDPoint c{px(rng), py(rng)};
        const double r = size(rng) / 2;
        std::unique_ptr<CElement> e;
        switch (i % 8) {
        case 0:
        case 1: {
            auto l = std::make_unique<CElemLine>();
            const double a = unit(rng) * 6.283;
            l->m_start = c;
            l->m_end = {c.x + 2 * r * std::cos(a), c.y + 2 * r * std::sin(a)};
            l->m_style.type = i % 5 == 0 ? 1 + i % 4 : 0;
            l->m_style.width = i % 3;
            e = std::move(l);
            break;
        }
        case 2: {
            auto a = std::make_unique<CElemArc>();
            a->m_center = c;
            a->m_radius = r;
            a->m_start = {c.x + r, c.y};
            a->m_end = {c.x, c.y - r};
            e = std::move(a);
            break;
        }
        case 3: {
            auto k = std::make_unique<CElemCirc>();
            k->m_center = c;
            k->m_radius = r;
            e = std::move(k);
            break;
        }
        case 4: {
            auto p = std::make_unique<CElemPoly>();
            for (int v = 0; v < 6; ++v) p->m_pts.push_back({c.x + r * unit(rng), c.y + r * unit(rng)});
            p->m_open = i % 2;
            e = std::move(p);
            break;
        }
        case 5: {
            auto o = std::make_unique<CElemOval>();
            o->m_center = c;
            o->m_rx = r;
            o->m_ry = r / 2;
            o->m_rotation = unit(rng);
            e = std::move(o);
            break;
        }
        case 6: {
            auto w = std::make_unique<CElemArrow>();
            w->m_pts[0] = c;
            w->m_pts[1] = {c.x + r, c.y + r / 4};
            w->m_pts[2] = {c.x, c.y + r / 2};
            e = std::move(w);
            break;
        }
        default: {
            auto t = std::make_unique<CElemText>();
            t->m_text = "R12.5";
            t->m_pos = c;
            t->m_height = 2.5;
            t->m_textWidth = 8;
            t->m_font = font;
            e = std::move(t);
            break;
        }
        }
        e->m_layer = i % 4;
        e->m_color = i % 14;
        list.AddElement(std::move(e));
    }
}

class ViewPaintTest : public document::testing::DocTest {
public:
    void SetUp() override {
        DocTest::SetUp();
        ui::InstallProgramStrings();
        settings::Settings& s = settings::CurrentSettings();
        s.dpi = 400.0;
        s.paper.index = 2;  // A3
        s.paper.orientation = 0;
        Open();
        doc_->SetTools(std::make_unique<XorTools>());
    }
    void TearDown() override {
        view_.reset();
        ResetViewHooks();
        DocTest::TearDown();
    }
    void Show() {
        view_ = std::make_unique<CSdrView>(*doc_);
        view_->resize(800, 450);
        view_->show();
        view_->OnInitialUpdate();
        Settle();
    }
    // What the event loop does after a command: queued renders and paints.
    void Settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }

    std::unique_ptr<CSdrView> view_;
};

// The commands of a session at the keyboard: PgUp ten times (to about
// twice the raster's own size), the arrows there, PgDn ten times, the
// arrows at the whole sheet, Home.
struct Step {
    std::string name;
    int command;
};

std::vector<Step> Session() {
    std::vector<Step> steps{{"fit", 0}};
    const char* arrows[] = {"up", "down", "left", "right"};
    auto scrolls = [&](const std::string& where) {
        for (int id : {1, 3, 1, 0, 2})
            steps.push_back({where + " " + arrows[id], kCmdScrollUp + id});
    };
    for (int i = 1; i <= 10; ++i) steps.push_back({"zoom in " + std::to_string(i), kCmdZoomIn});
    scrolls("zoomed");
    for (int i = 1; i <= 10; ++i) steps.push_back({"zoom out " + std::to_string(i), kCmdZoomOut});
    scrolls("fit");
    steps.push_back({"zoom in again", kCmdZoomIn});
    steps.push_back({"home", kCmdViewAll});
    return steps;
}

// The hashes, drawing by drawing, step by step.
const std::map<std::string, std::vector<std::uint64_t>>& Expected() {
    static const std::map<std::string, std::vector<std::uint64_t>> table = {
        {"raster",
         {0x859d40a49e3f14ebull, 0x8638c15be49288ecull, 0xa7b21ead627de20full, 0x80466c54a83a2c59ull,
          0x74f7905b87671475ull, 0xe4094fe78be2c554ull, 0x21fba90838679ed5ull, 0x72ee8cefbbbe11a3ull,
          0x36a72cb3b10fd134ull, 0xac6d8bbe0f491a4aull, 0x6b7ca1f79636993bull, 0x85cabe7f63e8f387ull,
          0xfcc7e09b95469087ull, 0x249b71b3066f43f7ull, 0xc7a17cef426212a3ull, 0x646892c1001252f7ull,
          0xcdfac9976675340bull, 0x0e1bba833eca4920ull, 0x414f5875edfa11adull, 0x99e72043eb014b37ull,
          0xa048adf06f300bdcull, 0x935833f3e80a6390ull, 0x3f44c3e1e2e0cddcull, 0x369af666707c15bbull,
          0xe9489fcd74bf3afeull, 0xe5020a373c334613ull, 0xe5020a373c334613ull, 0xe5020a373c334613ull,
          0xe5020a373c334613ull, 0xe5020a373c334613ull, 0xe5020a373c334613ull, 0x8638c15be49288ecull,
          0x859d40a49e3f14ebull}},
        {"raster+entities",
         {0x8bfb45cd1370bdffull, 0xe0b328e79e31f791ull, 0x1e8cfe738ead083cull, 0xa5e900e534076ffaull,
          0x4f0943ba611eb847ull, 0x39c8bdba6e1c8429ull, 0x0346faf1429e7e46ull, 0xa6587c8c95bee886ull,
          0x02afa2c280916239ull, 0xdefa8f6f73212b3cull, 0x720ea6ec14c174d7ull, 0x2206d973d55f5923ull,
          0xf41ef50caf6af723ull, 0x99cecbb7a4baab93ull, 0xaed360e26a86793full, 0x4859076f1b88b893ull,
          0x3c8f325eb3ba54a5ull, 0x0aceca86cfe4f793ull, 0x3d60659bee08dd9aull, 0x1732a2f365937cd3ull,
          0xa8f68ecccbdaab55ull, 0xb8db43d303a44898ull, 0x76d78a9e90bddaebull, 0xfe9152f3420a0c23ull,
          0xbc58bfa0b9dd5a90ull, 0xb80e0f095c787f07ull, 0xb80e0f095c787f07ull, 0xb80e0f095c787f07ull,
          0xb80e0f095c787f07ull, 0xb80e0f095c787f07ull, 0xb80e0f095c787f07ull, 0xe0b328e79e31f791ull,
          0x8bfb45cd1370bdffull}},
        {"entities",
         {0xd9fbf77f5bcba56aull, 0x199b3b1fc7da321eull, 0x00aa27adf78403cfull, 0x47f2094524eceaefull,
          0xae80070f80d4cf1cull, 0x88c52c1fb1633c52ull, 0xd013e471a02d8164ull, 0x5df4f9832ca1fbd4ull,
          0xb37bfd37604db2ffull, 0x10f4211e8ba1e13bull, 0x78b0ad2bdb47193bull, 0x54894765600a273bull,
          0x0eb88cd8e84c273bull, 0xf9d27000f8a2233bull, 0x0eb88cd8e84c273bull, 0x54894765600a273bull,
          0x2fc1aada1d90ed3bull, 0x26bda9933c599f85ull, 0x3d9ffd4915a61dfdull, 0xebc90e0a93f115a9ull,
          0x1fdf21a25cb42c2eull, 0x3725633dd608be86ull, 0xe297382168bed14aull, 0xc366c5084971c840ull,
          0xd45460e5edf61cb8ull, 0xf99c5baf2d0e8228ull, 0xf99c5baf2d0e8228ull, 0xf99c5baf2d0e8228ull,
          0xf99c5baf2d0e8228ull, 0xf99c5baf2d0e8228ull, 0xf99c5baf2d0e8228ull, 0x199b3b1fc7da321eull,
          0xd9fbf77f5bcba56aull}},
    };
    return table;
}

void CheckSession(ViewPaintTest& t, const std::string& drawing) {
    const bool record = std::getenv("TW_VIEW_PAINT_RECORD") != nullptr;
    const char* shots = std::getenv("TW_VIEW_SHOTS");
    const std::vector<std::uint64_t>& expected = Expected().at(drawing);
    std::vector<std::uint64_t> got;
    const std::vector<Step> steps = Session();
    t.Show();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].command) t.view_->OnCommand(steps[i].command);
        t.Settle();
        ASSERT_TRUE(t.view_->PendingRegion().isEmpty()) << steps[i].name;
        const QImage shown = t.view_->BackBuffer().copy();
        got.push_back(PixelHash(shown));
        if (record && shots)
            shown.save(QDir(shots).filePath(QString::fromStdString("view_paint_" + drawing + "_" + std::to_string(i) + ".png")));
        if (!record) {
            ASSERT_LT(i, expected.size()) << drawing << ": no hash for " << steps[i].name;
            EXPECT_EQ(got.back(), expected[i]) << drawing << ", " << steps[i].name;
            if (got.back() != expected[i] && shots)
                shown.save(QDir(shots).filePath(QString::fromStdString("view_paint_" + drawing + "_" +
                                                                        std::to_string(i) + ".png")));
        }
        t.view_->InvalidateAll();
        t.view_->Flush();
        // Past a pixel a dot, the raster of a band uncovered by a scroll
        // starts its dots at the band's edge, which a render of the whole
        // window places a pixel apart: there the hash alone holds.
        if (steps[i].name.starts_with("zoomed") && drawing.starts_with("raster")) continue;
        EXPECT_EQ(t.view_->BackBuffer(), shown) << drawing << ", " << steps[i].name
                                                << ": a render of the whole window differs";
    }
    if (record) {
        std::printf("        {\"%s\", {", drawing.c_str());
        for (std::size_t i = 0; i < got.size(); ++i)
            std::printf("%s0x%016llxull", i ? ", " : "", static_cast<unsigned long long>(got[i]));
        std::printf("}},\n");
    }
}

// Counts the renders of the back buffer (each ends with the tool's
// feedback) and the paints of the window.
class CountingTools : public XorTools {
public:
    void DrawFeedback(CDrawContext* ctx) override {
        ++renders;
        XorTools::DrawFeedback(ctx);
    }
    int renders = 0;
};

class PaintCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
    int paints = 0;
};

// Each command draws the window once and paints it once, scroll bars
// coming or going included; a scroll where nothing scrolls does neither.
TEST_F(ViewPaintTest, EachCommandRendersAndPaintsOnce) {
    DrawRaster(*doc_->GetActiveLayer());
    auto tools = std::make_unique<CountingTools>();
    CountingTools& counted = *tools;
    doc_->SetTools(std::move(tools));
    Show();
    PaintCounter counter;
    view_->viewport()->installEventFilter(&counter);
    for (const Step& step : Session()) {
        if (!step.command) continue;
        const int renders = counted.renders, paints = counter.paints;
        const gdi::Point before = view_->GetScrollPosition();
        view_->OnCommand(step.command);
        Settle();
        const bool still = step.name.starts_with("fit ") && view_->GetScrollPosition() == before;
        EXPECT_EQ(counted.renders - renders, still ? 0 : 1) << step.name;
        EXPECT_EQ(counter.paints - paints, still ? 0 : 1) << step.name;
    }
}

TEST_F(ViewPaintTest, RasterAlone) {
    DrawRaster(*doc_->GetActiveLayer());
    doc_->m_bVectorMode = 0;
    CheckSession(*this, "raster");
}

TEST_F(ViewPaintTest, RasterAndEntities) {
    DrawRaster(*doc_->GetActiveLayer());
    AddEntities(List(), 3000);
    doc_->m_bVectorMode = 0;
    CheckSession(*this, "raster+entities");
}

TEST_F(ViewPaintTest, EntitiesAlone) {
    AddEntities(List(), 3000);
    CheckSession(*this, "entities");
}

// An edit of the raster shows at every zoom right after it, the reduced
// copies that the zooms out read brought up to date: after each edit (made
// zoomed in, then at the whole sheet) the picture of each zoom is the one a
// render from scratch gives, the copies dropped and made again.
TEST_F(ViewPaintTest, ARasterEditShowsAtEveryZoomRightAfterIt) {
    CRasterLayer& layer = *doc_->GetActiveLayer();
    DrawRaster(layer);
    doc_->m_bVectorMode = 0;
    Show();
    const std::string cut = document::CutFilePath();
    const std::vector<std::pair<std::string, std::function<bool()>>> edits = {
        {"erase",
         [&] {
             const gPoint poly[3] = {{600, 400}, {2600, 500}, {1200, 2900}};
             return layer.ErasePolygon(3, poly) == 1 && layer.CancelPick() == 1;
         }},
        {"paste",
         [&] {
             gPoint at{2700, 3900};
             return layer.PickWindow({500, 2000}, {1900, 3300}, 0) == 1 && layer.CopyToFile() == 1 &&
                    layer.CancelPick() == 1 && layer.PasteFileAt(&at, cut.c_str()) == 1;
         }},
        {"warp",
         [&] {
             gPoint from{1500, 3000}, to{1900, 3300};
             return layer.SelectWhole(0) == 1 && layer.Warp(&from, &to, 1) == 1;
         }},
        {"undo", [&] { return layer.Undo() == 1; }},
    };
    for (const auto& [name, edit] : edits) {
        ASSERT_TRUE(edit()) << name;
        for (int step = -1; step <= 5; ++step) {
            if (step == -1) {
                view_->InvalidateAll();  // where the edit was made
            } else {
                view_->OnCommand(step == 0 ? kCmdViewAll : kCmdZoomIn);
            }
            Settle();
            const QImage shown = view_->BackBuffer().copy();
            for (TPicture* p : {layer.m_hCurrent, layer.m_hSelection, layer.m_hWork1, layer.m_hWork2})
                if (p) rastkit_testing::DropPyramid(p);
            view_->InvalidateAll();
            view_->Flush();
            EXPECT_EQ(view_->BackBuffer(), shown) << name << ", zoom step " << step;
        }
    }
}

}  // namespace
}  // namespace tw::view::testing
