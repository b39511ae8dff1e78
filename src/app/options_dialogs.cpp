/*
 * Connects the frame's option commands to the dialog classes. Each Run method builds a dialog on
 * the stack, copies the caller's values into its fields, runs it modally and copies the fields
 * back only when the result is 1 or 3019. Storing the values and refreshing the display are left
 * to the caller, which reads the returned result to decide. The dialogs that get no values are
 * just run. Callers reach the installed set through one shared pointer, with a fallback that
 * refuses everything.
 */
#include "app/options_dialogs.h"

#include "dialogs/hatch_dialogs.h"
#include "dialogs/options_dialogs_conv.h"
#include "dialogs/options_dialogs_lines.h"

namespace tw::app {

namespace {
// Not owned: whoever installs a set must keep it alive until it is replaced or null is installed.
OptionsDialogs* g_dialogs = nullptr;

constexpr int kOk = 1;
// The frame's command code tests the same two numbers on the results returned here, so both places
// must change together.
constexpr int kSave = 3019;
bool Accepted(int result) { return result == kOk || result == kSave; }
}  // namespace

void InstallOptionsDialogs(OptionsDialogs* dialogs) { g_dialogs = dialogs; }

// Decides which Options items are enabled. The ids are those that BuildCommands ties to its
// dialogThere callback; one missing here leaves its item grey although its Run method exists.
bool ProgramOptionsDialogs::Has(int commandId) const {
    switch (commandId) {
    case 34011:
    case 33808:
    case 33806:
    case 33805:
    case 33492:
    case 33810:
    case 33811:
    case 33807:
    case 33809:
        return true;
    default:
        return false;
    }
}

// No values are passed in or out: the dialog handles its own settings, and the caller gets just
// the result.
int ProgramOptionsDialogs::RunHatchInterval(QWidget* parent) {
    dialogs::CDlgHatchInterval dialog(parent);
    return dialog.DoModal();
}

int ProgramOptionsDialogs::RunLineType(QWidget* parent) {
    dialogs::CDlgLineType dialog(parent);
    return dialog.DoModal();
}

int ProgramOptionsDialogs::RunDimShape(QWidget* parent) {
    dialogs::CDlgDimShape dialog(parent);
    return dialog.DoModal();
}

int ProgramOptionsDialogs::RunPointMode(QWidget* parent) {
    dialogs::CDlgPointMode dialog(parent);
    return dialog.DoModal();
}

// On a cancel values stays as it was, so the frame's comparison with the earlier choice also sees
// no change.
int ProgramOptionsDialogs::RunColor(QWidget* parent, ColorChoice& values) {
    dialogs::CDlgColor dialog(parent);
    dialog.m_nSelection = values.selection;
    dialog.m_nGuideline = values.guideline;
    dialog.m_bRasterSystem = values.rasterSource;
    dialog.m_bVectorSystem = values.vectorSource;
    dialog.m_nBackground = values.background;
    const int result = dialog.DoModal();
    // The braces fill ColorChoice by position, so this order must follow its declaration:
    // selection, guideline, raster source, vector source, background. All five are int, so a swap
    // would compile unnoticed.
    if (Accepted(result))
        values = {dialog.m_nSelection, dialog.m_nGuideline, dialog.m_bRasterSystem, dialog.m_bVectorSystem,
                  dialog.m_nBackground};
    return result;
}

// The text sizes pass through in millimetres and the folder as the dialog leaves it; the frame
// converts the sizes to pixels and adds the final slash.
int ProgramOptionsDialogs::RunDefault(QWidget* parent, DefaultValues& values) {
    dialogs::CDlgDefault dialog(parent);
    dialog.m_dDpi = values.dpi;
    dialog.m_nUnit = values.unit;
    dialog.m_dLineDeg = values.lineDeg;
    dialog.m_bEdge = values.edge;
    dialog.m_bSurvey = values.surveyMode;
    dialog.m_bPlot = values.plot;
    dialog.m_strWorkDir = values.workDirectory;
    dialog.m_dTextMin = values.selTextMinMm;
    dialog.m_dTextMax = values.selTextMaxMm;
    dialog.m_dFilterW = values.filterWidth;
    dialog.m_dFilterH = values.filterHeight;
    const int result = dialog.DoModal();
    if (!Accepted(result)) return result;
    values.dpi = dialog.m_dDpi;
    values.unit = dialog.m_nUnit;
    values.lineDeg = dialog.m_dLineDeg;
    values.edge = dialog.m_bEdge;
    values.surveyMode = dialog.m_bSurvey;
    values.plot = dialog.m_bPlot;
    values.workDirectory = dialog.m_strWorkDir;
    values.selTextMinMm = dialog.m_dTextMin;
    values.selTextMaxMm = dialog.m_dTextMax;
    values.filterWidth = dialog.m_dFilterW;
    values.filterHeight = dialog.m_dFilterH;
    return result;
}

// Field names differ between the two sides: smoothing is m_nPrecision, promoteAlignments is
// m_bGap, and straightenAngle is m_dTilt. A new field needs a line both before and after DoModal,
// or it is either not shown or not taken over.
int ProgramOptionsDialogs::RunConvMode(QWidget* parent, settings::ConvertSettings& values) {
    dialogs::CDlgConvMode dialog(parent);
    dialog.m_nMode = values.mapMode;
    dialog.m_nPrecision = values.smoothing;
    dialog.m_dMaxWidth = values.maxLineWidth;
    dialog.m_bDelete = values.erase;
    dialog.m_bCorrect = values.straightenLines;
    dialog.m_bGap = values.promoteAlignments;
    dialog.m_dTilt = values.straightenAngle;
    dialog.m_dLength = values.straightenLength;
    const int result = dialog.DoModal();
    if (!Accepted(result)) return result;
    values.mapMode = dialog.m_nMode;
    values.smoothing = dialog.m_nPrecision;
    values.maxLineWidth = dialog.m_dMaxWidth;
    values.erase = dialog.m_bDelete;
    values.straightenLines = dialog.m_bCorrect;
    values.promoteAlignments = dialog.m_bGap;
    values.straightenAngle = dialog.m_dTilt;
    values.straightenLength = dialog.m_dLength;
    return result;
}

int ProgramOptionsDialogs::RunConvText(QWidget* parent, settings::TextConvertSettings& values) {
    dialogs::CDlgConvText dialog(parent);
    dialog.m_bDelete = values.erase;
    dialog.m_bTrain = values.train;
    dialog.m_dAlignment = values.alignment;
    dialog.m_dMaxSize = values.maxSize;
    dialog.m_dMinSize = values.minSize;
    dialog.m_dSpace = values.space;
    // Two fields with nearly the same name: the number m_nConfidence carries threshold, while the
    // flag m_bConfidence carries confirm.
    dialog.m_nConfidence = values.threshold;
    dialog.m_bConfidence = values.confirm;
    const int result = dialog.DoModal();
    if (!Accepted(result)) return result;
    values.erase = dialog.m_bDelete;
    values.train = dialog.m_bTrain;
    values.alignment = dialog.m_dAlignment;
    values.maxSize = dialog.m_dMaxSize;
    values.minSize = dialog.m_dMinSize;
    values.space = dialog.m_dSpace;
    values.threshold = dialog.m_nConfidence;
    values.confirm = dialog.m_bConfidence;
    return result;
}

// Width and height are the caller's own variables, written only on acceptance; after a cancel they
// still hold what was passed in.
int ProgramOptionsDialogs::RunFilterSize(QWidget* parent, double& width, double& height) {
    dialogs::CDlgFilterSize dialog(parent);
    dialog.m_dWidth = width;
    dialog.m_dHeight = height;
    const int result = dialog.DoModal();
    if (Accepted(result)) {
        width = dialog.m_dWidth;
        height = dialog.m_dHeight;
    }
    return result;
}

OptionsDialogs& CurrentOptionsDialogs() {
    // The plain base class serves as the empty set: Has answers false and each Run returns 2.
    // Callers thus always get a usable object and need no null check.
    static OptionsDialogs none;
    return g_dialogs ? *g_dialogs : none;
}

}  // namespace tw::app
