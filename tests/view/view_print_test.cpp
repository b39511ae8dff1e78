// Printing: the band geometry, the page mapping, the choice between direct
// and banded drawing, pages that do not depend on the screen, and real PDF
// pages read back with poppler's tools; the print and preview dialogs.
#include <gtest/gtest.h>

#include <QAbstractPrintDialog>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPageSetupDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QTimer>
#include <QRegularExpression>
#include <cmath>

#include "entities/draw_bodies.h"
#include "entities/draw_fixture.h"
#include "entities/elem_fill.h"
#include "entities/services.h"
#include "platform/gdi/recording_dc.h"
#include "view/view_print.h"
#include "view_fixture.h"

namespace tw::view::testing {
namespace {

TEST(BandGeometry, BandsOfAtMost699050Bytes) {
    struct Case {
        int width, height;
        // A row takes one bit a pixel, rounded up to whole bytes, and a band as many whole rows as
        // fit the limit: 699050 / 620 gives 1127. The last band is the remainder, 7015 - 6 * 1127
        // = 253, and 0 when the bands divide the height evenly.
        int rowBytes, bandHeight, lastBandHeight;
    } cases[] = {
        {4960, 7015, 620, 1127, 253},  // A4 at 600 dpi
        {800, 600, 100, 600, 0},       // under the limit: one band
        {4096, 2000, 512, 1365, 635},  // a multiple of 8: width / 8 bytes a row
        {4097, 2000, 513, 1362, 638},  // one more pixel, one more byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const BandGeometry g = ComputeBands(c.width, c.height);
        EXPECT_EQ(g.rowBytes, c.rowBytes);
        EXPECT_EQ(g.bandHeight, c.bandHeight);
        EXPECT_EQ(g.lastBandHeight, c.lastBandHeight);
        // A band one row higher would pass the limit in the cases that need several bands, so this
        // bound and the exact heights above pin the rounding from both sides.
        EXPECT_LE(unsigned(g.rowBytes) * unsigned(g.bandHeight), kBandLimit);
    }
}

// A recording context that answers as a raster printer with the given printable area. The offsets
// are the unprintable strip at the left and top, in device pixels; the calls drawn into it can be
// counted and compared.
gdi::RecordingDc Printer(int dpi, int widthMm, int heightMm, int offsetX = 0, int offsetY = 0) {
    gdi::RecordingDc dc;
    dc.SetPrinting(true);
    dc.SetDeviceCaps(gdi::TECHNOLOGY, gdi::DT_RASPRINTER);
    dc.SetDeviceCaps(gdi::HORZSIZE, widthMm);
    dc.SetDeviceCaps(gdi::VERTSIZE, heightMm);
    // The fraction is cut off: 210 mm at 300 dpi are 2480.3 pixels and give 2480. The scales
    // across and down therefore differ slightly, 11.8095 against 11.8081, and the page mapping has
    // to choose one.
    dc.SetDeviceCaps(gdi::HORZRES, int(widthMm * dpi / 25.4));
    dc.SetDeviceCaps(gdi::VERTRES, int(heightMm * dpi / 25.4));
    dc.SetDeviceCaps(gdi::LOGPIXELSX, dpi);
    dc.SetDeviceCaps(gdi::LOGPIXELSY, dpi);
    dc.SetDeviceCaps(gdi::PHYSICALOFFSETX, offsetX);
    dc.SetDeviceCaps(gdi::PHYSICALOFFSETY, offsetY);
    return dc;
}

TEST(PageMapping, ScaleAndSheetRectangle) {
    struct Case {
        const char* what;
        int fit;
        // In mm: the left margin comes first and the top one second. The printer's offset is taken
        // off each: 10 mm are 118 pixels, less 50 leaves 68; 2 mm are 23 pixels, less than the
        // offset of 50, and give 0 rather than a negative start.
        double margins[4];
        int offsetX, offsetY;
        double scale;
        gdi::Rect sheet;
    } cases[] = {
        // A4 portrait printable area at 300 dpi: 2480 x 3507 pixels, 210 x 297 mm;
        // 3507 / 297 (11.81) is the smaller scale.
        {"real size", 0, {0, 0, 0, 0}, 0, 0, 3507.0 / 297, {0, 0, 1180, 590}},
        {"fit, margins 10 mm", 1, {10, 10, 10, 10}, 0, 0, (2480 - 236) / 100.0, {118, 118, 2362, 1240}},
        {"margins beyond the offset", 0, {10, 20, 0, 0}, 50, 100, 3507.0 / 297, {68, 136, 1248, 726}},
        {"margins within the offset", 0, {2, 3, 0, 0}, 50, 100, 3507.0 / 297, {0, 0, 1180, 590}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gdi::RecordingDc dc = Printer(300, 210, 297, c.offsetX, c.offsetY);
        PageInput page;
        page.sheetWidthMm = 100;
        page.sheetHeightMm = 50;
        std::copy(std::begin(c.margins), std::end(c.margins), page.margins);
        // Four raster dots a mm against about 11.81 printer pixels a mm makes some 0.34 dots per
        // pixel, the figure checked at the end of the loop.
        page.dotsPerMmX = page.dotsPerMmY = 4;
        page.fitToPage = c.fit;
        CDrawContext ctx;
        SetupPrinterDrawContext(dc, page, nullptr, ctx);
        EXPECT_NEAR(ctx.m_dScaleX, c.scale, 1e-9);
        EXPECT_EQ(ctx.m_dScaleY, ctx.m_dScaleX);
        // Here right is left plus the width, with no pixel taken off: 100 mm * 11.808 = 1180.8,
        // cut to 1180. With the fit it is 118 + 2244 = 2362, which leaves the right margin of 118
        // free in 2480.
        EXPECT_EQ(ctx.m_rcSheet, c.sheet);
        EXPECT_NEAR(ctx.m_dDotsPerUnitX, 4 / c.scale, 1e-12);
    }
    // 300 dpi at real size: about 11.81 pixels a millimetre.
    EXPECT_NEAR(cases[0].scale, 11.81, 0.005);
}

// Gives each print test the same drawing, a black raster block, a wide red line and a hatched
// square, set apart on the sheet so that each can be found by colour and place. The tests draw it
// into a recording context, or print it to a PDF that Render() turns into an image and Box()
// measures.
class PrintTest : public ViewTest {
public:
    void SetUp() override {
        ViewTest::SetUp();
        InstallStandardDrawBodies();
        // The preview flag is global and decides how OnDraw works, so each test starts with it
        // off.
        g_bPreview = 0;
        out_ = QString::fromStdString(root_) + "/print";
        QDir().mkpath(out_);
        // Raster pixels 200..400 x 200..260 (100 dpi): 50.8..101.6 x 50.8..66.04 mm.
        Ink(200, 200, 399, 259);
        // A red line 150..250 mm across at 150 mm, a hatched square below it.
        auto line = document::testing::MakeLine(150, 150, 250, 150, 0, 2);
        line->m_style.width = 8;
        Add(std::move(line));
        auto fill = std::make_unique<CElemFill>();
        auto loop = std::make_unique<CElemFillLoop>();
        loop->m_kind = 1;
        loop->m_params = {45, 3};
        // The outline is closed: its last point repeats the first.
        loop->m_pts = {{20, 120}, {80, 120}, {80, 180}, {20, 180}, {20, 120}};
        fill->AddLoop(std::move(loop));
        Add(std::move(fill));
    }
    void TearDown() override {
        // The plot setting, the preview flag, the output file and the draw bodies outlive the test
        // object. They are put back here so that a test run later does not print in another way or
        // to this test's file.
        settings::CurrentSettings().plot = 1;
        g_bPreview = 0;
        SetPrintToFile({});
        ResetDrawBodies();
        ViewTest::TearDown();
    }
    // A one-page A4 landscape PDF printer without margins at 300 dpi.
    static void PdfPrinter(QPrinter& printer, const QString& path) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        printer.setResolution(300);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(QPageLayout::Landscape);
        // With no margins a place in mm on the sheet is the same place on the page, which the
        // position checks rely on.
        printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    }
    // The page rendered by pdftoppm at 100 dpi.
    QImage Render(const QString& pdf) {
        const QString png = pdf + ".render";
        QProcess p;
        // Smoothing is off for text and for vectors, so edges keep their full colour and pass the
        // thresholds of Black() and Red(). With -singlefile the tool adds just .png to the name,
        // without a page number, which gives the path read below.
        p.start("pdftoppm", {"-r", "100", "-aa", "no", "-aaVector", "no", "-png", "-singlefile", pdf, png});
        EXPECT_TRUE(p.waitForFinished(30000));
        return QImage(png + ".png").convertToFormat(QImage::Format_RGB32);
    }
    static QRect Box(const QImage& img, bool (*match)(QRgb)) {
        // Starts as a null rectangle; uniting it with the first matching pixel gives that pixel
        // alone. If no pixel matches, it is returned empty, which the tests use to show that a
        // colour is absent. Its right and bottom are the last matching column and row.
        QRect box;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (match(img.pixel(x, y))) box |= QRect(x, y, 1, 1);
        return box;
    }
    static bool Black(QRgb c) { return qRed(c) < 80 && qGreen(c) < 80 && qBlue(c) < 80; }
    static bool Red(QRgb c) { return qRed(c) > 180 && qGreen(c) < 120 && qBlue(c) < 120; }

    QString out_;
};

TEST_F(PrintTest, PreviewDrawsDirectlyAndPrintingClearsThePreviewFlag) {
    // With plot at 0 the page is drawn in bands, each sent by a StretchDIBits call. The preview
    // flag overrides this, so the same OnDraw makes no such call while the flag is on.
    settings::CurrentSettings().plot = 0;
    gdi::RecordingDc dc = Printer(72, 297, 210);
    g_bPreview = 1;
    view_->OnDraw(dc);
    EXPECT_EQ(tw::testing::Count(dc, "StretchDIBits"), 0);
    EXPECT_EQ(g_bPreview, 1);

    g_bPreview = 0;
    // The calls of the preview drawing are dropped, so the count below belongs to the second
    // drawing alone.
    dc.ClearCalls();
    view_->OnDraw(dc);
    // 841 x 595 pixels hold 62557 bytes: one band, then the vectors.
    EXPECT_EQ(tw::testing::Count(dc, "StretchDIBits"), 1);

    // The flag is set by hand before the command, so finding 0 afterwards shows that direct
    // printing clears it itself.
    g_bPreview = 1;
    settings::CurrentSettings().plot = 1;
    SetPrintToFile(out_ + "/direct.pdf");
    view_->OnCommand(kCmdFilePrintDirect);
    EXPECT_EQ(g_bPreview, 0);
    EXPECT_TRUE(QFile::exists(out_ + "/direct.pdf"));
}

TEST_F(PrintTest, PageDoesNotDependOnZoomOrScroll) {
    gdi::RecordingDc first = Printer(150, 297, 210);
    view_->OnDraw(first);
    view_->OnViewZoomIn();
    view_->OnViewZoomIn();
    // The scroll comes after the two zoom steps because a window that shows the whole sheet has
    // nothing to scroll.
    view_->ScrollBy(120, 80);
    gdi::RecordingDc second = Printer(150, 297, 210);
    view_->OnDraw(second);
    // Two empty recordings would be equal as well; this makes sure that something was drawn before
    // the two are compared.
    EXPECT_GT(first.Calls().size(), 20u);
    EXPECT_EQ(first.Calls(), second.Calls());
}

TEST_F(PrintTest, PdfPageHoldsRasterAndEntitiesAtTheirPlaces) {
    const QString pdf = out_ + "/page.pdf";
    QPrinter printer(QPrinter::HighResolution);
    PdfPrinter(printer, pdf);
    ASSERT_TRUE(view_->PrintTo(printer));

    QProcess info;
    info.start("pdfinfo", {pdf});
    ASSERT_TRUE(info.waitForFinished(30000));
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression("Pages:\\s+1\\n")));

