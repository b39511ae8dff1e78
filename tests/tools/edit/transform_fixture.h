// The transform tools' tests: the edit tools registered, the drawing tools'
// sheet, the fake view serving the document as its tool view (for the
// selection preview and the tools that look for a view), and the real
// selection preview behind Alt+Space.
#pragma once

#include "entities/draw_context.h"
#include "tools/edit/edit_tools.h"
#include "tools/edit/transform_tools.h"
#include "tools/manager_fixture.h"

namespace tw::tools::testing {

class PreviewHost : public FakeManagerHost {
public:
    void DrawSelectionPreview(document::CSdrDoc& doc, gdi::Dc* dc, ToolView*) override {
        ++previews;
        DrawTransformedSelection(doc, dc);
    }
};

class DocViewOf : public document::DocumentView {
public:
    explicit DocViewOf(ToolView* view) : view_(view) {}
    void OnUpdate(document::DocumentView*, long, const void*) override {}
    ToolView* GetToolView() override { return view_; }

private:
    ToolView* view_;
};

class TransformTest : public ManagerTest {
protected:
    void SetUp() override {
        ManagerTest::SetUp();
        InstallManagerHost(&previewHost_);
        GetDrawXform() = {};
        RegisterEditTools();
        OpenSheet();
        doc_->m_bVectorMode = 1;
        doc_->m_dScreenFactor = 1.0;
        View().image = QImage(900, 700, QImage::Format_RGB32);
        View().image.fill(Qt::white);
        docView_ = std::make_unique<DocViewOf>(&View());
        doc_->AddView(docView_.get());
        Manager();
    }
    void TearDown() override {
        if (doc_) doc_->SetTools(nullptr);
        if (doc_ && docView_) doc_->RemoveView(docView_.get());
        GetDrawXform() = {};
        ManagerTest::TearDown();
    }
    // Adds a line and selects it; its index.
    int AddSelectedLine(double x1, double y1, double x2, double y2) {
        Add(document::testing::MakeLine(x1, y1, x2, y2));
        const int i = List().GetCount() - 1;
        Select(i);
        return i;
    }
    std::vector<int> Selected() {
        std::vector<int> out;
        for (int i = 0; i < List().GetCount(); ++i)
            if (List().GetAt(i)->IsSelected()) out.push_back(i);
        return out;
    }
    // The raster of the active layer in raster mode, with a filled
    // rectangle of pixels picked.
    CRasterLayer& PickRasterRect(int x1, int y1, int x2, int y2) {
        doc_->m_bVectorMode = 0;
        CRasterLayer& layer = *doc_->GetActiveLayer();
        EXPECT_TRUE(FillRectangleTPicture(layer.m_hCurrent, x1, y1, x2, y2, 1));
        layer.m_bEmpty = 0;
        EXPECT_EQ(layer.PickWindow({x1 - 2.0, y1 - 2.0}, {x2 + 2.0, y2 + 2.0}, 0), 1);
        layer.UpdateSelectionFlag();
        EXPECT_TRUE(layer.HasSelection());
        return layer;
    }
    // The bounds of the black pixels as shown (x1, y1, x2, y2), -1s when none.
    std::array<int, 4> BlackBounds() {
        std::array<int, 4> b{-1, -1, -1, -1};
        for (const auto& [x, y] : BlackPixels(doc_->GetActiveLayer())) {
            if (b[0] < 0 || x < b[0]) b[0] = x;
            if (b[1] < 0 || y < b[1]) b[1] = y;
            b[2] = std::max(b[2], x);
            b[3] = std::max(b[3], y);
        }
        return b;
    }

    PreviewHost previewHost_;
    std::unique_ptr<DocViewOf> docView_;
};

}  // namespace tw::tools::testing
