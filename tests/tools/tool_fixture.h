// A document (the document tests' small sheet) seen through a fake view
// whose back buffer is a real image, a fake command line that parses its
// text with the real parsers, and a status pane that records its texts.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <memory>
#include <string>
#include <vector>

#include "document/doc_fixture.h"
#include "entities/pick_tolerance.h"
#include "entities/services.h"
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
    void WarpCursor(int, int, gdi::Point*) override {}
    bool IsAltKeyDown() const override { return false; }
    unsigned GetKeyState() const override { return keys; }
    void SetCursor(const document::ToolCursor& cursor) override { cursors.push_back(cursor); }

    QImage image{160, 100, QImage::Format_RGB32};
    unsigned keys = 0;
    int gets = 0;
    int releases = 0;
    std::vector<document::ToolCursor> cursors;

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
    int GetOptionSel(int id) const override { return id == kOptionCoordType ? coordMode : -1; }
    int GetChangedOption() const override { return changed; }
    int ParsePointInput(double out[2]) override { return ParsePointText(text, out); }
    int ParseValueInput(double* out) override { return ParseValueText(text, *out); }
    int ShowInputError(int code) override {
        errors.push_back(code);
        return 1;
    }

    std::string text;
    int coordMode = 0;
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
        InstallToolHost(nullptr);
        operate_testing::ResetModuleState();
        ResetPickTolerance();
        ResetEntitySettings();
        DocTest::TearDown();
    }
    FakeToolHost host_;
};

}  // namespace tw::tools::testing
