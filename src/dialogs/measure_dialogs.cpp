/*
 * Shows what the measuring tools found and, for a scale measurement, lets the true length be typed
 * in. The distance and angle dialogs format their value once in the constructor and put it in
 * labels through ResultRow; Shown reads the text back from those labels by object name. The scale
 * dialog works out both lengths in its constructor, writes them to the widgets in OnInitDialog and
 * takes the edit back through ReadReal on OK. Lengths arrive in mm on the sheet and are converted
 * to the unit of the current settings.
 */
#include "dialogs/measure_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "dialogs/dialog_parts.h"
#include "dialogs/unit_values.h"
#include "geometry/angle_snap.h"
#include "platform/message/message_sink.h"
#include "settings/active_document.h"
#include "settings/settings.h"
#include "settings/units.h"

namespace tw::dialogs {

namespace {

double DocDpi() {
    // The 200 stands when GetDocResolution leaves dpi untouched.
    double dpi = 200.0;
    settings::GetDocResolution(dpi);
    return dpi;
}

constexpr double kInch = 25.4;
constexpr int kInvalidValue = 50031;

QString Fixed6(double v) { return QString::asprintf("%.6f", v); }

// A value as "%.6f" writes it, read back.
double Rounded6(double v) { return Fixed6(v).toDouble(); }

// The single OK button of a result dialog.
QWidget* OkButton(ui::Dialog* dialog) {
    auto* row = new QWidget(dialog);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    auto* ok = new QPushButton(QStringLiteral("了解(&O)"), row);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    layout->addWidget(ok);
    layout->addStretch();
    QObject::connect(ok, &QPushButton::clicked, dialog, [dialog] { dialog->OnOK(); });
    return row;
}

// A result line: caption, the value (objectName valueId) in a sunken box
// and a unit label after it.
void ResultRow(ui::Dialog* dialog, const QString& caption, int valueId, const QString& value, const QString& unit,
               int unitId) {
    auto* layout = new QVBoxLayout(dialog);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(caption, dialog));
    auto* shown = new QLabel(value, dialog);
    shown->setObjectName(QString::number(valueId));
    shown->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    shown->setMinimumWidth(shown->fontMetrics().horizontalAdvance(QStringLiteral("0000000.000000")) + 8);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(shown, 1);
    auto* label = new QLabel(unit, dialog);
    // An id of 0 leaves the label unnamed, as for the angle, whose unit is fixed text that nobody
    // looks up.
    if (unitId) label->setObjectName(QString::number(unitId));
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("pixel")) + 4);
    row->addWidget(label);
    layout->addLayout(row);
    layout->addWidget(OkButton(dialog));
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// A sheet length in mm as a real length in unit: cm, m and inch by the unit
// helpers, mm unchanged; pixels at the drawing's resolution, without the scale.
double RealInUnit(double mm, int unit) {
    // Pixels return before the scale is applied: 25.4 mm at 200 dpi is 200 pixels whatever the
    // scale of the drawing.
    if (unit == settings::kUnitPixel) return mm * DocDpi() / kInch;
    // Dividing by the ratio turns the sheet length into the real one: 10 mm on the sheet at a
    // ratio of 0.5 is 20 mm.
    const double real = mm / DocScaleRatio();
    switch (unit) {
    case settings::kUnitCM: return settings::UnitToCM(settings::kUnitMM, real, 0);
    case settings::kUnitM: return settings::UnitToM(settings::kUnitMM, real, 0);
    case settings::kUnitInch: return settings::UnitToInch(settings::kUnitMM, real, 0);
    default: return real;
    }
}

// Finds a label by the number it was named with; a missing label gives an empty text.
QString LabelText(const QWidget* dialog, int id) {
    const auto* label = dialog->findChild<QLabel*>(QString::number(id));
    return label ? label->text() : QString();
}

}  // namespace

CDlgMeasureDist::CDlgMeasureDist(double mm, QWidget* parent) : ui::Dialog(parent), m_dDistance(mm) {
    setObjectName(QStringLiteral("307"));
    setWindowTitle(QStringLiteral("2点間距離計測結果"));
    // Read once, so the number and the unit name beside it belong to the same unit.
    const int unit = settings::CurrentSettings().unit;
    ResultRow(this, QStringLiteral("2点間距離 = "), kValue, Fixed6(RealInUnit(m_dDistance, unit)),
              QString::fromLatin1(settings::UnitName(unit)), kUnitLabel);
}

QString CDlgMeasureDist::Shown() const { return LabelText(this, kValue) + QStringLiteral(" ") + LabelText(this, kUnitLabel); }

