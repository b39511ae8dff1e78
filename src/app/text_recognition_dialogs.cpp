#include "app/text_recognition_dialogs.h"

#include "app/main_frame.h"
#include "dialogs/ocr_dialogs.h"
#include "dialogs/recog_dialogs.h"
#include "document/region_recognition.h"
#include "platform/qt/font_map.h"
#include "recognition/ocr/ocr_engine.h"

namespace tw::app {

namespace {

// The keys go back to the main window when a recognition dialog ends: with
// no window manager to hand them back, Ctrl+Z after a run went nowhere.
int RunOverMainWindow(ui::Dialog& dialog) {
    const int result = dialog.DoModal();
    if (CMainFrame* frame = GetMainFrame()) frame->activateWindow();
    return result;
}

}  // namespace

int AppRecognitionDialogs::RunOcrResult(ocr::COcrEngine& engine) {
    dialogs::CDlgOcrImage dialog(engine, GetMainFrame());
    return RunOverMainWindow(dialog) == ui::Dialog::kOk ? document::kDialogOk : document::kDialogCancel;
}

std::vector<std::string> AppRecognitionDialogs::JapaneseFontNames() { return qtgdi::JapaneseFontNames(); }

int AppRecognitionDialogs::RunRecogString(document::RecogStringPage& page) {
    dialogs::CDlgRecogString dialog(GetMainFrame());
    dialog.m_lf = page.lf;
    dialog.SetPageText(page.count, page.current);
    dialog.SetString(page.text, 0);
    const int result = RunOverMainWindow(dialog);
    // A font chosen for this string stays for the next.
    page.lf = dialog.m_lf;
    if (result == ui::Dialog::kOk) {
        page.text = dialog.m_strText;
        return document::kDialogOk;
    }
    return result == dialogs::CDlgRecogString::kStop ? document::kRecogStop : document::kDialogCancel;
}

int AppRecognitionDialogs::RunRecogImage(document::RecogImagePage& page) {
    dialogs::CDlgRecogImage dialog(GetMainFrame());
    dialog.SetImages(page.width, page.height, page.before, page.base);
    std::vector<gdi::Point> positions;
    std::vector<gdi::LOGFONT> fonts;
    std::vector<const char*> strings;
    std::vector<double> heights;
    for (const document::RecogImageItem& item : page.items) {
        positions.push_back({item.x, item.y});
        fonts.push_back(item.lf);
        strings.push_back(item.text.c_str());
        heights.push_back(item.height);
    }
    const int n = static_cast<int>(page.items.size());
    if (!dialog.SetItems(n, positions.data(), fonts.data(), strings.data(), heights.data())) return document::kDialogCancel;
    for (int i = 0; i < n && i < static_cast<int>(dialog.m_learn.size()); ++i)
        dialog.m_learn[static_cast<std::size_t>(i)] = page.items[static_cast<std::size_t>(i)].learn;
    const int result = RunOverMainWindow(dialog);
    for (int i = 0; i < n; ++i) {
        document::RecogImageItem& item = page.items[static_cast<std::size_t>(i)];
        const auto k = static_cast<std::size_t>(i);
        if (k < dialog.m_strings.size()) item.text = dialog.m_strings[k];
        if (k < dialog.m_fonts.size()) item.lf = dialog.m_fonts[k];
        if (k < dialog.m_learn.size()) item.learn = dialog.m_learn[k];
    }
    return result == ui::Dialog::kOk ? document::kDialogOk : document::kDialogCancel;
}

int AppRecognitionDialogs::ConfirmChar(IcrDrawFunction context, IcrDrawFunction character, std::string& ch,
                                       double& angle, int confidence) {
    document::RegionRecognition& shared = document::CurrentRegion();
    shared.ConfirmAngle = angle;
    shared.ConfirmConfidence = confidence;
    const int result = dialogs::ConfirmChar(context, character, ch, 2);
    angle = shared.ConfirmAngle;
    return result;
}

}  // namespace tw::app
