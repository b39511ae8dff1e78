/*
 * Builds two modal dialogs that edit a drawing's scale, one of them also its survey and sheet
 * origins, and turns a decimal ratio into the integer fraction the drawing stores. Each dialog
 * reads its starting values from the given document, or from the active-drawing settings when the
 * pointer is null, and writes back to the same place. Typed text reaches the members only through
 * UpdateData(true), so the closing handlers that need the values call it first and stay open when
 * it fails. The measuring and picking buttons do no work here: they close the dialog and leave a
 * code or flag for the caller to act on.
 */
#include "dialogs/scale_dialogs.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <climits>
#include <cmath>
#include <numeric>

#include "dialogs/dialog_parts.h"
#include "document/raster_layer.h"
#include "document/sdr_doc.h"
#include "platform/message/message_sink.h"
#include "settings/active_document.h"

namespace tw::dialogs {

namespace {

// "尺度 ： " a "/" b on one row.
QHBoxLayout* FractionRow(QWidget* parent, const char* caption, int left, int right) {
    // The row is returned without a parent layout, so the caller has to add it to one, which then
    // owns it.
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QString::fromUtf8(caption), parent));
    row->addWidget(NumberEdit(left, parent));
    row->addWidget(new QLabel(QStringLiteral("/"), parent));
    row->addWidget(NumberEdit(right, parent));
    return row;
}

}  // namespace

// --- 346

