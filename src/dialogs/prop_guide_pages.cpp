#include "dialogs/prop_guide_pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QVBoxLayout>
#include <cmath>

#include "dialogs/dialog_parts.h"
#include "document/sdr_doc.h"
#include "entities/elem_guide.h"
#include "entities/elem_kind.h"
#include "geometry/lines.h"

namespace tw::dialogs {

namespace {
constexpr int kKindCombo = 4000, kAngle = 4031, kTickAngle = 4032;
}  // namespace

CDlgPropCLine::CDlgPropCLine() : CDlgPropPageBase(1047, QStringLiteral("ガイドライン")) {}

void CDlgPropCLine::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    auto* combo = new QComboBox(this);
    combo->setObjectName(QString::number(kKindCombo));
    combo->addItems({QStringLiteral("水平"), QStringLiteral("垂直"), QStringLiteral("任意")});
    grid->addWidget(combo, 0, 1);
    grid->addWidget(AddTick(kTickAngle, QStringLiteral("角度(&A)")), 1, 0);
    QLineEdit* angle = NumberEdit(kAngle, this);
    grid->addWidget(angle, 1, 1);
    grid->setColumnStretch(2, 1);
    layout->addLayout(grid);
    layout->addStretch(1);
    connect(combo, &QComboBox::activated, this, [this](int index) { OnSelchangeKind(index); });
    connect(angle, &QLineEdit::textChanged, this, [this] { OnChangeAngle(); });
}

void CDlgPropCLine::DoDataExchange(ui::DataExchange& dx) {
    dx.ComboIndex(kKindCombo, m_nKind);
    dx.Double(kAngle, m_dAngle);
    dx.Range(kAngle, m_dAngle, -360.0, 360.0, kTickAngle);
}

void CDlgPropCLine::OnInitDialog() {
    if (const auto* g = Kind<CElemCLine>(FirstEntity(), ELEM_CLINE)) {
        if (g->m_p1.y == g->m_p2.y) {
            m_nKind = 0;
            m_dAngle = 0;
        } else if (g->m_p1.x == g->m_p2.x) {
            m_nKind = 1;
            m_dAngle = 90;
        } else {
            m_nKind = 2;
            m_dAngle = 180 - CDlgPropMain::RadToDegShown(std::atan2(g->m_p2.y - g->m_p1.y, g->m_p2.x - g->m_p1.x));
        }
    }
    m_bShowing = true;
    CDlgPropPageBase::OnInitDialog();
    m_bShowing = false;
}

void CDlgPropCLine::OnChangeAngle() {
    if (m_bShowing) return;
    SetTicked(kTickAngle, true);
    m_nKind = 2;
    findChild<QComboBox*>(QString::number(kKindCombo))->setCurrentIndex(2);
}

void CDlgPropCLine::OnSelchangeKind(int index) {
    m_nKind = index;
    if (index == 0) m_dAngle = 0;
    if (index == 1) m_dAngle = 90;
    if (index == 2) {
        // "任意" keeps the angle as it stands in the field.
        double typed = 0;
        bool ok = false;
        typed = findChild<QLineEdit*>(QString::number(kAngle))->text().toDouble(&ok);
        if (ok) m_dAngle = typed;
    }
    m_bShowing = true;
    UpdateData(false);
    m_bShowing = false;
    SetTicked(kTickAngle, true);
}

bool CDlgPropCLine::OnApply() {
    if (!Ticked(kTickAngle) || !UpdateData(true)) return false;
    CDPoint d{1, 0};
    if (m_nKind == 1) {
        d = {0, 1};
    } else if (m_nKind != 0) {
        const double a = CDlgPropMain::DegToRad(-m_dAngle);
        d = {std::cos(a), std::sin(a)};
    }
    document::IntSize size;
    Sheet()->m_pDoc->GetDrawingSize(size);
    for (CElement* e : Entities()) {
        auto* g = Kind<CElemCLine>(e, ELEM_CLINE);
        if (!g) continue;
        const CDPoint m{(g->m_p1.x + g->m_p2.x) / 2, (g->m_p1.y + g->m_p2.y) / 2};
        CDPoint a, b;
        if (ClipInfiniteLine(size.cx, size.cy, m, d, a, b)) {
            g->m_p1 = a;
            g->m_p2 = b;
        }
    }
    return true;
}

}  // namespace tw::dialogs
