/*
 * Builds the three layer dialogs from Qt widgets in code and moves their values to and from the
 * document. The settings dialog edits a private copy of the layer records: opening it fills the
 * copy, the cells, name edit and colour list change it, and OK writes it back, so until then the
 * document's layers keep their values. Its eight cells are a window on that copy, and the first
 * shown layer plus the cell number gives the layer index. Check marks live in the widgets until
 * they are stored, so they must be stored before the window moves. The caller sets the document
 * and the active layer before the dialog initialises.
 */
#include "dialogs/layer_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "document/sdr_doc.h"
#include "entities/pen_palette.h"
#include "platform/message/message_sink.h"
#include "platform/qt/qt_dc.h"
#include "platform/text/cp932.h"
#include "toolbars/pickers.h"

namespace tw::dialogs {

namespace {

// Control ids serve as decimal object names, which findChild and the focus handling look up. The
// eight cells take 3544 to 3551 and 3566 to 3573, directly below kShowAll and kSetName, so a
// larger kCells would make ids collide.
constexpr int kColorList = 3280;
constexpr int kAddName = 3285;
constexpr int kFirstPreview = 3544;
constexpr int kShowAll = 3552;
constexpr int kHideAll = 3553;
constexpr int kFirstCheck = 3566;
constexpr int kSetName = 3574;
constexpr int kScrollBar = 3602;
constexpr int kFrame = 3603;
constexpr int kSetNameLabel = 3604;
constexpr int kPicker = 3478;
// Command ids compared with the document's current command in ActivateLayer, where they restrict a
// change of the active layer.
constexpr int kGridCorrection = 33765;
constexpr int kMultiPointCorrection = 33763;
// Counted in code page 932 bytes, not characters: 40 bytes hold 20 double-byte characters.
constexpr std::size_t kMaxName = 40;

// A COLORREF keeps red in the low byte and blue in the third, so 0x0000FF becomes pure red.
QColor FromColorRef(gdi::COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Layer names stay in code page 932 in the dialogs' members and the records; this and Cp932
// convert them where they meet a Qt widget.
QString Ui(const std::string& cp932) { return QString::fromStdString(text::Cp932ToUtf8Lossy(cp932)); }
std::string Cp932(const QString& s) { return text::Utf8ToCp932Lossy(s.toStdString()); }

// The first bytes of a code page 932 name, never ending inside a character.
std::string FirstBytes(const std::string& name, std::size_t n) {
    if (name.size() <= n) return name;
    std::size_t i = 0;
    while (i < n) {
        const std::size_t step = text::IsLeadByte932(static_cast<unsigned char>(name[i])) ? 2 : 1;
        // A double-byte character that would cross the limit is dropped whole. With n = 40 and 39
        // single bytes before it, 39 + 2 exceeds 40 and the result has 39 bytes.
        if (i + step > n) break;
        i += step;
    }
    return name.substr(0, i);
}

int Warn(unsigned id) { return message::MessageBoxId(id, message::MB_OK | message::MB_ICONWARNING); }

QPushButton* Button(const QString& text, int id, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::number(id));
    // Inside a QDialog a push button is auto-default, and would take over Enter when focused;
    // switching it off leaves that to the button set as default.
    b->setAutoDefault(false);
    return b;
}

// OK (1, the default) and ｷｬﾝｾﾙ (2) of the layer dialogs.
void AddOkCancel(ui::Dialog* dialog, QBoxLayout* row) {
    QPushButton* ok = Button(QStringLiteral("OK"), 1, dialog);
    ok->setDefault(true);
    QPushButton* cancel = Button(QStringLiteral("ｷｬﾝｾﾙ"), 2, dialog);
    // The lambdas call the virtual handlers, so each dialog's own OnOK runs, with its checks and
    // write-back.
    QObject::connect(ok, &QPushButton::clicked, dialog, [dialog] { dialog->OnOK(); });
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->OnCancel(); });
    row->addWidget(ok);
    row->addWidget(cancel);
}

