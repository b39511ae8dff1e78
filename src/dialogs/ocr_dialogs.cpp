/*
 * Lets the user check and correct recognised text beside the scanned picture. CDlgOcrImage works
 * directly on the engine and its lines: the handlers change a line's text, font or learn flag, and
 * Layout then draws the lines over a fresh copy of the picture and records where the zoom should
 * look. The frames merely paint the finished images. m_nCurLine ties together the combo index, the
 * line being edited and the highlighted line, so it has to be set before ShowPage, Layout or
 * OnUpdateText runs. CDlgOcrCharEdit edits a single line of the same store.
 */
#include "dialogs/ocr_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>

#include "dialogs/dialog_parts.h"
#include "dialogs/font_dialog.h"
#include "entities/pen_palette.h"
#include "platform/message/message_sink.h"
#include "platform/qt/font_map.h"
#include "platform/qt/qt_dc.h"
#include "platform/text/cp932.h"
#include "recognition/ocr/ocr_engine.h"
#include "recognition/ocr/ocr_lines.h"
#include "settings/settings.h"
#include "settings/text_style.h"
#include "settings/units.h"

namespace tw::dialogs {

namespace {

constexpr int kBeforeFrame = 3122, kAfterFrame = 3123, kLineCombo = 3124, kPageText = 3089;
constexpr int kLearn = 3125, kLearnAll = 3126, kLearnNone = 3127;
constexpr int kLineEdit = 4045, kUpdateText = 4046, kFontButton = 3031;
constexpr int kFixedCheck = 4055, kFixedEdit = 4056;
constexpr int kJapanese = 4047, kAlnum = 4048, kBoth = 4054, kHorizontal = 4050, kVertical = 4051;
constexpr int kRecognize = 4049, kShowAll = 4057, kShowCurrent = 4058, kShowZoom = 4059, kCharEdit = 3606;
constexpr int kCharEditText = 3128;
constexpr int kEmptyFrame = 3512;
// In mm; OnUpdateText refuses a fixed character size below it.
constexpr double kMinFixedSize = 0.8;
constexpr const char* kMsGothic = "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";  // ＭＳ ゴシック

QString Id(int id) { return QString::number(id); }

// Hands the widget back with its own type, so that it can be created, named and added to a layout
// in one expression.
template <typename W>
W* Named(W* w, int id) {
    w->setObjectName(Id(id));
    return w;
}

QString Unicode(const std::string& cp932) { return QString::fromStdString(text::Cp932ToUtf8Lossy(cp932)); }

// The page's width over its height (in pixels at its resolution, so the
// resolution cancels but for rounding), and 1.5 mm in those pixels.
double SizeFactor() {
    const settings::Settings& s = settings::CurrentSettings();
    const double w = settings::UnitToPixel(settings::kUnitMM, s.paper.width, s.dpi);
    const double h = settings::UnitToPixel(settings::kUnitMM, s.paper.height, s.dpi);
    // A portrait page of 210 by 297 mm gives about 0.707. A height of 0 gives 1.0, which leaves
    // sizes unscaled and avoids the division.
    return h > 0 ? w / h : 1.0;
}
int PitchReduction() {
    return static_cast<int>(settings::UnitToPixel(settings::kUnitMM, 1.5, settings::CurrentSettings().dpi));
}

// Copies the bitmap into a 32-bit QImage. One bit per pixel goes through the palette; any other
// depth is read as four bytes per pixel. An invalid bitmap gives a null image, which the callers
// test for.
QImage ImageOfDib(const gdi::Dib& dib) {
    if (!dib.IsValid()) return {};
    QImage image(dib.width, dib.Rows(), QImage::Format_RGB32);
    for (int y = 0; y < dib.Rows(); ++y) {
        const std::uint8_t* row = dib.Row(y);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < dib.width; ++x) {
            if (dib.bitCount == 1) {
                // The leftmost pixel is the highest bit of its byte: x = 10 is in byte 1, shifted
                // right by 5.
                const gdi::RGBQUAD& c = dib.palette[(row[x / 8] >> (7 - x % 8)) & 1];
                out[x] = qRgb(c.rgbRed, c.rgbGreen, c.rgbBlue);
            } else {
                // The bytes are stored blue, green, red, so they are picked in reverse for qRgb.
                out[x] = qRgb(row[x * 4 + 2], row[x * 4 + 1], row[x * 4]);
            }
        }
    }
    return image;
}

// A frame that shows an image stretched into itself, 2 pixels short of its
// size, or the part source of it.
class ImageFrame : public QWidget {
public:
    // The frame knows nothing of the images; the paint function passed in decides what appears
    // inside it each time it is repainted.
    ImageFrame(int id, QWidget* parent, std::function<void(QPainter&, const QRect&)> paint)
        : QWidget(parent), paint_(std::move(paint)) {
        setObjectName(Id(id));
        setFixedSize(262, 162);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        p.setPen(palette().mid().color());
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        // The callback gets the area inside the one pixel border, 260 by 160 of the 262 by 162
        // frame.
        paint_(p, QRect(1, 1, width() - 2, height() - 2));
    }

private:
    std::function<void(QPainter&, const QRect&)> paint_;
};

void SetChecked(QWidget& d, int id, bool on) {
    if (auto* b = d.findChild<QAbstractButton*>(Id(id))) b->setChecked(on);
}
// A button that cannot be found counts as not checked.
bool Checked(const QWidget& d, int id) {
    auto* b = d.findChild<QAbstractButton*>(Id(id));
    return b && b->isChecked();
}

// The font dialog on lf with only its face and style to choose.
bool ChooseFont(gdi::LOGFONT& lf, QWidget* parent, int disable) {
    // The dialog edits lf through the pointer it is given, so a copy is kept to undo its changes
    // on cancel.
    const gdi::LOGFONT kept = lf;
    CDlgFont dialog(&lf, parent);
    dialog.m_nDisable = disable;
    if (dialog.DoModal() != ui::Dialog::kOk) {
        lf = kept;
        return false;
    }
    return true;
}

}  // namespace

