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
#include <algorithm>
#include <cctype>

#include "dialogs/dialog_parts.h"
#include "dialogs/font_dialog.h"
#include "dialogs/text_dialogs.h"
#include "settings/settings.h"
#include "settings/text_style.h"
#include "settings/units.h"
#include "platform/text/cp932.h"
#include "entities/text_layout.h"
#include <QListWidget>
#include <cstdio>
#include <cstdlib>
#include <cmath>

namespace tw::dialogs {

namespace {

constexpr int kText = 3078;
constexpr int kFixedSize = 3025;
constexpr int kFixedCheck = 3229;
constexpr int kUnitLabel = 3095;
constexpr int kFontButton = 3031;
constexpr int kEditValueButton = 3540;
constexpr double kMaxFixedSize = 10000.0;
constexpr int kValueEdit = 3128;
constexpr int kStackList = 3601;
constexpr int kClearStack = 3541;
constexpr int kTolerance = 3562;
constexpr int kNominal = 3559, kUpper = 3560, kLower = 3561;

// The value editor's last selection, kept for the program run.
int s_nSelStart = 0;
int s_nSelEnd = 0;

QString Id(int id) { return QString::number(id); }

QString Unicode(const std::string& cp932) { return QString::fromStdString(text::Cp932ToUtf8Lossy(cp932)); }
std::string Bytes(const QString& s) { return text::Utf8ToCp932Lossy(s.toStdString()); }

template <class W>
W* Named(W* w, int id) {
    w->setObjectName(Id(id));
    return w;
}

}  // namespace

std::string BuildToleranceText(const std::string& v, const std::string& u, const std::string& l) {
    if (v.empty() && u.empty() && l.empty()) return {};
    const double up = std::atof(u.c_str()), low = std::atof(l.c_str());
    auto sign = [](double x) -> std::string {
        if (x < 0) return "\x81\x7C";
        if (std::fabs(x) < 0.000001) return "\x81\x40";
        return "\x81\x7B";
    };
    auto g = [](double x) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%g", std::fabs(x));
        return std::string(buf);
    };
    const std::string sup = "\xF0\xC3", sub = "\xF0\xC4", over = "\xF0\xC6", plain = "\xF0\xC7";
    std::string t;
    if (!u.empty() && l.empty()) t = sup + sign(up) + g(up) + plain;
    else if (!u.empty() && up == low) t = sign(up) + g(up);
    else if (!u.empty() && up == -low) t = "\x81\x7D" + g(up);
    else if (!u.empty()) t = sup + sign(up) + g(up) + over + sub + sign(low) + g(low) + plain;
    else if (!l.empty()) t = sup + over + sub + sign(low) + g(low) + plain;
    return v + t;
}

// --- CDlgDimValue