    // At 100 dpi a raster pixel is a page pixel; 1 mm is about 4 pixels.
    const QImage page = Render(pdf);
    ASSERT_FALSE(page.isNull());
    // The crop keeps the hatching, which begins at about row 472, out of the black box. It starts
    // at the page's corner, so the positions found need no shifting.
    const QRect raster = Box(page.copy(0, 0, 500, 400), Black);
    EXPECT_NEAR(raster.left(), 200, 4);
    EXPECT_NEAR(raster.top(), 200, 4);
    EXPECT_NEAR(raster.right(), 399, 4);
    EXPECT_NEAR(raster.bottom(), 259, 4);
    const QRect line = Box(page, Red);
    // One mm is 3.94 pixels at the rendering's 100 dpi, so the line from 150 to 250 mm runs from
    // about 591 to 984. The tolerance of 4 pixels is about one mm.
    const double mm = 100 / 25.4;
    // The wide pen's round caps reach half its width past each end.
    const double cap = line.height() / 2.0;
    EXPECT_NEAR(line.left() + cap, 150 * mm, 4);
    EXPECT_NEAR(line.right() - cap, 250 * mm, 4);
    EXPECT_NEAR(line.center().y(), 150 * mm, 4);
    // The hatching's strokes inside its square, nothing beside it.
    const QRect hatch = Box(page.copy(0, 440, 400, 300), Black);
    // The crop starts at column 0, so left and right are page positions, 79 and 315. It begins at
    // row 440, below the raster block, and ends at column 400, before the line.
    EXPECT_NEAR(hatch.left(), 20 * mm, 4);
    EXPECT_NEAR(hatch.right(), 80 * mm, 4);
}