// The swatches of the colour list: the colour shrunk by 2, the selection
// frame (black) grown by 2 and the focus frame (grey) on the item.
void DrawSwatch(QPainter& p, const QRect& item, const QVariant& colour, bool selected, bool focus,
                const QColor& window) {
    auto frame = [&p](const QRect& r, const QColor& c) {
        p.setPen(c);
        p.setBrush(Qt::NoBrush);
        // A one-pixel pen draws drawRect's right and bottom lines one pixel outside the given
        // size, so the rectangle is reduced by one to stay within r.
        p.drawRect(r.adjusted(0, 0, -1, -1));
    };
    // Without a colour, as when the combo box has no current item, just the focus frame is drawn.
    // Frames that are off are painted in the window colour, which wipes an earlier black or grey
    // one.
    if (colour.isValid()) {
        p.fillRect(item.adjusted(2, 2, -2, -2), FromColorRef(colour.toUInt()));
        frame(item.adjusted(-2, -2, 2, 2), selected ? Qt::black : window);
    }
    frame(item, focus ? Qt::gray : window);
}

// Paints the entries of the drop-down list. The item handed to DrawSwatch is the row shrunk by 2,
// so the selection frame, grown by 2 again, lands exactly on the row's edge and does not spill
// into its neighbours.
class SwatchDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        p->save();
        const QColor window = option.palette.color(QPalette::Base);
        p->fillRect(option.rect, window);
        DrawSwatch(*p, option.rect.adjusted(2, 2, -2, -2), index.data(Qt::UserRole), option.state.testFlag(QStyle::State_Selected),
                   option.state.testFlag(QStyle::State_HasFocus), window);
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The entries have empty texts, so the base size alone could leave too little room for a
        // swatch.
        return QStyledItemDelegate::sizeHint(option, index).expandedTo({60, 18});
    }
};

}  // namespace

// --- colour list

CLayerColorList::CLayerColorList(QWidget* parent, int step) : QComboBox(parent) {
    setObjectName(QString::number(kColorList));
    setItemDelegate(new SwatchDelegate(this));
    // Entries are added in swatch order, so the combo index is the swatch number. With step 2,
    // entry 3 shows palette colour 6. The unsigned value goes to Qt::UserRole, where the delegate
    // and currentData read it.
    for (int c = 0; c < kSwatches; ++c) addItem(QString(), static_cast<unsigned>(GetPenPalette().Color(step * c)));
    setMinimumWidth(90);
}

// Draws the closed combo box: the style paints the empty control, then the current swatch goes
// into its edit field. Focus switches both frames on, since the closed field has no separate
// selection state.
void CLayerColorList::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    opt.currentText.clear();
    painter.drawComplexControl(QStyle::CC_ComboBox, opt);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    DrawSwatch(painter, field.adjusted(2, 2, -2, -2), currentData(), hasFocus(), hasFocus(),
               palette().color(QPalette::Base));
}

// --- 305

