// A document (the document tests' small sheet, or the drawing tools' sheet)
// seen through a fake view whose back buffer is a real image or, on
// request, a recording device context, a fake command line that parses its
// text with the real parsers, and a status pane that records its texts.
// The input helpers hand a tool document points as the base class would.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "document/doc_fixture.h"
#include "entities/pick_tolerance.h"
#include "entities/services.h"
#include "geometry/angle_snap.h"
#include "platform/gdi/recording_dc.h"
#include "platform/qt/qt_dc.h"
#include "tools/operate.h"
#include "tools/tool_services.h"
#include "tools/tool_view.h"
#include "tools/typed_input.h"

namespace tw::tools::testing {

inline ::testing::AssertionResult SamePoint(const CDPoint& a, const CDPoint& b) {
    if (a.x == b.x && a.y == b.y) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ") is not (" << b.x << ", " << b.y << ")";
}

// A recording device context that hands its calls to sink when it goes.
class RecordingClientDc : public gdi::RecordingDc {
public:
    RecordingClientDc(std::vector<std::string>& sink, bool printing) : sink_(sink) { SetPrinting(printing); }
    ~RecordingClientDc() override { sink_.insert(sink_.end(), Calls().begin(), Calls().end()); }

private:
    std::vector<std::string>& sink_;
};

// Client pixels are sheet millimetres times the scale; the sheet starts at
// the client origin.
class FakeView : public ToolView {
public:
    explicit FakeView(document::CSdrDoc* doc, double scale = 4.0) : doc_(doc), scale_(scale) {
        image.fill(Qt::white);
        ctx_.m_dScaleX = ctx_.m_dScaleY = scale_;
        ctx_.m_rcSheet = {0, 0, image.width(), image.height()};
    }
    document::CSdrDoc* GetDocument() const override { return doc_; }
    const CDrawContext& GetDrawContext() const override { return ctx_; }
    void SetupDrawContext(gdi::Dc* dc, CDrawContext& ctx) override {
        ctx.m_pDC = dc;
        ctx.m_dScaleX = ctx.m_dScaleY = scale_;
        ctx.m_rcSheet = ctx_.m_rcSheet;
    }
    document::ClientDc GetClientDc() override {
        ++gets;
        if (record)
            return document::ClientDc(std::make_unique<RecordingClientDc>(recorded, recordPrinting),
                                      [this] { ++releases; });
        return document::ClientDc(std::make_unique<qtgdi::QtDc>(image), [this] { ++releases; });
    }
    void DocToLogical(const CDPoint& in, gdi::Point& out) const override { DocToClient(in, out); }
    void DocToLogicalPoints(int count, const CDPoint* in, gdi::Point* out) const override {
        for (int i = 0; i < count; ++i) DocToClient(in[i], out[i]);
    }
    void LogicalToDoc(int x, int y, CDPoint& out) const override { ClientToDoc({x, y}, out); }
    void LogicalToDots(int x, int y, CDPoint& out) const override { ClientToDoc({x, y}, out); }
    void DeviceToLogical(const gdi::Point& in, gdi::Point& out) const override { out = in; }
    void LogicalToDevice(const gdi::Point& in, gdi::Point& out) const override { out = in; }
    void DocToClient(const CDPoint& p, gdi::Point& out) const override {
        out = {static_cast<int>(p.x * scale_ + 0.5), static_cast<int>(p.y * scale_ + 0.5)};
    }
    void ClientToDoc(const gdi::Point& p, CDPoint& out) const override { out = {p.x / scale_, p.y / scale_}; }
    void ClientToDots(const gdi::Point& p, CDPoint& out) const override { ClientToDoc(p, out); }
    void ClientToLogicalRect(gdi::Rect&) const override {}
    void DocToClientRect(const CDRect& in, gdi::Rect& out) const override {
        gdi::Point a, b;
        DocToClient({in.x1, in.y1}, a);
        DocToClient({in.x2, in.y2}, b);
        out = {a.x, a.y, b.x, b.y};
    }
    void LengthToPixels(double length, int& out) const override { out = static_cast<int>(length * scale_ + 0.5); }
    void LogicalToDocLength(int n, double& out) const override { out = n / scale_; }
    gdi::Point ClientToScreen(const gdi::Point& client) const override { return client; }
    double GetZoom() const override { return 1.0; }
    void ZoomToRect(const CDPoint&, const CDPoint&) override {}
    void CenterOnRect(const CDPoint&, const CDPoint&) override {}
    void SaveRestoreZoom(int) override {}
    int AutoScroll(gdi::Point&) override { return 0; }
    void ClipCursorToSheet() override {}
    void ReleaseCursorClip() override {}
    void WarpCursor(int x, int y, gdi::Point*) override { warps.push_back({x, y}); }
    bool IsAltKeyDown() const override { return false; }
    unsigned GetKeyState() const override { return keys; }
    void SetCursor(const document::ToolCursor& cursor) override { cursors.push_back(cursor); }

