/*
 * Keeps the prompt, the input field and a row of option controls in step with the active tool.
 * UpdatePrompt is the centre: it asks the tool which option ids it wants, rebuilds the controls
 * when the list differs and sets the texts, the enabled state and the focus. What the user does
 * goes out through the router as commands, and the typed text and the choices are read back
 * through the Parse and Get methods. Choices outlive their controls in a table shared by the whole
 * program, and a message set by SetMessage holds UpdatePrompt off until it is cleared.
 */
#include "app/command_line_bar.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <functional>
#include <map>
#include <utility>

#include "app/main_frame.h"
#include "platform/ui/accelerators.h"
#include "platform/ui/command_router.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/status_bar.h"
#include "settings/active_document.h"
#include "settings/settings.h"
#include "tools/operate.h"
#include "tools/typed_input.h"

namespace tw::app {

namespace {

// Message 0x464 of the bar: the input field takes the focus.
const QEvent::Type kFocusInputEvent = static_cast<QEvent::Type>(QEvent::User + 0x464);

constexpr int kOptionCoordType = 101;
constexpr int kSpacing = 8;
constexpr int kListHeight = 300;  // a drop-down list with its list, pixels

const char* const kPrompt = "ｺﾏﾝﾄﾞﾗｲﾝ";

// An option list: Up and Down step through its choices while it has the
// focus, as a combo box's keys do, before the frame's accelerators (which
// scroll the drawing with them) see the keys. stepped tells a choice made so.
class OptionList : public QComboBox {
public:
    OptionList(QWidget* parent, std::function<void()> stepped) : QComboBox(parent), stepped_(std::move(stepped)) {}

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) && key->modifiers() == Qt::NoModifier) {
                // Accepting the override makes Qt deliver the key as an ordinary key press to this
                // list instead of firing a shortcut.
                event->accept();
                return true;
            }
        }
        return QComboBox::event(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        const int before = currentIndex();
        // The base class emits currentIndexChanged inside this call, so OnOptionSelChange has
        // already run when stepped_ is called below.
        QComboBox::keyPressEvent(event);
        if (currentIndex() != before && stepped_) stepped_();
    }

private:
    std::function<void()> stepped_;
};

// The dialog template's face: its controls stay where the template puts
// them; a frame narrower than the template cuts it off at the right
// instead of being held wider.
class BarBody : public QWidget {
public:
    explicit BarBody(QWidget* parent) : QWidget(parent) { setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed); }
    // The width is only a hint and the minimum stays 0, so a narrow frame can cut the body off;
    // the height is fixed. updateGeometry makes the surrounding layout read the new hint.
    void SetTemplateSize(const QSize& size) {
        size_ = size;
        setFixedHeight(size.height());
        setMinimumWidth(0);
        updateGeometry();
    }
    QSize sizeHint() const override { return size_; }
    QSize minimumSizeHint() const override { return {0, size_.height()}; }

protected:
    // Tab and Shift+Tab go round the input field and the options, as in a
    // dialog: the options, made last, come last in the window's own order.
    bool focusNextPrevChild(bool next) override {
        // Direct children come in the order they were made, the input field before the options. A
        // combo box's inner widgets are not direct children and stay out, and the labels take no
        // Tab focus.
        QList<QWidget*> ring;
        for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled()) ring.append(w);
        const qsizetype at = ring.indexOf(QApplication::focusWidget());
        if (ring.size() < 2 || at < 0) return QWidget::focusNextPrevChild(next);
        // Adding size - 1 steps back without going negative: of three widgets, Shift+Tab on the
        // first gives (0 + 2) % 3 = 2, the last.
        ring[(at + (next ? 1 : ring.size() - 1)) % ring.size()]->setFocus(next ? Qt::TabFocusReason
                                                                                : Qt::BacktabFocusReason);
        return true;
    }

private:
    QSize size_;
};

QFont BarFont() { return ui::DialogFont("ＭＳ Ｐゴシック", 9); }

QRect DialogRect(int x, int y, int w, int h, const QFont& font) {
    const QSize pos = ui::DialogUnitsToPixels(QSize(x, y), font);
    const QSize size = ui::DialogUnitsToPixels(QSize(w, h), font);
    return QRect(QPoint(pos.width(), pos.height()), size);
}

