// Entities with a point far off the sheet, drawn by the view at the whole
// sheet and two zoom steps in, unselected and selected: every pixel they
// set lies on their true edges (an end clamped to the 32-bit range by
// itself turned the line), and the part near the window is drawn; far
// texts draw nothing.
#include <QDir>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>

#include "entities/draw_bodies.h"
#include "entities/elem_basic.h"
#include "entities/elem_fill.h"
#include "entities/elem_poly.h"
#include "entities/elem_text.h"
#include "entities/services.h"
#include "view_fixture.h"

namespace tw::view::testing {
namespace {

constexpr CDPoint kNear{148, 105};  // about the A4 sheet's centre, seen at every step

// The unit direction from a to b, whatever their size.
CDPoint Direction(const CDPoint& a, const CDPoint& b) {
    const CDPoint d{b.x * 0.25 - a.x * 0.25, b.y * 0.25 - a.y * 0.25};
    const double n = std::hypot(d.x, d.y);
    return {d.x / n, d.y / n};
}

class FarDrawTest : public ViewTest {
public:
    void SetUp() override {
        ViewTest::SetUp();
        doc_->m_bVectorMode = 1;
        InstallStandardDrawBodies();
    }
    void TearDown() override {
        ResetDrawBodies();
        ViewTest::TearDown();
    }
    // The window after the fit and each zoom step, with the client pixel
    // of a document point (unrounded) there.
    struct Shown {
        QImage image;
        double scaleX, scaleY, x0, y0;
        CDPoint ToClient(const CDPoint& p) const { return {p.x * scaleX + x0, p.y * scaleY + y0}; }
    };
    std::vector<Shown> Steps() {
        std::vector<Shown> out;
        for (int i = 0; i < 3; ++i) {
            view_->OnCommand(i == 0 ? kCmdFitSheet : kCmdZoomIn);
            const QImage image = Rendered();
            const CDrawContext& ctx = view_->GetDrawContext();
            const gdi::Point scroll = view_->GetScrollPosition();
            out.push_back({image, ctx.m_dScaleX, ctx.m_dScaleY, double(ctx.m_rcSheet.left) - scroll.x,
                           double(ctx.m_rcSheet.top) - scroll.y});
        }
        return out;
    }
};

TEST_F(FarDrawTest, FarEdgesLieOnTheirTrueLinesAtEveryZoomSelectedOrNot) {
    view_->resize(400, 300);
    const std::vector<Shown> empty = Steps();
    const CDPoint fars[] = {{1e9, 5e8}, {-1e9, 1e9}, {1e300, 0}};
    const char* shots = std::getenv("TW_VIEW_SHOTS");
    for (const CDPoint& far : fars) {
        const CDPoint d = Direction(kNear, far);
        struct Kind {
            std::string name;
            std::function<std::unique_ptr<CElement>()> make;
            // Whether a pixel may be set; the line or the wedge's two sides.
            bool wedge;
        };
        // A second far point a little turned from the first, for the fill's
        // other side.
        const CDPoint turned{far.x * 0.25 * 4 - far.y * 0.1, far.y + far.x * 0.1};
        const CDPoint d2 = Direction(kNear, turned);
        const Kind kinds[] = {
            {"line",
             [&] {
                 auto l = std::make_unique<CElemLine>();
                 l->m_start = kNear;
                 l->m_end = far;
                 return std::unique_ptr<CElement>(std::move(l));
             },
             false},
            {"dashed line",
             [&] {
                 auto l = std::make_unique<CElemLine>();
                 l->m_start = far;
                 l->m_end = kNear;
                 l->m_style.type = 1;
                 return std::unique_ptr<CElement>(std::move(l));
             },
             false},
            {"polyline",
             [&] {
                 auto p = std::make_unique<CElemPoly>();
                 p->m_pts = {kNear, far};
                 p->m_open = 1;
                 return std::unique_ptr<CElement>(std::move(p));
             },
             false},
            {"fill",
             [&] {
                 auto f = std::make_unique<CElemFill>();
                 auto loop = std::make_unique<CElemFillLoop>();
                 loop->SetPattern(0);
                 loop->m_pts = {kNear, far, turned, kNear};
                 f->m_loops.push_back(std::move(loop));
                 return std::unique_ptr<CElement>(std::move(f));
             },
             true},
        };
        for (const Kind& kind : kinds) {
            for (int selected = 0; selected < 2; ++selected) {
                SCOPED_TRACE(::testing::Message() << kind.name << " to " << far.x << ", " << far.y
                                                  << (selected ? ", selected" : ""));
                DeselectAll();
                List().RemoveAll();
                Add(kind.make());
                if (selected) Select(0);
                const std::vector<Shown> steps = Steps();
                for (std::size_t step = 0; step < steps.size(); ++step) {
                    SCOPED_TRACE(::testing::Message() << "step " << step);
                    const QImage& shown = steps[step].image;
                    ASSERT_EQ(shown.size(), empty[step].image.size());
                    const CDPoint c = steps[step].ToClient(kNear);
                    int set = 0, astray = 0;
                    for (int y = 0; y < shown.height(); ++y)
                        for (int x = 0; x < shown.width(); ++x) {
                            if (shown.pixel(x, y) == empty[step].image.pixel(x, y)) continue;
                            ++set;
                            // Across each side: the distance from the line through the near point.
                            const double sa = (x - c.x) * d.y - (y - c.y) * d.x;
                            const double sb = (x - c.x) * d2.y - (y - c.y) * d2.x;
                            bool ok = std::fabs(sa) <= 1.5;
                            // The fill: between its two sides, or on one.
                            if (kind.wedge) ok = ok || std::fabs(sb) <= 1.5 || (sa < 0) != (sb < 0);
                            astray += !ok;
                        }
                    EXPECT_EQ(astray, 0) << "of " << set;
                    // Far more than the sheet's corner: the part near the window is drawn.
                    EXPECT_GT(set, 60);
                    if (shots && (astray || set <= 60))
                        shown.save(QDir(shots).filePath(QString::fromStdString(
                            "far_" + kind.name + "_" + std::to_string(&far - fars) + "_" + std::to_string(selected) +
                            "_" + std::to_string(step) + ".png")));
                }
            }
        }
    }
}

// Texts far off the sheet, at the whole sheet and two zoom steps in, and
// selected: nothing is drawn, and nothing outside the picture or a kept
// text's pixels is read or written (a far text's point saturated the
// 32-bit range and its box wrapped round onto the picture). The last two
// are what an insert at a scale of 1e308 makes of a text: a point and a
// height beyond any double, or as far as one goes.
TEST_F(FarDrawTest, FarTextsDrawNothing) {
    view_->resize(400, 300);
    const std::vector<Shown> empty = Steps();
    const double inf = std::numeric_limits<double>::infinity();
    struct Far {
        CDPoint at;
        double height;
    };
    const Far fars[] = {{{1e9, 0}, 2.5},    {{-1e9, 0}, 2.5}, {{1e15, 0}, 2.5}, {{-1e15, 0}, 2.5},
                        {{100, 1e9}, 2.5},  {{100, -1e15}, 2.5}, {{1e15, 1e15}, 2.5}, {{inf, 0}, inf},
                        {{1e308, 0}, 1e308}};
    for (const Far& far : fars) {
        for (int selected = 0; selected < 2; ++selected) {
            SCOPED_TRACE(::testing::Message() << far.at.x << ", " << far.at.y << " height " << far.height
                                              << (selected ? ", selected" : ""));
            DeselectAll();
            List().RemoveAll();
            auto text = std::make_unique<CElemText>();
            text->m_text = "FAR";
            text->m_pos = far.at;
            text->m_height = far.height;
            text->m_textWidth = 3 * far.height;
            Add(std::move(text));
            if (selected) Select(0);
            const std::vector<Shown> steps = Steps();
            for (std::size_t step = 0; step < steps.size(); ++step)
                EXPECT_TRUE(steps[step].image == empty[step].image) << "step " << step;
        }
    }
}

}  // namespace
}  // namespace tw::view::testing
