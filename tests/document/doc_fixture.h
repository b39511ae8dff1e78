// A document on a tiny sheet with fake views, tool manager and GUI host,
// the real raster engine behind an entry that counts closes and can refuse
// to create, a scratch folder of its own and a recording message sink.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "document/raster_commands.h"
#include "document/sdr_doc.h"
#include "document/undo_records.h"
#include "entities/elem_basic.h"
#include "entities/elem_guide.h"
#include "entities/elem_poly.h"
#include "platform/gdi/dc.h"
#include "platform/fileio/file.h"
#include "platform/message/message_sink.h"
#include "raster/engine_state.h"
#include "raster/raster_edit.h"
#include "settings/active_document.h"
#include "settings/app_folders.h"
#include "settings/settings.h"
#include "settings/temp_folder.h"
#include "settings/units.h"

namespace tw::document::testing {

struct EngineSpy {
    int closes = 0;
    bool failCreate = false;
};
inline EngineSpy g_engine;

inline int SpyEntry(std::uint32_t command, void* handle) {
    if (command == REDIT_CLOSE) ++g_engine.closes;
    if (command == REDIT_CREATE && g_engine.failCreate) return 24;
    return RasterEdit(command, handle);
}

class FakeTools : public DocumentTools {
public:
    explicit FakeTools(CSdrDoc& doc) : doc_(doc) {}
    int GetCurCommandId() const override { return command; }
    void SelectDefaultOperation() override { command = 33451; }
    // As the command does: nothing while current, else the tool becomes
    // current and opens and commits kind 22 (vector mode).
    void StartMoveResize() override {
        ++moveResizeStarts;
        if (command == 33389) return;
        command = 33389;
        if (doc_.m_bVectorMode) doc_.m_undo.EndUndo(doc_.m_undo.BeginUndo(UNDO_MOVE_ENTITIES));
    }
    void SyncTrackerWithSelection() override { ++syncs; }
    int GetCurStep() const override { return step; }
    void ResetCurStep() override { step = 0; }
    void PrevDimensionLabel(long) override { --label; }
    void NextDimensionLabel(long) override { ++label; }
    void SetPolyEditIndex(int index) override { polyIndex = index; }
    // Each leaves a mark in the device context, so the order of a draw shows.
    void DrawFeedback(CDrawContext* ctx) override { ctx->m_pDC->TextOut(0, 0, "feedback"); }
    void DrawDirectionMarks(CDrawContext* ctx) override { ctx->m_pDC->TextOut(0, 0, "marks"); }
    // Takes the commands in handles (and notes them) before the document's map.
    int OnCmdMsg(int id, int code, CmdState* state, int query) override {
        if (!handles.count(id)) return 0;
        if (code == kCmdExecute && !query) routed.push_back(id);
        if (code == kCmdUpdate && state) state->Enable(false);
        return 1;
    }

    int command = 33453;  // a selection tool
    int step = 0;
    int moveResizeStarts = 0;
    int syncs = 0;
    int label = 0;
    int polyIndex = -1;
    std::set<int> handles;
    std::vector<int> routed;

private:
    CSdrDoc& doc_;
};

class FakeHost : public DocumentHost {
public:
    bool RunNewDocumentDialog(NewDocumentValues& values) override {
        ++dialogs;
        shown = values;
        if (answer) values = *answer;
        return accept;
    }
    int NewLayerColour() const override { return newLayerColour; }
    void RefillLayerPicker() override { ++pickerRefills; }
    void RebuildPrompt() override { ++prompts; }
    void GetScreenMetrics(double& widthMm, double& widthPixels) const override {
        widthMm = 400.0;
        widthPixels = 1600.0;  // four pixels are 1 mm
    }
    void ReleaseCursorClip() override { ++clipReleases; }
    int GetCoordinateMode() const override { return coordinateMode; }
    void OnCommandExecuted(int id) override { executed.push_back(id); }
    void SendMainWindowCommand(int id) override { mainCommands.push_back(id); }
    void ShowStatusText(const std::string& text) override { statusTexts.push_back(text); }
    bool RunArrayCopyDialog(ArrayCopyValues& values) override {
        shownArray = values;
        if (!arrayAnswer) return false;
        values = *arrayAnswer;
        return true;
    }
    // Dialog 311: the values shown are kept; radiusCenter answers (the
    // user's OK with its changes), cancel without one.
    bool RunRadiusCenterDialog(RadiusCenterValues& values) override {
        radiusCenterShown.push_back(values);
        return radiusCenter ? radiusCenter(values) : false;
    }
    std::unique_ptr<DocumentTools> CreateTools(CSdrDoc& doc) override {
        auto tools = std::make_unique<FakeTools>(doc);
        lastTools = tools.get();
        return tools;
    }

