/*
 * Asks for one number, the scan resolution, which DoDataExchange moves between the edit and
 * m_dResolution and holds to its range.
 */
#include "dialogs/new_scan_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "dialogs/dialog_parts.h"

namespace tw::dialogs {

namespace {
constexpr int kResolution = 3501;
}

CDlgNewScan::CDlgNewScan(QWidget* parent) : ui::Dialog(parent) {
    setObjectName(QStringLiteral("378"));
    setWindowTitle(QStringLiteral("新規ｽｷｬﾝ"));
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("解像度(&D):"), this);
    QLineEdit* edit = NumberEdit(kResolution, this);
    // The buddy makes the label's Alt+D shortcut put the focus in the edit.
    label->setBuddy(edit);
    row->addWidget(label);
    row->addWidget(edit);
    row->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(OkCancelButtons(this));
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CDlgNewScan::DoDataExchange(ui::DataExchange& dx) {
    dx.Double(kResolution, m_dResolution);
    // Follows the Double call because it tests the member that call has just read.
    dx.Range(kResolution, m_dResolution, 30.0, 2000.0);
}

}  // namespace tw::dialogs
