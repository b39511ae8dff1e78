// CDlgNewScan, dialog 378 "新規ｽｷｬﾝ": the resolution of a new scan, 30 to 2000 dots per inch.
#pragma once

#include "platform/ui/dialog_data.h"

namespace tw::dialogs {

class CDlgNewScan : public ui::Dialog {
    Q_OBJECT
public:
    explicit CDlgNewScan(QWidget* parent = nullptr);

    double m_dResolution = 0.0;

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
};

}  // namespace tw::dialogs
