// The main frame's command map: the Options commands with what the frame
// does with their dialogs' results, the unit and point-kind commands and
// the bar switches.
#include <QMdiArea>

#include "app/doc_manager.h"
#include "app/frame_values.h"
#include "app/main_frame.h"
#include "app/options_dialogs.h"
#include "app/shell_hooks.h"
#include "dialogs/options_dialogs_conv.h"
#include "document/sdr_doc.h"
#include "entities/entity_settings.h"
#include "platform/message/message_sink.h"
#include "toolbars/bar_tables.h"
#include "platform/ui/status_bar.h"
#include "settings/active_document.h"
#include "settings/units.h"

namespace tw::app {

namespace {

constexpr int kOk = 1;
constexpr int kSave = 3019;

// Both results mean the edited values are taken over; kSave also asks for them to be stored. Any
// other result, such as 2 for cancel, counts as a refusal.
bool Accepted(int result) { return result == kOk || result == kSave; }

// The none value (no work folder chosen yet) stays as it is.
std::string WithFinalSlash(std::string folder) {
    // Adding a slash to the none value would turn it into something that no longer compares equal
    // to kNoWorkFolder.
    return folder == settings::kNoWorkFolder ? folder : dialogs::WithFinalSlash(std::move(folder));
}

// 200 stays in force when GetDocResolution leaves the variable untouched.
double ActiveResolution() {
    double dpi = 200.0;
    settings::GetDocResolution(dpi);
    return dpi;
}

}  // namespace

// Fills the command map with handlers and their update callbacks. The handlers look up the
// dialogs, settings and bars_ when they run, so a dialog set or bar holder installed after this
// call is still the one used.
void CMainFrame::BuildCommands() {
    ui::CommandMap& m = commands_;
    // Asks the dialog set about the command's own id on each update, so one callback serves all
    // the dialog commands.
    auto dialogThere = [](ui::CmdUI& ui) { ui.Enable(CurrentOptionsDialogs().Has(ui.Id())); };

    m.On(33808, [this] { OnLineTypeSettings(); });
    m.On(33806, [this] { OnColorSettings(); });
    m.On(33807, [this] { OnDefaultSettings(); });
    m.On(33809, [this] { CurrentOptionsDialogs().RunDimShape(this); });
    m.On(34011, [this] { CurrentOptionsDialogs().RunHatchInterval(this); });
    m.On(33810, [this] { OnConvertSettings(); });
    m.On(33811, [this] { OnTextConvertSettings(); });
    m.On(33492, [this] { OnFilterSize(); });
    m.On(33805, [this] {
        CurrentOptionsDialogs().RunPointMode(this);
        // The point dialog applies its values itself, so the entity settings are installed again
        // whatever result it returned.
        InstallEntitySettings();
    });
    // A dialog command added above needs its id here and in ProgramOptionsDialogs::Has; without
    // the latter it stays disabled.
    for (int id : {33808, 33806, 33807, 33809, 34011, 33810, 33811, 33492, 33805}) m.OnUpdate(id, dialogThere);

    m.On(33812, [] { GetFrameValues().fitToPage = GetFrameValues().fitToPage ? 0 : 1; });
    // The item is ticked while fitToPage is 0, so the click that sets it to 1 clears the tick.
    m.OnUpdate(33812, [](ui::CmdUI& ui) { ui.SetCheck(GetFrameValues().fitToPage == 0); });
    m.On(33814, [this] { OnWorkFolder(); });
    m.On(33800, [] { SetPointModeOn(!GetPointModeOn()); });
    m.OnUpdate(33800, [](ui::CmdUI& ui) { ui.SetCheck(GetPointModeOn()); });
    m.OnRange(33030, 33034, [this](int id) {
        // The offset in the range is the unit number: 33030 gives 0 and 33034 gives 4. The ids
        // must therefore stay consecutive and in unit order.
        settings::CurrentSettings().unit = id - 33030;
        UpdatePanes();
    });
    // Point kinds are single bits: 33040 stores 1, 33041 stores 2, 33042 stores 4 and 33043 stores
    // 8.
    m.OnRange(33040, 33043, [](int id) { GetFrameValues().pointKind = 1 << (id - 33040); });

    m.On(59393, [this] {
        // isHidden tells whether the bar itself was hidden; isVisible would also be false while
        // the frame is not shown, and the toggle would then go wrong.
        if (statusBar_) statusBar_->setVisible(statusBar_->isHidden());
    });
    m.OnUpdate(59393, [this](ui::CmdUI& ui) { ui.SetCheck(statusBar_ && !statusBar_->isHidden()); });
    for (const toolbars::BarToggle& t : toolbars::ToolbarToggles()) {
        // The bar id is copied into each lambda because t ends with its loop pass, long before the
        // command runs.
        m.On(t.command, [this, bar = t.bar] { bars_->ToggleBar(bar); });
        m.OnUpdate(t.command, [this, bar = t.bar](ui::CmdUI& ui) { ui.SetCheck(bars_->IsBarVisible(bar)); });
    }
    m.On(33842, [this] { bars_->ToggleCommandBar(); });
    m.OnUpdate(33842, [this](ui::CmdUI& ui) { ui.SetCheck(bars_->IsCommandBarVisible()); });
}

void CMainFrame::OnLineTypeSettings() {
    // Copies, not references: the dialog changes the current settings itself, so the old tables
    // must be kept to tell whether a repaint is needed.
    const CLineWidthTable widthsBefore = settings::CurrentSettings().lineWidths;
    const CDashTable dashesBefore = settings::CurrentSettings().dashes;
    if (CurrentOptionsDialogs().RunLineType(this) != kOk) return;
    const settings::Settings& s = settings::CurrentSettings();
    if (!(widthsBefore == s.lineWidths) || !(dashesBefore == s.dashes)) RepaintChildren();
    bars_->SetLineWidthSel(s.lineWidthIndex);
    bars_->SetLineTypeSel(s.lineType);
}

void CMainFrame::OnColorSettings() {
    settings::Settings& s = settings::CurrentSettings();
    // The dialog works with palette entries, half the stored index: a stored 6 is shown as 3 and
    // goes back as 6. Entries 0, 1 and 4 of the array pass unscaled.
    ColorChoice c{s.colors[2] / 2, s.colors[3] / 2, s.colors[0], s.colors[1], s.colors[4]};
    const ColorChoice current = c;
    const int result = CurrentOptionsDialogs().RunColor(this, c);
    // An unchanged choice ends here even with kSave, so nothing is written or repainted.
    if (!Accepted(result) || c == current) return;
    s.colors[2] = c.selection * 2;
    s.colors[3] = c.guideline * 2;
    const int background = s.colors[4];
    const bool backgroundChanged = c.background != background;
    if (backgroundChanged) message::MessageBoxId(50212, message::MB_OK | message::MB_ICONWARNING);
    s.colors[0] = c.rasterSource;
    s.colors[1] = c.vectorSource;
    // The writers below take no arguments, so the new background has to be in the settings while
    // they run. It is written even after a plain OK, because the line that puts the old value back
    // would otherwise lose the choice.
    s.colors[4] = c.background;
    if (result == kSave) settings::WriteAllColorSettings();
    else if (backgroundChanged) settings::WriteColorSettings();
    // The work window keeps its background until the next start.
    s.colors[4] = background;
    // Comes after the old background is back, so the entities and the repaint work with the new
    // colours on the background still in use.
    InstallEntitySettings();
    RepaintChildren();
}

void CMainFrame::OnDefaultSettings() {
    settings::Settings& s = settings::CurrentSettings();
    // This resolution of the active drawing converts the text-pick sizes; s.dpi is a separate
    // default that the dialog edits. Both directions use the same value, even if the user changes
    // v.dpi.
    const double dpi = ActiveResolution();
    DefaultValues v;
    v.dpi = s.dpi;
    v.unit = s.unit;
    v.lineDeg = s.lineDeg;
    v.edge = s.edge;
    v.surveyMode = s.surveyMode;
    v.plot = s.plot;
    v.workDirectory = s.workDirectory;
    v.selTextMinMm = settings::UnitToMM(4, s.selTextMin, dpi);
    v.selTextMaxMm = settings::UnitToMM(4, s.selTextMax, dpi);
    v.filterWidth = s.speckleWidth;
    v.filterHeight = s.speckleHeight;
    // Kept from before the dialog, since s is a live reference and is overwritten on acceptance.
    const int survey = s.surveyMode;
    const int result = CurrentOptionsDialogs().RunDefault(this, v);
    if (Accepted(result)) {
        s.dpi = v.dpi;
        s.unit = v.unit;
        s.lineDeg = v.lineDeg;
        s.edge = v.edge;
        s.surveyMode = v.surveyMode;
        s.plot = v.plot;
        s.workDirectory = WithFinalSlash(v.workDirectory);
        // The settings hold these sizes in pixels and the dialog in millimetres, so they are
        // converted back with unit 0 after being read with unit 4.
        s.selTextMin = settings::UnitToPixel(0, v.selTextMinMm, dpi);
        s.selTextMax = settings::UnitToPixel(0, v.selTextMaxMm, dpi);
        // The running pick filter is restarted only for a real change of size, and after both new
        // sizes are stored. Without an active drawing the new sizes are just kept.
        if (v.filterWidth != s.speckleWidth || v.filterHeight != s.speckleHeight) {
            s.speckleWidth = v.filterWidth;
            s.speckleHeight = v.filterHeight;
            if (document::CSdrDoc* doc = document::GetActiveSdrDoc()) Hooks().restartPickFilter(*doc);
        }
        if (result == kSave) settings::WriteDefaultSettings();
    }
    // Reached after a cancel too, where the mode is normally unchanged and the views are left
    // alone.
    if (s.surveyMode != survey) {
        if (document::CSdrDoc* doc = document::GetActiveSdrDoc()) doc->UpdateAllViews(nullptr);
    }
    UpdatePanes();
}

void CMainFrame::OnConvertSettings() {
    // The dialog edits a copy, so a cancel leaves the current settings untouched, and fields the
    // dialog does not show survive the assignment back.
    settings::ConvertSettings v = settings::CurrentSettings().convert;
    const int result = CurrentOptionsDialogs().RunConvMode(this, v);
    if (!Accepted(result)) return;
    settings::CurrentSettings().convert = v;
    if (result == kSave) settings::WriteConvertSettings();
    UpdatePanes();
}

void CMainFrame::OnTextConvertSettings() {
    settings::TextConvertSettings v = settings::CurrentSettings().textConvert;
    const int result = CurrentOptionsDialogs().RunConvText(this, v);
    if (!Accepted(result)) return;
    settings::CurrentSettings().textConvert = v;
    if (result == kSave) settings::WriteTextConvertSettings();
}

// Edits the same speckle sizes as the default-values dialog, which is why saving goes through
// WriteDefaultSettings. Saving writes even when the sizes did not change.
void CMainFrame::OnFilterSize() {
    settings::Settings& s = settings::CurrentSettings();
    double width = s.speckleWidth, height = s.speckleHeight;
    const int result = CurrentOptionsDialogs().RunFilterSize(this, width, height);
    if (!Accepted(result)) return;
    if (width != s.speckleWidth || height != s.speckleHeight) {
        s.speckleWidth = width;
        s.speckleHeight = height;
        if (document::CSdrDoc* doc = document::GetActiveSdrDoc()) Hooks().restartPickFilter(*doc);
    }
    if (result == kSave) settings::WriteDefaultSettings();
}

// Unlike the dialogs above, this one is created here directly rather than through the installed
// set. OK both applies the folder and stores it at once.
void CMainFrame::OnWorkFolder() {
    dialogs::CDlgWorkDir dialog(this);
    dialog.SetFolder(settings::CurrentSettings().workDirectory);
    if (dialog.DoModal() != kOk) return;
    const std::string folder = dialogs::WithFinalSlash(dialog.GetFolder());
    settings::CurrentSettings().workDirectory = folder;
    settings::WriteWorkDirectory(folder);
}

}  // namespace tw::app
