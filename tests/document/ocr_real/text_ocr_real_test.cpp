// Lettering on a layer recognised by the text command through the real OCR
// library, as the user runs it: the result dialog answered with OK.
#include <tiffio.h>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "document/doc_commands.h"
#include "document/doc_fixture.h"
#include "document/text_recognition.h"
#include "entities/elem_text.h"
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

class TextOcrReal : public DocTest {};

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
    const std::string tiff = root_ + "/lettering.tif";
    ASSERT_TRUE(WriteMonoTiff(image, tiff));
    CRasterLayer& layer = *doc_->GetActiveLayer();
    ASSERT_EQ(layer.Load(tiff.c_str()), 1);
    doc_->m_bVectorMode = 0;
    layer.SelectAll(0, 0);
    layer.UpdateSelectionFlag();

    ocr::COcrEngine& engine = ocr::TheOcrEngine();
    engine.SetLibraryPath(TW_OCRSYS);
    engine.LoadSettings();
    engine.SetMode(3);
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

    ASSERT_EQ(List().GetCount(), 1);
    const auto* text = dynamic_cast<const CElemText*>(List().GetAt(0));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->m_text, "\x90\x7D\x96\xCA" "ABC");
    EXPECT_NEAR(text->m_pos.x, inkLeft / dots, 1.0);
    EXPECT_NEAR(text->m_pos.y, inkBottom / dots, 1.0);
    EXPECT_EQ(text->m_dir.x, 1.0);
    EXPECT_EQ(text->m_dir.y, 0.0);
}

}  // namespace
}  // namespace tw::document::testing
