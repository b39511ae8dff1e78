#include "dialogs/radius_center_dialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "dialogs/dialog_parts.h"
#include "dialogs/unit_values.h"
#include "document/raster_commands.h"
#include "settings/active_document.h"
#include "settings/settings.h"
#include "settings/units.h"

namespace tw::dialogs {

namespace {

constexpr int kRadius = 3034;
constexpr int kUnitLabel = 3095;
constexpr int kCenterX = 3048;
constexpr int kCenterY = 3049;
// This dialog converts with the exact inch.
constexpr double kInch = 25.4;
constexpr int kFields[3] = {kRadius, kCenterX, kCenterY};

}  // namespace

CDlgRadiusCenter::CDlgRadiusCenter(QWidget* parent) : ui::Dialog(parent), m_nUnit(settings::CurrentSettings().unit) {
    setObjectName(QStringLiteral("311"));
    setWindowTitle(QStringLiteral("半径と中心"));

    auto* radius = new QHBoxLayout;
    radius->addWidget(new QLabel(QStringLiteral("半径(R) ="), this));
    radius->addWidget(NumberEdit(kRadius, this));
    auto* unit = new QLabel(QStringLiteral("inch"), this);
    unit->setObjectName(QString::number(kUnitLabel));
    unit->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("pixel")) + 4);
    radius->addWidget(unit);
    radius->addStretch();

    auto* centre = new QGroupBox(QStringLiteral("中心"), this);
    auto* grid = new QGridLayout(centre);
    grid->addWidget(new QLabel(QStringLiteral("横(X) ="), centre), 0, 0);
    grid->addWidget(NumberEdit(kCenterX, centre), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("縦(Y) ="), centre), 1, 0);
    grid->addWidget(NumberEdit(kCenterY, centre), 1, 1);
    grid->setColumnStretch(2, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(radius);
    layout->addWidget(centre);
    layout->addWidget(OkCancelButtons(this));
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CDlgRadiusCenter::OnInitDialog() {
    m_dRadius = RoundTo3(SheetToShown(m_dRadiusMm, m_nUnit, m_dDpiX, kInch));
    m_dCenterX = RoundTo3(SheetToShown(m_dCenterXMm, m_nUnit, m_dDpiX, kInch));
    m_dCenterY = RoundTo3(SheetToShown(m_dCenterYMm, m_nUnit, m_dDpiY, kInch));
    findChild<QLabel*>(QString::number(kUnitLabel))->setText(QString::fromLatin1(settings::UnitName(m_nUnit)));
    UpdateData(false);
    for (int k = 0; k < 3; ++k) m_shownText[k] = findChild<QLineEdit*>(QString::number(kFields[k]))->text();
}

bool CDlgRadiusCenter::Untouched(int k) const {
    const auto* edit = findChild<QLineEdit*>(QString::number(kFields[k]));
    return edit && edit->text() == m_shownText[k];
}

void CDlgRadiusCenter::DoDataExchange(ui::DataExchange& dx) {
    const bool pixel = m_nUnit == settings::kUnitPixel;
    double smallest = 1, largest = 1000000;
    ShownLengthRange(m_nUnit, smallest, largest);
    // The sheet is a real length already; pixels count on the sheet.
    auto edge = [&](double mm, double dpi) {
        return pixel ? mm * dpi / kInch * DocScaleRatio() : mm / MmPerUnit(m_nUnit, kInch);
    };
    // A field the user left alone is checked with its millimetres as they
    // came in: its "%.3f" text may round a small radius to 0.
    auto field = [&](int k, double& shown, double mm, double dpi, double lo, double hi) {
        if (dx.Saving() && Untouched(k)) {
            const double exact = SheetToShown(mm, m_nUnit, dpi, kInch);
            dx.Range(kFields[k], exact, lo, hi);
            return;
        }
        dx.Double(kFields[k], shown);
        dx.Range(kFields[k], shown, lo, hi);
    };
    field(0, m_dRadius, m_dRadiusMm, m_dDpiX, smallest, largest);
    field(1, m_dCenterX, m_dCenterXMm, m_dDpiX, 0.0, edge(m_rcSheet[2], m_dDpiX));
    field(2, m_dCenterY, m_dCenterYMm, m_dDpiY, 0.0, edge(m_rcSheet[3], m_dDpiY));
}

void CDlgRadiusCenter::OnOK() {
    if (!UpdateData(true)) return;
    // Untouched fields hand their incoming millimetres back unchanged.
    if (!Untouched(0)) m_dRadiusMm = ShownToSheet(m_dRadius, m_nUnit, m_dDpiX, kInch);
    if (!Untouched(1)) m_dCenterXMm = ShownToSheet(m_dCenterX, m_nUnit, m_dDpiX, kInch);
    if (!Untouched(2)) m_dCenterYMm = ShownToSheet(m_dCenterY, m_nUnit, m_dDpiY, kInch);
    EndDialog(kOk);
}

bool RunDocumentRadiusCenterDialog(document::RadiusCenterValues& values, QWidget* parent) {
    CDlgRadiusCenter dialog(parent);
    dialog.m_dRadiusMm = values.radius;
    dialog.m_dCenterXMm = values.centre.x;
    dialog.m_dCenterYMm = values.centre.y;
    dialog.m_dDpiX = values.dpi;
    dialog.m_dDpiY = values.dpiY;
    dialog.m_rcSheet[0] = values.rangeMin.x;
    dialog.m_rcSheet[1] = values.rangeMin.y;
    dialog.m_rcSheet[2] = values.rangeMax.x;
    dialog.m_rcSheet[3] = values.rangeMax.y;
    if (dialog.DoModal() != CDlgRadiusCenter::kOk) return false;
    values.radius = dialog.m_dRadiusMm;
    values.centre = {dialog.m_dCenterXMm, dialog.m_dCenterYMm};
    return true;
}

}  // namespace tw::dialogs
