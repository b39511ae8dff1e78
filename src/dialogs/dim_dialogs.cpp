#include "dialogs/dim_dialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QRadioButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/dialog_parts.h"
#include "dialogs/font_dialog.h"
#include "settings/settings.h"
#include "settings/text_style.h"
#include "settings/units.h"

namespace tw::dialogs {

namespace {

constexpr int kText = 3078;
constexpr int kFixedSize = 3025;
constexpr int kFixedCheck = 3229;
constexpr int kUnitLabel = 3095;
constexpr int kFontButton = 3031;
constexpr int kEditValueButton = 3540;
constexpr double kMaxFixedSize = 10000.0;

QString Id(int id) { return QString::number(id); }

template <class W>
W* Named(W* w, int id) {
    w->setObjectName(Id(id));
    return w;
}

}  // namespace

CDlgDimText::CDlgDimText(QWidget* parent)
    : ui::Dialog(parent),
      m_lf(settings::CurrentSettings().dimFont),
      m_bFixed(settings::CurrentTextStyle().bFixedTextSize),
      m_dFixedSize(settings::CurrentTextStyle().dFixedTextSize) {
    setObjectName(QStringLiteral("321"));
    setWindowTitle(QString::fromStdString(m_strCaption));

    auto* label = new QLabel(QStringLiteral("入力文字(&T):"), this);
    auto* edit = Named(new QLineEdit(this), kText);
    edit->setMinimumWidth(260);
    label->setBuddy(edit);
    auto* ok = Named(new QPushButton(QStringLiteral("了解(&O)"), this), kOk);
    ok->setDefault(true);
    auto* cancel = Named(new QPushButton(QStringLiteral("ｷｬﾝｾﾙ(&C)"), this), kCancel);
    auto* font = Named(new QPushButton(QStringLiteral("フォント(&F)..."), this), kFontButton);
    auto* value = Named(new QPushButton(QStringLiteral("寸法値編集(&E)..."), this), kEditValueButton);
    // The value editor is not built yet.
    value->setEnabled(false);

    auto* unit = Named(new QLabel(QStringLiteral("pixel"), this), kUnitLabel);
    unit->setMinimumWidth(unit->fontMetrics().horizontalAdvance(QStringLiteral("pixel")) + 4);
    auto* textRow = new QHBoxLayout;
    textRow->addWidget(edit, 1);
    textRow->addWidget(unit);

    auto* fixedRow = new QHBoxLayout;
    fixedRow->addWidget(Named(new QCheckBox(QStringLiteral("文字サイズ固定(&S)"), this), kFixedCheck));
    fixedRow->addWidget(NumberEdit(kFixedSize, this));
    fixedRow->addWidget(new QLabel(QStringLiteral("mm"), this));
    fixedRow->addStretch();

    auto* left = new QVBoxLayout;
    left->addWidget(label);
    left->addLayout(textRow);
    left->addLayout(fixedRow);
    left->addStretch();
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addSpacing(8);
    buttons->addWidget(font);
    buttons->addWidget(value);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(font, &QPushButton::clicked, this, [this] { OnFont(); });
    connect(findChild<QCheckBox*>(Id(kFixedCheck)), &QCheckBox::clicked, this, [this] { OnFixedSize(); });
}

void CDlgDimText::DoDataExchange(ui::DataExchange& dx) {
    dx.Text932(kText, m_strText, kMaxTextBytes);
    dx.Check(kFixedCheck, m_bFixed);
    dx.Double(kFixedSize, m_dFixedSize);
    dx.Range(kFixedSize, m_dFixedSize, 0.0, kMaxFixedSize);
}

void CDlgDimText::OnInitDialog() {
    setWindowTitle(QString::fromStdString(m_strCaption));
    findChild<QLineEdit*>(Id(kFixedSize))->setEnabled(m_bFixed != 0);
    findChild<QLabel*>(Id(kUnitLabel))
        ->setText(m_bShowUnit ? QString::fromLatin1(settings::GetCurUnitName()) : QString());
    findChild<QLineEdit*>(Id(kText))->setFocus();
}

void CDlgDimText::OnOK() {
    if (!UpdateData(true)) return;
    EndDialog(kOk);
    settings::CurrentTextStyle().dFixedTextSize = m_dFixedSize;
}

void CDlgDimText::OnFixedSize() {
    if (!UpdateData(true)) return;
    findChild<QLineEdit*>(Id(kFixedSize))->setEnabled(m_bFixed != 0);
    settings::CurrentTextStyle().bFixedTextSize = m_bFixed;
}

void CDlgDimText::OnFont() {
    if (!UpdateData(true)) return;
    const gdi::LOGFONT kept = m_lf;
    CDlgFont dialog(&m_lf, this);
    if (dialog.DoModal() != kOk) m_lf = kept;
    m_lf.lfOutPrecision = 0;
    m_lf.lfClipPrecision = 0;
    m_lf.lfQuality = 1;
    m_lf.lfPitchAndFamily = 1;
}

}  // namespace tw::dialogs

