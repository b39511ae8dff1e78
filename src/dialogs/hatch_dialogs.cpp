/*
 * Edits the hatch style values one pattern at a time through five shared pairs of label and edit.
 * A working copy taken from the settings holds the values of all patterns; ShowPatternValues
 * brings the chosen pattern's fields into the edits and DoDataExchange takes them back, so a
 * change of pattern stores the old fields before the new ones appear. Apply puts the whole copy
 * into the settings, and OnSave then writes them out too. The tables of names, kinds and fields
 * share one order, the item index of the combo box.
 */
#include "dialogs/hatch_dialogs.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

#include "dialogs/dialog_parts.h"
#include "entities/entity_settings.h"
#include "settings/settings.h"

namespace tw::dialogs {

namespace {

constexpr int kPatternCombo = 4095;
constexpr int kFirstLabel = 4096;  // labels 4096, 4098, ...; edits 4097, 4099, ...
constexpr double kAngleMin = -180, kAngleMax = 180;
constexpr double kLenMin = 1e-6, kLenMax = 1e15;

const char* const kPatternNames[kHatchPatternCount] = {"塗りつぶし", "シングル", "クロス",   "ダブル",  "地面",
                                                      "円柱",       "イモメジ", "ウマメジ", "トリプル"};

QString Id(int id) { return QString::number(id); }

}  // namespace

// Kinds are not consecutive and cannot serve as item indexes: kind 8 is item 4.
const int kHatchPatternKinds[kHatchPatternCount] = {15, 1, 2, 3, 8, 10, 12, 13, 14};

#define TW_ANGLE(i) {"角度(&A)", i, kAngleMin, kAngleMax}
#define TW_LEN(label, i) {label, i, kLenMin, kLenMax}
// Used fields stand first in a row, as HatchFieldCount stops at the first null label. Style
// indexes 0 to 27 appear once each, so no pattern overwrites another's value, but they need not
// rise along a row: item 2 shows 2, 4, 3, 5.
const HatchField kHatchFields[kHatchPatternCount][5] = {
    {{"透明度(&T)", 27, 0, 100}, {}, {}, {}, {}},
    {TW_ANGLE(0), TW_LEN("間隔(&N)", 1), {}, {}, {}},
    {TW_ANGLE(2), TW_LEN("間隔(&N)", 4), {"角度２(&R)", 3, kAngleMin, kAngleMax}, TW_LEN("間隔２(&V)", 5), {}},
    {TW_ANGLE(6), TW_LEN("間隔(&N)", 8), TW_LEN("隙間(&G)", 7), {}, {}},
    {TW_ANGLE(9), TW_LEN("間隔(&N)", 10), {}, {}, {}},
    {TW_ANGLE(11), TW_LEN("間隔(&N)", 12), {"間隔増加率(&G)", 13, 1, kLenMax}, {}, {}},
    {TW_ANGLE(14), TW_LEN("ブロック高さ(&L)", 15), TW_LEN("ブロック幅(&W)", 16), TW_LEN("水平方向の隙間(&G)", 17),
     TW_LEN("垂直方向の隙間(&V)", 18)},
    {TW_ANGLE(19), TW_LEN("ブロック高さ(&L)", 20), TW_LEN("ブロック幅(&W)", 21), TW_LEN("水平方向の隙間(&G)", 22),
     TW_LEN("垂直方向の隙間(&V)", 23)},
    {TW_ANGLE(24), TW_LEN("間隔(&N)", 26), TW_LEN("隙間(&G)", 25), {}, {}},
};
#undef TW_ANGLE
#undef TW_LEN

// Kind 0 becomes 15 and so item 0. A kind the table lacks, such as 4, gives -1, which must not be
// used as an index.
int HatchPatternItem(int kind) {
    if (kind == 0) kind = 15;
    for (int i = 0; i < kHatchPatternCount; ++i)
        if (kHatchPatternKinds[i] == kind) return i;
    return -1;
}

int HatchFieldCount(int item) {
    if (item < 0 || item >= kHatchPatternCount) return 0;
    // Item 0 gives 1 and item 2 gives 4. Items 6 and 7 fill the row without a null label, so there
    // the limit of 5 ends the loop.
    int n = 0;
    while (n < 5 && kHatchFields[item][n].label) ++n;
    return n;
}

CDlgHatchInterval::CDlgHatchInterval(QWidget* parent) : ui::Dialog(parent) {
    setObjectName(Id(1073));
    setWindowTitle(QStringLiteral("ハッチング間隔"));
    // The copy runs the length of the settings' array, so m_dStyle must be at least as long.
    std::copy(std::begin(settings::CurrentSettings().hatch), std::end(settings::CurrentSettings().hatch), m_dStyle);

    auto* grid = new QGridLayout;
    auto* combo = new QComboBox(this);
    combo->setObjectName(Id(kPatternCombo));
    for (const char* name : kPatternNames) combo->addItem(QString::fromUtf8(name));
    auto* comboLabel = new QLabel(QStringLiteral("パターン(&P)"), this);
    comboLabel->setBuddy(combo);
    grid->addWidget(comboLabel, 0, 0);
    grid->addWidget(combo, 0, 1);
    // Pair i has the ids 4096 + 2i and 4097 + 2i, the last being 4104 and 4105. The VALUE texts
    // are replaced on opening.
    for (int i = 0; i < 5; ++i) {
        auto* label = new QLabel(QStringLiteral("VALUE%1").arg(i + 1), this);
        label->setObjectName(Id(kFirstLabel + 2 * i));
        QLineEdit* edit = NumberEdit(kFirstLabel + 2 * i + 1, this);
        label->setBuddy(edit);
        grid->addWidget(label, i + 1, 0);
        grid->addWidget(edit, i + 1, 1);
    }
    grid->setColumnMinimumWidth(1, 90);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addWidget(OkCancelButtons(this, "保存(&S)"));
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // m_bLoading is set while the controls are filled, so that this does not pass for a choice by
    // the user.
    connect(combo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_bLoading) OnSelchangePattern(index);
    });
}

