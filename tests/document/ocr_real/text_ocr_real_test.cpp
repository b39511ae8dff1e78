// Lettering on a layer recognised by the text command through the real OCR
// library, as the user runs it: the result dialog answered with OK.
#include <tiffio.h>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "document/doc_commands.h"
#include "document/doc_fixture.h"
#include "document/text_recognition.h"
#include "entities/elem_text.h"
#include "platform/text/cp932.h"
#include "recognition/ocr/ocr_engine.h"

namespace tw::document::testing {
namespace {

class OkDialogs : public RecognitionDialogs {
public:
    int RunOcrResult(ocr::COcrEngine&) override { return kDialogOk; }
};

bool HasJapaneseData() {
    for (const char* dir : {"/usr/share/tesseract-ocr/5/tessdata", "/usr/share/tesseract-ocr/4.00/tessdata",
                            "/usr/share/tessdata"})
        if (std::filesystem::exists(std::string(dir) + "/jpn.traineddata")) return true;
    if (const char* prefix = std::getenv("TESSDATA_PREFIX"))
        return std::filesystem::exists(std::string(prefix) + "/jpn.traineddata");
    return false;
}

// The picture as a 1-bit TIFF at 300 dpi (white is 0).
bool WriteMonoTiff(const QImage& image, const std::string& path) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t) return false;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, image.width());
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, image.height());
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 300.0f);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, 300.0f);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    std::vector<unsigned char> row((image.width() + 7) / 8);
    bool ok = true;
    for (int y = 0; y < image.height() && ok; ++y) {
        std::fill(row.begin(), row.end(), 0);
        const uchar* line = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x)
            if (line[x] < 128) row[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
        ok = TIFFWriteScanline(t, row.data(), y, 0) >= 0;
    }
    TIFFClose(t);
    return ok;
}

class TextOcrReal : public DocTest {
protected:
    // Loads the picture as the raster, picks it whole and runs 文字列 through
    // the real library in the given mode, every dialog answered OK.
    void ReadWithOcr(const QImage& image, const char* name, int mode) {
        const std::string tiff = root_ + "/" + name + ".tif";
        ASSERT_TRUE(WriteMonoTiff(image, tiff));
        CRasterLayer& layer = *doc_->GetActiveLayer();
        ASSERT_EQ(layer.Load(tiff.c_str()), 1);
        doc_->m_bVectorMode = 0;
        layer.SelectAll(0, 0);
        layer.UpdateSelectionFlag();

        ocr::COcrEngine& engine = ocr::TheOcrEngine();
        engine.SetLibraryPath(TW_OCRSYS);
        engine.LoadSettings();
        engine.SetMode(mode);
        engine.SetUseFixedSize(0);
        OkDialogs dialogs;
        InstallRecognitionDialogs(&dialogs);
        InstallTextRecognition(&TheLayerTextRecognition());
        settings::SetOcrAvailable(true);
        EXPECT_EQ(doc_->OnCmdMsg(33753, kCmdExecute), 1);
        settings::SetOcrAvailable(false);
        InstallTextRecognition(nullptr);
        InstallRecognitionDialogs(nullptr);
        engine.SetLibraryPath({});
    }
};

TEST_F(TextOcrReal, LetteringBecomesOneTextEntityWhereItWasDrawn) {
    if (!HasJapaneseData()) GTEST_SKIP() << "Tesseract's Japanese data is not installed";
    // A sheet of 80 x 25 mm at 300 dpi.
    settings::Settings& s = settings::CurrentSettings();
    s.dpi = 300;
    s.paper.width = 80;
    s.paper.height = 25;
    Open();
    const double dots = 300 / 25.4;
    QImage image(static_cast<int>(80 * dots), static_cast<int>(25 * dots), QImage::Format_Grayscale8);
    image.fill(255);
    {
        QPainter p(&image);
        QFont font("Noto Sans CJK JP");
        font.setPixelSize(static_cast<int>(5 * dots + 0.5));
        font.setStyleStrategy(QFont::NoAntialias);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(static_cast<int>(10 * dots), static_cast<int>(15 * dots), QString::fromUtf8("図面ABC"));
    }
    // The ink's left edge and lower edge of the first character (図).
    int inkLeft = image.width(), inkBottom = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).value() < 128) inkLeft = std::min(inkLeft, x);
    for (int y = 0; y < image.height(); ++y)
        for (int x = inkLeft; x < inkLeft + static_cast<int>(4 * dots); ++x)
            if (image.pixelColor(x, y).value() < 128) inkBottom = std::max(inkBottom, y);
    ReadWithOcr(image, "lettering", 3);

    ASSERT_EQ(List().GetCount(), 1);
    const auto* text = dynamic_cast<const CElemText*>(List().GetAt(0));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->m_text, "\x90\x7D\x96\xCA" "ABC");
    EXPECT_NEAR(text->m_pos.x, inkLeft / dots, 1.0);
    EXPECT_NEAR(text->m_pos.y, inkBottom / dots, 1.0);
    EXPECT_EQ(text->m_dir.x, 1.0);
    EXPECT_EQ(text->m_dir.y, 0.0);
}

