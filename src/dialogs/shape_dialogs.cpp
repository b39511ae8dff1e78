/*
 * Builds the dialogs that ask for the measures of double lines, polygons and rectangles. For the
 * first two, SetValues turns sheet millimetres into the display unit, DoDataExchange moves those
 * shown numbers between members and fields and checks them, and TotalMm, LineMm and RadiusMm turn
 * them back. Their OnInitDialog keeps a copy of the shown values, which OnCancel puts back. The
 * rectangle converts nothing and only labels its fields with the unit. The caller therefore sets
 * values before the run and reads them after it.
 */
#include "dialogs/shape_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "dialogs/dialog_parts.h"
#include "dialogs/unit_values.h"
#include "settings/active_document.h"
#include "settings/settings.h"
#include "settings/units.h"

namespace tw::dialogs {

namespace {

// The ids serve as object names in decimal. Several dialogs can share 3095 or 3118 because a
// lookup starts from the dialog that owns the control.
constexpr int kUnitLabel = 3095;
constexpr int kUnitLabel2 = 3097;
// The parallel-line dialog.
constexpr int kTotalWidth = 3528;
constexpr int kLineWidth = 3337;
// The polygon dialog.
constexpr int kRadius = 3069;
constexpr int kSides = 3070;
constexpr int kRotation = 3118;
constexpr int kInscribed = 3526;
constexpr int kCircumscribed = 3527;
// The rectangle dialog.
constexpr int kWidth = 4043;
constexpr int kHeight = 4037;
constexpr int kLowerLeft = 4044;

// The unit helpers' inch.
constexpr double kInch = settings::kMMPerInch;

// The result is above zero in every case: 200 stays when GetDocResolution leaves dpi alone, and
// replaces a zero or negative resolution, so the pixel conversions have a usable value.
double DocDpi() {
    double dpi = 200.0;
    settings::GetDocResolution(dpi);
    return dpi > 0 ? dpi : 200.0;
}

QLabel* UnitLabel(int id, QWidget* parent) {
    auto* label = new QLabel(QStringLiteral("pixel"), parent);
    label->setObjectName(QString::number(id));
    // Reserves the width of "pixel" plus 4, so the column doesn't shrink when SetUnitText later
    // puts in a shorter name such as "mm".
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("pixel")) + 4);
    return label;
}

// One row of grid: a label whose mnemonic reaches the edit, the edit, and
// the unit text (a label of id unitId, or a fixed text).
QLineEdit* Row(QGridLayout* grid, int row, const char* caption, int editId, QWidget* unit, QWidget* parent) {
    QLineEdit* edit = NumberEdit(editId, parent);
    auto* label = new QLabel(QString::fromUtf8(caption), parent);
    label->setBuddy(edit);
    grid->addWidget(label, row, 0);
    grid->addWidget(edit, row, 1);
    // A null unit leaves the third column empty, as for the polygon's number of sides.
    if (unit) grid->addWidget(unit, row, 2);
    return edit;
}

// Finds the label by the object name UnitLabel gave it; an id without a label in this dialog is
// passed over silently.
void SetUnitText(QWidget* dialog, int id, int unit) {
    if (auto* label = dialog->findChild<QLabel*>(QString::number(id)))
        label->setText(QString::fromLatin1(settings::UnitName(unit)));
}