    bool accept = true;
    std::function<bool(RadiusCenterValues&)> radiusCenter;
    std::vector<RadiusCenterValues> radiusCenterShown;
    std::unique_ptr<NewDocumentValues> answer;
    NewDocumentValues shown;
    int dialogs = 0;
    int newLayerColour = 0;
    int pickerRefills = 0;
    int prompts = 0;
    int clipReleases = 0;
    int coordinateMode = 0;
    std::vector<std::string> statusTexts;
    FakeTools* lastTools = nullptr;
    std::vector<int> executed;
    std::vector<int> mainCommands;
    std::unique_ptr<ArrayCopyValues> arrayAnswer;
    ArrayCopyValues shownArray;
};

class RecordingView : public DocumentView {
public:
    struct Update {
        DocumentView* sender;
        long hint;
        const void* object;
    };
    void OnUpdate(DocumentView* sender, long hint, const void* object) override {
        updates.push_back({sender, hint, object});
    }
    void OnViewCommand(int id) override { commands.push_back(id); }
    void PlaceFrame() override { ++placed; }
    std::vector<Update> updates;
    std::vector<int> commands;
    int placed = 0;
};

// One entity record as the comparisons see it: type, geometry, layer,
// colour and flags without the selection bit.
inline std::string Record(const CElement& e) {
    std::unique_ptr<CElement> c = e.Clone();
    c->m_flags &= ~EF_SELECTED;
    MemoryFile f;
    c->Write(f);
    c->WriteBody(f);
    const auto& b = f.Bytes();
    return std::to_string(c->GetType()) + ":" + std::string(b.begin(), b.end());
}

inline std::multiset<std::string> Records(const CElemList& list) {
    std::multiset<std::string> out;
    for (int i = 0; i < list.GetCount(); ++i) out.insert(Record(*list.GetAt(i)));
    return out;
}

inline std::unique_ptr<CElemLine> MakeLine(double x1, double y1, double x2, double y2, int layer = 0, int colour = 0) {
    auto line = std::make_unique<CElemLine>();
    line->m_start = {x1, y1};
    line->m_end = {x2, y2};
    line->m_layer = layer;
    line->m_color = colour;
    return line;
}

// An arc drawn anticlockwise as shown from start to end.
inline std::unique_ptr<CElemArc> MakeArc(CDPoint c, double r, CDPoint start, CDPoint end) {
    auto arc = std::make_unique<CElemArc>();
    arc->m_center = c;
    arc->m_radius = r;
    arc->m_start = start;
    arc->m_end = end;
    return arc;
}

inline std::unique_ptr<CElemCLine> MakeGuide(double x1, double y1, double x2, double y2) {
    auto guide = std::make_unique<CElemCLine>();
    guide->m_p1 = {x1, y1};
    guide->m_p2 = {x2, y2};
    return guide;
}

inline std::unique_ptr<CElemPoly> MakePoly(std::vector<CDPoint> points, int open, int layer = 0, int colour = 0) {
    auto poly = std::make_unique<CElemPoly>();
    poly->m_pts = std::move(points);
    poly->m_open = open;
    poly->m_layer = layer;
    poly->m_color = colour;
    return poly;
}

// Members are public: the tables of cases reach them through the fixture.
class DocTest : public ::testing::Test {
public:
    void SetUp() override {
        char tmpl[] = "/tmp/tw_doc_XXXXXX";
        root_ = ::mkdtemp(tmpl);
        settings::ResetSettings();
        settings::ResetFolders();
        settings::MakeUserFolder(root_ + "/data/", root_ + "/user/QXStudio/");
        settings::InitTempFolder();
        // A small landscape sheet of 20 x 10 mm at 50 dpi: rasters of 39 x 19 pixels.
        settings::Settings& s = settings::CurrentSettings();
        s.dpi = 50.0;
        s.paper.index = settings::kUserPaper;
        s.paper.width = 20;
        s.paper.height = 10;
        s.paper.orientation = 1;
        tw::raster::ResetEngine();
        g_nRasterLayerCount = 0;
        g_engine = {};
        raster_layer_testing::SetEngineEntry(SpyEntry);
        sink_ = std::make_unique<message::ScopedSink>(messages_);
        InstallDocumentHost(&host_);
        settings::SetActiveDocumentSource(ActiveDocumentSource);
        document_testing::SetFirstNewDocumentDone(true);
    }
    void TearDown() override {
        doc_.reset();
        settings::SetActiveDocumentSource(nullptr);
        InstallDocumentHost(nullptr);
        sink_.reset();
        raster_layer_testing::SetEngineEntry(nullptr);
        tw::raster::ResetEngine();
        g_nRasterLayerCount = 0;
        settings::ExitTempFolder();
        settings::ResetFolders();
        settings::ResetSettings();
        std::filesystem::remove_all(root_);
    }

    // A new normal document, made active, in vector mode.
    CSdrDoc& Open() {
        doc_ = std::make_unique<CSdrDoc>();
        tools_ = host_.lastTools;
        EXPECT_EQ(doc_->OnNewDocument(), 1);
        SetActiveSdrDoc(doc_.get());
        doc_->m_bVectorMode = 1;
        return *doc_;
    }
    CElemList& List() { return doc_->m_elemList; }
    CElemSelection& Sel() { return doc_->m_selection; }
    CUndoManager& Store() { return doc_->m_undo; }
    int Add(std::unique_ptr<CElement> e) { return List().AddElement(std::move(e)); }
    void Select(int i) { List().SelectAt(i, &Sel()); }
    void SelectAll() { List().SelectEvery(0, &Sel()); }
    void DeselectAll() { List().SelectEvery(1, &Sel()); }
    // The last entity at index GetCount() - 1.
    CElement* Last() { return List().GetAt(List().GetCount() - 1); }
    // The bytes of the ".rvx" file the drawing saves as now. Saving drops the
    // selection, and with it the undo record; the selection is put aside
    // for the write and given back, so the record stays.
    std::string SavedBytes() {
        std::vector<unsigned> indices, flags;
        List().GetSelectedIndices(&indices, &flags);
        DeselectAll();
        const std::string path = root_ + "/saved.rvx";
        EXPECT_EQ(doc_->WriteRvx(path.c_str()), 1);
        List().SetFlagsAt(static_cast<int>(indices.size()), indices.data(), flags.data());
        List().RebuildSelection(&Sel());
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::string root_;
    message::RecordingSink messages_;
    std::unique_ptr<message::ScopedSink> sink_;
    FakeHost host_;
    std::unique_ptr<CSdrDoc> doc_;
    FakeTools* tools_ = nullptr;
};

}  // namespace tw::document::testing