// widthPercent is a share of the input field's measured width, not of the bar's.
struct OptionDef {
    int id;
    bool button;
    int widthPercent;
    std::vector<const char*> items;  // a button's text is its one item
};

const OptionDef* FindOption(int id) {
    // Built at the first call and kept until the program ends, so the pointers handed out stay
    // valid.
    static const std::vector<OptionDef> table = {
        {101, false, 50, {"絶対座標", "相対座標", "測量座標"}},
        {102, false, 45, {"単一", "固定基準", "移動基準"}},
        {103, false, 30, {"開", "閉"}},
        {104, false, 70, {"自動閉ﾙｰﾌﾟ", "任意ﾄﾚｰｽ", "点ﾘｽﾄ", "ﾎﾟﾘﾗｲﾝと点ﾘｽﾄ"}},
        {105, false, 60, {"自動ﾄﾚｰｽ", "任意ﾄﾚｰｽ"}},
        {106, false, 60,
         {"塗りつぶし", "シングル", "クロス", "ダブル", "細い砂", "粗い砂", "細いコンクリート", "粗いコンクリート",
          "地面", "木目", "円柱", "水", "イモメジ", "ウマメジ", "トリプル"}},
        {107, true, 40, {"終了"}},
        {108, true, 40, {"配置"}},
    };
    for (const OptionDef& d : table)
        if (d.id == id) return &d;
    return nullptr;
}

// The last index of each option list by id, shared by all bars. DestroyOptions writes it and
// CreateOption reads it; an index of -1, nothing chosen, is kept like any other.
std::map<int, int>& Selections() {
    static std::map<int, int> table;
    return table;
}

// The error texts of a code: first and second line.
std::pair<const char*, const char*> ErrorTexts(int code) {
    switch (code) {
    case 2: return {"数式エラー", ""};
    case 3: return {"点入力フォーマットエラー", "点入力 x,y"};
    case 4: return {"半径入力エラー", "1e-06≦Ｒ≦1e+15"};
    case 5: return {"角度入力エラー", "-360≦Ａ≦360"};
    default: return {"入力エラー", ""};
    }
}

}  // namespace

// --- the popup

CInputErrorPopup::CInputErrorPopup(QWidget* parent)
    : QFrame(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("309"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    // The selector is the object name set above, so the two must change together or the border is
    // lost.
    setStyleSheet(QStringLiteral("#309 { border: 1px solid black; }"));
    const QFont font = BarFont();
    setFont(font);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("800"));
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    first_ = new QLabel(this);
    first_->setObjectName(QStringLiteral("3517"));
    second_ = new QLabel(this);
    second_->setObjectName(QStringLiteral("3518"));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(first_);
    texts->addWidget(second_);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 6, 10, 6);
    row->setSpacing(8);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addLayout(texts, 1);
    setMinimumSize(ui::DialogUnitsToPixels(QSize(104, 28), font));
    timer_.setObjectName(QStringLiteral("100"));
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &CInputErrorPopup::OnTimer);
}

void CInputErrorPopup::ShowCode(int code) {
    // These codes leave a popup that is already up as it is, with its old text and its running
    // timer.
    if (code == 0 || code == 1) return;
    const auto [first, second] = ErrorTexts(code);
    first_->setText(QString::fromUtf8(first));
    second_->setText(QString::fromUtf8(second));
    // The texts differ in length and the second may be empty, so the window is fitted anew each
    // time, down to the minimum size set in the constructor.
    adjustSize();
    show();
    // Starting a running timer restarts it: an error that follows another after 3 seconds is still
    // shown for its full 4.
    timer_.start(kDisplayMs);
}

QString CInputErrorPopup::FirstLine() const { return first_->text(); }
QString CInputErrorPopup::SecondLine() const { return second_->text(); }

// A click and Enter come here too, while the timer is still running; stopping it keeps the old
// timeout from firing after the popup was put away.
void CInputErrorPopup::OnTimer() {
    timer_.stop();
    hide();
}

void CInputErrorPopup::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) OnTimer();
    QFrame::mousePressEvent(event);
}

void CInputErrorPopup::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnTimer();
        return;
    }
    QFrame::keyPressEvent(event);
}

// --- the input field

CommandInput::CommandInput(QWidget* parent) : QLineEdit(parent) { setMaxLength(kMaxLength); }