CDlgLayerAdd::CDlgLayerAdd(QWidget* parent) : ui::Dialog(parent) {
    setObjectName(QStringLiteral("305"));
    setWindowTitle(QStringLiteral("ﾚｲﾔ追加"));
    // Preselects the swatch of the palette's raster index: index 6 gives swatch 3. Set in the
    // constructor, it can still be replaced before the first data exchange.
    m_nColor = GetPenPalette().m_nRasterIndex / 2;
    auto* grid = new QGridLayout;
    auto* nameLabel = new QLabel(QStringLiteral("ﾚｲﾔ名(&N):"), this);
    auto* name = new QLineEdit(this);
    name->setObjectName(QString::number(kAddName));
    name->setMinimumWidth(200);
    nameLabel->setBuddy(name);
    auto* colorLabel = new QLabel(QStringLiteral("ﾚｲﾔ色(&L):"), this);
    auto* colors = new CLayerColorList(this);
    colorLabel->setBuddy(colors);
    grid->addWidget(nameLabel, 0, 0);
    grid->addWidget(name, 0, 1);
    grid->addWidget(colorLabel, 1, 0);
    grid->addWidget(colors, 1, 1, Qt::AlignLeft);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    AddOkCancel(this, buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CDlgLayerAdd::DoDataExchange(ui::DataExchange& dx) {
    auto* name = findChild<QLineEdit*>(QString::number(kAddName));
    // Saving converts the text to code page 932 at once, so OnOK can measure the name in the bytes
    // that the limit counts.
    if (dx.Saving()) m_strName = Cp932(name->text());
    else name->setText(Ui(m_strName));
    dx.ComboIndex(kColorList, m_nColor);
}

void CDlgLayerAdd::OnOK() {
    if (!UpdateData(true)) return;
    // The members must be fresh from UpdateData here. An empty name gives message 50034 and one
    // over 40 bytes 50033; 21 double-byte characters make 42 bytes and are refused. Either way the
    // dialog stays open with the focus back in the name.
    const unsigned problem = m_strName.empty() ? 50034 : m_strName.size() > kMaxName ? 50033 : 0;
    if (problem) {
        Warn(problem);
        findChild<QLineEdit*>(QString::number(kAddName))->setFocus();
        return;
    }
    EndDialog(kOk);
}

// --- 342

CLayerPreviewButton::CLayerPreviewButton(int id, CDlgLayerSet* owner) : QAbstractButton(owner), owner_(owner) {
    setObjectName(QString::number(id));
    // A mouse press must move the focus here. That makes the name edit lose it and store its text
    // under the old active layer before the click, sent on release, activates another layer.
    setFocusPolicy(Qt::StrongFocus);
    // The template's 54 x 46 dialog units, whatever the other cells show.
    setFixedSize(sizeHint());
}

void CLayerPreviewButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QRect r = rect();
    const QPalette& pal = palette();
    p.fillRect(r, pal.color(QPalette::Button));
    // An empty cell has m_nLayer -1, which plus one would equal an m_nActive of 0; the first test
    // keeps such a cell from being drawn as active.
    const bool active = m_nLayer >= 0 && owner_->m_nActive == m_nLayer + 1;
    // Two-pixel borders: sunken for the active layer, raised for the others.
    const QColor frame = pal.color(QPalette::WindowText), shadow = pal.color(QPalette::Dark),
                 light = pal.color(QPalette::Light);
    // The bottom and right lines are drawn last and so own the two corners they share with the top
    // and left lines.
    auto edge = [&p](const QRect& rr, const QColor& topLeft, const QColor& bottomRight) {
        p.fillRect(QRect(rr.left(), rr.top(), rr.width(), 1), topLeft);
        p.fillRect(QRect(rr.left(), rr.top(), 1, rr.height()), topLeft);
        p.fillRect(QRect(rr.left(), rr.bottom(), rr.width(), 1), bottomRight);
        p.fillRect(QRect(rr.right(), rr.top(), 1, rr.height()), bottomRight);
    };
    if (active) {
        edge(r, frame, light);
        edge(r.adjusted(1, 1, -1, -1), shadow, light);
    } else {
        edge(r, light, frame);
        edge(r.adjusted(1, 1, -1, -1), light, shadow);
    }
    // The 82 x 70 button loses 5 pixels on each side, leaving a 72 x 60 background, and then 2
    // more, so the preview image is 68 x 56.
    r.adjust(5, 5, -5, -5);
    p.fillRect(r, FromColorRef(GetPenPalette().m_background));
    if (m_nLayer < 0 || r.width() <= 4 || r.height() <= 4) return;
    r.adjust(2, 2, -2, -2);
    p.drawImage(r.topLeft(), owner_->Preview(m_nLayer, r.size()));
}

CDlgLayerSet::CDlgLayerSet(QWidget* parent) : ui::Dialog(parent) {
    setObjectName(QStringLiteral("342"));
    setWindowTitle(QStringLiteral("ﾚｲﾔ設定"));
    auto* frame = new QFrame(this);
    frame->setObjectName(QString::number(kFrame));
    frame->setFrameShape(QFrame::StyledPanel);
    auto* cells = new QGridLayout(frame);
    for (int i = 0; i < kCells; ++i) {
        auto* button = new CLayerPreviewButton(kFirstPreview + i, this);
        auto* check = new QCheckBox(QStringLiteral("表示(255)"), this);
        check->setObjectName(QString::number(kFirstCheck + i));
        buttons_[static_cast<std::size_t>(i)] = button;
        checks_[static_cast<std::size_t>(i)] = check;
        // Each row of four cells uses two grid rows, buttons above check boxes: cell 5 puts its
        // button in row 2, column 1 and its check box in row 3.
        const int row = (i / 4) * 2, column = i % 4;
        cells->addWidget(button, row, column);
        cells->addWidget(check, row + 1, column, Qt::AlignHCenter);
        connect(button, &QAbstractButton::clicked, this, [this, i] { OnCellClicked(i); });
        // clicked comes from the user and not from setChecked, so ShowRows and ShowAll can set the
        // boxes without running CheckRule.
        connect(check, &QAbstractButton::clicked, this, [this, i] { CheckRule(i); });
    }
    scroll_ = new QScrollBar(Qt::Vertical, this);
    scroll_->setObjectName(QString::number(kScrollBar));
    // One step is a row of four cells and a page is all eight; OnScrollAction applies the same
    // distances.
    scroll_->setSingleStep(4);
    scroll_->setPageStep(8);
    // actionTriggered arrives after the slider position has moved but before the value follows, so
    // the handler can still correct the position.
    connect(scroll_, &QScrollBar::actionTriggered, this, [this](int action) { OnScrollAction(action); });
    auto* top = new QHBoxLayout;
    top->addWidget(frame);
    top->addWidget(scroll_);

    auto* grid = new QGridLayout;
    auto* nameLabel = new QLabel(QStringLiteral("ﾚｲﾔ名(&E)："), this);
    nameLabel->setObjectName(QString::number(kSetNameLabel));
    name_ = new QLineEdit(this);
    name_->setObjectName(QString::number(kSetName));
    name_->installEventFilter(this);
    nameLabel->setBuddy(name_);
    auto* colorLabel = new QLabel(QStringLiteral("ﾚｲﾔ色(&L):"), this);
    colors_ = new CLayerColorList(this);
    colorLabel->setBuddy(colors_);
    // activated is sent for a choice by the user, not for setCurrentIndex, so loading a layer's
    // colour in ActivateLayer does not write back to its row.
    connect(colors_, &QComboBox::activated, this, [this](int swatch) { OnColorChanged(swatch); });
    grid->addWidget(nameLabel, 0, 0);
    grid->addWidget(name_, 0, 1);
    grid->addWidget(colorLabel, 1, 0);
    grid->addWidget(colors_, 1, 1, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    QPushButton* all = Button(QStringLiteral("全表示(&S)"), kShowAll, this);
    QPushButton* none = Button(QStringLiteral("全非表示(&H)"), kHideAll, this);
    connect(all, &QPushButton::clicked, this, [this] { ShowAll(1); });
    connect(none, &QPushButton::clicked, this, [this] { ShowAll(0); });
    buttons->addWidget(all);
    buttons->addWidget(none);
    buttons->addStretch();
    AddOkCancel(this, buttons);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

const QImage& CDlgLayerSet::Preview(int layer, const QSize& size) {
    auto it = previews_.find(layer);
    // The cache is keyed by layer alone, and the size counts just for the first call. That holds
    // because the cells have one fixed size. References into the map stay valid when later
    // previews are added.
    if (it != previews_.end()) return it->second;
    QImage image(size, QImage::Format_RGB32);
    image.fill(FromColorRef(GetPenPalette().m_background));
    if (m_pDoc) {
        CElemList& list = m_pDoc->m_elemList;
        // The guideline switch belongs to the document's element list, so it is turned off for
        // this drawing and put back afterwards. The inner block ends the device context before the
        // image is moved into the cache.
        const int shown = list.GetShowGuideline();
        list.SetShowGuideline(0);
        {
            qtgdi::QtDc dc(image);
            m_pDoc->DrawLayerPreview(dc, {0, 0, size.width(), size.height()}, layer);
        }
        list.SetShowGuideline(shown);
    }
    return previews_.emplace(layer, std::move(image)).first->second;
}

void CDlgLayerSet::OnInitDialog() {
    const int n = m_pDoc ? m_pDoc->GetLayerCount() : 0;
    rows_.clear();
    for (int i = 0; i < n; ++i) {
        const CRasterLayer* layer = m_pDoc->GetLayer(i);
        // The rows hold swatch numbers, half the palette index: colour 6 becomes swatch 3 and OnOK
        // doubles it again. strnlen bounds the read for a name that fills its array without a
        // terminating zero.
        rows_.push_back({layer->m_nVisible, layer->m_nColor / 2,
                         std::string(layer->m_szName, strnlen(layer->m_szName, sizeof layer->m_szName))});
    }
    first_ = 0;
    page_ = 8;
    // r is the number of layers on the last page, so the scroll range ends at that page's first
    // layer. 20 layers give r = 4 and a maximum of 16; 16 layers give 8 and 8; up to 8 layers give
    // 0, and the bar is disabled.
    const int r = n % 8 == 0 ? 8 : n % 8;
    scrollMax_ = std::max(n - r, 0);
    if (scrollMax_ > 0) {
        scroll_->setEnabled(true);
        scroll_->setRange(0, scrollMax_);
    } else {
        scroll_->setRange(0, 0);
        scroll_->setEnabled(false);
    }
    // Forced, because first_ is already 0 and the boxes hold no user state yet; storing them would
    // overwrite the rows just loaded. The active layer comes first in the window unless the clamp
    // intervenes: layer 20 of 20 asks for 19 and gets 16.
    ShowRows(m_nActive - 1, true);
    ActivateLayer(m_nActive - 1);
}

// Copies the boxes of the shown cells into the rows. It relies on first_ still describing what the
// boxes show, and stops at the last layer because the cells after it are hidden.
void CDlgLayerSet::StoreChecks() {
    for (int i = 0; i < kCells; ++i) {
        const int layer = first_ + i;
        if (layer >= static_cast<int>(rows_.size())) break;
        rows_[static_cast<std::size_t>(layer)].display = checks_[static_cast<std::size_t>(i)]->isChecked() ? 1 : 0;
    }
}

void CDlgLayerSet::ShowRows(int start, bool forced) {
    start = std::clamp(start, 0, scrollMax_);
    if (start == first_ && !forced) return;
    // Must come before first_ changes, otherwise the old boxes would be stored under the new
    // layers.
    if (!forced) StoreChecks();
    scroll_->setValue(start);
    first_ = start;
    for (int i = 0; i < kCells; ++i) {
        const int layer = start + i;
        CLayerPreviewButton* button = buttons_[static_cast<std::size_t>(i)];
        QCheckBox* check = checks_[static_cast<std::size_t>(i)];
        if (layer < static_cast<int>(rows_.size())) {
            check->setChecked(rows_[static_cast<std::size_t>(layer)].display == 1);
            button->m_nLayer = layer;
            check->setText(QStringLiteral("表示(%1)").arg(layer + 1));
            button->show();
            check->show();
            button->update();
        } else {
            check->setChecked(false);
            // Marks the cell as empty, so that painting it draws no layer.
            button->m_nLayer = -1;
            button->hide();
            check->hide();
        }
    }
}

void CDlgLayerSet::RedrawLayer(int layer) {
    // A layer outside the window gives a cell below 0 or above 7 and needs no redraw; its cell is
    // updated when it scrolls into view.
    const int cell = layer - first_;
    if (cell >= 0 && cell < kCells) buttons_[static_cast<std::size_t>(cell)]->update();
}

// Makes layer a the active one and loads its colour and name into the edits. An index out of range
// falls back to the first layer. When a running command forbids the change, it returns after the
// message with m_nActive and the edits untouched.
void CDlgLayerSet::ActivateLayer(int a) {
    const int n = static_cast<int>(rows_.size());
    if (a < 0 || a >= n) a = 0;
    const int command = m_pDoc ? m_pDoc->GetCurCommandId() : 0;
    if (command == kGridCorrection && CRasterLayer::IsEmpty(m_pDoc->GetLayer(a))) {
        message::MessageBox("方眼補正コマンド実行中はラスターデータの無いレイヤへアクティブレイヤを変更できません。",
                            message::MB_OK | message::MB_ICONWARNING);
        return;
    }
    if (command == kMultiPointCorrection) {
        message::MessageBox("多点補正コマンド実行中はアクティブレイヤを変更できません。",
                            message::MB_OK | message::MB_ICONWARNING);
        return;
    }
    // The old index is needed here, before m_nActive changes. update() just schedules the
    // painting, so both cells are drawn later with the new active layer.
    RedrawLayer(m_nActive - 1);
    m_nActive = a + 1;
    RedrawLayer(a);
    if (a >= n) return;
    const Row& row = rows_[static_cast<std::size_t>(a)];
    colors_->setCurrentIndex(row.swatch);
    name_->setText(Ui(row.name));
}

void CDlgLayerSet::OnCellClicked(int cell) {
    ActivateLayer(first_ + cell);
    // Runs after the activation so that a layer just made active gets its box checked. If the
    // activation was refused, the cell is not the active one and its box stays as it was.
    CheckRule(cell);
}

void CDlgLayerSet::CheckRule(int cell) {
    // The box has already toggled when its click arrives, so clearing the active layer's box is
    // undone here.
    QCheckBox* check = checks_[static_cast<std::size_t>(cell)];
    // The active layer is always displayed.
    if (first_ + cell == m_nActive - 1 && !check->isChecked()) check->setChecked(true);
}

void CDlgLayerSet::ShowAll(int display) {
    for (Row& row : rows_) row.display = display;
    const int active = m_nActive - 1;
    if (active >= 0 && active < static_cast<int>(rows_.size())) rows_[static_cast<std::size_t>(active)].display = 1;
    // The boxes must follow the rows, because the next StoreChecks copies them back. Hiding
    // everything with layer 3 active leaves just that row at 1 and just its box checked.
    for (int i = 0; i < kCells; ++i)
        if (first_ + i < static_cast<int>(rows_.size()))
            checks_[static_cast<std::size_t>(i)]->setChecked(display == 1 || first_ + i == active);
    ActivateLayer(active);
}

void CDlgLayerSet::OnScrollAction(int action) {
    int start = first_;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: start = first_ - 4; break;
    case QAbstractSlider::SliderSingleStepAdd: start = first_ + 4; break;
    case QAbstractSlider::SliderPageStepSub: start = first_ - page_; break;
    case QAbstractSlider::SliderPageStepAdd: start = first_ + page_; break;
    // Dragging snaps down to a whole row of cells: position 13 gives 13 / 4 * 4 = 12.
    case QAbstractSlider::SliderMove: start = scroll_->sliderPosition() / 4 * 4; break;
    case QAbstractSlider::SliderToMinimum: start = 0; break;
    case QAbstractSlider::SliderToMaximum: start = scrollMax_; break;
    default: break;
    }
    start = std::min(start, scrollMax_);
    ShowRows(start, false);
    // Puts the slider on the layer really shown, after snapping and clamping. A step back from 2
    // asks for -2, which ShowRows turns into 0.
    scroll_->setSliderPosition(first_);
}

void CDlgLayerSet::OnNameFocusLost() {
    const int active = m_nActive - 1;
    if (active < 0 || active >= static_cast<int>(rows_.size())) return;
    // During the focus-out event this is already the widget that receives the focus.
    QWidget* to = QApplication::focusWidget();
    if (!to || to->window() != this) return;  // another window (a message box) took the focus
    bool numbered = false;
    const int id = to->objectName().toInt(&numbered);
    // Moving to ｷｬﾝｾﾙ (2) skips the check, so an empty name does not hold up leaving the dialog.
    // Other numbered controls, OK included, take the name over first.
    if (!numbered || id == 2) return;
    const std::string text = FirstBytes(Cp932(name_->text()), kMaxName);
    Row& row = rows_[static_cast<std::size_t>(active)];
    // An empty name is refused: the edit gets the row's last name back, and the focus returns to
    // it. A name that is too long is cut to 40 bytes above without a message.
    if (text.empty()) {
        Warn(50034);
        name_->setText(Ui(row.name));
        name_->setFocus();
        return;
    }
    row.name = text;
}

void CDlgLayerSet::OnNameEnter() {
    // Enter warns about the length but stores nothing; the row takes the name when the focus
    // leaves the edit.
    if (Cp932(name_->text()).size() > kMaxName) {
        Warn(50033);
        name_->setFocus();
    }
}

void CDlgLayerSet::OnColorChanged(int swatch) {
    const int active = m_nActive - 1;
    if (active >= 0 && active < static_cast<int>(rows_.size())) rows_[static_cast<std::size_t>(active)].swatch = swatch;
}

bool CDlgLayerSet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == name_) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                OnNameEnter();
                return true;  // Enter in the name never closes the dialog
            }
        } else if (event->type() == QEvent::FocusOut) {
            // The event is still passed on below, since the edit needs its own focus-out handling
            // as well.
            OnNameFocusLost();
        }
    }
    return ui::Dialog::eventFilter(watched, event);
}