CDlgCoordManage::CDlgCoordManage(document::CSdrDoc* doc, QWidget* parent) : ui::Dialog(parent), m_pDoc(doc) {
    setObjectName(QStringLiteral("346"));
    setWindowTitle(QStringLiteral("座標管理"));
    if (m_pDoc) {
        m_pDoc->GetScale(m_params.scaleNum, m_params.scaleDen);
        m_pDoc->GetSurveyOrigin(m_params.originX, m_params.originY);
        m_pDoc->GetCoordOrigin(m_params.coordX, m_params.coordY, m_params.coordThird, m_params.coordMode);
    } else {
        settings::GetDocScale(m_params.scaleNum, m_params.scaleDen);
        settings::GetOriginCoords(m_params.originX, m_params.originY);
        settings::GetCoordOrigin(m_params.coordX, m_params.coordY, m_params.coordThird, m_params.coordMode);
    }

    QHBoxLayout* scale = FractionRow(this, "尺度 ： ", kScaleNum, kScaleDen);
    // The template's unit choice takes no part here.
    auto* unitLabel = new QLabel(QStringLiteral("単位 ： "), this);
    auto* unit = new QComboBox(this);
    unit->setObjectName(QString::number(kUnit));
    unit->addItems({"mm", "cm", "m", "inch", "pixel"});
    // Qt shows child widgets along with their dialog unless they were hidden explicitly, hence the
    // hide() on each. The combo is also absent from DoDataExchange, so m_params.unit keeps the
    // value it came with.
    for (QWidget* w : {static_cast<QWidget*>(unitLabel), static_cast<QWidget*>(unit)}) {
        w->hide();
        w->setEnabled(false);
    }
    scale->addWidget(unitLabel);
    scale->addWidget(unit);
    scale->addStretch();

    auto* origin = new QGroupBox(QStringLiteral("原点オフセット ："), this);
    auto* grid = new QGridLayout(origin);
    grid->addWidget(new QLabel(QStringLiteral("X ="), origin), 0, 0);
    grid->addWidget(NumberEdit(kOriginX, origin), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Y ="), origin), 1, 0);
    grid->addWidget(NumberEdit(kOriginY, origin), 1, 1);
    grid->addWidget(ActionButton(this, kResetOrigin, "原点初期化", [this] { OnResetOrigin(); }), 0, 2, 2, 1);

    auto* steps = new QHBoxLayout;
    steps->addWidget(ActionButton(this, kMeasure, "測定", [this] { OnMeasure(); }));
    steps->addWidget(ActionButton(this, kPick, "ピック", [this] { OnPick(); }));
    steps->addWidget(ActionButton(this, kThreePoints, "３点指示", [this] { OnThreePoints(); }));
    steps->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(scale);
    layout->addWidget(origin);
    layout->addLayout(steps);
    layout->addWidget(OkCancelButtons(this, "保存(&S)"));
    // The lookup relies on OkCancelButtons naming this button 3019.
    auto* save = findChild<QPushButton*>(QStringLiteral("3019"));
    save->hide();
    save->setEnabled(false);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Changes the record only, not the edits, so it belongs before the dialog is shown.
void CDlgCoordManage::SetParams(const CoordManageParams& params) { m_params = params; }

// Ranges are checked only while saving, so a stored scale outside 1 to 32000 can still be
// displayed. The origins have no range check.
void CDlgCoordManage::DoDataExchange(ui::DataExchange& dx) {
    dx.Int(kScaleDen, m_params.scaleDen);
    if (dx.Saving()) dx.Range(kScaleDen, m_params.scaleDen, 1, 32000);
    dx.Int(kScaleNum, m_params.scaleNum);
    if (dx.Saving()) dx.Range(kScaleNum, m_params.scaleNum, 1, 32000);
    dx.Int(kOriginX, m_params.originX);
    dx.Int(kOriginY, m_params.originY);
}

// Ends with kOk for each of the follow-up commands; the caller tells them apart by m_nResult. The
// checked values stay in m_params and are not written to the drawing.
void CDlgCoordManage::EndWith(int code) {
    if (!UpdateData(true)) return;
    m_nResult = code;
    EndDialog(kOk);
}

void CDlgCoordManage::ApplyOrigin() {
    const CoordManageParams& p = m_params;
    if (m_pDoc) {
        m_pDoc->SetSurveyOrigin(p.originX, p.originY);
        m_pDoc->SetCoordOrigin(p.coordX, p.coordY, p.coordThird, p.coordMode);
        m_pDoc->UpdateAllViews(nullptr);
        return;
    }
    settings::SetOriginCoords(p.originX, p.originY);
    settings::SetCoordOrigin(p.coordX, p.coordY, p.coordThird, p.coordMode);
}

void CDlgCoordManage::OnOK() {
    if (!UpdateData(true)) return;
    m_nResult = kResultOk;
    EndDialog(kOk);
    // The scale goes in before ApplyOrigin, whose UpdateAllViews then repaints with both changes.
    if (m_pDoc) m_pDoc->SetScale(m_params.scaleNum, m_params.scaleDen);
    else settings::SetDocScale(m_params.scaleNum, m_params.scaleDen);
    ApplyOrigin();
}

void CDlgCoordManage::OnCancel() {
    m_nResult = kResultCancel;
    EndDialog(kCancel);
}

void CDlgCoordManage::OnResetOrigin() {
    const message::Message ask{0, "測量原点を初期化しますか？", message::MB_OKCANCEL | message::MB_ICONWARNING, {}};
    if (message::CurrentSink().Show(ask) != message::IDOK) return;
    // Both stay 0 without a document, which makes coordY 0 below.
    double height = 0, dpi = 0;
    if (m_pDoc) {
        double width = 0;
        if (const CRasterLayer* layer = m_pDoc->GetActiveLayer()) layer->GetPixelSize(&width, &height);
        dpi = m_pDoc->Resolution();
    }
    m_params.originX = m_params.originY = 0;
    m_params.coordX = 0;
    // Pixel height to whole millimetres, fraction dropped: 3300 pixels at 300 dpi give 279.4,
    // stored as 279. The dpi test avoids a division by zero.
    m_params.coordY = dpi > 0 ? std::trunc(height / (dpi / 25.4)) : 0.0;
    m_params.coordThird = 0;
    m_params.coordMode = 1;
    // Takes effect at once, so cancelling the dialog afterwards does not bring the old origin
    // back.
    ApplyOrigin();
    // Only the two origin edits are rewritten; UpdateData(false) would also replace a scale typed
    // but not yet saved.
    for (int id : {kOriginX, kOriginY}) findChild<QLineEdit*>(QString::number(id))->setText(QStringLiteral("0"));
}

// --- 344

bool ScaleToFraction(double a, double b, int& num, int& den) {
    // Written as a negated comparison so that NaN is refused too. On false, num and den are left
    // untouched.
    if (!(a > 0) || !(b > 0)) return false;
    // The tolerance grows with the value, because decimals such as 0.1 have no exact binary form.
    auto whole = [](double v) { return std::fabs(v - std::round(v)) <= 1e-9 * std::max(1.0, std::fabs(v)); };
    int k = 0;
    while (k < 6 && !(whole(a * std::pow(10.0, k)) && whole(b * std::pow(10.0, k)))) ++k;
    // Starts at the power found and drops a decimal while the reduced pair is too big for int. 2.5
    // / 1 stops at k = 1: 25 / 10, gcd 5, gives 5 / 2. 32000 / 0.123457 needs k = 6, but
    // 32000000000 does not fit; k = 5 gives 3200000000 / 12346, reduced to 1600000000 / 6173.
    for (; k >= 0; --k) {
        const double p = std::pow(10.0, k);
        long long x = std::llround(a * p), y = std::llround(b * p);
        // Rounding with fewer decimals can turn a small value into 0, which would make a useless
        // fraction.
        if (x <= 0 || y <= 0) return false;
        const long long g = std::gcd(x, y);
        x /= g;
        y /= g;
        if (x <= INT_MAX && y <= INT_MAX) {
            num = static_cast<int>(x);
            den = static_cast<int>(y);
            return true;
        }
    }
    return false;
}

CDlgScale::CDlgScale(document::CSdrDoc* doc, QWidget* parent) : ui::Dialog(parent), m_pDoc(doc) {
    setObjectName(QStringLiteral("344"));
    setWindowTitle(QStringLiteral("尺度の設定"));
    int num = 1, den = 1;
    if (m_pDoc) m_pDoc->GetScale(num, den);
    else settings::GetDocScale(num, den);
    m_dLeft = num;
    m_dRight = den;

    QHBoxLayout* row = FractionRow(this, "尺度 = ", kLeft, kRight);
    row->addWidget(ActionButton(this, kMeasure, "測定", [this] { OnMeasure(); }));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(OkCancelButtons(this));
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CDlgScale::DoDataExchange(ui::DataExchange& dx) {
    dx.Double(kLeft, m_dLeft);
    if (dx.Saving()) dx.Range(kLeft, m_dLeft, 0.1, 32000.0);
    dx.Double(kRight, m_dRight);
    if (dx.Saving()) dx.Range(kRight, m_dRight, 0.1, 32000.0);
}

void CDlgScale::OnOK() {
    if (!UpdateData(true)) return;
    int num = 1, den = 1;
    // Converted before EndDialog, so a failure leaves the dialog open and the drawing unchanged.
    if (!ScaleToFraction(m_dLeft, m_dRight, num, den)) return;
    EndDialog(kOk);
    if (m_pDoc) {
        m_pDoc->SetScale(num, den);
        m_pDoc->UpdateAllViews(nullptr);
    } else {
        settings::SetDocScale(num, den);
    }
}

void CDlgScale::OnMeasure() {
    // The dialog ends with kCancel, so this flag is what separates measuring from a plain cancel.
    // Typed values are not read.
    m_bMeasure = 1;
    EndDialog(kCancel);
}

}  // namespace tw::dialogs