void CDlgHatchInterval::OnInitDialog() {
    m_nPattern = 0;
    RefreshFields();
}

// Both steps read m_nPattern, which has to be set before.
void CDlgHatchInterval::RefreshFields() {
    SetFieldLabels();
    ShowPatternValues();
}

void CDlgHatchInterval::SetFieldLabels() {
    for (int i = 0; i < 5; ++i) {
        const HatchField& f = kHatchFields[m_nPattern][i];
        if (auto* label = findChild<QLabel*>(Id(kFirstLabel + 2 * i))) {
            label->setText(QString::fromUtf8(f.label ? f.label : "未定義"));
            label->setVisible(f.label != nullptr);
        }
    }
}

void CDlgHatchInterval::ShowPatternValues() {
    for (int i = 0; i < 5; ++i) {
        const HatchField& f = kHatchFields[m_nPattern][i];
        // An unused field becomes 0, because DoDataExchange reads all five edits, hidden ones
        // included.
        m_dValue[i] = f.label ? m_dStyle[f.styleIndex] : 0.0;
        if (auto* edit = findChild<QLineEdit*>(Id(kFirstLabel + 2 * i + 1))) edit->setVisible(f.label != nullptr);
    }
    m_bLoading = true;
    UpdateData(false);
    m_bLoading = false;
    update();
}

void CDlgHatchInterval::DoDataExchange(ui::DataExchange& dx) {
    // On saving after a pattern change the combo box already stands on the new item while the
    // edits still hold the old one's values. shown keeps the old item for checking and storing;
    // m_nPattern moves on at the very end.
    const int shown = m_nPattern;
    auto* combo = findChild<QComboBox*>(Id(kPatternCombo));
    if (!dx.Saving() && combo) {
        const QSignalBlocker block(combo);
        combo->setCurrentIndex(m_nPattern);
    }
    for (int i = 0; i < 5; ++i) dx.Double(kFirstLabel + 2 * i + 1, m_dValue[i]);
    if (dx.Failed() || !dx.Saving()) return;
    // The shown pattern's values are checked before they go into the working copy.
    for (int i = 0; i < 5 && !dx.Failed(); ++i) {
        const HatchField& f = kHatchFields[shown][i];
        if (f.label) dx.Range(kFirstLabel + 2 * i + 1, m_dValue[i], f.minimum, f.maximum);
    }
    if (dx.Failed()) return;
    // Runs after all checks have passed, so one bad field leaves the working copy wholly
    // unchanged.
    for (int i = 0; i < 5; ++i) {
        const HatchField& f = kHatchFields[shown][i];
        if (f.label) m_dStyle[f.styleIndex] = m_dValue[i];
    }
    // An empty selection, index -1, becomes item 0.
    if (combo) m_nPattern = std::clamp(combo->currentIndex(), 0, kHatchPatternCount - 1);
}

// From item 1 to 2, UpdateData stores the edits in m_dStyle[0] and [1] and sets m_nPattern to 2;
// RefreshFields then shows m_dStyle[2], [4], [3] and [5].
void CDlgHatchInterval::OnSelchangePattern(int) {
    const int old = m_nPattern;
    if (UpdateData(true)) {
        RefreshFields();
        return;
    }
    // The values shown stay, and so does their pattern.
    m_nPattern = old;
    auto* combo = findChild<QComboBox*>(Id(kPatternCombo));
    if (combo) {
        // Unblocked, putting the old item back would call this method again.
        const QSignalBlocker block(combo);
        combo->setCurrentIndex(old);
    }
}

// On false the settings are untouched and the callers leave the dialog open.
bool CDlgHatchInterval::Apply() {
    if (!UpdateData(true)) return false;
    std::copy(std::begin(m_dStyle), std::end(m_dStyle), settings::CurrentSettings().hatch);
    // New hatchings take their blocks from the entity layer's copy.
    InstallEntitySettings();
    return true;
}

void CDlgHatchInterval::OnOK() {
    if (Apply()) EndDialog(kOk);
}

void CDlgHatchInterval::OnSave() {
    if (!Apply()) return;
    settings::WriteHatchSettings();
    EndDialog(kOk);
}

}  // namespace tw::dialogs
