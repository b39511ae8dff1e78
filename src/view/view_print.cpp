// Printing and print preview: one page per drawing, drawn directly, or on
// raster printers with "Plot" 0 the raster in 1-bit bands with the vectors
// drawn over it afterwards.
#include "view/view_print.h"

#include <QImage>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "document/sdr_doc.h"
#include "entities/pen_palette.h"
#include "platform/gdi/dib.h"
#include "platform/qt/qt_dc.h"
#include "settings/settings.h"
#include "view/sdr_view.h"

namespace tw::view {

// Maps a drawing's sheet onto a device context and draws it there. OnFilePrint and the preview
// dialog's paintRequested both reach PrintTo, whose painter feeds OnDraw; that fills m_dc and
// picks DrawDirectOnPrinter or DrawBanded, which itself ends in the direct pass. SetupPrintContext
// has to run before PrintVisibleRect, which reads the sheet rectangle and the device from m_dc.
// g_bPainting shuts OnDraw while a pass runs.
int g_bPreview = 0;

namespace {

// Cuts toward zero, so 12.9 gives 12, and clamps what 32 bits cannot hold. The comparisons are
// negated so that NaN, which fails both, ends at the minimum.
std::int32_t Truncate(double v) {
    if (!(v > -2147483648.0)) return std::numeric_limits<std::int32_t>::min();
    if (!(v < 2147483647.0)) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}

QString& PrintFile() {
    static QString path;
    return path;
}

// The band as printers take it: 1 bit a pixel, white where the band stayed
// white and black wherever something was drawn.
gdi::Dib Threshold(const QImage& band, int rows) {
    gdi::Dib dib = gdi::Dib::Make(band.width(), -rows, 1);
    dib.palette[0] = {0, 0, 0, 0};
    dib.palette[1] = {255, 255, 255, 0};
    for (int y = 0; y < rows; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(band.constScanLine(y));
        std::uint8_t* out = dib.Row(y);
        // Index 1 is white, so only white pixels set their bit, the leftmost pixel in the highest
        // one: x = 10 sets 0x20 in byte 1. The mask drops the unused top byte of RGB32.
        for (int x = 0; x < band.width(); ++x)
            if ((line[x] & 0xFFFFFFu) == 0xFFFFFFu) out[x >> 3] |= std::uint8_t(0x80u >> (x & 7));
    }
    return dib;
}

}  // namespace

// A box of 4960 x 7016 has rows of 620 bytes and 4349920 bytes in all, over the limit, so bands
// are 699050 / 620 = 1127 rows high and the seventh keeps 7016 % 1127 = 254. An empty box leaves
// bandHeight 0, which DrawBanded takes as a sign to draw directly.
BandGeometry ComputeBands(int width, int height) {
    BandGeometry g;
    if (width <= 0 || height <= 0) return g;
    g.rowBytes = width / 8 + (width % 8 ? 1 : 0);
    g.totalBytes = unsigned(width) * unsigned(height) / 8u;
    if (g.totalBytes > kBandLimit) {
        g.bandHeight = int(kBandLimit / unsigned(g.rowBytes));
        g.lastBandHeight = height % g.bandHeight;
    } else {
        g.bandHeight = height;
        g.lastBandHeight = 0;
    }
    return g;
}

// With 2000 pixels on 200 mm and 2800 on 280 mm, 10 mm margins take 100 pixels a side. A 400 x 200
// mm sheet could then scale by 1800 / 400 = 4.5 or 2600 / 200 = 13; the smaller wins, so the sheet
// keeps its proportions and stays inside the margins.
void SetupPrinterDrawContext(gdi::Dc& dc, const PageInput& page, CDrawView* view, CDrawContext& ctx) {
    const int horzRes = dc.GetDeviceCaps(gdi::HORZRES), vertRes = dc.GetDeviceCaps(gdi::VERTRES);
    const int horzSize = dc.GetDeviceCaps(gdi::HORZSIZE), vertSize = dc.GetDeviceCaps(gdi::VERTSIZE);
    double sx = horzSize > 0 ? double(horzRes) / horzSize : 1.0;
    double sy = vertSize > 0 ? double(vertRes) / vertSize : 1.0;
    const int left = Truncate(sx * page.margins[0]), right = Truncate(sx * page.margins[2]);
    const int top = Truncate(sy * page.margins[1]), bottom = Truncate(sy * page.margins[3]);
    // At least 1 mm, as an empty drawing size would otherwise mean dividing by zero below.
    const double w = std::max(1, page.sheetWidthMm), h = std::max(1, page.sheetHeightMm);
    if (page.fitToPage) {
        sx = (horzRes - left - right) / w;
        sy = (vertRes - top - bottom) / h;
    }
    const double s = sx > sy ? sy : sx;
    gdi::Rect& r = ctx.m_rcSheet;
    // Device coordinates start at the printable area, not at the paper's edge, so the unprintable
    // strip is taken off the margin; a margin narrower than the strip gives 0.
    r.left = std::max(0, left - dc.GetDeviceCaps(gdi::PHYSICALOFFSETX));
    r.top = std::max(0, top - dc.GetDeviceCaps(gdi::PHYSICALOFFSETY));
    r.right = Truncate(w * s + r.left);
    r.bottom = Truncate(h * s + r.top);
    ctx.m_pView = view;
    ctx.m_pDC = &dc;
    ctx.m_dScaleX = ctx.m_dScaleY = s;
    // Dots per millimetre over pixels per millimetre gives raster dots per device pixel. Margins
    // wider than the page can bring s to 0 or below; the ratio is then 0.
    ctx.m_dDotsPerUnitX = s > 0 ? page.dotsPerMmX / s : 0.0;
    ctx.m_dDotsPerUnitY = s > 0 ? page.dotsPerMmY / s : 0.0;
}

QPrinter& AppPrinter() {
    // Lives as long as the program, as the framework's printer settings do.
    static QPrinter* printer = new QPrinter(QPrinter::HighResolution);
    // Remembers that a PDF path was in force, so the native format is put back once after it is
    // cleared and otherwise left alone.
    static bool toFile = false;
    if (!PrintFile().isEmpty()) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(PrintFile());
        toFile = true;
    } else if (toFile) {
        printer->setOutputFormat(QPrinter::NativeFormat);
        toFile = false;
    }
    return *printer;
}

