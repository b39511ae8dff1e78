// CDlgFont, the program's font chooser "フォント": face, style and size of
// scalable screen fonts, started from a LOGFONT and written back into it on
// OK. No effects (underline, strike-out, colour) are offered. Control ids
// are those of the system's font dialog: 1136 face list, 1137 style list,
// 1138 size list with its label 1090, 1140 script with its label 1094, the
// sample group 1073.
#pragma once

#include <QString>
#include <vector>

#include "platform/gdi/log_font.h"
#include "platform/ui/dialog_data.h"

class QComboBox;
class QLabel;
class QListWidget;

namespace tw::dialogs {

class CDlgFont : public ui::Dialog {
    Q_OBJECT
public:
    // Bits of m_nDisable: the boxes that cannot be changed.
    static constexpr int kDisableFace = 1;
    static constexpr int kDisableStyle = 2;
    static constexpr int kDisableSize = 4;

    // lf is the record edited; it is written only by OK and must outlive the dialog.
    explicit CDlgFont(gdi::LOGFONT* lf, QWidget* parent = nullptr);

    int m_nDisable = 0;
    // Hides the size label and list; by default while the fixed text size
    // of the text style values is on when the dialog opens.
    int m_nHideSize = -1;

    void OnOK() override;

    // The faces offered: the installed smoothly scalable families whose
    // names have a code page 932 form of at most 31 bytes (UTF-8, sorted).
    static std::vector<QString> ScalableFaces();

protected:
    void OnInitDialog() override;

private:
    void ShowSample();

    gdi::LOGFONT* m_pLf;
    QListWidget* faces_;
    QListWidget* styles_;
    QListWidget* sizes_;
    QComboBox* script_;
    QLabel* sample_;
    int initialFace_ = -1, initialStyle_ = -1, initialSize_ = -1, initialScript_ = -1;
};

}  // namespace tw::dialogs