CDlgDimValue::CDlgDimValue(QWidget* parent) : ui::Dialog(parent) {
    setObjectName(QStringLiteral("389"));
    setWindowTitle(QStringLiteral("寸法値編集"));
    auto* label = new QLabel(QStringLiteral("寸法値(&V)："), this);
    auto* edit = Named(new QLineEdit(this), kValueEdit);
    edit->setMinimumWidth(300);
    label->setBuddy(edit);
    connect(edit, &QLineEdit::selectionChanged, this, [edit] {
        if (!edit->hasSelectedText()) return;
        s_nSelStart = edit->selectionStart();
        s_nSelEnd = s_nSelStart + static_cast<int>(edit->selectedText().size());
    });
    connect(edit, &QLineEdit::cursorPositionChanged, this, [edit](int, int now) {
        if (!edit->hasSelectedText()) s_nSelStart = s_nSelEnd = now;
    });

    struct Symbol {
        int id;
        const char* caption;
        const char* bytes;
        int row, column;
    };
    static const Symbol kSymbols[] = {
        {3594, "Ｒ", "\x82\x71", 0, 0},        {3588, "φ", "\x83\xD3", 0, 1},
        {3595, "Ｃ", "\x82\x62", 0, 2},        {3596, "□", "\x81\xA0", 0, 3},
        {3591, "°", "\x81\x8B", 0, 4},        {3593, "″", "\x81\x8D", 0, 5},
        {3592, "′", "\x81\x8C", 0, 6},        {3589, "±", "\x81\x7D", 1, 0},
        {3590, "×", "\x81\x7E", 1, 1},        {3597, "（", "\x81\x69", 1, 2},
        {3598, "）", "\x81\x6A", 1, 3},        {3586, "\xEE\x82\x80", "\xF0\xC1", -1, 0},
        {3587, "\xEE\x82\x81", "\xF0\xC2", -1, 0},
    };
    static const Symbol kCodes[] = {
        {3576, "上付(&U)", "\xF0\xC3", 0, 0}, {3580, "上線(&P)", "\xF0\xCA", 0, 1},
        {3577, "下付(&D)", "\xF0\xC4", 0, 2}, {3582, "下線(&O)", "\xF0\xCB", 0, 3},
        {3578, "重書(&L)", "\xF0\xC6", 0, 4}, {3584, "末端(&E)", "\xF0\xCD", 1, 0},
        {3579, "通常(&Q)", "\xF0\xC7", 1, 1}, {3581, "縮小(&S)", "\xF0\xC8", 1, 2},
        {3585, "改行(&N)", "\xF0\xC5", 1, 3}, {3583, "通常(&T)", "\xF0\xC9", 1, 4},
    };
    auto* symbolBox = new QGroupBox(QStringLiteral("記号"), this);
    auto* symbols = new QGridLayout(symbolBox);
    auto place = [this](const Symbol& s, QGridLayout* grid) {
        auto* b = Named(new QPushButton(QString::fromUtf8(s.caption), this), s.id);
        b->setAutoDefault(false);
        const std::string bytes = s.bytes;
        connect(b, &QPushButton::clicked, this, [this, bytes] { InsertSymbol(bytes); });
        if (s.row < 0) {
            b->setEnabled(false);
            b->hide();
            return;
        }
        grid->addWidget(b, s.row, s.column);
    };
    for (const Symbol& s : kSymbols) place(s, symbols);
    auto* codes = new QGridLayout;
    for (const Symbol& s : kCodes) place(s, codes);
    auto* codeBox = new QVBoxLayout;
    codeBox->addLayout(codes);

    auto* toleranceBox = new QGroupBox(QStringLiteral("公差文字"), this);
    auto* tolerance = new QGridLayout(toleranceBox);
    auto* build = Named(new QPushButton(QStringLiteral("公差文字入力(&K)"), this), kTolerance);
    build->setAutoDefault(false);
    const struct {
        const char* caption;
        int id;
    } kFields[] = {{"寸法数値(&C)：", kNominal}, {"上限(&J)：", kUpper}, {"下限(&G)：", kLower}};
    for (int row = 0; row < 3; ++row) {
        auto* fieldLabel = new QLabel(QString::fromUtf8(kFields[row].caption), this);
        auto* fieldEdit = Named(new QLineEdit(this), kFields[row].id);
        fieldLabel->setBuddy(fieldEdit);
        tolerance->addWidget(fieldLabel, row, 0);
        tolerance->addWidget(fieldEdit, row, 1);
    }
    tolerance->addWidget(build, 0, 2, 3, 1);
    connect(build, &QPushButton::clicked, this, [this] { OnTolerance(); });

    auto* stackLabel = new QLabel(QStringLiteral("スタック(&E)："), this);
    auto* stack = Named(new CTextStackListBox(this), kStackList);
    stack->setMinimumHeight(100);
    stack->onDoubleClick = [this] { OnDblclkStack(); };
    stackLabel->setBuddy(stack);
    auto* clear = Named(new QPushButton(QStringLiteral("ｽﾀｯｸをｸﾘｱ"), this), kClearStack);
    clear->setAutoDefault(false);
    connect(clear, &QPushButton::clicked, this, [this] { OnClearStack(); });
    auto* stackHead = new QHBoxLayout;
    stackHead->addWidget(stackLabel);
    stackHead->addStretch();
    stackHead->addWidget(clear);

    auto* ok = Named(new QPushButton(QStringLiteral("ＯＫ"), this), kOk);
    ok->setDefault(true);
    auto* cancel = Named(new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this), kCancel);
    cancel->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* top = new QHBoxLayout;
    top->addWidget(label);
    top->addWidget(edit, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(symbolBox);
    layout->addLayout(codeBox);
    layout->addWidget(toleranceBox);
    layout->addLayout(stackHead);
    layout->addWidget(stack);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CDlgDimValue::OnInitDialog() {
    auto* edit = findChild<QLineEdit*>(Id(kValueEdit));
    edit->setText(Unicode(m_strText));
    auto* stack = findChild<CTextStackListBox*>(Id(kStackList));
    stack->clear();
    for (const std::string& entry : LoadTextStack932()) {
        auto* item = new QListWidgetItem(Unicode(entry), stack);
        item->setData(Qt::UserRole, QByteArray(entry.data(), static_cast<qsizetype>(entry.size())));
    }
    edit->setFocus();
}

void CDlgDimValue::InsertSymbol(const std::string& cp932) {
    auto* edit = findChild<QLineEdit*>(Id(kValueEdit));
    QString text = edit->text();
    const int size = static_cast<int>(text.size());
    const int start = std::clamp(std::min(s_nSelStart, s_nSelEnd), 0, size);
    const int end = std::clamp(std::max(s_nSelStart, s_nSelEnd), 0, size);
    const QString insert = Unicode(cp932);
    text.replace(start, end - start, insert);
    edit->setText(text);
    edit->setFocus();
    edit->setCursorPosition(start + static_cast<int>(insert.size()));
    s_nSelStart = s_nSelEnd = start + static_cast<int>(insert.size());
}

void CDlgDimValue::OnTolerance() {
    auto field = [this](int id) { return Bytes(findChild<QLineEdit*>(Id(id))->text()); };
    const std::string t = BuildToleranceText(field(kNominal), field(kUpper), field(kLower));
    if (!t.empty()) InsertSymbol(t);
}

void CDlgDimValue::OnClearStack() {
    findChild<CTextStackListBox*>(Id(kStackList))->clear();
    findChild<QLineEdit*>(Id(kValueEdit))->setFocus();
}

void CDlgDimValue::OnDblclkStack() {
    auto* stack = findChild<CTextStackListBox*>(Id(kStackList));
    QListWidgetItem* item = stack->currentItem();
    if (!item || !item->isSelected()) return;
    const QByteArray bytes = item->data(Qt::UserRole).toByteArray();
    if (bytes.isEmpty()) return;
    auto* edit = findChild<QLineEdit*>(Id(kValueEdit));
    edit->setText(Unicode(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
    edit->setFocus();
}

void CDlgDimValue::OnOK() {
    m_strText = Bytes(findChild<QLineEdit*>(Id(kValueEdit))->text());
    auto* stack = findChild<CTextStackListBox*>(Id(kStackList));
    std::vector<std::string> items;
    bool found = false;
    for (int i = 0; i < stack->count(); ++i) {
        const QByteArray b = stack->item(i)->data(Qt::UserRole).toByteArray();
        std::string entry(b.constData(), static_cast<std::size_t>(b.size()));
        if (!found && entry.size() >= m_strText.size()) {
            found = true;
            for (std::size_t k = 0; k < m_strText.size() && found; ++k)
                found = std::tolower(static_cast<unsigned char>(entry[k])) ==
                        std::tolower(static_cast<unsigned char>(m_strText[k]));
        }
        items.push_back(std::move(entry));
    }
    if (!found) items.push_back(EncodeTextNewlines(m_strText));
    SaveTextStack932(items);
    EndDialog(kOk);
}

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
    connect(value, &QPushButton::clicked, this, [this] { OnEditValue(); });
    connect(findChild<QCheckBox*>(Id(kFixedCheck)), &QCheckBox::clicked, this, [this] { OnFixedSize(); });
}

void CDlgDimText::OnEditValue() {
    UpdateData(true);
    CDlgDimValue dialog;
    dialog.m_strText = m_strText;
    if (dialog.DoModal() != kOk) return;
    m_strText = dialog.m_strText;
    UpdateData(false);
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