// --- CDlgNumberText

namespace tw::dialogs {

namespace {

constexpr int kNormal = 3251;
constexpr int kContinuous = 3252;
constexpr int kTextLabel = 3255;
constexpr int kTypeGroup = 3274;
constexpr int kNumbers = 3359;
constexpr int kLetters = 3360;
constexpr int kNumberGroup = 3477;
constexpr int kLetterGroup = 3476;
constexpr int kNumStart = 3453;
constexpr int kZeroDigits = 3452;
constexpr int kNumInc = 3455;
constexpr int kLetterStart = 3454;
constexpr int kLetterInc = 3456;
constexpr int kWithText = 3445;
constexpr int kPrefix = 3458;
constexpr int kSuffix = 3457;
constexpr int kPrefixLabel = 3466;
constexpr int kSuffixLabel = 3276;
constexpr int kNumStartLabel = 3361, kZeroDigitsLabel = 3462, kNumIncLabel = 3463;
constexpr int kLetterStartLabel = 3464, kLetterIncLabel = 3465;
constexpr int kMaxCount = 99999;
constexpr int kMaxDigits = 125;
constexpr std::size_t kMaxAffixBytes = 8;

void Enable(QWidget* dialog, std::initializer_list<int> ids, bool on) {
    for (int id : ids)
        if (auto* w = dialog->findChild<QWidget*>(Id(id))) w->setEnabled(on);
}

}  // namespace

CDlgNumberText::CDlgNumberText(QWidget* parent)
    : ui::Dialog(parent),
      m_lf(settings::CurrentSettings().dimFont),
      m_bFixed(settings::CurrentTextStyle().bFixedTextSize),
      m_dFixedSize(settings::CurrentTextStyle().dFixedTextSize) {
    setObjectName(QStringLiteral("323"));
    auto* normal = Named(new QRadioButton(QStringLiteral("通常(&I)："), this), kNormal);
    auto* continuous = Named(new QRadioButton(QStringLiteral("連続(&U)："), this), kContinuous);
    auto* modes = new QButtonGroup(this);
    modes->addButton(normal);
    modes->addButton(continuous);

    auto* textLabel = Named(new QLabel(QStringLiteral("入力文字(&T):"), this), kTextLabel);
    auto* text = Named(new QLineEdit(this), kText);
    textLabel->setBuddy(text);
    auto* normalBox = new QGroupBox(this);
    auto* normalLayout = new QVBoxLayout(normalBox);
    normalLayout->addWidget(normal);
    auto* textRow = new QHBoxLayout;
    textRow->addWidget(textLabel);
    textRow->addWidget(text, 1);
    normalLayout->addLayout(textRow);

    auto* typeBox = Named(new QGroupBox(QStringLiteral("タイプ"), this), kTypeGroup);
    auto* numbers = Named(new QRadioButton(QStringLiteral("数字(&N)"), typeBox), kNumbers);
    auto* letters = Named(new QRadioButton(QStringLiteral("文字(&R)"), typeBox), kLetters);
    auto* typeLayout = new QVBoxLayout(typeBox);
    typeLayout->addWidget(numbers);
    typeLayout->addWidget(letters);

    auto field = [this](QGridLayout* grid, int row, int labelId, const char* caption, int editId, bool digits) {
        auto* label = Named(new QLabel(QString::fromUtf8(caption), this), labelId);
        auto* edit = digits ? NumberEdit(editId, this) : Named(new QLineEdit(this), editId);
        if (digits) ui::DigitsOnly(edit);
        edit->installEventFilter(this);
        label->setBuddy(edit);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
    };
    auto* numberBox = Named(new QGroupBox(QStringLiteral("数値"), this), kNumberGroup);
    auto* numberGrid = new QGridLayout(numberBox);
    field(numberGrid, 0, kNumStartLabel, "初期値(&D)：", kNumStart, true);
    field(numberGrid, 1, kZeroDigitsLabel, "ゼロ付桁数(&Z)：", kZeroDigits, true);
    field(numberGrid, 2, kNumIncLabel, "増分(&B)：", kNumInc, true);
    auto* letterBox = Named(new QGroupBox(QStringLiteral("文字"), this), kLetterGroup);
    auto* letterGrid = new QGridLayout(letterBox);
    field(letterGrid, 0, kLetterStartLabel, "初期値(&D)：", kLetterStart, false);
    field(letterGrid, 1, kLetterIncLabel, "増分(&B)：", kLetterInc, true);
    letterGrid->setRowStretch(2, 1);

    auto* withText = Named(new QCheckBox(QStringLiteral("文字付(&M)："), this), kWithText);
    auto* affixGrid = new QGridLayout;
    affixGrid->addWidget(withText, 0, 0);
    auto* prefixLabel = Named(new QLabel(QStringLiteral("接頭語(&S)："), this), kPrefixLabel);
    auto* prefix = Named(new QLineEdit(this), kPrefix);
    prefixLabel->setBuddy(prefix);
    auto* suffixLabel = Named(new QLabel(QStringLiteral("接尾語(&E)："), this), kSuffixLabel);
    auto* suffix = Named(new QLineEdit(this), kSuffix);
    suffixLabel->setBuddy(suffix);
    affixGrid->addWidget(prefixLabel, 0, 1);
    affixGrid->addWidget(prefix, 0, 2);
    affixGrid->addWidget(suffixLabel, 0, 3);
    affixGrid->addWidget(suffix, 0, 4);

    auto* continuousBox = new QGroupBox(this);
    auto* continuousLayout = new QVBoxLayout(continuousBox);
    continuousLayout->addWidget(continuous);
    auto* groups = new QHBoxLayout;
    groups->addWidget(typeBox);
    groups->addWidget(numberBox);
    groups->addWidget(letterBox);
    continuousLayout->addLayout(groups);
    continuousLayout->addLayout(affixGrid);

    auto* fixedRow = new QHBoxLayout;
    fixedRow->addWidget(Named(new QCheckBox(QStringLiteral("文字サイズ固定(&X):"), this), kFixedCheck));
    auto* size = NumberEdit(kFixedSize, this);
    size->installEventFilter(this);
    fixedRow->addWidget(size);
    fixedRow->addWidget(Named(new QLabel(QStringLiteral("mm"), this), kUnitLabel));
    fixedRow->addStretch();

    auto* ok = Named(new QPushButton(QStringLiteral("了解(&O)"), this), kOk);
    ok->setDefault(true);
    auto* cancel = Named(new QPushButton(QStringLiteral("ｷｬﾝｾﾙ(&C)"), this), kCancel);
    auto* font = Named(new QPushButton(QStringLiteral("フォント(&F)..."), this), kFontButton);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addSpacing(8);
    buttons->addWidget(font);
    buttons->addStretch();

    auto* left = new QVBoxLayout;
    left->addWidget(normalBox);
    left->addWidget(continuousBox);
    left->addLayout(fixedRow);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(font, &QPushButton::clicked, this, [this] { OnFont(); });
    connect(normal, &QRadioButton::clicked, this, [this] { OnNormal(); });
    connect(continuous, &QRadioButton::clicked, this, [this] { OnContinuous(); });
    connect(numbers, &QRadioButton::clicked, this, [this] { OnNumber(); });
    connect(letters, &QRadioButton::clicked, this, [this] { OnLetter(); });
    connect(withText, &QCheckBox::clicked, this, [this] { OnWithText(); });
    connect(findChild<QCheckBox*>(Id(kFixedCheck)), &QCheckBox::clicked, this, [this] { OnFixedSize(); });
}

void CDlgNumberText::DoDataExchange(ui::DataExchange& dx) {
    dx.Text932(kText, m_strText, CDlgDimText::kMaxTextBytes);
    dx.Radio(kNormal, m_nMode);
    dx.Check(kFixedCheck, m_bFixed);
    dx.Double(kFixedSize, m_dFixedSize);
    dx.Range(kFixedSize, m_dFixedSize, 0.0, kMaxFixedSize);
    dx.Int(kNumInc, m_nNumInc);
    dx.Range(kNumInc, m_nNumInc, 0, kMaxCount);
    dx.Int(kLetterInc, m_nLetterInc);
    dx.Range(kLetterInc, m_nLetterInc, 0, kMaxCount);
    dx.Int(kNumStart, m_nNumStart);
    dx.Range(kNumStart, m_nNumStart, 0, kMaxCount);
    dx.Text932(kLetterStart, m_strLetterStart, kMaxAffixBytes);
    dx.Int(kZeroDigits, m_nZeroDigits);
    dx.Range(kZeroDigits, m_nZeroDigits, 0, kMaxDigits);
    dx.Check(kWithText, m_bWithText);
    dx.Text932(kSuffix, m_strSuffix, kMaxAffixBytes);
    dx.Text932(kPrefix, m_strPrefix, kMaxAffixBytes);
    dx.Radio(kNumbers, m_nType);
    dx.Check(kFixedCheck, m_bFixed);
}

void CDlgNumberText::OnInitDialog() {
    setWindowTitle(QString::fromStdString(m_strCaption));
    findChild<QLineEdit*>(Id(kFixedSize))->setEnabled(m_bFixed != 0);
    UpdateControls();
}

void CDlgNumberText::EnableNumberFields(bool numbers) {
    Enable(this, {kNumberGroup, kNumStartLabel, kZeroDigitsLabel, kNumIncLabel, kNumStart, kZeroDigits, kNumInc},
           numbers);
    Enable(this, {kLetterGroup, kLetterStartLabel, kLetterIncLabel, kLetterStart, kLetterInc}, !numbers);
}

void CDlgNumberText::UpdateControls() {
    const bool c = m_nMode == 1;
    Enable(this, {kTextLabel, kText}, !c);
    Enable(this, {kTypeGroup, kNumberGroup, kLetterGroup, kNumStartLabel, kZeroDigitsLabel, kNumIncLabel,
                  kLetterStartLabel, kLetterIncLabel, kPrefixLabel, kSuffixLabel, kNumbers, kLetters, kWithText,
                  kNumStart, kNumInc, kZeroDigits, kLetterStart, kLetterInc},
           c);
    Enable(this, {kPrefix, kSuffix}, c && m_bWithText);
    if (c) EnableNumberFields(m_nType == 0);
}

void CDlgNumberText::OnNormal() {
    const int before = m_nMode;
    if (!UpdateData(true)) return;
    if (m_nMode != before) UpdateControls();
}

void CDlgNumberText::OnContinuous() {
    const int before = m_nMode;
    if (!UpdateData(true)) {
        m_nMode = before;
        UpdateData(false);
        return;
    }
    if (m_nMode != before) UpdateControls();
}

void CDlgNumberText::OnNumber() {
    const int before = m_nType;
    if (UpdateData(true)) {
        EnableNumberFields(m_nType == 0);
        return;
    }
    m_nType = before;
    UpdateData(false);
}

void CDlgNumberText::OnLetter() { OnNumber(); }

void CDlgNumberText::OnWithText() {
    if (UpdateData(true)) Enable(this, {kPrefix, kSuffix}, m_bWithText != 0);
}

void CDlgNumberText::OnFixedSize() {
    if (!UpdateData(true)) return;
    findChild<QLineEdit*>(Id(kFixedSize))->setEnabled(m_bFixed != 0);
    settings::CurrentTextStyle().bFixedTextSize = m_bFixed;
}

void CDlgNumberText::OnFont() {
    const gdi::LOGFONT kept = m_lf;
    CDlgFont dialog(&m_lf, this);
    if (dialog.DoModal() != kOk) {
        m_lf = kept;
        return;
    }
    m_lf.lfEscapement = kept.lfEscapement;
    m_lf.lfOutPrecision = 0;
    m_lf.lfClipPrecision = 0;
    m_lf.lfQuality = 1;
    m_lf.lfPitchAndFamily = 1;
}

void CDlgNumberText::OnKillfocusField(QWidget* next) {
    if (next == this || (next && next->objectName() == Id(kCancel))) return;
    UpdateData(true);
}

bool CDlgNumberText::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut && isVisible()) {
        // The widget that takes the focus: known once the event is handled.
        QWidget* next = QApplication::focusWidget();
        if (next != watched) OnKillfocusField(next);
    }
    return ui::Dialog::eventFilter(watched, event);
}

void CDlgNumberText::OnOK() {
    if (!UpdateData(true)) return;
    if (m_nType == 1) {
        if (m_strLetterStart.empty()) {
            findChild<QLineEdit*>(Id(kLetterStart))->setFocus();
            return;
        }
        if (m_nLetterInc > 26) m_nLetterInc %= 26;
    }
    EndDialog(kOk);
    settings::CurrentTextStyle().dFixedTextSize = m_dFixedSize;
}

}  // namespace tw::dialogs