bool CommandInput::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Accepted, so Enter reaches keyPressEvent below and does not fire an accelerator of
            // the frame.
            event->accept();
            return true;
        }
        // The frame's accelerators are looked up before the field sees a
        // key: Del, Ctrl+Z and the others act on the drawing.
        const QKeySequence typed(static_cast<QKeyEvent*>(event)->keyCombination());
        for (const ui::Accelerator& a : ui::ProgramAccelerators())
            if (a.keys.contains(typed)) {
                // Returning here keeps QLineEdit from accepting the override for its own editing
                // keys, which would turn Del or Ctrl+Z into an edit of the typed text.
                event->ignore();
                return true;
            }
    }
    return QLineEdit::event(event);
}

void CommandInput::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // QLineEdit does not see this key, so its returnPressed is not emitted; enterPressed is
        // the signal to connect to.
        emit enterPressed();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// --- the bar

CCommandLineBar::CCommandLineBar(ui::CommandRouter& router, QWidget* parent) : QToolBar(parent), router_(router) {
    setObjectName(QStringLiteral("308"));
    setWindowTitle(QString::fromUtf8(kPrompt));
    setMovable(true);
    setFloatable(true);
    setAllowedAreas(Qt::AllToolBarAreas);
    const QFont font = BarFont();
    setFont(font);

    // Template 308: 431 x 21 dialog units, controls placed as it places them.
    auto* body = new BarBody(this);
    body_ = body;
    body_->setObjectName(QStringLiteral("308body"));
    const QSize size = ui::DialogUnitsToPixels(QSize(431, 21), font);
    // Kept as the least width of the body: UpdatePrompt widens it for a long row of options and
    // comes back to this value for a short one.
    bodyWidth_ = size.width();
    body->SetTemplateSize(size);
    prompt_ = new QLabel(QStringLiteral("コマンド"), body_);
    prompt_->setObjectName(QStringLiteral("3513"));
    prompt_->setGeometry(DialogRect(2, 7, 116, 8, font));
    mode_ = new QLabel(QStringLiteral("A>"), body_);
    mode_->setObjectName(QStringLiteral("3514"));
    mode_->setGeometry(DialogRect(120, 7, 11, 8, font));
    input_ = new CommandInput(body_);
    input_->setObjectName(QStringLiteral("3515"));
    input_->setGeometry(DialogRect(130, 3, 87, 13, font));
    // The labels sit on the input field's middle whatever the font's line height.
    for (QLabel* label : {prompt_, mode_}) {
        QRect r = label->geometry();
        r.setHeight(std::max(r.height(), label->sizeHint().height()));
        r.moveTop(input_->geometry().center().y() - r.height() / 2);
        label->setGeometry(r);
    }
    addWidget(body_);
    connect(input_, &CommandInput::enterPressed, this, [this] { router_.Send(kCmdEnter); });
}

// The choices have to be stored while the lists still exist; the base class would delete them
// later, with the body, without remembering anything.
CCommandLineBar::~CCommandLineBar() { DestroyOptions(); }

// An id not seen before gives 0, so a new list starts on its first item.
int CCommandLineBar::RememberedSelection(int id) {
    const auto it = Selections().find(id);
    return it == Selections().end() ? 0 : it->second;
}

void CCommandLineBar::ForgetSelections() { Selections().clear(); }

// ids_ and controls_ run in parallel: the control at an index belongs to the id at the same index,
// so both must be filled and cleared together.
QWidget* CCommandLineBar::Option(int id) const {
    for (std::size_t i = 0; i < ids_.size(); ++i)
        if (ids_[i] == id) return controls_[i];
    return nullptr;
}

