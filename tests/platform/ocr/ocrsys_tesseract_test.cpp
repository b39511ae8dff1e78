// The real library over Tesseract, reached through the engine as the drivers
// reach it.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "recognition/ocr/ocr_engine.h"
#include "settings/app_folders.h"
#include "settings/registry_values.h"
#include "support/lettering.h"

namespace fs = std::filesystem;

namespace {

struct Box {
    int left, top, right, bottom;
};

// 300 dpi, black text on white, written as an 8-bit TIFF.
QImage Render(const QString& text, const QString& family, int pixelSize, int spacing) {
    QImage image(pixelSize * (text.size() + 2), pixelSize * 3, QImage::Format_Grayscale8);
    image.fill(255);
    QPainter p(&image);
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    font.setStyleStrategy(QFont::NoAntialias);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(pixelSize / 2, pixelSize * 2, text);
    p.end();
    return image;
}

bool WriteTiff(const QImage& image, const std::string& path) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t) return false;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, image.width());
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, image.height());
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 300.0f);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, 300.0f);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    bool ok = true;
    for (int y = 0; y < image.height() && ok; ++y)
        ok = TIFFWriteScanline(t, const_cast<uchar*>(image.constScanLine(y)), y, 0) >= 0;
    TIFFClose(t);
    return ok;
}

// The ink of each run of inked columns: the glyphs, when they do not touch.
std::vector<Box> Glyphs(const QImage& image) {
    std::vector<Box> out;
    auto ink = [&](int x, int y) { return image.constScanLine(y)[x] < 128; };
    bool in = false;
    for (int x = 0; x <= image.width(); ++x) {
        bool any = false;
        for (int y = 0; x < image.width() && y < image.height() && !any; ++y) any = ink(x, y);
        if (any && !in) out.push_back({x, image.height(), x, 0});
        if (any) {
            Box& b = out.back();
            b.right = x + 1;
            for (int y = 0; y < image.height(); ++y)
                if (ink(x, y)) {
                    b.top = std::min(b.top, y);
                    b.bottom = std::max(b.bottom, y + 1);
                }
        }
        in = any;
    }
    return out;
}

// The ink's box; right and bottom exclusive.
Box InkBox(const QImage& image) {
    Box b{image.width(), image.height(), 0, 0};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.constScanLine(y)[x] < 128) {
                b.left = std::min(b.left, x);
                b.top = std::min(b.top, y);
                b.right = std::max(b.right, x + 1);
                b.bottom = std::max(b.bottom, y + 1);
            }
    return b;
}

// 300 dpi lettering in Noto Sans CJK JP, its baseline starting at (x, y).
void Draw(QImage& image, const QString& text, int pixelSize, int x, int y) {
    tw::testing::DrawLettering(image, text, QStringLiteral("Noto Sans CJK JP"), pixelSize, x, y);
}

class RealOcr : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("ocrsys_real_" + std::to_string(::getpid()));
        fs::create_directories(root_);
        auto& f = tw::settings::Folders();
        f.userFolder = root_.string() + "/";
        f.programFolder = root_.string() + "/";
        f.registryFile = f.userFolder + "registry.ini";
    }
    void TearDown() override {
        tw::settings::ResetFolders();
        fs::remove_all(root_);
    }
    // One run as the drivers make it; the lines of the result.
    tw::ocr::COcrLines& Run(tw::ocr::COcrEngine& engine, const QImage& image, int mode, int style = 2) {
        const std::string path = (root_ / "work.tif").string();
        EXPECT_TRUE(WriteTiff(image, path));
        engine.SetLibraryPath(TW_OCRSYS);
        tw::settings::CreateRegistryKey(tw::ocr::kOcrKey);
        tw::settings::WriteRegistryInt(tw::ocr::kOcrKey, "PRM_STYLE", style);
        engine.LoadSettings();
        engine.SetMode(mode);
        EXPECT_EQ(engine.Init(), 1);
        if (engine.GetMode() == 2) engine.SelectAlnumCharKinds();
        else engine.SelectAllCharKinds();
        EXPECT_EQ(engine.LoadImage(path, 1), 1);
        EXPECT_EQ(engine.SkewImage(engine.GetSkewAngle()), 1);
        engine.SetRegion(0, 0, 65535, 65535);
        EXPECT_EQ(engine.Recog(), 1);
        EXPECT_EQ(engine.GetResult(), 1);
        return engine.GetLines();
    }
    fs::path root_;
};

}  // namespace

