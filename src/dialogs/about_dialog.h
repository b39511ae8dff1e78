// CAboutDlg, dialog 302 "ﾊﾞｰｼﾞｮﾝ情報(Tracewright)": the product picture, the
// version line and "了解(&O)".
#pragma once

#include <QPixmap>

#include "platform/ui/dialog_data.h"

namespace tw::dialogs {

class CAboutDlg : public ui::Dialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    // The product picture (1058): a scanned sheet turning into line work.
    static QPixmap ProductPicture(int size);
};

}  // namespace tw::dialogs
