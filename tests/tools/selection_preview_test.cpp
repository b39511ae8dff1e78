// The document's selection preview through a tool view: what reaches the
// device context, a preview drawn twice in XOR, the layer visibility.
#include <gtest/gtest.h>

#include <algorithm>

#include "entities/draw_context.h"
#include "entities/pen_palette.h"
#include "platform/gdi/log_font.h"
#include "platform/gdi/recording_dc.h"
#include "platform/rasterkit/rasterkit.h"
#include "tools/op_cmd_manager.h"
#include "tools/tool_factory.h"
#include "tools/tool_fixture.h"

namespace tw::tools::testing {
namespace {

using document::testing::MakeLine;

long Count(const gdi::RecordingDc& dc, const char* prefix) {
    return std::count_if(dc.Calls().begin(), dc.Calls().end(),
                         [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
}

class PreviewView : public document::DocumentView {
public:
    explicit PreviewView(document::CSdrDoc* doc) : view(doc) {}
    void OnUpdate(document::DocumentView*, long, const void*) override {}
    ToolView* GetToolView() override { return &view; }
    FakeView view;
};

class SelectionPreview : public ToolTest {
public:
    void SetUp() override {
        ToolTest::SetUp();
        GetPenPalette().Fill(false);
        GetDrawXform() = {};
        Open();
        view_ = std::make_unique<PreviewView>(doc_.get());
        doc_->AddView(view_.get());
        dc_.SetDeviceCaps(gdi::TECHNOLOGY, gdi::DT_RASDISPLAY);
        CRasterLayer* layer = doc_->GetActiveLayer();
        ASSERT_TRUE(FillRectangleTPicture(layer->m_hCurrent, 2, 3, 20, 3, 1));
        layer->m_bEmpty = 0;
        Add(MakeLine(1, 1, 15, 8));
    }
    void TearDown() override {
        doc_->RemoveView(view_.get());
        GetDrawXform() = {};
        ToolTest::TearDown();
    }
    std::unique_ptr<PreviewView> view_;
    gdi::RecordingDc dc_;
};

TEST_F(SelectionPreview, WithNothingSelectedOnlyTheRasterIsDrawn) {
    doc_->DrawPreview(&dc_);
    const long raster = Count(dc_, "PatBlt") + Count(dc_, "LineTo");
    EXPECT_GT(raster, 0);
    // The line's draw would select the selection colour and move to its start.
    EXPECT_EQ(Count(dc_, "MoveTo(4,4)"), 0);
    EXPECT_EQ(GetPenCache().colour, gdi::RGB(128, 64, 255));

    // The same with the entity selected: one more stroke.
    dc_.ClearCalls();
    Select(0);
    doc_->DrawPreview(&dc_);
    EXPECT_EQ(Count(dc_, "MoveTo(4,4)"), 1);
}

TEST_F(SelectionPreview, RestoresWhatItSelected) {
    Select(0);
    const gdi::Pen pen{gdi::PS_DASH, 0, gdi::RGB(1, 2, 3)};
    const gdi::Brush brush = gdi::Brush::Solid(gdi::RGB(4, 5, 6));
    dc_.SelectPen(pen);
    dc_.SelectBrush(brush);
    const gdi::LOGFONT font = dc_.SelectFont(gdi::SystemFont());
    doc_->DrawPreview(&dc_);
    EXPECT_EQ(dc_.GetCurrentPen(), pen);
    EXPECT_EQ(dc_.SelectBrush(brush), brush);
    (void)font;
}

TEST_F(SelectionPreview, TwiceInXorLeavesTheImageAsItWas) {
    Select(0);
    QImage image(160, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QImage before = image.copy();
    CDrawXform& xf = GetDrawXform();
    xf.m_bOn = 1;
    xf.m_origin = {1, 1};
    xf.m_offset = {3, 2};
    xf.m_dScaleX = xf.m_dScaleY = 1.5;
    xf.m_nDrawMode = gdi::R2_NOTXORPEN;
    gdi::COLORREF ends[2] = {};
    {
        qtgdi::QtDc dc(image);
        dc.SetROP2(gdi::R2_NOTXORPEN);
        doc_->DrawPreview(&dc);
        ends[0] = GetPenCache().colour;
        EXPECT_NE(image, before);
        dc.SetROP2(gdi::R2_NOTXORPEN);
        doc_->DrawPreview(&dc);
        ends[1] = GetPenCache().colour;
    }
    EXPECT_EQ(ends[0], ends[1]);
    EXPECT_NE(image.copy(), QImage());
    EXPECT_EQ(image, before);

    // Nothing selected: the pen cache ends on the preview colour both times.
    DeselectAll();
    {
        qtgdi::QtDc dc(image);
        for (int i = 0; i < 2; ++i) {
            dc.SetROP2(gdi::R2_NOTXORPEN);
            doc_->DrawPreview(&dc);
            EXPECT_EQ(GetPenCache().colour, gdi::RGB(128, 64, 255));
        }
    }
    EXPECT_EQ(image, before);
}

TEST_F(SelectionPreview, SelectedEntitiesFollowTheLayerVisibility) {
    ASSERT_EQ(doc_->AddLayer(nullptr, 0, 0), 1);
    Add(MakeLine(2, 9, 18, 9, 1));
    SelectAll();
    struct Case {
        int visible;
        long strokes;
    } cases[] = {{0, 1}, {1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.visible);
        doc_->GetLayer(1)->m_nVisible = c.visible;
        dc_.ClearCalls();
        GetDrawXform() = {};
        doc_->DrawPreview(&dc_);
        EXPECT_EQ(Count(dc_, "MoveTo(4,4)") + Count(dc_, "MoveTo(8,36)"), c.strokes);
    }
}

TEST_F(SelectionPreview, WithoutAToolViewNothingIsDrawn) {
    doc_->RemoveView(view_.get());
    doc_->DrawPreview(&dc_);
    EXPECT_TRUE(dc_.Calls().empty());
    doc_->AddView(view_.get());
}

TEST_F(SelectionPreview, StartOperationMakesMoveAndResizeCurrent) {
    const ToolRow* row = FindToolRow(33389);
    ASSERT_NE(row, nullptr);
    RegisterToolClass<VCZOperate>(row->className);
    doc_->SetTools(std::make_unique<COpCmdManager>(doc_.get()));
    EXPECT_EQ(doc_->StartOperation(), 1);
    EXPECT_EQ(doc_->GetCurCommandId(), 33389);
    factory_testing::ResetRegistrations();
    // Without the class the manager creates nothing.
    doc_->SetTools(std::make_unique<COpCmdManager>(doc_.get()));
    EXPECT_EQ(doc_->StartOperation(), 0);
}

}  // namespace
}  // namespace tw::tools::testing