QWidget* CCommandLineBar::CreateOption(int id, int x, int y) {
    const OptionDef* def = FindOption(id);
    if (!def) return nullptr;
    // Needs the size UpdatePrompt measured. With an input field 200 pixels wide, an option of 45
    // percent gets 90.
    const int width = inputWidth_ * def->widthPercent / 100;
    if (def->button) {
        auto* button = new QPushButton(QString::fromUtf8(def->items.front()), body_);
        button->setObjectName(QString::number(id));
        button->setFont(font());
        button->setFocusPolicy(Qt::TabFocus);
        button->setGeometry(x, y, width, inputHeight_);
        connect(button, &QPushButton::clicked, this, [this, id] { OnOptionClicked(id); });
        return button;
    }
    auto* list = new OptionList(body_, [this, id] { stepped_ = id; });
    list->setObjectName(QString::number(id));
    list->setFont(font());
    const bool survey = settings::CurrentSettings().surveyMode != 0;
    for (const char* item : def->items) {
        // Outside survey mode the list ends after two items, so coordinate mode 2 cannot be
        // chosen.
        if (id == kOptionCoordType && !survey && list->count() == 2) break;
        list->addItem(QString::fromUtf8(item));
    }
    // As many rows as a list 300 pixels high shows below the closed box.
    const int row = std::max(1, list->fontMetrics().height() + 2);
    // A box 20 pixels high with rows of 20 gives (300 - 20) / 20 = 14 rows; a very large font
    // still gets one.
    list->setMaxVisibleItems(std::max(1, (kListHeight - inputHeight_) / row));
    const int remembered = RememberedSelection(id);
    // A remembered choice may no longer exist: index 2 from survey mode does not fit a list of
    // two, so nothing is selected and GetCoordMode reports 0.
    list->setCurrentIndex(remembered < list->count() ? remembered : -1);
    list->setGeometry(x, y, width, inputHeight_);
    // Connected last, so that filling the list and restoring its choice do not send an
    // option-changed command.
    connect(list, &QComboBox::currentIndexChanged, this, [this, id] { OnOptionSelChange(id); });
    return list;
}

// Stores each list's choice, then deletes the control at once, so this must not run inside a
// signal of one of these controls. Buttons have no choice to store.
void CCommandLineBar::DestroyOptions() {
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        if (auto* list = qobject_cast<QComboBox*>(controls_[i])) Selections()[ids_[i]] = list->currentIndex();
        delete controls_[i];
    }
    controls_.clear();
    ids_.clear();
}

// The coordinate type belongs to typed points, so its list follows the input field; the other
// options keep their own state.
void CCommandLineBar::EnableInput(bool enable) {
    input_->setEnabled(enable);
    if (QWidget* coord = Option(kOptionCoordType)) coord->setEnabled(enable);
}

void CCommandLineBar::UpdatePrompt(int focus) {
    if (hasMessage_ || !input_) return;
    // Measured once, at the first update, so later option widths derive from the same field size
    // however the bar is resized.
    if (!measured_) {
        barWidth_ = body_->width();
        inputWidth_ = input_->width();
        inputHeight_ = input_->height();
        measured_ = true;
    }
    tools::VCZOperate* tool = settings::GetActiveOperation();
    std::vector<int> wanted;
    if (tool) {
        int count = 0;
        const int* ids = tool->GetInputFields(&count);
        if (ids)
            for (int i = 0; i < count; ++i) wanted.push_back(ids[i]);
    }
    // The same ids in the same order keep the controls, and with them their choices and focus. Any
    // other list is rebuilt from scratch, and DestroyOptions carries the choices over.
    if (wanted != ids_) {
        DestroyOptions();
        const QRect field = input_->geometry();
        // QRect::right() is the last pixel inside: a field at 100 with width 50 ends at 149, so
        // the first option starts at 149 + 1 + 8 = 158.
        int x = field.right() + 1 + kSpacing;
        const int y = field.top();
        for (int id : wanted) {
            QWidget* control = CreateOption(id, x, y);
            if (!control) continue;  // the next one takes its place
            ids_.push_back(id);
            controls_.push_back(control);
            x = control->geometry().right() + 1 + kSpacing;
        }
        // x already includes the gap after the last control. The cast holds because the
        // constructor makes body_ a BarBody.
        static_cast<BarBody*>(body_)->SetTemplateSize({std::max(bodyWidth_, x), body_->height()});
    }

    const std::string name = tool ? tool->GetToolName() : std::string();
    // No tool and a tool without a name are treated alike: the options are hidden but not
    // destroyed, and the input field is disabled.
    if (name.empty()) {
        for (QWidget* c : controls_) c->hide();
        EnableInput(false);
        prompt_->setText(QString::fromUtf8(kPrompt));
        mode_->setText(QStringLiteral("D>"));
    } else {
        for (QWidget* c : controls_) c->show();
        static const char* const labels[] = {"A>", "D>", "S>"};
        const int mode = GetCoordMode();
        // Any mode outside 0 to 2 shows the first label, so the array is not read past its end.
        mode_->setText(QString::fromUtf8(labels[mode >= 0 && mode <= 2 ? mode : 0]));
        const std::string caption = tool->GetStepCaption();
        EnableInput(tool->TakesTypedInput());
        prompt_->setText(QString::fromStdString(caption.empty() ? name + " :" : name + " : " + caption));
    }
    // An update that gets this far drops the typed text, so a tool must parse its input before it
    // asks for a new prompt.
    input_->selectAll();
    input_->clear();

    // A list stepped with the keys keeps the focus for the next step.
    QWidget* stepped = stepped_ ? Option(stepped_) : nullptr;
    // Reset even when no focus is asked for, so a key step counts for one update. The list was
    // looked up by id, so it is found even if it was rebuilt above.
    stepped_ = 0;
    if (focus && stepped) {
        stepped->setFocus();
    } else if (focus) {
        // While the bar floats, the focus is taken from the event loop, after the current call has
        // ended: event() below handles the posted event.
        if (isFloating()) QCoreApplication::postEvent(this, new QEvent(kFocusInputEvent));
        else input_->setFocus();
    }
}