TEST_F(PrintTest, BandedAndDirectPagesAgreeOnTheRaster) {
    QRect boxes[2];
    // The setting's value is also the index of its box: 1 for the page drawn directly, 0 for the
    // page drawn in bands.
    for (int plot : {1, 0}) {
        settings::CurrentSettings().plot = plot;
        const QString pdf = out_ + QString("/plot%1.pdf").arg(plot);
        QPrinter printer(QPrinter::HighResolution);
        PdfPrinter(printer, pdf);
        ASSERT_TRUE(view_->PrintTo(printer));
        boxes[plot] = Box(Render(pdf).copy(0, 0, 500, 400), Black);
    }
    // Without this check two pages without any raster would agree. The tolerance below is a single
    // pixel, since both ways must place the raster alike, wherever that is.
    ASSERT_FALSE(boxes[0].isEmpty());
    EXPECT_NEAR(boxes[0].left(), boxes[1].left(), 1);
    EXPECT_NEAR(boxes[0].top(), boxes[1].top(), 1);
    EXPECT_NEAR(boxes[0].right(), boxes[1].right(), 1);
    EXPECT_NEAR(boxes[0].bottom(), boxes[1].bottom(), 1);
}

// The view's selection colour belongs to the screen: selected entities
// print, banded or direct, and show in the preview in their own colours.
TEST_F(PrintTest, SelectedEntitiesPrintInTheirOwnColours) {
    auto magenta = [](QRgb c) { return qRed(c) > 150 && qBlue(c) > 150 && qGreen(c) < 110; };
    auto green = [](QRgb c) { return qGreen(c) > 100 && qRed(c) < 90 && qBlue(c) < 90; };
    doc_->m_bVectorMode = 1;  // where entities are picked
    // Every entity is selected, so the selection's colour would show on the page if any of them
    // were drawn as on the screen.
    for (int i = 0; i < List().GetCount(); ++i) List().GetAt(i)->OrFlags(EF_SELECTED);
    for (int plot : {1, 0}) {
        SCOPED_TRACE(plot);
        settings::CurrentSettings().plot = plot;
        const QString pdf = out_ + QString("/selected%1.pdf").arg(plot);
        QPrinter printer(QPrinter::HighResolution);
        PdfPrinter(printer, pdf);
        ASSERT_TRUE(view_->PrintTo(printer));
        const QImage page = Render(pdf);
        ASSERT_FALSE(page.isNull());
        EXPECT_TRUE(Box(page, magenta).isEmpty());
        EXPECT_TRUE(Box(page, green).isEmpty());
        const double mm = 100 / 25.4;
        // The red line stays red (black where banded printing draws every
        // vector black).
        const QRect line = plot ? Box(page, Red) : Box(page.copy(450, 500, 700, 200), Black).translated(450, 500);
        // On the banded page the line is black like the raster and the hatching. Its crop, columns
        // 450 to 1149 and rows 500 to 699, holds the line alone, and translated() puts the box
        // back into page positions before it is compared.
        EXPECT_NEAR(line.center().y(), 150 * mm, 4);
        EXPECT_NEAR(line.center().x(), 200 * mm, 8);
        EXPECT_NEAR(Box(page.copy(0, 440, 400, 300), Black).left(), 20 * mm, 4);  // the hatching black
    }
    bool seen = false;
    // The preview is modal, so OnCommand below returns only once the dialog is closed. The timer
    // is therefore set first; it fires in the dialog's own event loop, looks at the dialog and
    // rejects it.
    QTimer::singleShot(300, [&] {
        auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        seen = true;
        dialog->resize(900, 700);
        // Lets the dialog take its new size and draw the page before it is grabbed.
        QApplication::processEvents();
        const QImage shot = dialog->grab().toImage().convertToFormat(QImage::Format_RGB32);
        shot.save(QDir::tempPath() + "/tw_selected_preview.png");
        EXPECT_FALSE(Box(shot, Red).isEmpty());
        EXPECT_TRUE(Box(shot, magenta).isEmpty());
        EXPECT_TRUE(Box(shot, green).isEmpty());
        dialog->reject();
    });
    view_->OnCommand(kCmdFilePrintPreview);
    // A failed ASSERT in the timer's function leaves just that function, not the test. The flag
    // shows that the dialog did come up and was examined.
    EXPECT_TRUE(seen);
    // The screen still shows the selection.
    for (int i = 0; i < List().GetCount(); ++i) EXPECT_TRUE(List().GetAt(i)->IsSelected());
}