TEST_F(RealOcr, RecognisesLettersDigitsAndKanji) {
    {
        const QImage image = Render("ABC 123", "DejaVu Sans", 50, 2);
        const std::vector<Box> glyphs = Glyphs(image);
        ASSERT_EQ(glyphs.size(), 6u);
        tw::ocr::COcrEngine engine;
        const tw::ocr::COcrLines& lines = Run(engine, image, 2);
        ASSERT_EQ(lines.GetLineCount(), 1);
        const tw::ocr::OcrLine* line = lines.GetLine(0);
        std::vector<int> codes;
        for (const tw::ocr::OcrChar& c : line->chars) codes.push_back(c.record->code);
        EXPECT_EQ(codes, (std::vector<int>{'A', 'B', 'C', ' ', '1', '2', '3'}));
        if (codes.size() == 7) {
            for (std::size_t i = 0, g = 0; i < 7; ++i) {
                if (i == 3) continue;
                const tw::ocr::OcrCharRecord& r = *line->chars[i].record;
                const Box& b = glyphs[g++];
                EXPECT_NEAR(r.left, b.left, 3) << i;
                EXPECT_NEAR(r.top, b.top, 3) << i;
                EXPECT_NEAR(r.right, b.right, 3) << i;
                EXPECT_NEAR(r.bottom, b.bottom, 3) << i;
            }
        }
        engine.FreeImage();
        engine.End();
    }
    {
        const QImage image = Render(QString::fromUtf8("図面"), "Noto Sans CJK JP", 80, 0);
        tw::ocr::COcrEngine engine;
        const tw::ocr::COcrLines& lines = Run(engine, image, 1);
        ASSERT_EQ(lines.GetLineCount(), 1);
        EXPECT_STREQ(lines.GetLineText(0), "\x90\x7D\x96\xCA");
        engine.FreeImage();
        engine.End();
    }
}

// Without its language data Tesseract cannot start: the library says which
// data and where it looked, for the program to tell the user.
TEST_F(RealOcr, MissingLanguageDataIsAStartFailureThatSaysWhy) {
    const std::string empty = (root_ / "tessdata").string();
    fs::create_directories(empty);
    const char* old = std::getenv("TESSDATA_PREFIX");
    const std::string saved = old ? old : "";
    ::setenv("TESSDATA_PREFIX", empty.c_str(), 1);
    const std::string path = (root_ / "work.tif").string();
    ASSERT_TRUE(WriteTiff(Render("ABC", "DejaVu Sans", 50, 2), path));
    tw::ocr::COcrEngine engine;
    engine.SetLibraryPath(TW_OCRSYS);
    engine.LoadSettings();
    ASSERT_EQ(engine.Init(), 1);
    EXPECT_EQ(engine.StartFailure(), "");
    engine.SelectAllCharKinds();
    EXPECT_EQ(engine.LoadImage(path, 1), 1);
    engine.SetRegion(0, 0, 65535, 65535);
    EXPECT_EQ(engine.Recog(), 0);
    EXPECT_EQ(engine.StartFailure(),
              "Tesseract の言語データ「jpn」を読み込めません。\n（TESSDATA_PREFIX: " + empty + "）");
    engine.FreeImage();
    engine.End();
    if (old)
        ::setenv("TESSDATA_PREFIX", saved.c_str(), 1);
    else
        ::unsetenv("TESSDATA_PREFIX");
}

// Vertical lettering, 5 mm characters one below the other at their own
// pitch: one line whose characters' boxes are their lettering's, the first
// at the top, so that a text placed from the first box starts on 給.
TEST_F(RealOcr, VerticalLineGetsEachCharactersOwnBox) {
    const QString text = QString::fromUtf8("給水管");
    const int size = 59, x = 150, top = 100;
    QImage image(400, 400, QImage::Format_Grayscale8);
    image.fill(255);
    std::vector<Box> ink;
    for (int i = 0; i < text.size(); ++i) {
        QImage one(image.size(), QImage::Format_Grayscale8);
        one.fill(255);
        Draw(one, text.mid(i, 1), size, x, top + (i + 1) * size);
        Draw(image, text.mid(i, 1), size, x, top + (i + 1) * size);
        ink.push_back(InkBox(one));
    }
    tw::ocr::COcrEngine engine;
    const tw::ocr::COcrLines& lines = Run(engine, image, 1, 3);
    ASSERT_EQ(lines.GetLineCount(), 1);
    EXPECT_STREQ(lines.GetLineText(0), "\x8B\x8B\x90\x85\x8A\xC7");
    const tw::ocr::OcrLine* line = lines.GetLine(0);
    ASSERT_EQ(line->chars.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const tw::ocr::OcrCharRecord& r = *line->chars[i].record;
        EXPECT_NEAR(r.left, ink[i].left, 3) << i;
        EXPECT_NEAR(r.top, ink[i].top, 3) << i;
        EXPECT_NEAR(r.right, ink[i].right, 3) << i;
        EXPECT_NEAR(r.bottom, ink[i].bottom, 3) << i;
    }
    engine.FreeImage();
    engine.End();
}

