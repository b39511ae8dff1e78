// Opening a raster file into a new document: the one layer, the resolution
// and sheet taken from the image, the views fitted, and a file that cannot
// be read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "document/doc_fixture.h"

namespace tw::document::testing {
namespace {

class DocOpen : public DocTest {
public:
    // A blank raster of width x height pixels at dpi, saved as a TIFF file.
    std::string SaveRaster(const std::string& name, double width, double height, double dpi) {
        LayerPtr layer = MakeLayer();
        EXPECT_EQ(layer->Create(width, height, dpi, dpi), 1);
        EXPECT_TRUE(FillRectangleTPicture(layer->m_hCurrent, 1, 1, 3, 3, 1));
        const std::string path = root_ + "/" + name;
        EXPECT_EQ(layer->Save(path.c_str(), 0, RAST_FMT_TIFF), 1);
        return path;
    }
};

TEST_F(DocOpen, ARasterBecomesOneLayerAndTheSheetTakesItsSize) {
    constexpr int kWidest = 2147483647;
    struct Case {
        const char* name;
        double width, height, dpi;
        int paper, landscape;
        IntSize user, sheet;
    } cases[] = {
        {"wide.tif", 200, 100, 100, settings::kUserPaper, 1, {50, 25}, {50, 25}},
        {"tall.TIF", 100, 200, 100, settings::kUserPaper, 0, {50, 25}, {25, 50}},
        {"a4.tiff", 1169, 827, 100, 1, 1, {296, 210}, {297, 210}},  // within 1 mm of A4
        {"a5.Tif", 583, 827, 100, 0, 0, {210, 148}, {148, 210}},
        // A millionth of a dot per inch: sides wider than an int holds stop there.
        {"faint.tif", 200, 100, 0x1p-20, settings::kUserPaper, 1, {kWidest, kWidest}, {kWidest, kWidest}},
    };
    for (const Case& c : cases) {
        const std::string path = SaveRaster(c.name, c.width, c.height, c.dpi);
        CSdrDoc doc;
        RecordingView view;
        doc.AddView(&view);
        ASSERT_EQ(doc.OnOpenDocument(path.c_str()), 1) << c.name;
        EXPECT_EQ(doc.GetLayerCount(), 1);
        EXPECT_STREQ(doc.GetLayer(0)->m_szName, "LAYER1");
        EXPECT_EQ(doc.m_dDpiX, c.dpi);
        EXPECT_DOUBLE_EQ(doc.m_dDotsPerMmX, c.dpi / 25.4);
        EXPECT_EQ(doc.m_nPaperIndex, c.paper) << c.name;
        EXPECT_EQ(doc.m_bLandscape, c.landscape) << c.name;
        if (c.paper == settings::kUserPaper) {
            EXPECT_EQ(doc.m_sizeUserPaper.cx, c.user.cx) << c.name;
            EXPECT_EQ(doc.m_sizeUserPaper.cy, c.user.cy) << c.name;
        }
        EXPECT_EQ(doc.m_sizePaper.cx, c.sheet.cx) << c.name;
        EXPECT_EQ(doc.m_sizePaper.cy, c.sheet.cy) << c.name;
        EXPECT_EQ(doc.IsModified(), 0);
        // The survey axes start at the sheet's lower left corner.
        EXPECT_EQ(doc.m_surveyXform.mirror, 1);
        EXPECT_EQ(doc.m_surveyXform.y, c.sheet.cy);
        // Its window is placed and fitted, and object selection is the tool.
        EXPECT_EQ(view.placed, 1);
        EXPECT_EQ(view.commands, std::vector<int>{33850});
        EXPECT_EQ(doc.GetCurCommandId(), 33451);
        doc.RemoveView(&view);
        doc.OnCloseDocument();
    }
}

// The command that opened it says so (50015): a raster has no reader's message.
TEST_F(DocOpen, AFileThatCannotBeReadLeavesNoLayer) {
    std::ofstream(root_ + "/junk.tif") << "not a raster";
    for (const char* name : {"missing.tif", "junk.tif"}) {
        messages_.Clear();
        CSdrDoc doc;
        EXPECT_EQ(doc.OnOpenDocument((root_ + "/" + name).c_str()), 0) << name;
        EXPECT_EQ(doc.GetLayerCount(), 0);
        EXPECT_TRUE(messages_.Messages().empty()) << name;
    }
}

// CALS, PCX and TIFF files open by their header whatever they are named
// (ImageMagick names CALS files ".cal"); a multi-page TIFF under another name
// still asks whether to open all its pages.
TEST_F(DocOpen, APictureOpensByItsHeaderWhateverItsName) {
    const std::string sheet = "-size 160x80 xc:white -fill black -draw \"rectangle 10,10 60,30\" -monochrome ";
    struct Case {
        const char* name;
        std::string make;  // ImageMagick's arguments after "convert", the target last
        int layers;
    } cases[] = {
        {"scan.cal", sheet + "CALS:", 1},
        {"scan.CAL", sheet + "CALS:", 1},
        {"scan.dat", sheet + "PCX:", 1},
        {"scan", sheet + "TIFF:", 1},  // no extension: not read as a drawing
        {"pages.dat", sheet + "\\( +clone \\) TIFF:", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = root_ + "/" + c.name;
        ASSERT_EQ(std::system(("convert " + c.make + "'" + path + "'").c_str()), 0);
        messages_.Clear();
        if (c.layers == 2) messages_.QueueAnswer(message::IDYES);  // all pages
        CSdrDoc doc;
        ASSERT_EQ(doc.OnOpenDocument(path.c_str()), 1);
        EXPECT_EQ(doc.GetLayerCount(), c.layers);
        double width = 0, height = 0;
        doc.GetLayer(0)->GetPixelSize(&width, &height);
        EXPECT_EQ(width, 160);
        EXPECT_EQ(height, 80);
        std::vector<unsigned> ids;
        for (const message::Message& m : messages_.Messages()) ids.push_back(m.id);
        EXPECT_EQ(ids, c.layers == 2 ? std::vector<unsigned>{50219} : std::vector<unsigned>{});
        doc.OnCloseDocument();
    }
}

}  // namespace
}  // namespace tw::document::testing