bool CCommandLineBar::event(QEvent* event) {
    if (event->type() == kFocusInputEvent) {
        input_->setFocus();
        return true;
    }
    return QToolBar::event(event);
}

// A text freezes the bar and null releases it. An empty text freezes it too, but leaves the prompt
// and the status bar as they are.
void CCommandLineBar::SetMessage(const char* text) {
    if (text) {
        hasMessage_ = true;
        message_ = text;
        EnableInput(false);
        for (QWidget* c : controls_) c->setEnabled(false);
        if (!message_.empty()) {
            prompt_->setText(QString::fromStdString(message_));
            if (ui::StatusBar* bar = GetStatusBar()) bar->SetPaneText(0, QString::fromStdString(message_));
        }
        return;
    }
    // Taken before the two fields are cleared, which in turn must happen before UpdatePrompt,
    // since that returns at once while hasMessage_ is set.
    const bool shownInStatus = hasMessage_ && !message_.empty();
    hasMessage_ = false;
    message_.clear();
    // Enables everything for the moment; UpdatePrompt then disables the input again if the tool
    // takes no typed input or there is no tool.
    EnableInput(true);
    for (QWidget* c : controls_) c->setEnabled(true);
    UpdatePrompt(1);
    // The status bar showed the message too: it would stay there, a prompt
    // for something no longer asked.
    if (shownInStatus) {
        if (tools::VCZOperate* tool = settings::GetActiveOperation())
            tool->ShowStatusPrompt();
        else if (ui::StatusBar* bar = GetStatusBar())
            bar->ShowIdleMessage();
    }
}

// A missing list and an empty selection both read as 0, so callers get a usable mode and not -1.
int CCommandLineBar::GetCoordMode() const {
    const auto* list = qobject_cast<const QComboBox*>(Option(kOptionCoordType));
    if (!list || list->currentIndex() < 0) return 0;
    return list->currentIndex();
}

// A button, an id not shown and a list without a selection all give -1.
int CCommandLineBar::GetOptionSel(int id) const {
    const auto* list = qobject_cast<const QComboBox*>(Option(id));
    return list ? list->currentIndex() : -1;
}

int CCommandLineBar::ParsePointInput(double out[2]) { return tools::ParsePointText(input_->text().toStdString(), out); }

int CCommandLineBar::ParseValueInput(double* out) {
    // A null out is reported as an expression error, without reading the field.
    return out ? tools::ParseValueText(input_->text().toStdString(), *out) : tools::kInputExpression;
}

// The popup is made at the first error and has no parent, so the bar's unique_ptr owns it.
// UpdatePrompt then clears the rejected text and returns the focus for another try, even for a
// code that shows nothing. The result is 1 for every code.
int CCommandLineBar::ShowInputError(int code) {
    if (!popup_) popup_ = std::make_unique<CInputErrorPopup>();
    popup_->move(input_->mapToGlobal(QPoint(0, input_->height())));
    popup_->ShowCode(code);
    UpdatePrompt(1);
    return 1;
}

void CCommandLineBar::OnOptionClicked(int id) {
    // Set before the command is posted, because a tool handling it asks GetChangedOption which
    // control it was. The value stays until the next change.
    changed_ = id;
    router_.Post(kCmdOptionChanged);
}

void CCommandLineBar::OnOptionSelChange(int id) {
    changed_ = id;
    router_.Post(kCmdOptionChanged);
}

}  // namespace tw::app