    QImage image{160, 100, QImage::Format_RGB32};
    unsigned keys = 0;
    int gets = 0;
    int releases = 0;
    std::vector<document::ToolCursor> cursors;
    // The client points the cursor was moved to.
    std::vector<gdi::Point> warps;
    // With record set the client DC records (as a printer's with
    // recordPrinting), and its calls pile up in recorded.
    bool record = false;
    bool recordPrinting = false;
    std::vector<std::string> recorded;

private:
    document::CSdrDoc* doc_;
    double scale_;
    CDrawContext ctx_;
};

class FakeCommandLine : public CommandLine {
public:
    void UpdatePrompt(int focus) override { prompts.push_back(focus); }
    void SetMessage(const char* text) override { message = text ? text : ""; }
    int GetCoordMode() const override { return coordMode; }
    int GetOptionSel(int id) const override {
        if (id == kOptionCoordType) return coordMode;
        const auto it = options.find(id);
        return it != options.end() ? it->second : -1;
    }
    int GetChangedOption() const override { return changed; }
    int ParsePointInput(double out[2]) override { return ParsePointText(text, out); }
    int ParseValueInput(double* out) override { return ParseValueText(text, *out); }
    int ShowInputError(int code) override {
        errors.push_back(code);
        return 1;
    }

    std::string text;
    int coordMode = 0;
    // The choices of the option controls other than 101 the tool shows.
    std::map<int, int> options;
    int changed = 0;
    std::string message;
    std::vector<int> prompts;
    std::vector<int> errors;
};

class FakeToolHost : public ToolHost {
public:
    CommandLine* GetCommandLineBar() const override { return withBar ? const_cast<FakeCommandLine*>(&bar) : nullptr; }
    bool ShowStatusText(const std::string& text) override {
        status.push_back(text);
        return true;
    }
    bool withBar = true;
    FakeCommandLine bar;
    std::vector<std::string> status;
};

class ToolTest : public document::testing::DocTest {
public:
    void SetUp() override {
        DocTest::SetUp();
        InstallToolHost(&host_);
        operate_testing::ResetModuleState();
        ResetPickTolerance();
    }
    void TearDown() override {
        view_.reset();
        InstallToolHost(nullptr);
        operate_testing::ResetModuleState();
        ResetPickTolerance();
        ResetEntitySettings();
        ResetLineDeg();
        DocTest::TearDown();
    }

    // The drawing tools' sheet: the active layer is 1600 x 2000 pixels at
    // 200 dpi (203.2 x 254 mm), the document's resolution 200, scale 1/1,
    // unit mm, the point mode off. A new document keeps its paper in whole
    // millimetres, so the layer is made here.
    document::CSdrDoc& OpenSheet() {
        settings::Settings& s = settings::CurrentSettings();
        s.pointMode.on = 0;
        s.unit = settings::kUnitMM;
        document::CSdrDoc& doc = Open();
        doc.m_dDpiX = doc.m_dDpiY = 200.0;
        doc.m_dDotsPerMmX = doc.m_dDotsPerMmY = 200.0 / 25.4;
        doc.m_nScaleNum = doc.m_nScaleDen = 1;
        EXPECT_EQ(doc.GetActiveLayer()->Create(1600, 2000, 200, 200), 1);
        CDPoint extent;
        doc.GetRasterExtent(extent);
        EXPECT_TRUE(SamePoint(extent, {203.2, 254.0}));
        view_.reset();
        return doc;
    }
    // The view of the open document (made on first use), 4 pixels a mm.
    FakeView& View() {
        if (!view_) view_ = std::make_unique<FakeView>(doc_.get());
        return *view_;
    }
    gdi::Point Client(const CDPoint& p) {
        gdi::Point out;
        View().DocToClient(p, out);
        return out;
    }

