/*
 * Lists the scanners found and hands back the name of the one picked. The constructor adds one row
 * per entry of devices_, in the same order, so a row number is also an index into devices_. OnOK
 * relies on that to turn the current row into m_strDevice.
 */
#include "dialogs/scanner_select_dialog.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "dialogs/dialog_parts.h"

namespace tw::dialogs {

CDlgSelectScanner::CDlgSelectScanner(std::vector<scan::ScanDevice> devices, const std::string& current,
                                     QWidget* parent)
    : ui::Dialog(parent), devices_(std::move(devices)) {
    setObjectName(QStringLiteral("SelectScanner"));
    setWindowTitle(QStringLiteral("スキャナの選択"));
    auto* label = new QLabel(devices_.empty() ? QStringLiteral("スキャナが見つかりません")
                                              : QStringLiteral("使用するスキャナ(&S):"),
                             this);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("devices"));
    label->setBuddy(list_);
    int selected = 0;
    // The first row stays selected when no device is named current; if several are, the last one
    // wins.
    for (std::size_t i = 0; i < devices_.size(); ++i) {
        const scan::ScanDevice& d = devices_[i];
        // trimmed() drops the space left over when the vendor or the model is empty.
        QString text = QString::fromStdString(d.vendor + " " + d.model).trimmed();
        if (!d.type.empty()) text += QStringLiteral(" (%1)").arg(QString::fromStdString(d.type));
        text += QStringLiteral(" - ") + QString::fromStdString(d.name);
        list_->addItem(text);
        if (d.name == current) selected = static_cast<int>(i);
    }
    if (!devices_.empty()) list_->setCurrentRow(selected);
    list_->setMinimumWidth(list_->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 36);
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { OnOK(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(list_);
    layout->addWidget(OkCancelButtons(this));
}

void CDlgSelectScanner::OnOK() {
    const int row = list_->currentRow();
    // An empty list has current row -1, so m_strDevice stays as it was although the dialog still
    // ends with kOk.
    if (row >= 0 && row < static_cast<int>(devices_.size())) m_strDevice = devices_[static_cast<std::size_t>(row)].name;
    EndDialog(kOk);
}

}  // namespace tw::dialogs