void CDlgLayerSet::OnOK() {
    // The shown boxes may be newer than the rows. Names and colours are read from the rows alone,
    // where the focus and colour handlers have put them.
    StoreChecks();
    if (m_pDoc) {
        bool changed = false;
        for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
            CRasterLayer* layer = m_pDoc->GetLayer(i);
            if (!layer) continue;
            const Row& row = rows_[static_cast<std::size_t>(i)];
            const std::string name = FirstBytes(row.name, kMaxName);
            // Compared before the record is overwritten, and kept once true, so that one differing
            // layer is enough to mark the drawing as modified.
            changed = changed || layer->m_nVisible != row.display || layer->m_nColor != 2 * row.swatch ||
                      name != layer->m_szName;
            layer->m_nVisible = row.display;
            layer->m_nColor = 2 * row.swatch;
            // The element list keeps its own colour for each layer, so it gets the same palette
            // index as the record.
            m_pDoc->m_elemList.SetLayerColor(i, layer->m_nColor);
            // Clearing the whole array first leaves no rest of a longer old name. The copy writes
            // up to kMaxName bytes, so the array must hold at least that many.
            std::memset(layer->m_szName, 0, sizeof layer->m_szName);
            std::memcpy(layer->m_szName, name.data(), name.size());
        }
        // Names, colours and display are saved with the drawing.
        if (changed) m_pDoc->SetModifiedFlag(1);
    }
    EndDialog(kOk);
}

// --- 381

CDlgLayerSelect::CDlgLayerSelect(QWidget* parent) : ui::Dialog(parent) {
    setObjectName(QStringLiteral("381"));
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("ﾚｲﾔ名："), this);
    picker_ = new toolbars::CLayerComboBox(this);
    picker_->setObjectName(QString::number(kPicker));
    picker_->SetSelfHandling(0);
    picker_->setMinimumWidth(200);
    label->setBuddy(picker_);
    row->addWidget(label);
    row->addWidget(picker_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    AddOkCancel(this, buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CDlgLayerSelect::OnInitDialog() {
    // The caption is taken as UTF-8, unlike the layer names, which are code page 932.
    setWindowTitle(QString::fromStdString(m_strCaption));
    picker_->SetDocument(m_pDoc);
    // Every caller sees the active layer selected.
    if (m_pDoc) picker_->SetCurSel(m_pDoc->GetCurLayer());
}

void CDlgLayerSelect::OnOK() {
    // Set on OK alone; otherwise m_nSel keeps its earlier value, -1 at the start.
    m_nSel = picker_->GetCurSel();
    EndDialog(kOk);
}

}  // namespace tw::dialogs
