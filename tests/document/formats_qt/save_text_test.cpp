// A drawing saved as a raster file carries its texts (burnt through the Qt
// surface the program installs) without a change to its layers or undo store.
#include "document/formats/format_fixture.h"
#include "entities/elem_text.h"
#include "platform/qt/qt_bitmap_surface.h"

namespace tw::document::testing {
namespace {

class SaveText : public FormatTest {
public:
    void SetUp() override {
        FormatTest::SetUp();
        gdi::InstallBitmapSurfaceFactory(qtgdi::MakeQtBitmapSurface);
    }
    void TearDown() override {
        gdi::InstallBitmapSurfaceFactory(nullptr);
        FormatTest::TearDown();
    }
};

TEST_F(SaveText, TheTextsAreMergedIntoTheSavedRasterOnly) {
    OpenAt(100);
    Paint(doc_->GetLayer(0), 70, 30, 72, 32);
    auto text = std::make_unique<CElemText>();
    text->m_text = "HH";
    text->m_pos = {2, 8};
    text->m_height = 5;
    text->m_textWidth = 6;
    Add(std::move(text));
    Add(MakeLine(12, 2, 18, 2));
    const Pixels raster = BlackOf(doc_->GetLayer(0)->m_hCurrent);
    const int undo = doc_->CanUndo();

    const std::string path = Path("texts.tif");
    ASSERT_EQ(doc_->OnSaveDocument(path.c_str()), 1);
    const Pixels page = PageBlack(path, 0);
    int textInk = 0, lineInk = 0, blockInk = 0;
    for (auto [x, y] : page) {
        if (x < 30) ++textInk;                      // the text: 2 to 8 mm
        else if (y < 15 && x >= 44) ++lineInk;      // the line at 2 mm, 12 to 18 mm
        else if (x >= 70 && y >= 30) ++blockInk;
    }
    EXPECT_GT(textInk, 10);
    EXPECT_GT(lineInk, 10);
    EXPECT_EQ(blockInk, 9);
    EXPECT_EQ(BlackOf(doc_->GetLayer(0)->m_hCurrent), raster);
    EXPECT_EQ(doc_->CanUndo(), undo);
}

}  // namespace
}  // namespace tw::document::testing