    // Inputs at document points. Clicks and moves run the base class's
    // sequence (feedback erased, the view set, raw = snapped = p, OnPoint or
    // OnTrack with p's client point, feedback redrawn, prompts refreshed)
    // without ComputeSnapPoint, which would round p through client pixels.
    // p may lie off the sheet (negative y is above it).
    int Click(VCZOperate& tool, const CDPoint& p, unsigned flags = 0) {
        FakeView& view = View();
        tool.ToggleFeedback();
        tool.m_pView = &view;
        tool.m_ptRaw = tool.m_ptSnap = p;
        const int result = tool.OnPoint(flags, Client(p), &tool.m_ptRaw, &tool.m_ptSnap);
        tool.ToggleFeedback();
        tool.RefreshPrompt(1);
        return result;
    }
    int Move(VCZOperate& tool, const CDPoint& p, unsigned flags = 0) {
        FakeView& view = View();
        tool.ShowStatusPrompt();
        tool.m_ptRaw = tool.m_ptSnap = p;
        if (tool.GetStep() == 0) return tool.OnHover(flags, Client(p), &view);
        tool.ToggleFeedback();
        tool.m_bBusy = 1;
        tool.m_pView = &view;
        const int result = tool.OnTrack(flags, Client(p), &tool.m_ptRaw, &tool.m_ptSnap);
        tool.m_bBusy = 0;
        tool.ToggleFeedback();
        return result;
    }
    int RightClick(VCZOperate& tool, const CDPoint& p = {}, unsigned flags = 0) {
        return tool.OnRButtonDown(flags, Client(p), &View());
    }
    // text typed into the command line, then Enter.
    int Type(VCZOperate& tool, const std::string& text) {
        host_.bar.text = text;
        return tool.OnEnter(&View());
    }
    // Option control id set to choice (for 101 the coordinate mode), then
    // the bar's change command.
    void ChangeOption(VCZOperate& tool, int id, int choice) {
        SetOption(id, choice);
        tool.OnCommand(kCmdOptionChanged);
    }
    void SetOption(int id, int choice) {
        host_.bar.changed = id;
        if (id == kOptionCoordType) host_.bar.coordMode = choice;
        else host_.bar.options[id] = choice;
    }

    // Raster fixtures, in pixels of a layer's current image.
    // A line width pixels thick (rows y - width / 2 onward at each column).
    static void DrawRasterLine(CRasterLayer* layer, gdi::Point a, gdi::Point b, int width) {
        for (int i = 0; i < width; ++i)
            DrawThinLineTPicture(layer->m_hCurrent, a.x, a.y + i - width / 2, b.x, b.y + i - width / 2, 1);
    }
    // A filled square of side 2 * half + 1 about c.
    static void DrawRasterDot(CRasterLayer* layer, gdi::Point c, int half) {
        FillRectangleTPicture(layer->m_hCurrent, c.x - half, c.y - half, c.x + half, c.y + half, 1);
    }
    // Black as shown: in the image or in its pick, which holds the picked pixels.
    static bool ShownBlack(const CRasterLayer* layer, int x, int y) {
        return TPicturePixelIsBlack(layer->m_hCurrent, x, y) ||
               (layer->m_hSelection && TPicturePixelIsBlack(layer->m_hSelection, x, y));
    }
    // The black pixels (x, y) as shown, row by row.
    static std::vector<std::pair<int, int>> BlackPixels(const CRasterLayer* layer) {
        const TPicture* p = layer->m_hCurrent;
        std::vector<std::pair<int, int>> out;
        for (int y = 0; p && y < p->rows; ++y)
            for (int x = 0; x < p->columns; ++x)
                if (ShownBlack(layer, x, y)) out.push_back({x, y});
        return out;
    }
    // The centre of the black pixels within half of c, (-1, -1) when none.
    static CDPoint BlackCentre(const CRasterLayer* layer, gdi::Point c, int half) {
        double sx = 0, sy = 0;
        int n = 0;
        for (int y = c.y - half; y <= c.y + half; ++y)
            for (int x = c.x - half; x <= c.x + half; ++x)
                if (ShownBlack(layer, x, y)) {
                    sx += x;
                    sy += y;
                    ++n;
                }
        return n ? CDPoint{sx / n, sy / n} : CDPoint{-1, -1};
    }
    // A pixel point of the sheet as a document point.
    CDPoint Mm(double x, double y) { return doc_->DotsToMm({x, y}); }