CDlgMeasureAngle::CDlgMeasureAngle(double radians, QWidget* parent) : ui::Dialog(parent), m_dAngle(radians) {
    setObjectName(QStringLiteral("306"));
    setWindowTitle(QStringLiteral("3点角度計測結果"));
    // The unit label gets no id here, which is why Shown adds DEG itself.
    ResultRow(this, QStringLiteral("角度 = "), kValue, Fixed6(RadToDeg6(m_dAngle)), QStringLiteral("DEG"), 0);
}

QString CDlgMeasureAngle::Shown() const { return LabelText(this, kValue) + QStringLiteral(" DEG"); }

CDlgScaleMeasure::CDlgScaleMeasure(double mm, QWidget* parent)
    : ui::Dialog(parent), m_nUnit(settings::CurrentSettings().unit) {
    setObjectName(QStringLiteral("300"));
    setWindowTitle(QStringLiteral("尺度の設定"));
    // The measured length is a length on the sheet: no scale in it.
    switch (m_nUnit) {
    case settings::kUnitCM: m_dMeasured = settings::UnitToCM(settings::kUnitMM, mm, 0); break;
    case settings::kUnitM: m_dMeasured = settings::UnitToM(settings::kUnitMM, mm, 0); break;
    case settings::kUnitInch: m_dMeasured = settings::UnitToInch(settings::kUnitMM, mm, 0); break;
    case settings::kUnitPixel: m_dMeasured = mm * DocDpi() / kInch; break;
    default: m_dMeasured = mm; break;
    }
    // Rounding makes the member equal to the six decimals that are displayed, so 12.34567891 is
    // kept as 12.345679. The proposal below is then derived from the number the user sees.
    m_dMeasured = Rounded6(m_dMeasured);
    int num = 1, den = 1;
    settings::GetDocScale(num, den);
    // Proposes the true length that the present scale implies: with num 1 and den 50, a measured
    // 12.5 gives 625. A scale that is not positive on both sides is ignored and the measured
    // length itself is proposed, which also keeps num = 0 out of the division.
    m_dReal = Rounded6(num > 0 && den > 0 ? m_dMeasured * den / num : m_dMeasured);

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("2点間距離 = "), this));
    auto* measured = new QLabel(this);
    measured->setObjectName(QString::number(kMeasured));
    row->addWidget(measured);
    row->addWidget(new QLabel(QStringLiteral("/"), this));
    row->addWidget(NumberEdit(kReal, this));
    auto* unit = new QLabel(QStringLiteral("mm"), this);
    unit->setObjectName(QString::number(kUnitLabel));
    // The label starts as mm and gets the real unit name in OnInitDialog. Reserving the width of
    // the word pixel leaves room for it in the fixed-size layout.
    unit->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("pixel")) + 4);
    row->addWidget(unit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(OkCancelButtons(this));
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Fills the widgets by the names the constructor gave them. The lookups are used without a null
// test, so those names and the ids here must be changed together.
void CDlgScaleMeasure::OnInitDialog() {
    const QString name = QString::fromLatin1(settings::UnitName(m_nUnit));
    findChild<QLabel*>(QString::number(kMeasured))->setText(Fixed6(m_dMeasured) + QStringLiteral(" ") + name);
    findChild<QLabel*>(QString::number(kUnitLabel))->setText(name);
    findChild<QLineEdit*>(QString::number(kReal))->setText(QString::fromStdString(ui::FormatDouble(m_dReal)));
}

bool CDlgScaleMeasure::ReadReal() {
    auto* edit = findChild<QLineEdit*>(QString::number(kReal));
    const QString text = edit->text().trimmed();
    // An empty edit just gets the focus back, without a message.
    if (text.isEmpty()) {
        edit->setFocus();
        return false;
    }
    bool ok = false;
    const double value = text.toDouble(&ok);
    // Written as a negation so that NaN is refused too; value <= 0 would be false for it.
    if (!ok || !(value > 0)) {
        message::CurrentSink().Show(
            {kInvalidValue, message::LookupString(kInvalidValue), message::MB_OK | message::MB_ICONERROR, {}});
        edit->setFocus();
        return false;
    }
    // Reached after both tests have passed, so a refused entry leaves m_dReal at its former value.
    m_dReal = value;
    return true;
}

void CDlgScaleMeasure::OnOK() {
    // A refused entry keeps the dialog open for another try.
    if (!ReadReal()) return;
    EndDialog(kOk);
}

// What was typed is dropped: the proposed true length stands.
void CDlgScaleMeasure::OnCancel() { EndDialog(kCancel); }

}  // namespace tw::dialogs
