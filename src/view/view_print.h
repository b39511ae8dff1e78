// Printing and print preview of the view: the page mapping of a printing
// device context, the band geometry of banded printing, the program's
// printer and the flags printing shares with painting.
#pragma once

#include <QString>

#include "entities/draw_context.h"

class QPrinter;
class QWidget;

namespace tw::view {

// 1 from the print-preview command until the preview ends.
extern int g_bPreview;

// Band bitmaps hold at most this many bytes of 1-bit pixels.
inline constexpr unsigned kBandLimit = 699050;

struct BandGeometry {
    int rowBytes = 0;
    unsigned totalBytes = 0;
    int bandHeight = 0;
    int lastBandHeight = 0;  // 0: every band is bandHeight high
};
// Bands of a clip box of width x height pixels.
BandGeometry ComputeBands(int width, int height);

// What the page mapping reads of the document.
struct PageInput {
    int sheetWidthMm = 0;  // GetDrawingSize
    int sheetHeightMm = 0;
    double margins[4] = {0, 0, 0, 0};  // left, top, right, bottom, mm
    double dotsPerMmX = 0;
    double dotsPerMmY = 0;
    int fitToPage = 1;  // 0: real size
};
// Fills ctx for a printing device context: device pixels per millimetre,
// the sheet rectangle inside the margins (less the physical offset),
// scaled to fit the printable area or at real size.
void SetupPrinterDrawContext(gdi::Dc& dc, const PageInput& page, CDrawView* view, CDrawContext& ctx);

// The program's printer (the default printer with the settings the
// printer set-up gave it).
QPrinter& AppPrinter();
// The program's printer writes a PDF file at this path instead (the test
// seam of the command line's print switch); empty: the default printer.
void SetPrintToFile(const QString& pdfPath);
// The printer set-up (57606): the page set-up dialog on the program's printer.
void RunPrinterSetup(QWidget* parent);

}  // namespace tw::view
