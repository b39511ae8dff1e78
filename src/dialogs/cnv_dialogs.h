// The dialogs of the CAD export: the single-file conversion ("単一ファイル出力",
// the save dialog with the options panel 314), the layer settings of the
// split by line width (316 "レイヤ設定"), and the file choice of the ".cnv"
// parameter files. All of them read and write CnvParams().
#pragma once

#include <optional>
#include <string>

#include "dialogs/file_dialogs.h"
#include "platform/ui/dialog_data.h"

class QLabel;

namespace tw::dialogs {

// Dialog 316: the sixteen widths of the split by line width, each at least
// the one before it, and the colour (palette index 0-6) of each class.
// Widths are shown in millimetres, or inches when CNVUNIT is not 0.
class CDlgCnvLayer : public ui::Dialog {
    Q_OBJECT
public:
    static constexpr int kRows = 16;
    static constexpr int kArcCheck = 3177;
    static constexpr int kArrowCheck = 3180;
    // The controls of width n (0-based).
    static int WidthBox(int n);
    static int UnitLabel(int n);
    static int ColorList(int n);

    explicit CDlgCnvLayer(QWidget* parent = nullptr);

    int m_nColor[kRows] = {};
    double m_dWidth[kRows] = {};  // in the display unit, six decimals
    int m_bArc = 0;
    int m_bArrow = 0;

    // Stores the table into CnvParams() (widths as pixels at CnvResolution()).
    void OnOK() override;

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnInitDialog() override;
};

// Runs CDlgCnvLayer with the unit switched to millimetres for its run: the
// table always shows millimetres, whatever unit the calling dialog shows.
void RunCnvLayerInMillimetres(QWidget* parent);

// The single-file conversion's save dialog. Type indices 1-6: R14 DXF,
// R14 DWG, R12J DXF, R12J DWG, the maker's ".qvd", the text list. OK sets
// every option of CnvParams() and OUTTYPE; the caller completes the path.
class CDlgCnvSingle : public CZFileDialog {
    Q_OBJECT
public:
    static constexpr int kSplitList = 3479;
    static constexpr int kVectOnly = 3148;
    static constexpr int kMillimetre = 3150;
    static constexpr int kInch = 3151;
    static constexpr int kLayerSettings = 3152;
    static constexpr int kParamPath = 3206;
    static constexpr int kLoadParams = 3208;
    static constexpr int kSaveParams = 3210;
    static constexpr int kLayerNames = 3482;
    static constexpr int kImageNames = 3484;
    static constexpr int kBlocks = 3485;
    static constexpr int kVertexLimit = 3498;
    static constexpr int kVertexCount = 3499;

    static std::vector<FileFilter> ConvertFilters();

    explicit CDlgCnvSingle(const QString& fileName, QWidget* parent = nullptr);
    ~CDlgCnvSingle() override;

    int m_nCnvType = 0;
    int m_bVectOnly = 0;
    int m_nUnit = 0;  // 0 millimetres, 1 inches
    int m_bLayerName = 0;
    int m_bPolyCut = 0;
    int m_nPolyCutNum = 2;
    int m_bOutImage = 0;
    int m_bOutBlock = 0;

    // Moves the members into the controls (false) or takes them back with
    // the checks (true); false when a field failed.
    bool UpdateData(bool save);
    int OnFileNameOK() override;
    void OnTypeChange() override;

    void OnSplitChanged();
    void OnVectOnlyClicked();
    void OnImageNamesClicked();
    void OnVertexLimitClicked();
    void OnVertexCountLeft();
    void OnLayerSettings();
    void OnLoadParams();
    void OnSaveParams();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What every notification of the dialog does first: false (and the
    // failure flag set) when the fields do not pass their checks.
    bool OnNotify();
    void OnInitDialog();
    void RefreshPanel();
    void ApplySettingsRule();    // 3152
    void ApplyLayerNamesRule();  // 3482, enabling only
    void ApplyImageNamesRule();  // 3484
    void ApplyVectOnlyRule();    // 3148
    void ApplyCountRule();       // 3499
    void ApplyTypeRule();        // 3485, 3498, 3499
    QWidget* Control(int id) const;
    bool Checked(int id) const;

    QWidget* panel_ = nullptr;
    QLabel* paramPath_ = nullptr;
    int lastValidCount_ = 2;
    bool failed_ = false;
    bool initialised_ = false;
    QString nameBeforeTypeChange_;
};

// The file dialog of the parameter files ("CNV ﾌｧｲﾙ(*.cnv)"): the chosen
// path, or nothing when cancelled. A save completes the name with ".cnv"
// and asks before it replaces a file.
std::optional<std::string> ChooseCnvFile(bool save, const std::string& startName, const std::string& folder,
                                         QWidget* parent = nullptr);

}  // namespace tw::dialogs
