#include "dialogs/measure_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "dialogs/dialog_parts.h"
#include "dialogs/unit_values.h"
#include "platform/message/message_sink.h"
#include "settings/active_document.h"
#include "settings/settings.h"
#include "settings/units.h"

namespace tw::dialogs {

namespace {

double DocDpi() {
    double dpi = 200.0;
    settings::GetDocResolution(dpi);
    return dpi;
}

constexpr double kInch = 25.4;
constexpr int kInvalidValue = 50031;

QString Fixed6(double v) { return QString::asprintf("%.6f", v); }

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

// A result line: caption, the value (objectName "value") in a sunken box.
void ResultRow(ui::Dialog* dialog, const QString& caption, const QString& value) {
    auto* layout = new QVBoxLayout(dialog);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(caption, dialog));
    auto* shown = new QLabel(value, dialog);
    shown->setObjectName(QStringLiteral("value"));
    shown->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    shown->setMinimumWidth(shown->fontMetrics().horizontalAdvance(QStringLiteral("000000.000000 inch")) + 8);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(shown, 1);
    layout->addLayout(row);
    layout->addWidget(OkButton(dialog));
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace

CDlgMeasureDist::CDlgMeasureDist(double mm, QWidget* parent) : ui::Dialog(parent), m_dDistance(mm) {
    setObjectName(QStringLiteral("307"));
    setWindowTitle(QStringLiteral("2点間距離計測結果"));
    ResultRow(this, QStringLiteral("2点間距離 = "), Shown());
}

QString CDlgMeasureDist::Shown() const {
    const int unit = settings::CurrentSettings().unit;
    const double shown = SheetToShown(m_dDistance, unit, DocDpi(), kInch);
    return Fixed6(shown) + QStringLiteral(" ") + QString::fromLatin1(settings::UnitName(unit));
}

CDlgMeasureAngle::CDlgMeasureAngle(double radians, QWidget* parent) : ui::Dialog(parent), m_dAngle(radians) {
    setObjectName(QStringLiteral("306"));
    setWindowTitle(QStringLiteral("3点角度計測結果"));
    ResultRow(this, QStringLiteral("角度 = "), Shown());
}

QString CDlgMeasureAngle::Shown() const { return Fixed6(m_dAngle * 180.0 / M_PI) + QStringLiteral(" Deg"); }

CDlgScaleMeasure::CDlgScaleMeasure(double mm, QWidget* parent)
    : ui::Dialog(parent), m_nUnit(settings::CurrentSettings().unit) {
    setObjectName(QStringLiteral("300"));
    setWindowTitle(QStringLiteral("尺度の設定"));
    // The measured length is a length on the sheet: no scale in it.
    const double mmPerUnit = MmPerUnit(m_nUnit, kInch);
    m_dMeasured = m_nUnit == settings::kUnitPixel ? mm * DocDpi() / kInch : mm / mmPerUnit;
    int num = 1, den = 1;
    settings::GetDocScale(num, den);
    m_dReal = num > 0 && den > 0 ? m_dMeasured * den / num : m_dMeasured;

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("2点間距離 = "), this));
    auto* measured = new QLabel(this);
    measured->setObjectName(QString::number(kMeasured));
    row->addWidget(measured);
    row->addWidget(new QLabel(QStringLiteral("/"), this));
    row->addWidget(NumberEdit(kReal, this));
    auto* unit = new QLabel(QStringLiteral("mm"), this);
    unit->setObjectName(QString::number(kUnitLabel));
    unit->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("pixel")) + 4);
    row->addWidget(unit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(OkCancelButtons(this));
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CDlgScaleMeasure::OnInitDialog() {
    const QString name = QString::fromLatin1(settings::UnitName(m_nUnit));
    findChild<QLabel*>(QString::number(kMeasured))->setText(Fixed6(m_dMeasured) + QStringLiteral(" ") + name);
    findChild<QLabel*>(QString::number(kUnitLabel))->setText(name);
    findChild<QLineEdit*>(QString::number(kReal))->setText(QString::asprintf("%g", m_dReal));
}

bool CDlgScaleMeasure::ReadReal(bool warn) {
    auto* edit = findChild<QLineEdit*>(QString::number(kReal));
    const QString text = edit->text().trimmed();
    if (text.isEmpty()) {
        if (warn) edit->setFocus();
        return false;
    }
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !(value > 0)) {
        if (warn) {
            message::CurrentSink().Show({kInvalidValue, message::LookupString(kInvalidValue),
                                         message::MB_OK | message::MB_ICONEXCLAMATION, {}});
            edit->setFocus();
        }
        return false;
    }
    m_dReal = value;
    return true;
}

void CDlgScaleMeasure::OnOK() {
    if (!ReadReal(true)) return;
    EndDialog(kOk);
}

void CDlgScaleMeasure::OnCancel() {
    ReadReal(false);
    EndDialog(kCancel);
}

}  // namespace tw::dialogs