void SetPrintToFile(const QString& pdfPath) { PrintFile() = pdfPath; }

void RunPrinterSetup(QWidget* parent) {
    QPageSetupDialog dialog(&AppPrinter(), parent);
    dialog.setObjectName(QStringLiteral("57606"));
    dialog.exec();
}

// --- the view's side

PageInput CSdrView::PrintPage() const {
    PageInput page;
    document::IntSize size;
    doc_->GetDrawingSize(size);
    page.sheetWidthMm = size.cx;
    page.sheetHeightMm = size.cy;
    std::copy(std::begin(doc_->m_dMargin), std::end(doc_->m_dMargin), page.margins);
    page.dotsPerMmX = doc_->m_dDotsPerMmX;
    page.dotsPerMmY = doc_->m_dDotsPerMmY;
    const ViewHooks& hooks = GetViewHooks();
    page.fitToPage = hooks.fitToPage ? hooks.fitToPage() : 1;
    return page;
}

void CSdrView::ApplyPageOrientation(QPrinter& printer) const {
    printer.setPageOrientation(doc_->m_bLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

bool CSdrView::OnFilePrint(bool withDialog) {
    // A print is never a preview, whatever a preview left behind.
    g_bPreview = 0;
    QPrinter& printer = AppPrinter();
    printer.setFromTo(0, 0);
    // Before the dialog, so that the user can still turn the page there.
    ApplyPageOrientation(printer);
    if (withDialog) {
        QPrintDialog dialog(&printer, this);
        dialog.setObjectName(QStringLiteral("57607"));
        // One page per drawing.
        dialog.setMinMax(1, 1);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
        dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
        if (dialog.exec() != QDialog::Accepted) return false;
    }
    return PrintTo(printer);
}

void CSdrView::OnFilePrintPreview() {
    // Set before the dialog runs, because exec() emits paintRequested and OnDraw reads the flag to
    // keep the preview out of the banded path.
    g_bPreview = 1;
    {
        ApplyPageOrientation(AppPrinter());
        QPrintPreviewDialog dialog(&AppPrinter(), this);
        dialog.setObjectName(QStringLiteral("57609"));
        dialog.setWindowTitle(QStringLiteral("印刷プレビュー"));
        connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* printer) { PrintTo(*printer); });
        dialog.exec();
    }
    OnEndPrintPreview();
}

void CSdrView::OnEndPrintPreview() { g_bPreview = 0; }

bool CSdrView::PrintTo(QPrinter& printer) {
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    {
        qtgdi::QtDc dc(painter, qtgdi::DeviceInfoFor(printer));
        OnDraw(dc);
    }
    painter.end();
    return true;
}

void CSdrView::OnDraw(gdi::Dc& dc) {
    // A repaint arriving in the middle of a pass would overwrite m_dc, which that pass is still
    // using.
    if (g_bPainting) return;
    SetupPrintContext(dc);
    // Banding is left for a real print job on a raster printer, with plot other than 1.
    const bool direct = g_bPreview || !dc.IsPrinting() || dc.GetDeviceCaps(gdi::TECHNOLOGY) != gdi::DT_RASPRINTER ||
                        settings::CurrentSettings().plot == 1;
    if (direct) DrawDirectOnPrinter(dc);
    else DrawBanded(dc);
}

void CSdrView::SetupPrintContext(gdi::Dc& dc) {
    if (dc.IsPrinting()) SetupPrinterDrawContext(dc, PrintPage(), this, m_dc);
    else SetupDrawContext(&dc, m_dc);
}

