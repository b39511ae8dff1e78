// The tool manager on the tool tests' document: fake tools registered for
// the factory's classes, and a manager host that records what reaches the
// main window.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tool_fixture.h"
#include "tools/manager_services.h"
#include "tools/op_cmd_manager.h"
#include "tools/tool_factory.h"

namespace tw::tools::testing {

inline bool SameImage(const QImage& a, const QImage& b) {
    return a.size() == b.size() && a.sizeInBytes() == b.sizeInBytes() &&
           std::memcmp(a.constBits(), b.constBits(), static_cast<std::size_t>(a.sizeInBytes())) == 0;
}

// A tool that takes points one step each and, once it has one, shows a
// rectangle in XOR; right clicks step back unless backSteps is cleared.
class FakeTool : public VCZOperate {
public:
    explicit FakeTool(std::string className) : className(std::move(className)) {}
    std::string GetStepPrompt() const override { return className + " step " + std::to_string(m_nStep); }
    int Begin(document::CSdrDoc* doc, int id) override {
        ++begins;
        return VCZOperate::Begin(doc, id);
    }
    void End() override {
        ++*ends;
        VCZOperate::End();
    }
    int DrawFeedback(CDrawContext* ctx) override {
        if (m_nStep > 0) XorRect(ctx->m_pDC, {2, 2}, {20, 15});
        return 1;
    }
    int OnPoint(unsigned, gdi::Point, CDPoint*, CDPoint*) override {
        ++m_nStep;
        return 1;
    }
    int OnBackStep(unsigned flags, gdi::Point mouse) override {
        return backSteps ? VCZOperate::OnBackStep(flags, mouse) : 0;
    }

    std::string className;
    int begins = 0;
    bool backSteps = true;
    int* ends = &endsDefault;
    int endsDefault = 0;
};

class FakeManagerHost : public ManagerHost {
public:
    bool ShowContextMenu(int menuId, const gdi::Point& screen) override {
        menus.push_back(menuId);
        at = screen;
        return true;
    }
    void PostCommand(int id) override { posted.push_back(id); }
    void ClearOtherSelections(document::CSdrDoc&) override { ++otherSelectionsCleared; }
    void SaveActiveViewZoom() override { ++zoomSaves; }
    int RunCoordManageDialog(document::CSdrDoc&, CoordValues& values) override {
        values.scaleDen = 7;
        const int r = coordResults.empty() ? kCoordManageCancel : coordResults.front();
        if (!coordResults.empty()) coordResults.erase(coordResults.begin());
        dialogs.push_back("coord");
        return r;
    }
    bool RunGridIntervalDialog(document::CSdrDoc&) override {
        dialogs.push_back("interval");
        const bool ok = !intervalResults.empty() && intervalResults.front();
        if (!intervalResults.empty()) intervalResults.erase(intervalResults.begin());
        return ok;
    }
    bool RunGridCorrectDialog(document::CSdrDoc&, int, int) override {
        dialogs.push_back("grid");
        const bool ok = !gridResults.empty() && gridResults.front();
        if (!gridResults.empty()) gridResults.erase(gridResults.begin());
        return ok;
    }
    bool RunScaleDialog(document::CSdrDoc&, const double* proposal) override {
        dialogs.push_back("scale");
        if (proposal) scaleProposals.push_back({proposal[0], proposal[1]});
        return scaleMeasure;
    }
    void DrawSelectionPreview(document::CSdrDoc&, gdi::Dc* dc, ToolView* view) override {
        ++previews;
        // The document's preview stands in as a XOR rectangle of the view.
        if (!dc || !view) return;
        VCZOperate drawer;
        drawer.m_pView = view;
        drawer.XorRect(dc, {5, 5}, {30, 20});
    }

    std::vector<int> menus;
    gdi::Point at{};
    std::vector<int> posted;
    int otherSelectionsCleared = 0;
    int zoomSaves = 0;
    std::vector<int> coordResults;
    std::vector<bool> intervalResults;
    std::vector<bool> gridResults;
    bool scaleMeasure = false;
    // The fractions the scale measurement handed to the scale dialog.
    std::vector<std::pair<double, double>> scaleProposals;
    std::vector<std::string> dialogs;
    int previews = 0;
};

class ManagerTest : public ToolTest {
public:
    void SetUp() override {
        ToolTest::SetUp();
        InstallManagerHost(&managerHost_);
        g_bTransformPreview = 0;
    }
    void TearDown() override {
        if (doc_) doc_->SetTools(nullptr);
        factory_testing::ResetRegistrations();
        InstallManagerHost(nullptr);
        g_bTransformPreview = 0;
        ToolTest::TearDown();
    }
    // Every class of the table answered by a fake (the zoom window too
    // unless keepZoomWindow).
    void RegisterFakes(bool keepZoomWindow = true) {
        for (const ToolRow& row : ToolTable()) {
            const std::string name = row.className;
            if (keepZoomWindow && name == "COpZoomWindow") continue;
            RegisterToolClass(name, [name] { return std::unique_ptr<VCZOperate>(std::make_unique<FakeTool>(name)); });
        }
    }
    // A document with the real manager.
    COpCmdManager& Manager() {
        if (!doc_) Open();
        if (!manager_ || &doc_->Tools() != manager_) {
            auto m = std::make_unique<COpCmdManager>(doc_.get());
            manager_ = m.get();
            doc_->SetTools(std::move(m));
        }
        return *manager_;
    }
    FakeTool* Current() { return dynamic_cast<FakeTool*>(Manager().GetCurOperation()); }

    // A tool started as its menu command starts it; null when the command
    // made none.
    VCZOperate* Start(int commandId) {
        Manager().OnCommand(commandId);
        return Manager().GetCurOperation();
    }
    VCZOperate& Tool() {
        VCZOperate* tool = Manager().GetCurOperation();
        EXPECT_NE(tool, nullptr);
        return *tool;
    }
    // The inputs of ToolTest given to the manager's current tool. A click
    // and a move set the document's snap result to a free point first (the
    // manager passes no click on without one); a right click, Enter and an
    // option change go through the manager itself.
    using ToolTest::Click;
    using ToolTest::Move;
    using ToolTest::RightClick;
    using ToolTest::Type;
    using ToolTest::ChangeOption;
    int Click(const CDPoint& p, unsigned flags = 0) {
        doc_->m_nSnapResult = kSnapMouse;
        return Click(Tool(), p, flags);
    }
    int Move(const CDPoint& p, unsigned flags = 0) {
        doc_->m_nSnapResult = kSnapMouse;
        return Move(Tool(), p, flags);
    }
    int RightClick(const CDPoint& p = {}, unsigned flags = 0) {
        return Manager().OnRButtonDown(flags, Client(p), &View());
    }
    int Type(const std::string& text) {
        host_.bar.text = text;
        return Manager().OnEnter(&View());
    }
    void ChangeOption(int id, int choice) {
        SetOption(id, choice);
        Manager().OnCommand(kCmdOptionChanged);
    }

    FakeManagerHost managerHost_;
    COpCmdManager* manager_ = nullptr;
};

}  // namespace tw::tools::testing