// A title block, its cells ruled: Tesseract's single-block mode finds no
// line in it at all; the page's own layout reads the cells.
TEST_F(RealOcr, TitleBlockBetweenRulesIsRead) {
    QImage image(1800, 700, QImage::Format_Grayscale8);
    image.fill(255);
    {
        QPainter p(&image);
        p.setPen(QPen(Qt::black, 4));
        p.drawRect(20, 20, 1760, 660);
        for (int y : {180, 340, 500}) p.drawLine(20, y, 1780, y);
        for (int x : {500, 1200}) p.drawLine(x, 20, x, 680);
    }
    const char* cells[4][3] = {{"工事名称", "〇〇ビル新築工事", "縮尺 1:100"},
                               {"図面名称", "給水設備平面図", "日付 2026.12.17"},
                               {"図面番号", "DWG-No. A-1023", "設計 山田"},
                               {"会社名", "株式会社トレース設計", "検図 佐藤"}};
    const int columns[3] = {60, 560, 1240};
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 3; ++col) Draw(image, QString::fromUtf8(cells[row][col]), 50, columns[col], 120 + 160 * row);
    tw::ocr::COcrEngine engine;
    const tw::ocr::COcrLines& lines = Run(engine, image, 1);
    std::string all;
    for (int i = 0; i < lines.GetLineCount(); ++i)
        if (const char* t = lines.GetLineText(i)) all += std::string(t) + "\n";
    EXPECT_GE(lines.GetLineCount(), 4);
    for (const char* word : {"\x90\x7D\x96\xCA\x96\xBC\x8F\xCC", "2026.12.17"})  // 図面名称
        EXPECT_NE(all.find(word), std::string::npos) << word;
    engine.FreeImage();
    engine.End();
}

// Label and value of a title block: where a vertical rule or a gap of more
// than three characters parts the words of a line, each goes apart, its
// first box on its own lettering; a gap of one character keeps them together.
TEST_F(RealOcr, WordsPartedByARuleOrAWideGapAreLinesOfTheirOwn) {
    struct Case {
        const char* what;
        int valueX;  // where 1:50 starts; 尺度 starts at 60, 59 pixels a character
        bool rule;
        std::vector<std::string> texts;
    } const cases[] = {
        {"a rule between", 300, true, {"\x8E\xDA\x93\x78", "1:50"}},
        {"four characters apart", 60 + 2 * 59 + 4 * 59, false, {"\x8E\xDA\x93\x78", "1:50"}},
        {"one character apart", 60 + 3 * 59, false, {"\x8E\xDA\x93\x78\x81\x40" "1:50"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QImage image(700, 200, QImage::Format_Grayscale8);
        image.fill(255);
        if (c.rule) {
            QPainter p(&image);
            p.fillRect(260, 10, 5, 180, Qt::black);
        }
        Draw(image, QString::fromUtf8("尺度"), 59, 60, 120);
        QImage value(image.size(), QImage::Format_Grayscale8);
        value.fill(255);
        Draw(value, QStringLiteral("1:50"), 59, c.valueX, 120);
        Draw(image, QStringLiteral("1:50"), 59, c.valueX, 120);
        const Box ink = InkBox(value);
        tw::ocr::COcrEngine engine;
        const tw::ocr::COcrLines& lines = Run(engine, image, 1);
        std::vector<std::string> texts;
        for (int i = 0; i < lines.GetLineCount(); ++i) texts.emplace_back(lines.GetLineText(i) ? lines.GetLineText(i) : "");
        EXPECT_EQ(texts, c.texts);
        if (texts.size() == 2) {
            const tw::ocr::OcrCharRecord& first = *lines.GetLine(1)->chars.front().record;
            EXPECT_NEAR(first.left, ink.left, 3);
            EXPECT_NEAR(first.bottom, ink.bottom, 3);
        }
        engine.FreeImage();
        engine.End();
    }
    // Tesseract's box of 図 leaves its left stroke out, in the gap before it:
    // a stroke is no rule, and the line stays whole.
    QImage image(700, 150, QImage::Format_Grayscale8);
    image.fill(255);
    Draw(image, QString::fromUtf8("給水設備平面図"), 48, 40, 90);
    tw::ocr::COcrEngine engine;
    const tw::ocr::COcrLines& lines = Run(engine, image, 1);
    EXPECT_EQ(lines.GetLineCount(), 1);
    engine.FreeImage();
    engine.End();
}