void CSdrView::PrintVisibleRect() {
    const gdi::Rect clip = m_dc.m_pDC->GetClipBox();
    const gdi::Rect& s = m_dc.m_rcSheet;
    // A band's clip box counts rows from the band's own top, so m_nBandTop moves it to page rows:
    // 0 to 1127 in the second band become 1127 to 2254.
    const int top = std::max(clip.top + m_dc.m_nBandTop, s.top);
    const int bottom = std::min(clip.bottom + m_dc.m_nBandTop, s.bottom);
    const CDPoint a = m_dc.LogicalToDoc(std::max(clip.left, s.left), top);
    const CDPoint b = m_dc.LogicalToDoc(std::min(clip.right, s.right), bottom);
    m_rcVisible = CDRect(a.x, a.y, b.x, b.y);
    m_bWholeSheetVisible = 1;
}

void CSdrView::DrawDirectOnPrinter(gdi::Dc& dc) {
    // Selected entities print in their own colours (CElement::DrawnSelected).
    g_bPainting = 1;
    SetupPrintContext(dc);
    PrintVisibleRect();
    // The tools' XOR feedback belongs to the screen.
    m_dc.m_bDrawFeedback = 0;
    doc_->Draw(m_dc, 1);
    m_dc.m_bDrawFeedback = 1;
    g_bPainting = 0;
}

void CSdrView::DrawBanded(gdi::Dc& dc) {
    // The two flags tell the passes apart: 1 and 0 while the bands are drawn, 1 and 1 in the
    // direct pass that follows, 0 and 0 once the page is done.
    m_dc.m_bBandPass = 1;
    m_dc.m_bVectorsAfterBands = 0;
    g_bPainting = 1;
    const gdi::Rect clip = dc.GetClipBox();
    SetupPrintContext(dc);
    const int width = clip.Width(), height = clip.Height();
    const BandGeometry g = ComputeBands(width, height);

    std::unique_ptr<QImage> band;
    if (g.bandHeight > 0) band = std::make_unique<QImage>(width, g.bandHeight, QImage::Format_RGB32);
    // With no band, whether from an empty clip box or a bitmap that could not be allocated, the
    // page is drawn directly, with the band flag lowered first.
    if (!band || band->isNull()) {
        m_dc.m_bBandPass = 0;
        g_bPainting = 0;
        DrawDirectOnPrinter(dc);
        g_bPreview = 0;
        return;
    }
    {
        band->fill(Qt::white);
        QPainter painter(band.get());
        // A memory context made for the printer: a printing raster printer
        // of the band's size at the printer's resolution.
        qtgdi::DeviceInfo info;
        info.technology = gdi::DT_RASPRINTER;
        info.printing = true;
        info.horzRes = width;
        info.vertRes = g.bandHeight;
        info.dpiX = dc.GetDeviceCaps(gdi::LOGPIXELSX);
        info.dpiY = dc.GetDeviceCaps(gdi::LOGPIXELSY);
        info.horzSizeMm = info.dpiX > 0 ? int(width * 25.4 / info.dpiX) : 0;
        info.vertSizeMm = info.dpiY > 0 ? int(g.bandHeight * 25.4 / info.dpiY) : 0;
        m_dc.m_bDrawFeedback = 0;
        int bandHeight = g.bandHeight;
        for (int y = 0; y < height; y += g.bandHeight) {
            // Only a last, shorter band reaches past the end: at y = 6762 of 7016 rows, 1127
            // becomes 254.
            if (y + bandHeight > height) bandHeight = g.lastBandHeight;
            {
                qtgdi::QtDc memory(painter, info);
                m_dc.m_pDC = &memory;
                m_dc.m_nBandTop = y;
                PrintVisibleRect();
                doc_->Draw(m_dc, 1);
                // m_dc must not keep a pointer to the memory context, which ends with this block.
                m_dc.m_pDC = &dc;
            }
            // Ends the drawing before the pixels are read; beginning again below gives the next
            // band a painter in its default state.
            painter.end();
            const gdi::Dib bits = Threshold(*band, bandHeight);
            dc.StretchDIBits(clip.left, clip.top + y, width, bandHeight, 0, 0, width, bandHeight, bits, gdi::SRCCOPY);
            band->fill(Qt::white);
            painter.begin(band.get());
        }
        m_dc.m_bDrawFeedback = 1;
    }
    // Back to page rows, or PrintVisibleRect would shift the direct pass by the last band's top.
    m_dc.m_nBandTop = 0;
    m_dc.m_pDC = &dc;
    g_bPainting = 0;

    m_dc.m_bVectorsAfterBands = 1;
    DrawDirectOnPrinter(dc);
    m_dc.m_bBandPass = 0;
    m_dc.m_bVectorsAfterBands = 0;
    g_bPreview = 0;
}

}  // namespace tw::view
