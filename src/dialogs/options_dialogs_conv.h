// The Options dialogs of conversion, text conversion, default values and
// dimension shape: CDlgConvMode (369 "変換設定"), CDlgConvText (363
// "文字変換設定"), CDlgDefault (368 "デフォルト値の設定"), CDlgDimShape (362
// "形状線設定"), and the work-folder chooser CDlgWorkDir (386 "作業ﾃﾞｨﾚｸﾄﾘ").
// The caller fills the members of the first three, runs DoModal and takes
// them back on 1 or 3019; CDlgDimShape applies its values itself.
#pragma once

#include <QFileDialog>
#include <string>

#include "platform/gdi/log_font.h"
#include "platform/ui/dialog_data.h"

namespace tw::dialogs {

// Whether a work folder can be used: it exists, is a folder and can be
// entered. The process's current folder is not changed.
bool IsUsableFolder(const std::string& folder);
// The folder with a final "/" (the stored work-folder form).
std::string WithFinalSlash(std::string folder);

class CDlgConvMode : public ui::Dialog {
    Q_OBJECT
public:
    explicit CDlgConvMode(QWidget* parent = nullptr);

    int m_nMode = 0;              // 3083 CAD, 3084 MAP
    int m_nPrecision = 5;         // 3085, 1 to 9
    double m_dMaxWidth = 5.0;     // 3086, mm
    int m_bDelete = 1;            // 3110
    int m_bCorrect = 0;           // 3112
    int m_bGap = 1;               // 3114
    double m_dTilt = 5.0;         // 3088, degrees, 0 to 45
    double m_dLength = 10.0;      // 3090, mm

    void OnCadMode();
    void OnMapMode();

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnInitDialog() override;

private:
    void EnableMode(int mode);
};

class CDlgConvText : public ui::Dialog {
    Q_OBJECT
public:
    explicit CDlgConvText(QWidget* parent = nullptr);

    int m_bDelete = 1;          // 3110
    int m_bTrain = 1;           // 3125
    double m_dAlignment = 0.0;  // 3109, %
    double m_dMaxSize = 0.0;    // 3116, mm
    double m_dMinSize = 0.0;    // 3115, mm
    double m_dSpace = 1.0;      // 3111, %
    int m_nConfidence = 90;     // 3130, %
    int m_bConfidence = 0;      // 3139

    void OnConfidence();
    void OnOK() override;
    void OnSave() override;

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnInitDialog() override;

private:
    bool CheckMinMax();
};

// The folder chooser: the program's non-native folder dialog. OK takes the
// folder shown only when it can be used (message 50000 otherwise).
class CDlgWorkDir : public QFileDialog {
    Q_OBJECT
public:
    explicit CDlgWorkDir(QWidget* parent = nullptr);

    // The folder the dialog opens in and shows; the none value opens the default.
    void SetFolder(const std::string& folder);
    // The chosen folder as shown, without an added "/".
    const std::string& GetFolder() const { return m_strFolder; }
    // 1 (OK) or 2 (cancel).
    int DoModal();

    void accept() override;

private:
    std::string m_strFolder;
};

class CDlgDefault : public ui::Dialog {
    Q_OBJECT
public:
    explicit CDlgDefault(QWidget* parent = nullptr);

    double m_dDpi = 200.0;      // 3035, 30 to 2000
    double m_dLineDeg = 45.0;   // not shown
    double m_dFilterW = 5.0;    // 3055, mm
    double m_dFilterH = 5.0;    // 3056, mm
    double m_dTextMax = 0.0;    // 3082, mm
    double m_dTextMin = 0.0;    // 3080, mm
    int m_nUnit = 0;            // 3268
    int m_bEdge = 0;            // 3091
    std::string m_strWorkDir;   // 3270, at most 260 characters
    int m_bPlot = 1;            // 3489
    int m_bSurvey = 1;          // 3525, hidden

    void OnBrowseWorkDir();
    void OnSelchangeUnit();
    void OnOK() override;
    void OnSave() override;

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnInitDialog() override;

private:
    bool ValidateFields();
};

class CDlgDimShape : public ui::Dialog {
    Q_OBJECT
public:
    explicit CDlgDimShape(QWidget* parent = nullptr);

    gdi::LOGFONT m_lf;             // 3031
    int m_nTerminal = 0;           // 3074
    double m_dTerminalLength = 0;  // 3075, mm
    double m_dDistance = 0;        // 3076, mm
    double m_dExtension = 0;       // 3077, mm
    double m_dMarker = 0;          // 3117, mm
    double m_dSlashAngle = 0;      // 3119, degrees
    double m_dArrowAngle = 0;      // 3118, degrees, 0 to 180

    void OnFont();
    void OnOK() override;
    void OnSave() override;

protected:
    void DoDataExchange(ui::DataExchange& dx) override;

private:
    bool Apply(bool save);
};

}  // namespace tw::dialogs
