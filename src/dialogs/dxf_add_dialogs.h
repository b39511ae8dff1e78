// The two dialogs of the DXF/DWG insertion: the file choice with rotation,
// scale and the text-width option (template 376, the stand-in for the file
// dialog library's cu_ResourceLoad), and dialog 373, which changes rotation
// and scale or asks for another file.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/dialog_data.h"

class QLineEdit;

namespace tw::dialogs {

// What the file choice fills: all four fields when the user chose a file.
struct tagQxDxf {
    double rotation = 0.0;  // degrees, counter-clockwise in the DXF drawing's axes
    double scale = 1.0;
    std::int32_t adjustTextLength = 0;
    std::string path;
};

// Rotation -360 to 360 and scale 0.000001 to 10000, as both dialogs check them.
inline constexpr double kDxfRotationMin = -360.0, kDxfRotationMax = 360.0;
inline constexpr double kDxfScaleMin = 0.000001, kDxfScaleMax = 10000.0;

// Template 376: a file name with a browse button, "回転角" (3231), "倍率"
// (3249) and "文字幅調整" (3250). OK needs a file name.
class CDlgDxfFileChoice : public ui::Dialog {
    Q_OBJECT
public:
    static constexpr int kFileName = 1152;
    static constexpr int kBrowse = 1153;

    explicit CDlgDxfFileChoice(QWidget* parent = nullptr);

    std::string m_path;  // UTF-8, as the file system names it
    double m_dRotation = 0.0;
    double m_dScale = 1.0;
    int m_bAdjustText = 0;

    void OnOK() override;

protected:
    void DoDataExchange(ui::DataExchange& dx) override;

private:
    void Browse();
};

// Shows the file choice starting from rec; not 0 when a file was chosen
// (rec then filled), 0 when the user cancelled (rec untouched).
int cu_ResourceLoad(tagQxDxf* rec);

// Dialog 373 "DXF/DWG追加パラメータ再設定". DoModal answers 1 (OK), 2
// (cancel) or 0 ("ファイルを開く", the values taken as for OK).
class CDlgDxfAddParam : public ui::Dialog {
    Q_OBJECT
public:
    static constexpr int kOpenFile = 57601;

    explicit CDlgDxfAddParam(QWidget* parent = nullptr);

    double m_dRotation = 0.0;
    double m_dScale = 1.0;

    void OnOpenFile();

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
};

}  // namespace tw::dialogs
