/*
 * Runs the dialogs for entering and editing drawing text, held as code page 932 bytes and
 * converted to Unicode for the widgets. CDlgTextReplace reports each accepted change to its owner
 * and can open CDlgTextSymbol on its text; CDlgTextEdit works on a text and font that
 * RunTextEditDialogBox passes in and takes back. Both read their controls through UpdateData and
 * DoDataExchange, with filling_ telling the program's own filling from the user's typing. The
 * fixed size and its switch are shared through CurrentTextStyle, and the text stack is loaded and
 * saved by CDlgTextSymbol.
 */
#include "dialogs/text_dialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QVBoxLayout>

#include "dialogs/dialog_parts.h"
#include "dialogs/font_dialog.h"
#include "entities/text_layout.h"
#include "platform/text/cp932.h"
#include "settings/settings.h"
#include "settings/text_style.h"

namespace tw::dialogs {

namespace {

constexpr int kText = 3032;
constexpr int kFixedSize = 3025;
constexpr int kFixedCheck = 3229;
constexpr int kUnitLabel = 3095;
constexpr int kFontButton = 3031;
constexpr int kEditTextButton = 3540;
constexpr int kSymbolEdit = 3128;
constexpr int kClearStack = 3541;
constexpr int kStackList = 3601;

// A size outside this is refused by the exchange.
constexpr double kMaxFixedSize = 10000.0;
// The text of the tool's dialog has no limit of its own.
constexpr std::size_t kNoLimit = std::string::npos;

// Kept outside the dialog so that TextEditChanged can still answer after RunTextEditDialogBox has
// destroyed its CDlgTextEdit. The next opening clears it.
bool s_bTextEditChanged = false;

// Control ids become object names, 3032 as "3032", and findChild with the same Id reaches the
// control again.
QString Id(int id) { return QString::number(id); }

QString Unicode(const std::string& cp932) { return QString::fromStdString(text::Cp932ToUtf8Lossy(cp932)); }

template <typename W>
W* Named(W* w, int id) {
    w->setObjectName(Id(id));
    return w;
}

QPushButton* Button(int id, const QString& text, QWidget* parent) {
    auto* b = Named(new QPushButton(text, parent), id);
    // Without this Qt would let the focused button take over Enter from the dialog's default
    // button.
    b->setAutoDefault(false);
    return b;
}

// Lines longer than the edit scroll it sideways.
QPlainTextEdit* ScrollingEdit(int id, QWidget* parent) {
    auto* edit = MultiLineEdit(id, parent);
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    return edit;
}

// The fixed-size row: "文字サイズ固定(&S)", the size and "mm".
QHBoxLayout* FixedSizeRow(QWidget* parent) {
    auto* row = new QHBoxLayout;
    row->addWidget(Named(new QCheckBox(QStringLiteral("文字サイズ固定(&S)"), parent), kFixedCheck));
    row->addWidget(NumberEdit(kFixedSize, parent));
    auto* unit = Named(new QLabel(QStringLiteral("mm"), parent), kUnitLabel);
    // As wide as "pixel" plus 4, although the text is "mm".
    unit->setMinimumWidth(unit->fontMetrics().horizontalAdvance(QStringLiteral("pixel")) + 4);
    row->addWidget(unit);
    row->addStretch();
    return row;
}

// An ASCII case-insensitive "begins with", as the list box's prefix search.
bool BeginsWith(const std::string& entry, const std::string& prefix) {
    // An empty prefix matches every entry, so CDlgTextSymbol::OnOK adds an empty text only when
    // the stack is empty.
    if (prefix.size() > entry.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // Only the bytes 0x41 to 0x5A are folded, by adding 32, so "A" (0x41) equals "a" (0x61).
        // The locale plays no part.
        auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
        if (lower(static_cast<unsigned char>(entry[i])) != lower(static_cast<unsigned char>(prefix[i]))) return false;
    }
    return true;
}

// Returns the stored bytes and not the visible text, because the conversion to Unicode for display
// may lose something and can't be relied on to give the same bytes back.
std::string ItemBytes(const QListWidgetItem* item) {
    const QByteArray bytes = item->data(Qt::UserRole).toByteArray();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace

// Keeps the order of the file. The result of ReadTextStack isn't looked at: whatever it put into
// the list is converted, and nothing read gives an empty stack.
std::vector<std::string> LoadTextStack932() {
    std::vector<std::string> utf8, items;
    settings::ReadTextStack(utf8);
    for (const std::string& s : utf8) items.push_back(text::Utf8ToCp932Lossy(s));
    return items;
}

// Writes the whole list in one go, and returns what WriteTextStack reports.
bool SaveTextStack932(const std::vector<std::string>& items) {
    std::vector<std::string> utf8;
    for (const std::string& s : items) utf8.push_back(text::Cp932ToUtf8Lossy(s));
    return settings::WriteTextStack(utf8);
}

bool TextEditChanged() { return s_bTextEditChanged; }

// --- CTextStackListBox

void CTextStackListBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter ends here; passed on, it could reach the dialog and press its default button,
        // closing it instead of fetching the entry.
        event->accept();
        if (onDoubleClick) onDoubleClick();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void CTextStackListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    // The base class handles the click first, so the callback finds the list's current item up to
    // date.
    QListWidget::mouseDoubleClickEvent(event);
    if (onDoubleClick) onDoubleClick();
}

// --- CDlgTextSymbol

CDlgTextSymbol::CDlgTextSymbol(QWidget* parent) : ui::Dialog(parent) {
    setObjectName(QStringLiteral("388"));
    setWindowTitle(QStringLiteral("文字編集"));

    auto* label = new QLabel(QStringLiteral("文字(&X)："), this);
    m_edit = ScrollingEdit(kSymbolEdit, this);
    m_edit->setMinimumSize(320, 90);
    label->setBuddy(m_edit);

    struct Symbol {
        int id;
        const char* caption;
        const char* bytes;
        int row, column;
    };
    // Captions are UTF-8, while bytes holds the code page 932 characters InsertSymbol receives.
    // Both can name the same character: F0 C1 is U+E080, which the caption of 3586 spells EE 82
    // 80.
    static const Symbol kSymbols[] = {
        {3576, "上付(&U)", "\xF0\xC3", 0, 0},   {3577, "下付(&D)", "\xF0\xC4", 0, 1},
        {3578, "重書(&L)", "\xF0\xC6", 0, 2},   {3579, "通常(&V)", "\xF0\xC7", 0, 3},
        {3580, "上線(&P)", "\xF0\xCA", 1, 0},   {3582, "下線(&O)", "\xF0\xCB", 1, 1},
        {3584, "末端(&E)", "\xF0\xCD", 1, 2},   {3581, "縮小(&S)", "\xF0\xC8", 2, 0},
        {3583, "通常(&T)", "\xF0\xC9", 2, 1},   {3586, "\xEE\x82\x80(&Q)", "\xF0\xC1", 3, 0},
        {3587, "\xEE\x82\x81(&W)", "\xF0\xC2", 3, 1}, {3588, "φ(&R)", "\x83\xD3", 3, 0},
        {3589, "±(&A)", "\x81\x7D", 3, 1},      {3590, "×(&F)", "\x81\x7E", 3, 2},
        {3591, "°(&Z)", "\x81\x8B", 3, 3},      {3592, "′(&C)", "\x81\x8C", 4, 0},
        {3593, "″(&B)", "\x81\x8D", 4, 1},
    };
    auto* symbols = new QGridLayout;
    for (const Symbol& s : kSymbols) {
        QPushButton* b = Button(s.id, QString::fromUtf8(s.caption), this);
        const std::string bytes = s.bytes;
        connect(b, &QPushButton::clicked, this, [this, bytes] { InsertSymbol(bytes); });
        if (s.id == 3586 || s.id == 3587) {
            // No button of their own: kept, hidden and off.
            b->setEnabled(false);
            b->hide();
            continue;
        }
        // The hidden 3586 and 3587 don't get here. Their cells, row 3 columns 0 and 1, are those
        // of 3588 and 3589, and adding them would put two buttons in one cell.
        symbols->addWidget(b, s.row, s.column);
    }

    auto* clear = Button(kClearStack, QStringLiteral("ｽﾀｯｸをｸﾘｱ"), this);
    connect(clear, &QPushButton::clicked, this, [this] { OnClearStack(); });
    auto* stackLabel = new QLabel(QStringLiteral("ｽﾀｯｸ(&Y)："), this);
    m_stack = Named(new CTextStackListBox(this), kStackList);
    m_stack->setMinimumHeight(110);
    // Enter and a double click both come through this callback. The list is a child of the dialog,
    // so the captured pointer stays valid for as long as the list can call it.
    m_stack->onDoubleClick = [this] { OnDblclkStack(); };
    stackLabel->setBuddy(m_stack);

    auto* ok = Named(new QPushButton(QStringLiteral("ＯＫ"), this), 1);
    ok->setDefault(true);
    auto* cancel = Button(2, QStringLiteral("ｷｬﾝｾﾙ"), this);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* stackHead = new QHBoxLayout;
    stackHead->addWidget(stackLabel);
    stackHead->addStretch();
    stackHead->addWidget(clear);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_edit);
    layout->addLayout(symbols);
    layout->addLayout(stackHead);
    layout->addWidget(m_stack);
    layout->addLayout(buttons);
}

void CDlgTextSymbol::OnInitDialog() {
    // Line breaks pass through two forms: the F0 C5 code becomes CR LF, and CR LF becomes the
    // single LF the editor works with. OnOK makes CR LF again.
    m_edit->setPlainText(Unicode(DecodeTextNewlines(m_strText)).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    LoadStack();
    m_edit->setFocus();
}

void CDlgTextSymbol::LoadStack() {
    // Clearing first keeps a second load from doubling the entries.
    m_stack->clear();
    for (const std::string& entry : LoadTextStack932()) {
        auto* item = new QListWidgetItem(Unicode(entry), m_stack);
        // The bytes travel with the item, so SaveStack can write back an entry exactly as it was
        // loaded into the list.
        item->setData(Qt::UserRole, QByteArray(entry.data(), static_cast<qsizetype>(entry.size())));
    }
}

void CDlgTextSymbol::SaveStack() {
    std::vector<std::string> items;
    for (int i = 0; i < m_stack->count(); ++i) items.push_back(ItemBytes(m_stack->item(i)));
    SaveTextStack932(items);
}

// Rebuilds the whole text around the selection. With "abcd" and "bc" selected, start is 1 and end
// is 3: "a" remains in front, "d" becomes the tail, and one inserted character leaves the caret at
// 2. Without a selection start equals end and nothing is removed.
void CDlgTextSymbol::InsertSymbol(const std::string& cp932) {
    QTextCursor cursor = m_edit->textCursor();
    const int start = cursor.selectionStart(), end = cursor.selectionEnd();
    QString text = m_edit->toPlainText();
    const QString tail = text.isEmpty() ? QString() : text.mid(end);
    text.truncate(start);
    text += Unicode(cp932);
    const int caret = static_cast<int>(text.size());
    text += tail;
    m_edit->setPlainText(text);
    m_edit->setFocus();
    // setPlainText moved the cursor to the start and dropped the undo history, so a fresh cursor
    // is taken and set behind the inserted text.
    cursor = m_edit->textCursor();
    cursor.setPosition(caret);
    m_edit->setTextCursor(cursor);
}

void CDlgTextSymbol::OnOK() {
    // m_strText gets the CR LF form for the caller; only the copy for the stack below is encoded
    // with F0 C5.
    m_strText = text::Utf8ToCp932Lossy(
        m_edit->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")).toStdString());
    // A text that some entry already begins with isn't added: "abc" is left out when "ABCD" is in
    // the list. A new one goes to the end.
    bool found = false;
    for (int i = 0; i < m_stack->count() && !found; ++i) found = BeginsWith(ItemBytes(m_stack->item(i)), m_strText);
    if (!found) {
        const std::string entry = EncodeTextNewlines(m_strText);
        auto* item = new QListWidgetItem(Unicode(entry), m_stack);
        item->setData(Qt::UserRole, QByteArray(entry.data(), static_cast<qsizetype>(entry.size())));
    }
    // Saves even when nothing was added, since this is also where an emptied list reaches the
    // settings.
    SaveStack();
    EndDialog(kOk);
}

// Empties only the list on screen. The settings change when OnOK saves the stack, so cancelling
// keeps the old entries.
void CDlgTextSymbol::OnClearStack() {
    m_stack->clear();
    m_edit->setFocus();
}

void CDlgTextSymbol::OnDblclkStack() {
    QListWidgetItem* item = m_stack->currentItem();
    // An item can be current without being selected, and there is no current item after the list
    // was cleared; neither case touches the editor.
    if (!item || !item->isSelected()) return;
    const std::string entry = ItemBytes(item);
    if (entry.empty()) return;
    // The entry replaces the whole text of the editor and isn't inserted at the caret.
    m_edit->setPlainText(Unicode(DecodeTextNewlines(entry)).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    m_edit->setFocus();
}

// --- CDlgTextReplace

CDlgTextReplace::CDlgTextReplace(QWidget* parent)
    : CDlgPosBase(parent),
      m_bFixed(settings::CurrentTextStyle().bFixedTextSize),
      m_dFixedSize(settings::CurrentTextStyle().dFixedTextSize) {
    setObjectName(QStringLiteral("356"));
    setWindowTitle(QStringLiteral("文字入力と置換"));

    auto* edit = ScrollingEdit(kText, this);
    edit->setMinimumSize(280, 100);
    auto* input = Named(new QPushButton(QStringLiteral("入力(&I)"), this), kInput);
    input->setDefault(true);
    auto* replace = Button(kReplace, QStringLiteral("置換(&R)"), this);
    auto* cancel = Button(2, QStringLiteral("ｷｬﾝｾﾙ(&C)"), this);
    auto* font = Button(kFontButton, QStringLiteral("フォント(&F)..."), this);
    auto* symbols = Button(kEditTextButton, QStringLiteral("文字編集(&E)..."), this);

    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {input, replace, cancel}) buttons->addWidget(b);
    buttons->addSpacing(8);
    buttons->addWidget(font);
    buttons->addWidget(symbols);
    buttons->addStretch();

    auto* top = new QHBoxLayout;
    top->addWidget(edit, 1);
    top->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(FixedSizeRow(this));
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(input, &QPushButton::clicked, this, [this] { OnInput(); });
    connect(replace, &QPushButton::clicked, this, [this] { OnReplace(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(font, &QPushButton::clicked, this, [this] { OnFont(); });
    connect(symbols, &QPushButton::clicked, this, [this] { OnEditText(); });
    // FixedSizeRow returns only its layout, so the controls are looked up by id, which works only
    // once that row has been built. clicked comes from the user alone and not from setChecked, so
    // this connection needs no filling_ test, unlike the two textChanged ones below.
    connect(findChild<QCheckBox*>(Id(kFixedCheck)), &QCheckBox::clicked, this, [this] { OnFixedSize(); });
    connect(edit, &QPlainTextEdit::textChanged, this, [this] { OnChangeText(); });
    connect(findChild<QLineEdit*>(Id(kFixedSize)), &QLineEdit::textChanged, this, [this] { OnChangeSize(); });
}

void CDlgTextReplace::DoDataExchange(ui::DataExchange& dx) {
    // Filling the widgets fires their textChanged signals, and answering those with
    // UpdateData(true) would read half-filled fields back into the members. filling_ is true for
    // the length of a fill. The "filling_ ||" keeps it true if a save runs inside one, and the
    // rollback restores the earlier value on every way out.
    QScopedValueRollback guard(filling_, filling_ || !dx.Saving());
    dx.Text932(kText, m_strText, kNoLimit);
    dx.Check(kFixedCheck, m_bFixed);
    dx.Double(kFixedSize, m_dFixedSize);
    dx.Range(kFixedSize, m_dFixedSize, 0.0, kMaxFixedSize);
}

void CDlgTextReplace::OnInitDialog() {
    // The size can be typed only while the fixed-size switch is on.
    findChild<QLineEdit*>(Id(kFixedSize))->setEnabled(m_bFixed != 0);
    findChild<QPlainTextEdit*>(Id(kText))->setFocus();
}

void CDlgTextReplace::Notify() {
    if (m_onChanged) m_onChanged();
}

// All three ways of accepting end here, with the code that tells the caller which was chosen. A
// refused field keeps the dialog open and leaves the style's size alone.
void CDlgTextReplace::End(int result) {
    if (!UpdateData(true)) return;
    settings::CurrentTextStyle().dFixedTextSize = m_dFixedSize;
    EndDialog(result);
}

void CDlgTextReplace::OnOK() { End(kReplace); }
void CDlgTextReplace::OnInput() { End(kInput); }
void CDlgTextReplace::OnReplace() { End(kReplace); }

void CDlgTextReplace::OnChangeText() {
    // The members are read before the owner is told, so it finds the new text in them. A field
    // that is refused sends no report.
    if (!filling_ && UpdateData(true)) Notify();
}

// The style's size isn't touched while typing; End stores it when the dialog is accepted.
void CDlgTextReplace::OnChangeSize() {
    if (!filling_ && UpdateData(true)) Notify();
}

void CDlgTextReplace::OnFixedSize() {
    if (!UpdateData(true)) return;
    findChild<QLineEdit*>(Id(kFixedSize))->setEnabled(m_bFixed != 0);
    // The switch goes into the shared style at once and doesn't wait for the dialog to be
    // accepted.
    settings::CurrentTextStyle().bFixedTextSize = m_bFixed;
    Notify();
}

void CDlgTextReplace::OnFont() {
    if (!UpdateData(true)) return;
    settings::TextStyle& style = settings::CurrentTextStyle();
    // The tool takes the height from the box or the fixed size, never from
    // the chooser: it runs with the size hidden.
    const int fixed = style.bFixedTextSize;
    // Saved with the switch so that leaving the chooser without OK puts lfText back.
    const gdi::LOGFONT text = style.lfText;
    style.bFixedTextSize = 1;
    CDlgFont dialog(&style.lfFontDlg, this);
    const int result = dialog.DoModal();
    // Restored before the result is examined, so both ways out give the user's own switch back.
    style.bFixedTextSize = fixed;
    if (result != kOk) {
        style.lfText = text;
        return;
    }
    const gdi::LOGFONT& chosen = style.lfFontDlg;
    // The chooser worked on lfFontDlg, and only these attributes pass to the text's font. lfHeight
    // is left out, which keeps the height with the box or the fixed size.
    style.lfText.lfWeight = chosen.lfWeight;
    style.lfText.lfItalic = chosen.lfItalic;
    style.lfText.lfUnderline = chosen.lfUnderline;
    style.lfText.lfStrikeOut = chosen.lfStrikeOut;
    style.lfText.lfCharSet = chosen.lfCharSet;
    std::copy(std::begin(chosen.lfFaceName), std::end(chosen.lfFaceName), std::begin(style.lfText.lfFaceName));
    Notify();
}

void CDlgTextReplace::OnEditText() {
    UpdateData(true);
    CDlgTextSymbol symbols(this);
    // The editor works on its own copy, so cancelling it leaves this dialog's text as it was.
    symbols.m_strText = m_strText;
    if (symbols.DoModal() != kOk) return;
    // Any F0 C5 codes in the result become CR LF before the field is filled. The fill itself
    // reports nothing because filling_ is set, which leaves the single Notify below.
    m_strText = DecodeTextNewlines(symbols.m_strText);
    UpdateData(false);
    Notify();
}

// --- CDlgTextEdit

CDlgTextEdit::CDlgTextEdit(QWidget* parent)
    : CDlgPosBase(parent),
      m_dFixedSize(settings::CurrentTextStyle().dFixedTextSize),
      m_bFixed(settings::CurrentTextStyle().bFixedTextSize) {
    setObjectName(QStringLiteral("354"));
    setWindowTitle(QStringLiteral("文字編集"));

    auto* edit = ScrollingEdit(kText, this);
    edit->setMinimumSize(280, 100);
    auto* font = Button(kFontButton, QStringLiteral("フォント(&F)..."), this);
    auto* ok = Named(new QPushButton(QStringLiteral("了解(&O)"), this), kOk);
    ok->setDefault(true);
    auto* cancel = Button(kCancel, QStringLiteral("ｷｬﾝｾﾙ(&C)"), this);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addSpacing(8);
    buttons->addWidget(font);
    buttons->addStretch();

    auto* top = new QHBoxLayout;
    top->addWidget(edit, 1);
    top->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(FixedSizeRow(this));
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(font, &QPushButton::clicked, this, [this] { OnFont(); });
    connect(findChild<QCheckBox*>(Id(kFixedCheck)), &QCheckBox::clicked, this, [this] { OnFixedSize(); });
    // OnChangeSize doesn't test filling_ itself, so the test stands here; otherwise filling the
    // field would count as a change by the user.
    connect(findChild<QLineEdit*>(Id(kFixedSize)), &QLineEdit::textChanged, this, [this] {
        if (!filling_) OnChangeSize();
    });
}

// Has to run before DoModal, because OnInitDialog decides from m_strText whether the text field is
// enabled.
void CDlgTextEdit::SetTextAndFont(const std::string& text, const gdi::LOGFONT& font) {
    m_strText = text;
    m_lf = font;
}

void CDlgTextEdit::DoDataExchange(ui::DataExchange& dx) {
    QScopedValueRollback guard(filling_, filling_ || !dx.Saving());
    dx.Text932(kText, m_strText, kMaxTextBytes);
    dx.Double(kFixedSize, m_dFixedSize);
    dx.Range(kFixedSize, m_dFixedSize, 0.0, kMaxFixedSize);
    dx.Check(kFixedCheck, m_bFixed);
}

// Enables the controls from the members, then clears the changed flag so that each opening starts
// as untouched.
void CDlgTextEdit::OnInitDialog() {
    findChild<QLineEdit*>(Id(kFixedSize))->setEnabled(m_bFixed != 0);
    // Several texts are edited together without their strings.
    auto* edit = findChild<QPlainTextEdit*>(Id(kText));
    edit->setEnabled(!m_strText.empty());
    if (edit->isEnabled()) edit->setFocus();
    s_bTextEditChanged = false;
}

void CDlgTextEdit::OnOK() {
    auto* edit = findChild<QPlainTextEdit*>(Id(kText));
    // A single text can't be emptied: the focus returns to the field and the dialog stays open.
    // With the field off, being empty is normal.
    if (edit->isEnabled() && edit->toPlainText().isEmpty()) {
        edit->setFocus();
        return;
    }
    // For several texts there is nothing to apply until the font, the switch or the size has been
    // touched, so OK does nothing until then.
    if (!edit->isEnabled() && !s_bTextEditChanged) return;
    if (UpdateData(true)) EndDialog(kOk);
    settings::CurrentTextStyle().dFixedTextSize = m_dFixedSize;
}

void CDlgTextEdit::OnFixedSize() {
    // Set before the check, so the click counts as a change even if a field is then refused.
    s_bTextEditChanged = true;
    if (!UpdateData(true)) return;
    findChild<QLineEdit*>(Id(kFixedSize))->setEnabled(m_bFixed != 0);
    settings::CurrentTextStyle().bFixedTextSize = m_bFixed;
}

void CDlgTextEdit::OnChangeSize() {
    s_bTextEditChanged = true;
    // Here an accepted size reaches the shared style as it is typed, whereas CDlgTextReplace waits
    // until it ends.
    if (UpdateData(true)) settings::CurrentTextStyle().dFixedTextSize = m_dFixedSize;
}

void CDlgTextEdit::OnFont() {
    // The chooser edits m_lf directly, so this copy is what undoes it on cancel.
    const gdi::LOGFONT kept = m_lf;
    CDlgFont dialog(&m_lf, this);
    if (dialog.DoModal() != kOk) {
        m_lf = kept;
        return;
    }
    // The text keeps its own rotation whatever the chooser left there; the four fields after it
    // are set to fixed values.
    m_lf.lfEscapement = kept.lfEscapement;
    m_lf.lfOutPrecision = 0;
    m_lf.lfClipPrecision = 0;
    m_lf.lfQuality = 1;
    m_lf.lfPitchAndFamily = 1;
    s_bTextEditChanged = true;
}

// Returns 1 after OK and 2 otherwise, in which case values is unchanged. The text is taken back
// only if one was passed in; for several texts it stays empty and only the font changes. The fixed
// size and its switch don't travel in values but through CurrentTextStyle.
int RunTextEditDialogBox(QWidget* parent, TextEditValues& values) {
    CDlgTextEdit dialog(parent);
    dialog.SetTextAndFont(values.text, values.font);
    if (dialog.DoModal() != ui::Dialog::kOk) return 2;
    if (!values.text.empty()) values.text = dialog.m_strText;
    values.font = dialog.m_lf;
    return 1;
}

}  // namespace tw::dialogs