void Finish(ui::Dialog* dialog, QLayout* body) {
    auto* layout = new QVBoxLayout(dialog);
    layout->addLayout(body);
    layout->addWidget(OkCancelButtons(dialog));
    // The dialog follows the size its contents ask for and can't be resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace

// --- 339

CDlgParallel::CDlgParallel(QWidget* parent)
    : CDlgPosBase(parent), m_nUnit(settings::CurrentSettings().unit), m_dDpi(DocDpi()) {
    setObjectName(QStringLiteral("339"));
    setWindowTitle(QStringLiteral("平行線"));
    // Starts with 10 mm and 5 mm. SetValues converts with m_nUnit and m_dDpi, so both must be set
    // before this call, which the initializer list sees to.
    SetValues(10.0, 5.0);
    auto* grid = new QGridLayout;
    Row(grid, 0, "全幅", kTotalWidth, UnitLabel(kUnitLabel, this), this);
    Row(grid, 1, "線幅", kLineWidth, UnitLabel(kUnitLabel2, this), this);
    grid->setColumnStretch(3, 1);
    Finish(this, grid);
}

// The unit and the resolution were taken at construction and are used again by TotalMm and LineMm,
// so both directions agree even if the settings change while the dialog is open.
void CDlgParallel::SetValues(double totalMm, double lineMm) {
    m_dTotal = SheetToShown(totalMm, m_nUnit, m_dDpi, kInch);
    m_dLine = SheetToShown(lineMm, m_nUnit, m_dDpi, kInch);
}

double CDlgParallel::TotalMm() const { return ShownToSheet(m_dTotal, m_nUnit, m_dDpi, kInch); }
double CDlgParallel::LineMm() const { return ShownToSheet(m_dLine, m_nUnit, m_dDpi, kInch); }

// The copies must be taken here, after the caller's SetValues and before the user can edit, since
// an OK that is refused may already have overwritten the members.
void CDlgParallel::OnInitDialog() {
    m_dShownTotal = m_dTotal;
    m_dShownLine = m_dLine;
    SetUnitText(this, kUnitLabel, m_nUnit);
    SetUnitText(this, kUnitLabel2, m_nUnit);
}

void CDlgParallel::DoDataExchange(ui::DataExchange& dx) {
    double smallest = 0, largest = 0;
    // The limits are in the shown unit, like the members they are compared with, so they have to
    // be fetched for m_nUnit and not in millimetres.
    ShownLengthRange(m_nUnit, smallest, largest);
    dx.Double(kTotalWidth, m_dTotal);
    dx.Range(kTotalWidth, m_dTotal, smallest, largest);
    dx.Double(kLineWidth, m_dLine);
    dx.Range(kLineWidth, m_dLine, smallest, largest);
}

void CDlgParallel::OnCancel() {
    m_dTotal = m_dShownTotal;
    m_dLine = m_dShownLine;
    CDlgPosBase::OnCancel();
}

// --- 338

CDlgPolygon::CDlgPolygon(QWidget* parent)
    : CDlgPosBase(parent), m_nUnit(settings::CurrentSettings().unit), m_dDpi(DocDpi()) {
    setObjectName(QStringLiteral("338"));
    setWindowTitle(QStringLiteral("多角形"));
    SetValues(100.0, 4, 0.0, 0);

    auto* grid = new QGridLayout;
    Row(grid, 0, "半径(&R):", kRadius, UnitLabel(kUnitLabel, this), this);
    Row(grid, 1, "角数(&C):", kSides, nullptr, this);
    Row(grid, 2, "回転角(&A):", kRotation, new QLabel(QStringLiteral("Deg"), this), this);
    auto* modes = new QHBoxLayout;
    auto* group = new QButtonGroup(this);
    // The ids count up from 3526 in the order of the captions, which gives 3526 for mode 0 and
    // 3527 for mode 1. Reordering the captions would swap the meaning of m_nMode.
    int id = kInscribed;
    for (const char* text : {"内接円(&I)", "外接円(&O)"}) {
        auto* b = new QRadioButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::number(id++));
        group->addButton(b);
        modes->addWidget(b);
    }
    modes->addStretch();
    // Spans all four columns, including the stretching one, so the two buttons don't widen the
    // caption column.
    grid->addLayout(modes, 3, 0, 1, 4);
    grid->setColumnStretch(3, 1);
    Finish(this, grid);
}

void CDlgPolygon::SetValues(double radiusMm, int sides, double degrees, int mode) {
    m_dRadius = SheetToShown(radiusMm, m_nUnit, m_dDpi, kInch);
    m_nSides = sides;
    m_dAngle = degrees;
    m_nMode = mode;
}