    // Assertions.
    // The entity at index is a line from a to b, each coordinate within tolerance.
    ::testing::AssertionResult LineAt(int index, const CDPoint& a, const CDPoint& b, double tolerance = 0) {
        if (index < 0 || index >= List().GetCount())
            return ::testing::AssertionFailure() << "no entity " << index << " of " << List().GetCount();
        const auto* line = dynamic_cast<const CElemLine*>(List().GetAt(index));
        if (!line) return ::testing::AssertionFailure() << "entity " << index << " is no line";
        auto near = [tolerance](const CDPoint& p, const CDPoint& q) {
            return std::fabs(p.x - q.x) <= tolerance && std::fabs(p.y - q.y) <= tolerance;
        };
        if (near(line->m_start, a) && near(line->m_end, b)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "line " << index << " runs (" << line->m_start.x << ", "
                                             << line->m_start.y << ")-(" << line->m_end.x << ", " << line->m_end.y
                                             << ")";
    }
    // The entity at index is a circle (c, r), or an arc (c, r) from a to b,
    // each number within tolerance.
    ::testing::AssertionResult CircleAt(int index, const CDPoint& c, double r, double tolerance = 1e-9) {
        if (index < 0 || index >= List().GetCount())
            return ::testing::AssertionFailure() << "no entity " << index << " of " << List().GetCount();
        const auto* circle = dynamic_cast<const CElemCirc*>(List().GetAt(index));
        if (!circle) return ::testing::AssertionFailure() << "entity " << index << " is no circle";
        if (Near(circle->m_center, c, tolerance) && std::fabs(circle->m_radius - r) <= tolerance)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "circle " << index << " (" << circle->m_center.x << ", "
                                             << circle->m_center.y << ") r " << circle->m_radius;
    }
    ::testing::AssertionResult ArcAt(int index, const CDPoint& c, double r, const CDPoint& a, const CDPoint& b,
                                     double tolerance = 1e-9) {
        if (index < 0 || index >= List().GetCount())
            return ::testing::AssertionFailure() << "no entity " << index << " of " << List().GetCount();
        const auto* arc = dynamic_cast<const CElemArc*>(List().GetAt(index));
        if (!arc) return ::testing::AssertionFailure() << "entity " << index << " is no arc";
        if (Near(arc->m_center, c, tolerance) && std::fabs(arc->m_radius - r) <= tolerance &&
            Near(arc->m_start, a, tolerance) && Near(arc->m_end, b, tolerance))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "arc " << index << " (" << arc->m_center.x << ", " << arc->m_center.y
                                             << ") r " << arc->m_radius << " from (" << arc->m_start.x << ", "
                                             << arc->m_start.y << ") to (" << arc->m_end.x << ", " << arc->m_end.y
                                             << ")";
    }
    static bool Near(const CDPoint& p, const CDPoint& q, double tolerance) {
        return std::fabs(p.x - q.x) <= tolerance && std::fabs(p.y - q.y) <= tolerance;
    }
    // The kind of the undo store's record, 0 when it holds none.
    int UndoKind() { return Store().GetRecord() ? Store().GetRecord()->GetKind() : 0; }
    // The undo step takes exactly the last n entities off and the redo puts
    // the same back; the list ends as it started.
    ::testing::AssertionResult UndoTakesBackLast(int n) {
        std::vector<std::string> before;
        for (int i = 0; i < List().GetCount(); ++i) before.push_back(document::testing::Record(*List().GetAt(i)));
        auto now = [this] {
            std::vector<std::string> r;
            for (int i = 0; i < List().GetCount(); ++i) r.push_back(document::testing::Record(*List().GetAt(i)));
            return r;
        };
        if (!Store().Undo()) return ::testing::AssertionFailure() << "nothing to undo";
        const std::vector<std::string> kept(before.begin(), before.end() - std::min(n, static_cast<int>(before.size())));
        if (now() != kept)
            return ::testing::AssertionFailure() << "the undo left " << List().GetCount() << " of " << before.size();
        if (!Store().Redo()) return ::testing::AssertionFailure() << "nothing to redo";
        if (now() != before) return ::testing::AssertionFailure() << "the redo did not bring the same entities back";
        return ::testing::AssertionSuccess();
    }
    // The tool's step, its caption and the prompt last shown in the status bar.
    ::testing::AssertionResult AtStep(const VCZOperate& tool, int step, const std::string& caption,
                                      const std::string& prompt) {
        const std::string shown = host_.status.empty() ? "" : host_.status.back();
        if (tool.GetStep() == step && tool.GetStepCaption() == caption && shown == prompt)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "step " << tool.GetStep() << " \"" << tool.GetStepCaption()
                                             << "\" prompt \"" << shown << "\"";
    }

    // The document's host, which answers the radius-and-centre dialog.
    document::testing::FakeHost& DocHost() { return DocTest::host_; }

    FakeToolHost host_;
    std::unique_ptr<FakeView> view_;
};

}  // namespace tw::tools::testing
