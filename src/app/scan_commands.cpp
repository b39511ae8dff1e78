// Scanning (33304) a page into a new drawing and choosing the scanner (33305).
#include <unistd.h>

#include <cmath>

#include "app/app_commands.h"
#include "app/application.h"
#include "app/doc_manager.h"
#include "app/main_frame.h"
#include "dialogs/new_scan_dialog.h"
#include "dialogs/scanner_select_dialog.h"
#include "document/sdr_doc.h"
#include "exchange/tiff_writer.h"
#include "platform/fileio/file.h"
#include "platform/message/message_sink.h"
#include "platform/scan/scanner.h"
#include "settings/settings.h"
#include "settings/temp_folder.h"
#include "settings/units.h"

namespace tw::app {

namespace {

constexpr int kPixels = 4;

bool Fits(const settings::PaperSize& sheet, int longSide, int shortSide) {
    return sheet.longSide > longSide && sheet.shortSide > shortSide;
}

// The image of a bitmap: width, height and where its bits start; false for
// a header the writer cannot take.
struct DibLayout {
    int width = 0, height = 0;
    std::size_t bitsOffset = 0;
};
bool ReadDibLayout(const std::vector<std::uint8_t>& dib, DibLayout& out) {
    if (dib.size() < 12) return false;
    const std::uint32_t header = GetLE32(dib.data());
    if (header == 12) {
        out.width = GetLE16(dib.data() + 4);
        out.height = GetLE16(dib.data() + 6);
        const std::uint16_t bits = GetLE16(dib.data() + 10);
        out.bitsOffset = 12 + settings::PaletteSize(12, bits, 0);
    } else if (header == 40 && dib.size() >= 40) {
        out.width = static_cast<std::int32_t>(GetLE32(dib.data() + 4));
        out.height = static_cast<std::int32_t>(GetLE32(dib.data() + 8));
        out.bitsOffset = 40 + settings::PaletteSize(40, GetLE16(dib.data() + 14), GetLE32(dib.data() + 32));
    } else {
        return false;
    }
    return out.width > 0 && out.height > 0 && out.bitsOffset <= dib.size();
}

// The new-document defaults the scan changes for its drawing; put back when
// the command ends, however it ends.
class KeptDefaults {
public:
    KeptDefaults() : dpi_(settings::CurrentSettings().dpi), paper_(settings::CurrentSettings().paper) {}
    ~KeptDefaults() {
        settings::CurrentSettings().dpi = dpi_;
        settings::CurrentSettings().paper = paper_;
        document::g_nOpenMode = 0;
    }

private:
    double dpi_;
    settings::PaperSettings paper_;
};

}  // namespace

ScanSheet ChooseScanSheet(int heightMm, int widthMm) {
    ScanSheet sheet;
    sheet.orientation = heightMm > widthMm ? 0 : 1;
    const int longSide = std::max(heightMm, widthMm), shortSide = std::min(heightMm, widthMm);
    int b = -1;
    for (int i = 6; i <= 11 && b < 0; ++i)
        if (Fits(settings::kPaperSizes[i], longSide, shortSide)) b = i;
    if (b < 0) return sheet;
    int a = -1;
    for (int i = 0; i <= 5 && a < 0; ++i)
        if (Fits(settings::kPaperSizes[i], longSide, shortSide)) a = i;
    auto spare = [&](int i) {
        return static_cast<long long>(settings::kPaperSizes[i].longSide) * settings::kPaperSizes[i].shortSide -
               static_cast<long long>(longSide) * shortSide;
    };
    sheet.paperIndex = a >= 0 && spare(a) < spare(b) ? a : b;
    return sheet;
}

double ScanResolutionOrFallback(double reported, double fallback) {
    return std::isnan(reported) || reported < 30.0 || reported > 2000.0 ? fallback : reported;
}

void OnFileSelectScanner(CSdrApp& app) {
    if (!app.MainFrame()) return;
    scan::Scanner& scanner = scan::CurrentScanner();
    dialogs::CDlgSelectScanner dialog(scanner.Devices(), scanner.SelectedDevice(), app.MainFrame());
    if (dialog.DoModal() == dialogs::CDlgSelectScanner::kOk && !dialog.m_strDevice.empty())
        scanner.SelectDevice(dialog.m_strDevice);
}

void OnFileScanNew(CSdrApp& app) {
    CMainFrame* frame = app.MainFrame();
    DocManager* docs = app.Documents();
    if (!frame || !docs) return;
    // The scan is asked for at the default resolution; the device's own
    // answer, or that default again, is what the dialog offers.
    const double fallback = settings::CurrentSettings().dpi;
    std::string error;
    std::optional<scan::ScannedImage> image = scan::CurrentScanner().Acquire(fallback, &error);
    if (!image) {
        if (!error.empty()) message::MessageBox(error, message::MB_OK | message::MB_ICONERROR);
        return;
    }
    DibLayout layout;
    if (!ReadDibLayout(image->dib, layout)) return;

    dialogs::CDlgNewScan dialog(frame);
    dialog.m_dResolution = ScanResolutionOrFallback(image->resolution, fallback);
    if (dialog.DoModal() != dialogs::CDlgNewScan::kOk) return;
    const double dpi = dialog.m_dResolution;

    const std::string scanFile = settings::MakeTempPath("_S_C_A_N.tif");
    const int written = WriteDibTiff(scanFile, image->dib.data(), image->dib.data() + layout.bitsOffset, dpi, dpi, 4, 0);
    const int height = static_cast<int>(settings::UnitToMM(kPixels, layout.height, dpi));
    const int width = static_cast<int>(settings::UnitToMM(kPixels, layout.width, dpi));
    image.reset();
    if (!written) return;

    document::CSdrDoc* doc = nullptr;
    {
        KeptDefaults kept;
        settings::Settings& s = settings::CurrentSettings();
        if (dpi > 0) s.dpi = dpi;
        if (height > 0) s.paper.height = height;
        if (width > 0) s.paper.width = width;
        const ScanSheet sheet = ChooseScanSheet(s.paper.height, s.paper.width);
        // The free size is kept long side first, as the paper table is.
        if (s.paper.height > s.paper.width) std::swap(s.paper.width, s.paper.height);
        s.paper.orientation = sheet.orientation;
        s.paper.index = sheet.paperIndex;
        document::g_nOpenMode = 2;
        doc = docs->OnFileNew();
    }
    // Only a drawing this command made takes the scan.
    if (doc) {
        if (CRasterLayer* layer = doc->GetActiveLayer()) layer->PasteFile(scanFile.c_str());
        if (doc->ClearSelection(0)) doc->UpdateAllViews(nullptr);
        // The scan is in memory only: closing the drawing asks to save it.
        doc->SetModifiedFlag(1);
    }
    ::unlink(scanFile.c_str());
}

}  // namespace tw::app
