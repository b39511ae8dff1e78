/*
 * Edits the hatch pattern and its up to five numbers for the selected fills. A store of 28 values,
 * laid out like the hatch settings, sits between the fields and the entities. Opening seeds it
 * from the settings and, if the selection shares one pattern, from the first fill; switching the
 * pattern saves the fields under the old pattern before loading those of the new. Applying checks
 * the fields, sets the pattern on fills that have another one, then copies the ticked values into
 * the loops' parameter blocks. Kinds 0 and 15 share the first combo entry, and 15 is the one
 * written.
 */
#include "dialogs/prop_fill_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

#include "dialogs/hatch_dialogs.h"
#include "entities/elem_fill.h"
#include "settings/settings.h"

namespace tw::dialogs {

namespace {

constexpr int kPatternCombo = 4004;
constexpr int kPatternTick = 4032;
// Entry i pairs with entry i of kTicks and with m_dValue[i], so both arrays must stay in step.
constexpr int kEdits[5] = {4097, 4099, 4101, 4103, 4105};
constexpr int kTicks[5] = {4106, 4107, 4034, 4108, 4109};
constexpr int kKindCount = 15;
// Listed in kind order, because the combo index is used directly as the kind. Kind 15 has no entry
// of its own.
const char* const kKindNames[kKindCount] = {"塗りつぶし", "シングル", "クロス", "ダブル", "細い砂",
                                            "粗い砂",     "細いコンクリート", "粗いコンクリート", "地面",
                                            "木目",       "円柱",     "水",   "イモメジ", "ウマメジ", "トリプル"};

// The parameter-block element each field shows, per kind (-1: unused).
struct BlockMap {
    int element[5];
};
// Field order and block order can differ: for kind 2 the second field shows m_params[2] and the
// third m_params[1]. Used entries must come first, because UsedFields stops at the first -1.
BlockMap MapOf(int kind) {
    switch (kind) {
    case 0:
    case 15: return {{0, -1, -1, -1, -1}};
    case 1:
    case 8: return {{0, 1, -1, -1, -1}};
    case 2: return {{0, 2, 1, 3, -1}};
    case 3:
    case 14: return {{0, 1, 2, -1, -1}};
    case 10: return {{0, 2, 1, -1, -1}};
    case 12:
    case 13: return {{0, 1, 2, 3, 4}};
    default: return {{-1, -1, -1, -1, -1}};
    }
}
int UsedFields(int kind) {
    const BlockMap m = MapOf(kind);
    int n = 0;
    while (n < 5 && m.element[n] >= 0) ++n;
    return n;
}
// The field of the interval dialog's table the kind's field i shares.
const HatchField* FieldOf(int kind, int i) {
    const int item = HatchPatternItem(kind);
    if (item < 0 || i >= UsedFields(kind)) return nullptr;
    return &kHatchFields[item][i];
}
// The first loop stands for the whole fill. -1 covers a null entity, another type and a fill
// without loops, so a result of 0 or more proves that m_loops[0] exists.
int FirstKind(const CElement* e) {
    const auto* fill = dynamic_cast<const CElemFill*>(e);
    if (!fill || fill->GetType() != ELEM_FILL || fill->m_loops.empty()) return -1;
    return fill->m_loops[0]->m_kind;
}
bool SamePattern(int a, int b) {
    if (a == 15) a = 0;
    if (b == 15) b = 0;
    return a == b;
}

}  // namespace

CDlgPropFill::CDlgPropFill() : CDlgPropPageBase(1049, QStringLiteral("ハッチング")) {
    // std::copy does not check its target, so the settings array must not be longer than m_dStore.
    std::copy(std::begin(settings::CurrentSettings().hatch), std::end(settings::CurrentSettings().hatch), m_dStore);
}

void CDlgPropFill::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->addWidget(AddTick(kPatternTick, QStringLiteral("パターン(&P)"), this), 0, 0);
    m_pCombo = new QComboBox(this);
    m_pCombo->setObjectName(QString::number(kPatternCombo));
    for (const char* name : kKindNames) m_pCombo->addItem(QString::fromUtf8(name));
    grid->addWidget(m_pCombo, 0, 1);
    for (int i = 0; i < 5; ++i) {
        grid->addWidget(AddTick(kTicks[i], QStringLiteral("VALUE%1").arg(i + 1), this), i + 1, 0);
        grid->addWidget(AddEdit(kEdits[i], kTicks[i], this), i + 1, 1);
    }
    layout->addLayout(grid);
    layout->addStretch(1);
    // activated fires only on a choice by the user, so setting the index from code does not lead
    // back here.
    connect(m_pCombo, &QComboBox::activated, this, [this](int) { OnSelchangePattern(); });
}

// Works on the slots of m_nPattern, so saving must happen before that member changes and loading
// after. Fields the pattern does not use load as 0.
void CDlgPropFill::ExchangePatternValues(bool save) {
    for (int i = 0; i < 5; ++i) {
        const HatchField* f = FieldOf(m_nPattern, i);
        if (save) {
            if (f) m_dStore[f->styleIndex] = m_dValue[i];
        } else {
            m_dValue[i] = f ? m_dStore[f->styleIndex] : 0.0;
        }
    }
}