// The page set-up's 横 and 縦 (the drawing's orientation) turn the page of
// the program's printer, whatever the printer set-up chose before; a
// landscape A4 drawing fills a landscape page.
TEST_F(PrintTest, PrintedPageTurnsAsTheDrawing) {
    struct Case {
        // Two of the cases start from the orientation opposite to the drawing's, so a page left as
        // the printer had it would fail. The third starts with the right one and must not be
        // turned away from it.
        QPageLayout::Orientation printerBefore;
        int landscape;
    } cases[] = {
        {QPageLayout::Portrait, 1},
        {QPageLayout::Landscape, 1},
        {QPageLayout::Landscape, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.landscape);
        // Both values go into the name, so each case reads a file of its own and not the page of
        // the case before.
        const QString pdf = out_ + QString("/turned%1%2.pdf").arg(int(c.printerBefore)).arg(c.landscape);
        SetPrintToFile(pdf);
        AppPrinter().setPageOrientation(c.printerBefore);
        doc_->m_bLandscape = c.landscape;
        ASSERT_TRUE(view_->OnCommand(kCmdFilePrintDirect));

        QProcess info;
        info.start("pdfinfo", {pdf});
        ASSERT_TRUE(info.waitForFinished(30000));
        const QRegularExpressionMatch size =
            QRegularExpression("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")
                .match(QString::fromUtf8(info.readAllStandardOutput()));
        ASSERT_TRUE(size.hasMatch());
        const double w = size.captured(1).toDouble(), h = size.captured(2).toDouble();
        // The size in the PDF itself is compared, in points: a landscape page is wider than it is
        // high.
        EXPECT_EQ(w > h, c.landscape == 1) << w << " x " << h;

        // The raster block is 200 pixels wide at real size (100 dpi); on a
        // portrait page the landscape sheet shrinks to about 141.
        const QRect raster = Box(Render(pdf).copy(0, 0, 500, 400), Black);
        // Measured on landscape pages only. The lower bound of 180 lies well above 141, the width
        // the block would have if the sheet were shrunk to 210 / 297 of its size.
        if (c.landscape) {
            EXPECT_GE(raster.width(), 180);
            EXPECT_LE(raster.width(), 204);
        }
    }
}