// A title block picked whole with its rules: its cells' lettering alone
// comes out, each label and value apart at its own lettering's lower-left
// corner, at the lettering's height; no text of blanks (the rules).
TEST_F(TextOcrReal, RuledTitleBlockGivesOneTextPerCellAndNoneOfBlanks) {
    if (!HasJapaneseData()) GTEST_SKIP() << "Tesseract's Japanese data is not installed";
    settings::Settings& s = settings::CurrentSettings();
    s.dpi = 300;
    s.paper.width = 130;
    s.paper.height = 70;
    Open();
    const double dots = 300 / 25.4;
    QImage image(static_cast<int>(130 * dots), static_cast<int>(70 * dots), QImage::Format_Grayscale8);
    image.fill(255);
    // Three rows of 14 mm; labels from 5 mm, values from 35 mm, the rule
    // between them at 30 mm; characters 4.5 mm high.
    struct Cell {
        const char* text;
        double x, y;  // mm, the baseline's start
    } const cells[] = {{"尺度", 5, 15}, {"1:50", 35, 15}, {"日付", 5, 29}, {"2026.12.17", 35, 29},
                       {"設計", 5, 43}, {"山田", 35, 43}};
    {
        QPainter p(&image);
        p.setPen(QPen(Qt::black, 5));
        const int left = static_cast<int>(2 * dots), right = static_cast<int>(100 * dots);
        const int top = static_cast<int>(4 * dots), bottom = static_cast<int>(48 * dots);
        p.drawRect(left, top, right - left, bottom - top);
        for (double y : {18.0, 32.0}) p.drawLine(left, static_cast<int>(y * dots), right, static_cast<int>(y * dots));
        p.drawLine(static_cast<int>(30 * dots), top, static_cast<int>(30 * dots), bottom);
        QFont font("Noto Sans CJK JP");
        font.setPixelSize(static_cast<int>(4.5 * dots + 0.5));
        font.setStyleStrategy(QFont::NoAntialias);
        p.setFont(font);
        p.setPen(Qt::black);
        for (const Cell& c : cells)
            p.drawText(static_cast<int>(c.x * dots), static_cast<int>(c.y * dots), QString::fromUtf8(c.text));
    }
    ReadWithOcr(image, "title", 1);

    std::vector<const CElemText*> texts;
    for (int i = 0; i < List().GetCount(); ++i)
        if (const auto* t = dynamic_cast<const CElemText*>(List().GetAt(i))) texts.push_back(t);
    std::string all;
    for (const CElemText* t : texts) all += text::Cp932ToUtf8Lossy(t->m_text) + "|";
    EXPECT_EQ(texts.size(), std::size(cells)) << all;
    for (const CElemText* t : texts) {
        SCOPED_TRACE(text::Cp932ToUtf8Lossy(t->m_text));
        EXPECT_EQ(t->m_text.find_first_not_of(" "), 0u) << "a text of blanks, or starting with one";
        EXPECT_EQ(t->m_text.rfind("\x81\x40", 0), std::string::npos);
        EXPECT_NEAR(t->m_height, 4.5 * 0.75, 1.5) << "about the lettering's height";
    }
    // Each cell's text starts at its own lettering: x within a millimetre
    // of the text's drawn start, on its baseline.
    for (const Cell& c : cells) {
        SCOPED_TRACE(c.text);
        const std::string want = text::Utf8ToCp932Lossy(c.text);
        const auto it = std::find_if(texts.begin(), texts.end(), [&](const CElemText* t) { return t->m_text == want; });
        ASSERT_NE(it, texts.end()) << all;
        EXPECT_NEAR((*it)->m_pos.x, c.x, 1.0);
        EXPECT_NEAR((*it)->m_pos.y, c.y, 1.0);
    }
}

}  // namespace
}  // namespace tw::document::testing