void CDlgPropFill::DoDataExchange(ui::DataExchange& dx) {
    // On saving, m_nPattern moves to the combo's choice while the edits still hold the previous
    // pattern's values, so the range check below needs the previous pattern's limits.
    const int shown = m_nPattern;
    if (!dx.Saving() && m_pCombo) {
        const QSignalBlocker block(m_pCombo);
        m_pCombo->setCurrentIndex(m_nPattern >= 0 && m_nPattern < kKindCount ? m_nPattern : -1);
    }
    for (int i = 0; i < 5; ++i) dx.Double(kEdits[i], m_dValue[i]);
    if (dx.Failed()) return;
    if (dx.Saving()) {
        // When the user goes from kind 1 to kind 2, the fields land in the slots of kind 1, and
        // only then does m_nPattern become 2.
        ExchangePatternValues(true);
        if (m_pCombo && m_pCombo->currentIndex() >= 0) m_nPattern = m_pCombo->currentIndex();
        for (int i = 0; i < 5 && !dx.Failed(); ++i)
            if (const HatchField* f = FieldOf(shown, i))
                dx.Range(kEdits[i], m_dValue[i], f->minimum, f->maximum, kTicks[i]);
    }
}

// Ticks the fields in use, so that after a change of pattern its values are written along with it.
void CDlgPropFill::SetFieldLabels() {
    const int used = UsedFields(m_nPattern);
    for (int i = 0; i < 5; ++i) {
        const HatchField* f = FieldOf(m_nPattern, i);
        if (auto* tick = findChild<QCheckBox*>(QString::number(kTicks[i]))) {
            tick->setText(QString::fromUtf8(f ? f->label : "未定義"));
            tick->setVisible(i < used);
        }
        SetTicked(kTicks[i], i < used);
    }
}

void CDlgPropFill::ShowPatternValues() {
    ExchangePatternValues(false);
    const int used = UsedFields(m_nPattern);
    for (int i = 0; i < 5; ++i)
        if (auto* edit = findChild<QLineEdit*>(QString::number(kEdits[i]))) edit->setVisible(i < used);
    UpdateData(false);
    // Loading the edits ticks them; the unused ones stay clear.
    for (int i = used; i < 5; ++i) SetTicked(kTicks[i], false);
    update();
}

void CDlgPropFill::RefreshFields() {
    SetFieldLabels();
    ShowPatternValues();
}

void CDlgPropFill::OnInitDialog() {
    const std::vector<CElement*>& list = Entities();
    m_nPattern = FirstKind(FirstEntity());
    m_bUniform = 1;
    for (std::size_t i = 1; i < list.size(); ++i)
        if (!SamePattern(FirstKind(list[i]), m_nPattern)) {
            m_bUniform = 0;
            break;
        }
    // With mixed patterns the page shows the first kind with the values from the settings. A kind
    // of 0 or more also guarantees that the cast and m_loops[0] below succeed.
    if (m_bUniform && m_nPattern >= 0) {
        const auto* fill = dynamic_cast<const CElemFill*>(FirstEntity());
        const CElemFillLoop& loop = *fill->m_loops[0];
        const BlockMap map = MapOf(m_nPattern);
        for (int i = 0; i < 5; ++i) {
            const HatchField* f = FieldOf(m_nPattern, i);
            const int e = map.element[i];
            if (f && e >= 0 && static_cast<std::size_t>(e) < loop.m_params.size()) m_dStore[f->styleIndex] = loop.m_params[static_cast<std::size_t>(e)];
        }
        // For kind 0 slot 27 becomes 100 whatever the block held, while kind 15 keeps the value
        // just copied. The two may therefore be merged only after this.
        if (m_nPattern == 0) m_dStore[27] = 100;
    }
    if (m_nPattern == 15) m_nPattern = 0;
    RefreshFields();
    // Every box opens clear: only what the user changes is written.
    CDlgPropPageBase::OnInitDialog();
}

void CDlgPropFill::OnSelchangePattern() {
    // A failed range check comes after m_nPattern has already moved, so both the member and the
    // combo are put back. The typed text stays in the edits.
    const int old = m_nPattern;
    if (UpdateData(true)) {
        SetTicked(kPatternTick, true);
        RefreshFields();
        return;
    }
    m_nPattern = old;
    if (m_pCombo) {
        const QSignalBlocker block(m_pCombo);
        m_pCombo->setCurrentIndex(old);
    }
}

bool CDlgPropFill::OnApply() {
    if (!UpdateData(true)) return false;
    const bool patternTicked = Ticked(kPatternTick);
    const int used = UsedFields(m_nPattern);
    bool valueTicked = false;
    for (int i = 0; i < used; ++i) valueTicked = valueTicked || Ticked(kTicks[i]);
    if (!patternTicked && !valueTicked) return false;
    if (m_nPattern < 0) return false;
    // MapOf gives 0 and 15 the same single field, so the count in used still holds after this
    // change.
    const int pattern = m_nPattern == 0 ? 15 : m_nPattern;
    const BlockMap map = MapOf(pattern);
    for (CElement* e : Entities()) {
        auto* fill = dynamic_cast<CElemFill*>(e);
        if (!fill || fill->m_loops.empty()) continue;
        // The pattern shown is the pattern written, ticked or not.
        if (!SamePattern(fill->m_loops[0]->m_kind, pattern)) {
            for (auto& loop : fill->m_loops) loop->SetPattern(pattern);
        } else if (fill->m_loops[0]->m_kind == 0 && pattern == 15) {
            // SamePattern sees no difference between 0 and 15, so the switch to 15 needs its own
            // branch.
            for (auto& loop : fill->m_loops) loop->SetPattern(15);
        }
        for (auto& loop : fill->m_loops) {
            // Only the first loop was compared above. A later loop may still have another pattern,
            // whose block is laid out differently, and is left alone.
            if (!SamePattern(loop->m_kind, pattern)) continue;
            for (int i = 0; i < used; ++i) {
                const int el = map.element[i];
                if (!Ticked(kTicks[i]) || el < 0 || static_cast<std::size_t>(el) >= loop->m_params.size()) continue;
                loop->m_params[static_cast<std::size_t>(el)] = m_dValue[i];
            }
        }
    }
    return true;
}

}  // namespace tw::dialogs