TEST_F(PrintTest, PrintDialogOffersOnePageAndCancelPrintsNothing) {
    // The target is set before the dialog opens, so a print that went ahead in spite of the cancel
    // would leave this file for the last check to find.
    SetPrintToFile(out_ + "/cancelled.pdf");
    bool seen = false;
    QTimer::singleShot(200, [&] {
        auto* dialog = qobject_cast<QAbstractPrintDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        seen = true;
        EXPECT_EQ(dialog->objectName(), "57607");
        // Smallest and largest page are both 1: a drawing is always a single page.
        EXPECT_EQ(dialog->minPage(), 1);
        EXPECT_EQ(dialog->maxPage(), 1);
        dialog->grab().save(out_ + "/print_dialog.png");
        QFile::copy(out_ + "/print_dialog.png", QDir::tempPath() + "/tw_print_dialog.png");
        dialog->reject();
    });
    view_->OnCommand(kCmdFilePrint);
    EXPECT_TRUE(seen);
    EXPECT_FALSE(QFile::exists(out_ + "/cancelled.pdf"));
}

TEST_F(PrintTest, PreviewShowsThePageAndEndsThePreview) {
    settings::CurrentSettings().plot = 0;
    // The printer set-up left the page portrait; the landscape drawing turns it.
    AppPrinter().setPageOrientation(QPageLayout::Portrait);
    bool seen = false;
    QTimer::singleShot(300, [&] {
        auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        seen = true;
        EXPECT_EQ(dialog->objectName(), "57609");
        // The flag has to be on while the dialog is open, because OnDraw reads it each time the
        // preview draws the page.
        EXPECT_EQ(g_bPreview, 1);
        auto* preview = dialog->findChild<QPrintPreviewWidget*>();
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(preview->pageCount(), 1);
        // Both are checked: the widget's orientation is what the user sees, the printer's layout
        // is what the page is drawn for. Either could keep the portrait set above.
        EXPECT_EQ(preview->orientation(), QPageLayout::Landscape);
        EXPECT_EQ(dialog->printer()->pageLayout().orientation(), QPageLayout::Landscape);
        dialog->resize(900, 700);
        QApplication::processEvents();
        dialog->grab().save(QDir::tempPath() + "/tw_print_preview.png");
        dialog->reject();
    });
    view_->OnCommand(kCmdFilePrintPreview);
    EXPECT_TRUE(seen);
    // The dialog was rejected, so the flag must go back to 0 without any printing; left on, it
    // would make the next banded print draw directly.
    EXPECT_EQ(g_bPreview, 0);
}

TEST_F(PrintTest, PrinterSetupShowsThePageSetupOfTheProgramsPrinter) {
    bool seen = false;
    QTimer::singleShot(200, [&] {
        auto* dialog = qobject_cast<QPageSetupDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        seen = true;
        EXPECT_EQ(dialog->objectName(), "57606");
        // The addresses are compared: the dialog has to work on the very printer that AppPrinter()
        // returns, as choices made on another QPrinter would not reach it.
        EXPECT_EQ(dialog->printer(), &AppPrinter());
        dialog->grab().save(QDir::tempPath() + "/tw_printer_setup.png");
        dialog->reject();
    });
    RunPrinterSetup(view_.get());
    EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace tw::view::testing