double CDlgPolygon::RadiusMm() const { return ShownToSheet(m_dRadius, m_nUnit, m_dDpi, kInch); }

// The mode has no copy here, because OnCancel sets it to 0 instead of restoring it.
void CDlgPolygon::OnInitDialog() {
    m_dShownRadius = m_dRadius;
    m_nShownSides = m_nSides;
    m_dShownAngle = m_dAngle;
    SetUnitText(this, kUnitLabel, m_nUnit);
}

void CDlgPolygon::DoDataExchange(ui::DataExchange& dx) {
    dx.Double(kRadius, m_dRadius);
    dx.Int(kSides, m_nSides);
    dx.Range(kSides, m_nSides, 3, 360);
    dx.Double(kRotation, m_dAngle);
    dx.Range(kRotation, m_dAngle, -360.0, 360.0);
    // A mode other than 1 is shown as the first button. m_nMode itself is written only when
    // saving, so a value of 5 selects "内接円" and stays 5 until the fields are read back, which
    // leaves 0 or 1.
    int mode = m_nMode == 1 ? 1 : 0;
    dx.Radio(kInscribed, mode);
    if (dx.Saving()) m_nMode = mode == 0 ? 0 : 1;
    double smallest = 0, largest = 0;
    ShownLengthRange(m_nUnit, smallest, largest);
    // The radius limits are applied last, when the other fields and the mode have been read.
    dx.Range(kRadius, m_dRadius, smallest, largest);
}

void CDlgPolygon::OnOK() {
    if (!UpdateData(true)) return;
    EndDialog(kOk);
}

void CDlgPolygon::OnCancel() {
    // An OK that a check refused has already stored the fields before it.
    m_dRadius = m_dShownRadius;
    m_nSides = m_nShownSides;
    m_dAngle = m_dShownAngle;
    m_nMode = 0;
    CDlgPosBase::OnCancel();
}

// --- 1051

CDlgRectangle::CDlgRectangle(QWidget* parent)
    : CDlgPosBase(parent), m_nUnit(settings::CurrentSettings().unit) {
    setObjectName(QStringLiteral("1051"));
    setWindowTitle(QStringLiteral("矩形"));
    auto* grid = new QGridLayout;
    Row(grid, 0, "幅(&W):", kWidth, UnitLabel(kUnitLabel, this), this);
    Row(grid, 1, "高さ&H):", kHeight, UnitLabel(kUnitLabel2, this), this);
    Row(grid, 2, "回転角(&A):", kRotation, new QLabel(QStringLiteral("Deg"), this), this);
    auto* lowerLeft = new QCheckBox(QStringLiteral("左下基準"), this);
    lowerLeft->setObjectName(QString::number(kLowerLeft));
    grid->addWidget(lowerLeft, 3, 0, 1, 3);
    grid->setColumnStretch(3, 1);
    Finish(this, grid);
}

void CDlgRectangle::OnInitDialog() {
    SetUnitText(this, kUnitLabel, m_nUnit);
    SetUnitText(this, kUnitLabel2, m_nUnit);
}

// Width and height have no range here; OnOK tests them after the exchange.
void CDlgRectangle::DoDataExchange(ui::DataExchange& dx) {
    dx.Double(kWidth, m_dWidth);
    dx.Double(kHeight, m_dHeight);
    dx.Double(kRotation, m_dAngle);
    dx.Range(kRotation, m_dAngle, -360.0, 360.0);
    dx.Check(kLowerLeft, m_nLowerLeft);
}

// The members already hold the new fields when the flat test stops the closing. That test also
// catches negative sizes: -5 is below 1e-6.
void CDlgRectangle::OnOK() {
    if (!UpdateData(true)) return;
    // A flat rectangle keeps the dialog open without a word.
    if (m_dWidth < 1e-6 || m_dHeight < 1e-6) return;
    EndDialog(kOk);
}

}  // namespace tw::dialogs