// --- 350

CDlgOcrCharEdit::CDlgOcrCharEdit(ocr::COcrLines& lines, QWidget* parent) : ui::Dialog(parent), m_lines(lines) {
    setObjectName(QStringLiteral("350"));
    setWindowTitle(QStringLiteral("認識文字変更"));
    auto* edit = Named(new QLineEdit(this), kCharEditText);
    edit->setMinimumWidth(260);
    auto* font = Named(new QPushButton(QStringLiteral("フォント(&F)..."), this), kFontButton);
    // Without this, Enter could press the font button instead of OK.
    font->setAutoDefault(false);
    auto* ok = Named(new QPushButton(QStringLiteral("了解(&O)"), this), kOk);
    ok->setDefault(true);
    auto* cancel = Named(new QPushButton(QStringLiteral("ｷｬﾝｾﾙ(&C)"), this), kCancel);
    auto* frame = Named(new QWidget(this), kEmptyFrame);
    frame->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(font);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(edit);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(font, &QPushButton::clicked, this, [this] { OnFont(); });
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

// Reads line m_nLine, so the caller has to set that member before DoModal.
void CDlgOcrCharEdit::OnInitDialog() {
    gdi::LOGFONT lf;
    const char* text = m_lines.GetLineText(m_nLine, &lf);
    // The font stored with the line takes precedence over the one GetLineText filled in, which
    // remains when there is no such line.
    if (const ocr::OcrLine* line = m_lines.GetLine(m_nLine)) lf = line->font;
    m_lf = lf;
    findChild<QLineEdit*>(Id(kCharEditText))->setText(text ? Unicode(text) : QString());
}

void CDlgOcrCharEdit::OnFont() {
    // The result is not needed: a cancelled choice has already put m_lf back, and the four fields
    // below are set in either case. The change stays in m_lf until OnOK stores it, so cancelling
    // this dialog leaves the line as it was.
    ChooseFont(m_lf, this, CDlgFont::kDisableSize);
    m_lf.lfOutPrecision = 0;
    m_lf.lfClipPrecision = 0;
    m_lf.lfQuality = 1;
    m_lf.lfPitchAndFamily = 1;
}

void CDlgOcrCharEdit::OnOK() {
    // The lines are kept in CP932, so a character that has no place in that code page does not
    // come through unchanged.
    const std::string text =
        text::Utf8ToCp932Lossy(findChild<QLineEdit*>(Id(kCharEditText))->text().toStdString());
    int length = 0;
    m_lines.SetLineText(m_nLine, &length, text.c_str(), &m_lf);
    EndDialog(kOk);
}

// --- 347

CDlgOcrImage::CDlgOcrImage(ocr::COcrEngine& engine, QWidget* parent)
    : ui::Dialog(parent), m_engine(engine), m_lines(engine.GetLines()) {
    setObjectName(QStringLiteral("347"));
    setWindowTitle(QStringLiteral("文字認識イメージ"));

    m_beforeFrame = new ImageFrame(kBeforeFrame, this, [this](QPainter& p, const QRect& r) {
        if (!m_before.isNull()) p.drawImage(r, m_before);
    });
    m_afterFrame = new ImageFrame(kAfterFrame, this, [this](QPainter& p, const QRect& r) {
        if (m_after.isNull()) return;
        if (!m_bZoom) {
            p.drawImage(r, m_after);
            return;
        }
        p.fillRect(r, Qt::white);
        const double W = m_nWidth, H = m_nHeight;
        double x = m_nZoomX, y = m_nZoomY, w, h;
        // Vertical Japanese text is zoomed by height. With W = 1000, H = 500, a text 200 high from
        // y = 50 and x = 400: b is 150, h is 300, w follows the picture's proportions as 600, and
        // x moves back by half of that to 100.
        if (Vertical() && CharSet() == 1) {
            const double b = std::max(0.0, (H - m_dZoomHeight) / 2);
            h = H - y - b;
            w = h * (W / H);
            x = std::max(0.0, x - std::trunc(w / 2));
        } else {
            // Other text is zoomed by width. With W = 1000, H = 500, a text 600 wide and 40 high
            // from x = 100 and y = 300: b is 160, w is 740, h is 370, and y moves up by half of
            // that to 115. The max calls keep the part from starting above the picture or growing
            // past its right edge.
            const double b = std::max(0.0, (W - m_dZoomWidth) / 2 - m_dZoomHeight);
            w = W - x - b;
            h = w * (H / W);
            y = std::max(0.0, y - std::trunc(h / 2));
        }
        // A start far to the right or low down can leave no size at all; the frame then stays
        // white.
        if (w > 0 && h > 0) p.drawImage(QRectF(r), m_after, QRectF(x, y, w, h));
    });

    auto* images = new QGridLayout;
    images->addWidget(new QLabel(QStringLiteral("変更前ラスタ図形:"), this), 0, 0);
    images->addWidget(new QLabel(QStringLiteral("変更後ベクタ図形:"), this), 0, 1);
    images->addWidget(m_beforeFrame, 1, 0);
    images->addWidget(m_afterFrame, 1, 1);

    // The line, its page and learn flags.
    m_combo = Named(new QComboBox(this), kLineCombo);
    m_combo->setMinimumWidth(220);
    auto* comboLabel = new QLabel(QStringLiteral("認識文字(&V):"), this);
    comboLabel->setBuddy(m_combo);
    auto* page = Named(new QLabel(QStringLiteral("1/1"), this), kPageText);
    auto* lineRow = new QHBoxLayout;
    lineRow->addWidget(comboLabel);
    lineRow->addWidget(m_combo, 1);
    lineRow->addWidget(page);
    // Empty while there are lines; keeps its room so the dialog does not
    // change size when 更新 reads something.
    m_nothingRead = new QLabel(this);
    m_nothingRead->setObjectName(QStringLiteral("nothingRead"));
    m_nothingRead->setMinimumHeight(m_nothingRead->fontMetrics().height());

    auto* learn = new QGroupBox(QStringLiteral("学習設定"), this);
    auto* learnRow = new QHBoxLayout(learn);
    learnRow->addWidget(Named(new QCheckBox(QStringLiteral("現在文字学習(&T)"), learn), kLearn));
    learnRow->addWidget(Named(new QCheckBox(QStringLiteral("全て(&A)"), learn), kLearnAll));
    learnRow->addWidget(Named(new QCheckBox(QStringLiteral("全てしない(&X)"), learn), kLearnNone));

    auto* change = new QGroupBox(QStringLiteral("認識文字変更"), this);
    auto* changeGrid = new QGridLayout(change);
    changeGrid->addWidget(Named(new QLineEdit(change), kLineEdit), 0, 0, 1, 3);
    auto* update = Named(new QPushButton(QStringLiteral("文字列更新"), change), kUpdateText);
    auto* font = Named(new QPushButton(QStringLiteral("フォント(&F)..."), change), kFontButton);
    changeGrid->addWidget(update, 0, 3);
    changeGrid->addWidget(Named(new QCheckBox(QStringLiteral("文字サイズ固定"), change), kFixedCheck), 1, 0);
    auto* size = Named(new QLineEdit(change), kFixedEdit);
    size->setFixedWidth(size->fontMetrics().horizontalAdvance(QStringLiteral("00000.0")) + 12);
    changeGrid->addWidget(size, 1, 1);
    changeGrid->addWidget(new QLabel(QStringLiteral(" mm"), change), 1, 2);
    changeGrid->addWidget(font, 1, 3);
    auto* charEdit = Named(new QPushButton(QStringLiteral("......"), change), kCharEdit);
    charEdit->hide();

    auto* left = new QVBoxLayout;
    left->addLayout(lineRow);
    left->addWidget(m_nothingRead);
    left->addWidget(learn);
    left->addWidget(change);
    left->addStretch();

    auto* style = new QGroupBox(QStringLiteral("認識スタイル変更"), this);
    auto* styleLayout = new QHBoxLayout(style);
    // Radio buttons exclude each other within one parent, so character kind, direction and display
    // each need a box of their own.
    auto* kinds = new QGroupBox(QStringLiteral("文字種設定"), style);
    auto* kindsLayout = new QVBoxLayout(kinds);
    kindsLayout->addWidget(Named(new QRadioButton(QStringLiteral("日本語"), kinds), kJapanese));
    kindsLayout->addWidget(Named(new QRadioButton(QStringLiteral("英数"), kinds), kAlnum));
    kindsLayout->addWidget(Named(new QRadioButton(QStringLiteral("日英"), kinds), kBoth));
    auto* direction = new QGroupBox(QStringLiteral("文字方向"), style);
    auto* directionLayout = new QVBoxLayout(direction);
    directionLayout->addWidget(Named(new QRadioButton(QStringLiteral("横書き"), direction), kHorizontal));
    directionLayout->addWidget(Named(new QRadioButton(QStringLiteral("縦書き"), direction), kVertical));
    directionLayout->addStretch();
    auto* recognize = Named(new QPushButton(QStringLiteral("更新"), style), kRecognize);
    styleLayout->addWidget(kinds);
    styleLayout->addWidget(direction);
    styleLayout->addWidget(recognize, 0, Qt::AlignBottom);

    auto* show = new QGroupBox(QStringLiteral("認識イメージ表示設定"), this);
    auto* showLayout = new QHBoxLayout(show);
    showLayout->addWidget(Named(new QRadioButton(QStringLiteral("全て"), show), kShowAll));
    showLayout->addWidget(Named(new QRadioButton(QStringLiteral("変更文字"), show), kShowCurrent));
    showLayout->addWidget(Named(new QRadioButton(QStringLiteral("拡大"), show), kShowZoom));

    auto* ok = Named(new QPushButton(QStringLiteral("了解(&O)"), this), kOk);
    ok->setDefault(true);
    auto* cancel = Named(new QPushButton(QStringLiteral("ｷｬﾝｾﾙ(&C)"), this), kCancel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* right = new QVBoxLayout;
    right->addWidget(style);
    right->addWidget(show);
    right->addStretch();
    right->addLayout(buttons);

    auto* lower = new QHBoxLayout;
    lower->addLayout(left);
    lower->addLayout(right);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(images);
    layout->addLayout(lower);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Push buttons in a dialog are auto-default unless told otherwise; switching that off keeps
    // Enter on OK while the user types in the edits.
    for (QPushButton* b : findChildren<QPushButton*>())
        if (b != ok) b->setAutoDefault(false);
    // activated reports the user's choice but not setCurrentIndex, so refilling the combo in code
    // does not run OnSelectLine.
    connect(m_combo, &QComboBox::activated, this, [this](int i) { OnSelectLine(i); });
    // Looks the button up by id, so the widgets must have been created and named before the calls
    // below.
    auto click = [this](int id, std::function<void()> f) {
        connect(findChild<QAbstractButton*>(Id(id)), &QAbstractButton::clicked, this, [f = std::move(f)] { f(); });
    };
    click(kLearn, [this] { OnLearn(); });
    click(kLearnAll, [this] { OnLearnAll(); });
    click(kLearnNone, [this] { OnLearnNone(); });
    click(kFontButton, [this] { OnFont(); });
    click(kUpdateText, [this] { OnUpdateText(); });
    click(kRecognize, [this] { OnRecognize(); });
    click(kJapanese, [this] { OnCharSet(1); });
    click(kAlnum, [this] { OnCharSet(2); });
    click(kBoth, [this] { OnCharSet(3); });
    click(kFixedCheck, [this] { OnFixedSize(); });
    // The three display modes store nothing themselves; Layout reads which one is checked. The two
    // direction buttons have no handler, and their state is read when Layout, the zoom painting or
    // OnRecognize next runs.
    for (int id : {kShowAll, kShowCurrent, kShowZoom}) click(id, [this] {
            Layout();
            m_afterFrame->update();
        });
    click(kCharEdit, [this] { OnCharEdit(); });
    click(kOk, [this] { OnOK(); });
    click(kCancel, [this] { OnCancel(); });
}

// Uses the same numbers as OnCharSet: 1 Japanese, 2 alphanumeric, 3 both. Japanese is also the
// answer when no button is checked.
int CDlgOcrImage::CharSet() const { return Checked(*this, kAlnum) ? 2 : Checked(*this, kBoth) ? 3 : 1; }
bool CDlgOcrImage::Vertical() const { return Checked(*this, kVertical); }

// Adds one entry per line in line order, so a combo index is a line number; a line without text
// still gets an empty entry to keep that true. Clearing loses the selection, so callers set the
// index again afterwards.
void CDlgOcrImage::FillCombo() {
    m_combo->clear();
    for (int i = 0; i < m_lines.GetLineCount(); ++i) {
        const char* text = m_lines.GetLineText(i);
        m_combo->addItem(text ? Unicode(text) : QString());
    }
}

void CDlgOcrImage::ShowPage() {
    findChild<QLabel*>(Id(kPageText))->setText(QStringLiteral("%1/%2").arg(m_nCurLine + 1).arg(m_lines.GetLineCount()));
    m_nothingRead->setText(m_lines.GetLineCount() == 0 ? QStringLiteral("文字が認識できませんでした。") : QString());
    SetChecked(*this, kLearn, m_lines.GetLearn(m_nCurLine) != 0);
}

void CDlgOcrImage::OnInitDialog() {
    SetChecked(*this, kShowAll, true);
    m_engine.GetImageExtent(&m_nWidth, &m_nHeight);
    m_before = ImageOfDib(m_engine.GetBitmap());
    // When there is no bitmap but the size is known, a white sheet takes its place so that Layout
    // has something to draw on. With no size either, m_before stays null and Layout returns at
    // once.
    if (m_before.isNull() && m_nWidth > 0 && m_nHeight > 0) {
        m_before = QImage(m_nWidth, m_nHeight, QImage::Format_RGB32);
        m_before.fill(Qt::white);
    }
    FillCombo();
    m_combo->setCurrentIndex(m_lines.GetLineCount() > 0 ? 0 : -1);
    // Starts false for an empty list, which would otherwise count as having every line marked for
    // learning.
    bool all = m_lines.GetLineCount() > 0;
    for (int i = 0; i < m_lines.GetLineCount(); ++i) all = all && m_lines.GetLearn(i) != 0;
    SetChecked(*this, kLearnAll, all);

    const double r = SizeFactor();
    for (int i = 0; i < m_lines.GetLineCount(); ++i) {
        double w = 0, h = 0;
        if (!m_lines.GetCharSize(i, 0, &w, &h)) continue;
        gdi::LOGFONT lf = m_lines.GetLine(i)->font;
        // The height follows the line's first character: 40 pixels on a page factor of 0.707 gives
        // 43 * 0.707 + 0.5, cut to 30 and stored as -30. In a LOGFONT a negative height means the
        // character height, not that of the cell.
        lf.lfHeight = -static_cast<int>((h + 3) * r + 0.5);
        m_lines.SetLineFont(i, lf);
    }

    const int mode = m_engine.GetMode();
    SetChecked(*this, kJapanese, mode == 1);
    // Mode 3 is split by the character kind: 2 shows as alphanumeric and 1 as both. These buttons
    // must be set before Layout runs below, as it reads them through CharSet and Vertical.
    SetChecked(*this, kAlnum, mode == 2 || (mode == 3 && m_engine.GetCharKind() == 2));
    SetChecked(*this, kBoth, mode == 3 && m_engine.GetCharKind() == 1);
    SetChecked(*this, kHorizontal, m_engine.GetStyle() == 2);
    SetChecked(*this, kVertical, m_engine.GetStyle() == 3);

    m_nCurLine = 0;
    ShowPage();
    Layout();
    // Taken after Layout, which stores an adjusted font in the lines it draws.
    if (const ocr::OcrLine* line = m_lines.GetLine(0)) m_lf = line->font;
    findChild<QLineEdit*>(Id(kLineEdit))->setText(m_combo->count() ? m_combo->itemText(0) : QString());

    SetChecked(*this, kFixedCheck, m_engine.GetUseFixedSize() != 0);
    char size[64];
    std::snprintf(size, sizeof size, "%.1f", m_engine.GetFixedSize());
    auto* edit = findChild<QLineEdit*>(Id(kFixedEdit));
    // snprintf may write a decimal comma, depending on the locale, but OnUpdateText reads the edit
    // with from_chars, which accepts a point.
    edit->setText(QString::fromLatin1(size).replace(QLatin1Char(','), QLatin1Char('.')));
    edit->setEnabled(m_engine.GetUseFixedSize() != 0);
}

// Redraws the after picture and refreshes the zoom data. For each line it settles the face, angle
// and height, stores that font back in the line, then draws the text at the position of its
// recognised boxes. The combo, the edit and the learn boxes are not touched.
void CDlgOcrImage::Layout() {
    if (m_before.isNull()) return;
    // Drawing starts from a clean copy each time, so the text of the previous pass does not remain
    // in the picture.
    m_after = m_before.copy();
    m_afterFrame->update();
    qtgdi::QtDc dc(m_after);
    const int set = CharSet();
    const bool vertical = Vertical();
    const double r = SizeFactor();
    const double dpi = settings::CurrentSettings().dpi;
    int ox = 0, oy = 0;
    // The offset is added to the character corners below to turn them into pixels of this picture.
    m_engine.GetImageOffset(&ox, &oy);
    const CPenPalette& palette = GetPenPalette();
    // Bottom alignment is the resting state of the loop; the branches that draw on the baseline
    // put it back when they are done.
    dc.SetTextAlign(gdi::TA_BOTTOM);
    dc.SetBkMode(gdi::TRANSPARENT);
    const bool all = Checked(*this, kShowAll);
    int lower = 0, top = 0;
    for (int i = 0; i < m_lines.GetLineCount(); ++i) {
        const ocr::OcrChar* c = m_lines.GetChar(i, 0);
        if (!c) break;
        gdi::LOGFONT lf = m_lines.GetLine(i)->font;
        const std::string_view face = gdi::FaceName(lf);
        const bool at = !face.empty() && face[0] == '@';
        // In CP932 a first byte of 0x80 or above is not ASCII, which here marks a face with a
        // Japanese name. A leading @ marks the variant of a face meant for vertical writing.
        const bool wide = !face.empty() && static_cast<unsigned char>(face[0]) >= 0x80;
        // With Japanese in the set, a face whose name is plain ASCII is replaced by kMsGothic and
        // the charset becomes Shift-JIS. For alphanumeric text an @ face is replaced instead, a
        // Japanese face is kept, both get the ANSI charset, and an ASCII face is left alone.
        if (set == 1 || set == 3) {
            if (!at && !wide) gdi::SetFaceName(lf, kMsGothic);
            lf.lfCharSet = gdi::SHIFTJIS_CHARSET;
        } else if (at) {
            gdi::SetFaceName(lf, kMsGothic);
            lf.lfCharSet = gdi::ANSI_CHARSET;
        } else if (wide) {
            lf.lfCharSet = gdi::ANSI_CHARSET;
        }
        // Tested again rather than using at, because the face may just have been replaced.
        const bool atFace = !gdi::FaceName(lf).empty() && gdi::FaceName(lf)[0] == '@';
        // Escapement counts tenths of a degree, so 2700 is 270 degrees and a character angle of
        // 1.5 becomes 15. Japanese text ignores the recognised angle.
        if (set == 1) lf.lfEscapement = vertical && atFace ? 2700 : 0;
        else lf.lfEscapement = static_cast<std::int32_t>(c->angle * 10);
        double charWidth = 0, charHeight = 0;
        m_lines.GetCharSize(i, 0, &charWidth, &charHeight);
        // The height in pixels plus 3, from the fixed size if that is on, else from the line's
        // first character.
        const double H = m_engine.GetUseFixedSize()
                             ? settings::UnitToPixel(settings::kUnitMM, m_engine.GetFixedSize(), dpi) + 3
                             : charHeight + 3;
        lf.lfHeight = -static_cast<int>(H * r + 0.5);
        m_lines.SetLineFont(i, lf);
        const int K = static_cast<int>(c->corners[1].x) + ox, L = static_cast<int>(c->corners[1].y) + oy;
        // The current line is drawn in the palette's selection colour, the others in entry 10.
        dc.SetTextColor(palette.Color(i == m_nCurLine ? palette.m_nSelectionIndex : 10));
        const char* text = m_lines.GetLineText(i);
        const std::string line = text ? text : "";
        // The picture is the image's own pixels: the line is drawn at the
        // lettering's size, not at the stored height, which the page's
        // shape scales.
        gdi::LOGFONT drawn = lf;
        // Takes the added 3 off again, so H = 43 draws at 40. The minimum of 1 matters because a
        // height of 0 would ask for the font's default size.
        drawn.lfHeight = -std::max(1, static_cast<int>(H - 3 + 0.5));
        // Text runs downwards just for the Japanese set with vertical checked; the other sets are
        // drawn across, whatever the direction button says.
        const bool across = set != 1 || !vertical;
        const QPoint origin = across ? OverLettering(drawn, line, K, L, !m_engine.GetUseFixedSize()) : QPoint(K, L);
        // Vertical text: a character's step is the lettering's own.
        int s = std::abs(drawn.lfHeight);
        if (const ocr::OcrChar* next = m_lines.GetChar(i, 1))
            s = std::max(1, static_cast<int>(next->corners[1].y - c->corners[1].y));
        // Drawing alone depends on this test. Fonts are stored and the zoom data kept even for
        // lines that are not shown.
        if (all || i == m_nCurLine) {
            dc.SelectFont(drawn);
            if (across) {
                dc.SetTextAlign(gdi::TA_BASELINE);
                dc.TextOut(origin.x(), origin.y(), line);
                dc.SetTextAlign(gdi::TA_BOTTOM);
            } else if (atFace) {
                // An @ face is drawn as one turned string, so its start is shifted right by the
                // height less the pitch reduction: K = 100, height 40 and reduction 11 give 129.
                dc.TextOut(K + std::abs(drawn.lfHeight) - PitchReduction(), L, line);
            } else {
                // One below the other from the first, each over its own
                // lettering; characters past the line's boxes (an edited
                // text) keep the last step.
                const std::string full = ocr::ToFullWidth(line);
                dc.SetTextAlign(gdi::TA_BASELINE);
                int x = K, y = L;
                // Full-width text has two bytes per character, so bytes 4 and 5 are character 2,
                // whose own box gives the position. The bound j + 2 keeps substr on whole pairs.
                for (std::size_t j = 0; j + 2 <= full.size(); j += 2) {
                    if (const ocr::OcrChar* own = m_lines.GetChar(i, static_cast<int>(j / 2))) {
                        x = static_cast<int>(own->corners[1].x) + ox;
                        y = static_cast<int>(own->corners[1].y) + oy;
                    } else {
                        // x is left as it was, so extra characters continue straight down from the
                        // last box.
                        y += s;
                    }
                    const std::string glyph = full.substr(j, 2);
                    const QPoint at = OverLettering(drawn, glyph, x, y, j == 0 && !m_engine.GetUseFixedSize());
                    dc.SelectFont(drawn);
                    dc.TextOut(at.x(), at.y(), glyph);
                }
                dc.SetTextAlign(gdi::TA_BOTTOM);
            }
        }
        if (i == m_nCurLine) {
            m_nZoomX = K;
            top = static_cast<int>(c->corners[0].y) + oy;
            // Both start as the size of one character; the zoom code after the loop stretches the
            // one along the text by the number of characters.
            m_dZoomWidth = m_dZoomHeight = std::abs(drawn.lfHeight);
            // L less the character height is about the top of the first character, the starting
            // point for vertical zoom, held at the picture's edge.
            lower = std::max(0, L - std::abs(drawn.lfHeight));
        }
    }
    m_bZoom = Checked(*this, kShowZoom) ? 1 : 0;
    if (m_bZoom) {
        const char* text = m_lines.GetLineText(m_nCurLine);
        const std::string line = text ? text : "";
        // Counts characters as pairs of full-width bytes, except outside the Japanese set with
        // character kind 1, where the plain byte count is used. Five full-width characters at 40
        // pixels make a zoom length of 200.
        const std::size_t n = set == 1 || m_engine.GetCharKind() != 1 ? ocr::ToFullWidth(line).size() / 2 : line.size();
        if (vertical && set == 1) {
            m_dZoomHeight *= static_cast<double>(n);
            m_nZoomY = lower;
        } else {
            m_dZoomWidth *= static_cast<double>(n);
            m_nZoomY = top;
        }
    }
}

void CDlgOcrImage::OnSelectLine(int line) {
    // Also turns away -1, the combo's index for no entry.
    if (line < 0 || line >= m_lines.GetLineCount()) return;
    m_nCurLine = line;
    ShowPage();
    Layout();
    findChild<QLineEdit*>(Id(kLineEdit))->setText(m_combo->itemText(line));
}

void CDlgOcrImage::OnLearn() {
    const bool on = Checked(*this, kLearn);
    m_lines.SetLearn(m_nCurLine, on ? 1 : 0);
    // Marking one line contradicts "none", and unmarking one contradicts "all", so just the box
    // that has become untrue is cleared. Marking the last open line does not tick "all" by itself.
    if (on) SetChecked(*this, kLearnNone, false);
    else SetChecked(*this, kLearnAll, false);
}

void CDlgOcrImage::OnLearnAll() {
    m_lines.SetLearnAll(1);
    SetChecked(*this, kLearn, true);
    // Ticked again on purpose: a click on a box that was already ticked has just cleared it, yet
    // the lines are all marked. OnLearnNone does the same for its own box.
    SetChecked(*this, kLearnAll, true);
    SetChecked(*this, kLearnNone, false);
}

void CDlgOcrImage::OnLearnNone() {
    m_lines.SetLearnAll(0);
    SetChecked(*this, kLearn, false);
    SetChecked(*this, kLearnAll, false);
    SetChecked(*this, kLearnNone, true);
}

void CDlgOcrImage::OnFont() {
    if (const ocr::OcrLine* line = m_lines.GetLine(m_nCurLine)) m_lf = line->font;
    // Goes into the shared text style before the font dialog opens, so that style agrees with the
    // engine's setting by then.
    settings::CurrentTextStyle().bFixedTextSize = m_engine.GetUseFixedSize();
    // After a cancel m_lf holds the line's old font again, so the steps below write the same font
    // back. OnUpdateText still takes over whatever text is in the edit.
    ChooseFont(m_lf, this, 0);
    m_lines.SetLineFont(m_nCurLine, m_lf);
    OnUpdateText();
}

void CDlgOcrImage::OnUpdateText() {
    const std::string text = text::Utf8ToCp932Lossy(findChild<QLineEdit*>(Id(kLineEdit))->text().toStdString());
    int length = 0;
    // The text is stored before the size is checked, so a bad size below leaves the new text in
    // the line and in the combo but skips the redraw.
    m_lines.SetLineText(m_nCurLine, &length, text.c_str(), &m_lf);
    FillCombo();
    m_combo->setCurrentIndex(m_nCurLine);
    if (m_engine.GetUseFixedSize()) {
        auto* edit = findChild<QLineEdit*>(Id(kFixedEdit));
        const std::string s = edit->text().trimmed().toStdString();
        double size = 0;
        // from_chars stops at the first character that is not part of the number, and comparing
        // end with the end of the text refuses leftovers: 3.5 is accepted and 3.5mm is not.
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), size);
        // The negated comparison refuses NaN along with sizes under the minimum; 0.8 itself
        // passes.
        if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !(size >= kMinFixedSize)) {
            message::MessageBox("入力した文字サイズが不正です。", message::MB_OK);
            edit->setFocus();
            edit->selectAll();
            return;
        }
        m_engine.SetFixedSize(size);
    }
    Layout();
    m_afterFrame->update();
}

