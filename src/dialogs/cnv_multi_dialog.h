// Dialog 317 "連続ﾌｧｲﾙ出力": the batch conversion of listed raster and
// drawing files into one output folder, with the conversion options of
// CnvParams(). The work for one file is the caller's converter.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/dialog_data.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;

namespace tw::dialogs {

class CDlgCnvMulti : public ui::Dialog {
    Q_OBJECT
public:
    // Converts source into target: 1 when the target was written.
    using Converter = std::function<int(const std::string& source, const std::string& target)>;
    // The input files chosen (empty when cancelled); the output folder.
    using InputChooser = std::function<std::vector<std::string>(QWidget* parent)>;
    using FolderChooser = std::function<std::optional<std::string>(QWidget* parent)>;

    static constexpr int kAdd = 3222, kRemove = 3224, kCount = 3225, kInputs = 3192, kFolder = 3227,
                         kBrowse = 3228, kOutputs = 3226, kOutType = 3146, kUnit = 3149, kFilter = 3212,
                         kFilterWidth = 3178, kFilterHeight = 3181, kCad = 3182, kMap = 3184, kSmooth = 3186,
                         kMaxWidth = 3188, kSplitList = 3479, kLayerSettings = 3152, kParamPath = 3206,
                         kLoadParams = 3208, kSaveParams = 3210, kLayerNames = 3482, kVertexLimit = 3498,
                         kVertexCount = 3499, kBlocks = 3485, kRun = 3204;

    explicit CDlgCnvMulti(Converter convert, QWidget* parent = nullptr);

    // The defaults are the program's file dialogs.
    InputChooser m_chooseInputs;
    FolderChooser m_chooseFolder;

    int m_bFilter = 0;
    double m_dFilterWidth = 0, m_dFilterHeight = 0;  // in the unit
    int m_nMode = 0;                                 // 0 CAD, 1 MAP
    int m_nSmooth = 1;
    double m_dMaxWidth = 0;
    int m_nCnvType = 0;
    int m_nOutType = 0;  // 0-4
    int m_bLayerName = 0;
    int m_bPolyCut = 0;
    int m_nPolyCutNum = 2;
    int m_bOutImage = 0;
    int m_bOutBlock = 0;
    int m_nUnit = 0;  // 0 millimetres, 3 inches
    std::string m_strFolder;

    void OnCancel() override;
    void OnUnitChanged();
    void OnModeClicked();
    void OnSplitChanged();
    void OnOutTypeChanged();
    void OnVertexLimitClicked();
    void OnVertexCountLeft();
    void OnLengthLeft();
    void OnLayerSettings();
    void OnLoadParams();
    void OnSaveParams();
    void OnAdd();
    void OnRemove();
    void OnBrowse();
    void OnRun();

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnInitDialog() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Refresh();
    void ApplyRuleL();
    void ShowLengths();  // "%.6f"
    void ShowCount();
    double ToUnit(double pixels) const;
    double ToPixels(double shown) const;
    QWidget* Control(int id) const;

    Converter convert_;
    QListWidget* inputs_ = nullptr;
    QListWidget* outputs_ = nullptr;
    QLabel* paramPath_ = nullptr;
    int lastValidCount_ = 2;
};

}  // namespace tw::dialogs
