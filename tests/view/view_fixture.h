// A view of an A4 landscape drawing (100 dpi) in a 400 x 300 window, with
// tools that draw an XOR figure as their feedback and record what the view
// hands them.
#pragma once

#include <gtest/gtest.h>

#include <QScrollBar>
#include <memory>
#include <string>
#include <vector>

#include "document/doc_fixture.h"
#include "platform/gdi/dc.h"
#include "platform/ui/string_table.h"
#include "view/sdr_view.h"

namespace tw::view::testing {

// Drives a shown CSdrView over a real document and lets tests read back what reached the tools.
// XorTools stands in for the program's tools: its input handlers append what they are given to
// public vectors, and its public fields choose what it answers. Its figure is drawn from two sides
// that share the showing flag: Toggle draws it through the client DC and flips the flag, and
// DrawFeedback draws it again for a caller with its own context while the flag is set. ViewTest
// hands the tools to the document and keeps tool_ as a plain pointer to them.
class XorTools : public document::DocumentTools {
public:
    struct Event {
        std::string kind;
        unsigned flags;
        gdi::Point point;
        friend bool operator==(const Event&, const Event&) = default;
    };

    int GetCurCommandId() const override { return command; }
    // A rubber band: a rectangle and its diagonal, in document mm.
    void DrawFeedback(CDrawContext* ctx) override {
        // Must draw only while the figure is shown: an extra pass would put it into the pixels
        // with showing still false, and the next Toggle would then erase instead of draw.
        if (!showing || !ctx || !ctx->m_pDC) return;
        Draw(*ctx);
    }
    // What a tool's ToggleFeedback does: draws the figure through the
    // view's client DC (shown, then erased).
    void Toggle(document::ToolView& view) {
        document::ClientDc dc = view.GetClientDc();
        // On failure this returns from Toggle before the flag flips, so showing still matches the
        // pixels. GetClientDc gives nothing while another client DC is held.
        ASSERT_TRUE(dc);
        CDrawContext ctx;
        view.SetupDrawContext(dc.get(), ctx);
        Draw(ctx);
        showing = !showing;
    }

    int OnLButtonDown(unsigned f, const gdi::Point& p, document::ToolView*) override { return Record("LDown", f, p); }
    int OnLButtonUp(unsigned f, const gdi::Point& p, document::ToolView*) override { return Record("LUp", f, p); }
    int OnLButtonDblClk(unsigned f, const gdi::Point& p, document::ToolView*) override { return Record("LDbl", f, p); }
    int OnRButtonDown(unsigned f, const gdi::Point& p, document::ToolView*) override { return Record("RDown", f, p); }
    int OnRButtonUp(unsigned f, const gdi::Point& p, document::ToolView*) override { return Record("RUp", f, p); }
    int OnMouseMove(unsigned f, const gdi::Point& p, document::ToolView*) override { return Record("Move", f, p); }
    int OnSetCursor(document::ToolView*, int hitTest) override {
        cursorQueries.push_back(hitTest);
        return ownCursor;
    }
    int OnCtrlArrow(int id) override {
        keys.push_back(id);
        return 1;
    }
    int OnEnter(document::ToolView*) override {
        // Enter comes without an id, so its command id is recorded here; sharing keys with
        // OnCtrlArrow keeps both in one order.
        keys.push_back(33024);
        return 1;
    }
    void OnViewActivate(int state) override { activations.push_back(state); }
    bool RefreshPrompt(int focus) override {
        prompts.push_back(focus);
        // False without a command tells the view that no tool has a prompt, and the command-line
        // bar is then asked instead.
        return command != 0;
    }
    void SyncTrackerWithSelection() override { ++syncs; }

    int command = 0;
    bool showing = false;
    CDRect band{40, 30, 120, 90};
    int ownCursor = 0;
    std::vector<Event> events;
    std::vector<int> cursorQueries, keys, activations, prompts;
    int syncs = 0;

private:
    void Draw(CDrawContext& ctx) {
        gdi::Dc& dc = *ctx.m_pDC;
        // This mode undoes itself: drawing the same figure a second time gives back the pixels
        // that were there, also where the diagonal crosses the outline.
        const int rop = dc.SetROP2(gdi::R2_NOTXORPEN);
        const gdi::Pen pen = dc.SelectPen({gdi::PS_SOLID, 1, gdi::RGB(255, 0, 0)});
        const gdi::Point a = ctx.DocToLogical({band.x1, band.y1}), b = ctx.DocToLogical({band.x2, band.y2});
        // Polyline does not close a figure, so the first corner is repeated as the fifth point.
        const gdi::Point outline[5] = {{a.x, a.y}, {b.x, a.y}, {b.x, b.y}, {a.x, b.y}, {a.x, a.y}};
        dc.Polyline(outline);
        dc.MoveTo(a.x, a.y);
        dc.LineTo(b.x, b.y);
        // The pen and the mode are put back because DrawFeedback draws on a DC that belongs to its
        // caller.
        dc.SelectPen(pen);
        dc.SetROP2(rop);
    }
    int Record(const char* kind, unsigned flags, const gdi::Point& p) {
        events.push_back({kind, flags, p});
        return 1;
    }
};

class ViewTest : public document::testing::DocTest {
public:
    void SetUp() override {
        DocTest::SetUp();
        ui::InstallProgramStrings();
        settings::Settings& s = settings::CurrentSettings();
        s.dpi = 100.0;
        s.paper.index = 1;  // A4
        s.paper.orientation = 1;
        Open();
        doc_->m_bVectorMode = 0;
        auto tools = std::make_unique<XorTools>();
        // Taken before the move, since the unique_ptr is empty afterwards; the pointer is good
        // only as long as the document keeps these tools.
        tool_ = tools.get();
        doc_->SetTools(std::move(tools));
        CSdrView::SetWarmUpDelay(-1);  // no draw but those a test asks for
        view_ = std::make_unique<CSdrView>(*doc_);
        view_->resize(400, 300);
        view_->show();
        view_->OnInitialUpdate();
        // Nothing is left pending, so a test that looks at the pending region sees only what it
        // caused itself.
        view_->Flush();
    }
    void TearDown() override {
        // The view was built on *doc_, so it goes before the base class tears down.
        view_.reset();
        ResetViewHooks();
        DocTest::TearDown();
    }

    // Black pixels on the layer's raster, corners included.
    void Ink(int x1, int y1, int x2, int y2) {
        CRasterLayer* layer = doc_->GetActiveLayer();
        ASSERT_TRUE(FillRectangleTPicture(layer->m_hCurrent, x1, y1, x2, y2, 1));
        // The pixels are written straight into the picture, so the layer's empty flag has to be
        // cleared by hand.
        layer->m_bEmpty = 0;
    }
    gdi::Point ClientCentre() const { return {view_->viewport()->width() / 2, view_->viewport()->height() / 2}; }
    bool BarsShown() const {
        return view_->horizontalScrollBar()->isVisible() || view_->verticalScrollBar()->isVisible();
    }
    QImage Rendered() {
        view_->Flush();
        // A deep copy, so later renders do not change an image kept for comparison.
        return view_->BackBuffer().copy();
    }

    XorTools* tool_ = nullptr;
    std::unique_ptr<CSdrView> view_;
};

}  // namespace tw::view::testing
