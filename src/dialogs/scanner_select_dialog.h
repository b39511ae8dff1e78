// The choice of the scanner (command 33305): the SANE devices found, the one
// in use marked; OK takes the chosen one.
#pragma once

#include <string>
#include <vector>

#include "platform/scan/scanner.h"
#include "platform/ui/dialog_data.h"

class QListWidget;

namespace tw::dialogs {

class CDlgSelectScanner : public ui::Dialog {
    Q_OBJECT
public:
    CDlgSelectScanner(std::vector<scan::ScanDevice> devices, const std::string& current, QWidget* parent = nullptr);

    // The device chosen on OK; empty when there was none to choose.
    std::string m_strDevice;

    void OnOK() override;

private:
    std::vector<scan::ScanDevice> devices_;
    QListWidget* list_ = nullptr;
};

}  // namespace tw::dialogs