void CDlgOcrImage::OnRecognize() {
    m_engine.Rerecognize(Checked(*this, kJapanese), Checked(*this, kAlnum), Checked(*this, kBoth),
                         Checked(*this, kHorizontal), Checked(*this, kVertical));
    // Recognition may return fewer lines than before, so the old line number cannot be kept.
    m_nCurLine = 0;
    FillCombo();
    m_combo->setCurrentIndex(m_combo->count() ? 0 : -1);
    // Must come before OnUpdateText, which writes the edit's text into the current line; otherwise
    // the text of the earlier reading would overwrite the new first line.
    findChild<QLineEdit*>(Id(kLineEdit))->setText(m_combo->count() ? m_combo->itemText(0) : QString());
    ShowPage();
    OnUpdateText();
}

void CDlgOcrImage::OnCharSet(int mode) {
    SetChecked(*this, mode == 1 ? kJapanese : mode == 2 ? kAlnum : kBoth, true);
    // Tells the engine the mode but does not read the picture again; that waits for OnRecognize.
    m_engine.SetMode(mode);
}

void CDlgOcrImage::OnFixedSize() {
    const bool on = Checked(*this, kFixedCheck);
    findChild<QLineEdit*>(Id(kFixedEdit))->setEnabled(on);
    // Switches the setting without redrawing. A size typed in the edit reaches the engine when
    // OnUpdateText next runs.
    m_engine.SetUseFixedSize(on ? 1 : 0);
}

void CDlgOcrImage::OnCharEdit() {
    SetChecked(*this, kLearn, m_lines.GetLearn(m_nCurLine) != 0);
    CDlgOcrCharEdit edit(m_lines, this);
    edit.m_nLine = m_nCurLine;
    // On cancel nothing was stored, so there is nothing to refresh.
    if (edit.DoModal() != kOk) return;
    FillCombo();
    m_combo->setCurrentIndex(m_nCurLine);
    Layout();
    m_afterFrame->update();
}

}  // namespace tw::dialogs
