#include "dialogs/recog_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "dialogs/dialog_parts.h"
#include "dialogs/font_dialog.h"
#include "document/region_recognition.h"
#include "entities/pen_palette.h"
#include "platform/qt/qt_dc.h"
#include "platform/text/cp932.h"
#include "settings/settings.h"
#include "settings/text_style.h"

namespace tw::dialogs {

namespace {

constexpr int kGlyphFrame = 3122, kBeforeFrame = 3122, kAfterFrame = 3123;
constexpr int kConfidence = 3130, kAngle = 3131, kChar = 3133;
constexpr int kCombo = 3124, kPageText = 3089, kLearnGroup = 3135;
constexpr int kLearn = 3125, kLearnAll = 3126, kLearnNone = 3127, kCharEdit = 3606;
constexpr int kEditText = 3128, kFontButton = 3031;
constexpr int kString = 3087, kFixedCheck = 3229, kSizeEdit = 3025, kUnit = 3095;
constexpr int kGlyphSize = 200;
constexpr const char* kMsGothic = "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";  // ＭＳ ゴシック

QString Id(int id) { return QString::number(id); }

template <typename W>
W* Named(W* w, int id) {
    w->setObjectName(Id(id));
    return w;
}

QColor ColorOf(gdi::COLORREF c) { return QColor(gdi::GetRValue(c), gdi::GetGValue(c), gdi::GetBValue(c)); }

QImage ImageOfDib(const gdi::Dib* dib) {
    if (!dib || !dib->IsValid()) return {};
    QImage image(dib->width, dib->Rows(), QImage::Format_RGB32);
    for (int y = 0; y < dib->Rows(); ++y) {
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < dib->width; ++x) {
            const gdi::COLORREF c = dib->Pixel(x, y);
            out[x] = qRgb(gdi::GetRValue(c), gdi::GetGValue(c), gdi::GetBValue(c));
        }
    }
    return image;
}

void CopyIntoDib(const QImage& image, gdi::Dib* dib) {
    if (!dib || dib->bitCount != 32 || dib->width != image.width() || dib->Rows() != image.height()) return;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            dib->SetPixel(x, y, gdi::RGB(qRed(c), qGreen(c), qBlue(c)));
        }
}

// A frame that shows a picture scaled into itself, 2 pixels short of its
// size, at the picture's own aspect and centred: a region's strip of
// lettering stretched to the frame's shape stood several times too tall.
class ImageFrame : public QWidget {
public:
    ImageFrame(int id, QWidget* parent, QSize size, std::function<const QImage*()> image)
        : QWidget(parent), image_(std::move(image)) {
        setObjectName(Id(id));
        setFixedSize(size);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        p.setPen(palette().mid().color());
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        const QImage* image = image_();
        if (!image || image->isNull()) return;
        const QSize area(width() - 2, height() - 2);
        const QSize fit = image->size().scaled(area, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        p.drawImage(QRect(QPoint((area.width() - fit.width()) / 2, (area.height() - fit.height()) / 2), fit), *image);
    }

private:
    std::function<const QImage*()> image_;
};

QPushButton* Button(QWidget* parent, const char* text, int id) {
    auto* b = Named(new QPushButton(QString::fromUtf8(text), parent), id);
    b->setAutoDefault(false);
    return b;
}

void SetChecked(QWidget& d, int id, bool on) {
    if (auto* b = d.findChild<QAbstractButton*>(Id(id))) b->setChecked(on);
}

void Enable(QWidget& d, int id, bool on) {
    if (auto* w = d.findChild<QWidget*>(Id(id))) w->setEnabled(on);
}

// The font dialog on lf with screen and scalable fonts only; cancel keeps
// lf; afterwards the precision, quality and pitch the text entities take.
void ChooseFont(gdi::LOGFONT& lf, QWidget* parent, int disable) {
    const gdi::LOGFONT kept = lf;
    CDlgFont dialog(&lf, parent);
    dialog.m_nDisable = disable;
    if (dialog.DoModal() != ui::Dialog::kOk) lf = kept;
    lf.lfOutPrecision = 0;
    lf.lfClipPrecision = 0;
    lf.lfQuality = 1;
    lf.lfPitchAndFamily = 1;
}

// The glyph picture and the colour its span routines paint in.
QImage g_glyph;
QRgb g_spanColour = 0;

// Paints xStart to xEnd - 1 of row y; the end stays unpainted as a line's
// end point does.
void PaintSpan(int xStart, int xEnd, int y) {
    if (y < 0 || y >= g_glyph.height()) return;
    const int from = std::max(0, xStart), to = std::min(g_glyph.width(), xEnd);
    auto* row = reinterpret_cast<QRgb*>(g_glyph.scanLine(y));
    for (int x = from; x < to; ++x) row[x] = g_spanColour;
}
void DrawGlyphSpanA(int xStart, int xEnd, int y) { PaintSpan(xStart, xEnd, y); }
void DrawGlyphSpanB(int xStart, int xEnd, int y) { PaintSpan(xStart, xEnd, y); }

}  // namespace

// --- 351

CDlgCharVerify::CDlgCharVerify(QWidget* parent) : ui::Dialog(parent) {
    setObjectName(QStringLiteral("351"));
    setWindowTitle(QStringLiteral("文字単位認識"));
    auto* glyph = new ImageFrame(kGlyphFrame, this, QSize(kGlyphSize + 2, kGlyphSize + 2),
                                 [this] { return m_pGlyph; });
    auto* grid = new QGridLayout;
    auto row = [&](int r, const char* label, int id, const char* unit) {
        auto* edit = Named(new QLineEdit(this), id);
        edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000.000")) + 12);
        auto* l = new QLabel(QString::fromUtf8(label), this);
        l->setBuddy(edit);
        grid->addWidget(l, r, 0);
        grid->addWidget(edit, r, 1);
        if (unit) grid->addWidget(new QLabel(QString::fromUtf8(unit), this), r, 2);
        return edit;
    };
    row(0, "文字(&S):", kChar, nullptr)->setMaxLength(1);
    row(1, "信用度(&N):", kConfidence, "%")->setEnabled(false);
    row(2, "角度(&A):", kAngle, "Deg");
    auto* ok = Named(new QPushButton(QStringLiteral("了解(&O)"), this), kOk);
    ok->setDefault(true);
    auto* cancel = Button(this, "ｷｬﾝｾﾙ(&C)", kCancel);
    auto* ignore = Button(this, "無視(&Q)", kIgnore);
    auto* buttons = new QVBoxLayout;
    buttons->addLayout(grid);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(ignore);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(glyph, 0, Qt::AlignTop);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(ignore, &QPushButton::clicked, this, [this] { EndDialog(kIgnore); });
}

void CDlgCharVerify::Setup(double angle, int confidence, const QImage* glyph, const std::string& character,
                           std::uint16_t lockFlags) {
    m_dAngle = angle;
    m_nConfidence = confidence;
    m_pGlyph = glyph;
    m_strChar = character;
    m_nLock = lockFlags;
}

void CDlgCharVerify::DoDataExchange(ui::DataExchange& dx) {
    dx.Double(kAngle, m_dAngle);
    dx.Text932(kChar, m_strChar, 1);
    dx.Int(kConfidence, m_nConfidence);
    dx.Range(kConfidence, m_nConfidence, 0, 100);
}

void CDlgCharVerify::OnInitDialog() {
    Enable(*this, kChar, !(m_nLock & kLockChar));
    Enable(*this, kAngle, !(m_nLock & kLockAngle));
}

void CDlgCharVerify::OnOK() {
    if (!UpdateData(true)) return;
    if (m_strChar.empty()) return;
    EndDialog(kOk);
}

const QImage& LastGlyphPicture() { return g_glyph; }

int ConfirmChar(IcrDrawFunction drawContext, IcrDrawFunction drawGlyph, std::string& character, int lockFlags) {
    g_glyph = QImage(kGlyphSize, kGlyphSize, QImage::Format_RGB32);
    if (g_glyph.isNull()) return 0;
    g_glyph.fill(Qt::white);
    const CPenPalette& palette = GetPenPalette();
    g_spanColour = ColorOf(palette.Color(0)).rgb();
    if (drawContext) drawContext(kGlyphSize, kGlyphSize, DrawGlyphSpanA);
    g_spanColour = ColorOf(palette.Color(palette.m_nSelectionIndex)).rgb();
    if (drawGlyph) drawGlyph(kGlyphSize, kGlyphSize, DrawGlyphSpanB);

    document::RegionRecognition& shared = document::CurrentRegion();
    CDlgCharVerify dialog;
    dialog.Setup(shared.ConfirmAngle, shared.ConfirmConfidence, &g_glyph, character,
                 static_cast<std::uint16_t>(lockFlags));
    const int result = dialog.DoModal();
    character = dialog.m_strChar;
    shared.ConfirmAngle = dialog.m_dAngle;
    return result == CDlgCharVerify::kIgnore ? -1 : result == ui::Dialog::kOk ? 1 : 0;
}

// --- 349

CDlgRecogCharEdit::CDlgRecogCharEdit(QWidget* parent) : ui::Dialog(parent) {
    setObjectName(QStringLiteral("349"));
    setWindowTitle(QStringLiteral("認識文字変更"));
    auto* label = new QLabel(QStringLiteral("認識文字(T):"), this);
    auto* edit = Named(new QLineEdit(this), kEditText);
    edit->setMinimumWidth(260);
    label->setBuddy(edit);
    auto* font = Button(this, "フォント(&F)...", kFontButton);
    auto* ok = Named(new QPushButton(QStringLiteral("了解(&O)"), this), kOk);
    ok->setDefault(true);
    auto* cancel = Button(this, "ｷｬﾝｾﾙ(&C)", kCancel);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(font);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(edit);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(font, &QPushButton::clicked, this, [this] { OnFont(); });
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

void CDlgRecogCharEdit::Setup(const std::string& text, const gdi::LOGFONT& font) {
    m_strText = text;
    m_lf = m_lfStart = font;
}

void CDlgRecogCharEdit::DoDataExchange(ui::DataExchange& dx) { dx.Text932(kEditText, m_strText, 256); }

void CDlgRecogCharEdit::OnOK() {
    if (!UpdateData(true) || m_strText.empty()) return;
    EndDialog(kOk);
}

void CDlgRecogCharEdit::OnCancel() {
    m_lf = m_lfStart;
    ui::Dialog::OnCancel();
}

void CDlgRecogCharEdit::OnFont() { ChooseFont(m_lf, this, CDlgFont::kDisableSize); }

// --- 348

CDlgRecogImage::CDlgRecogImage(QWidget* parent) : ui::Dialog(parent) {
    setObjectName(QStringLiteral("348"));
    setWindowTitle(QStringLiteral("文字認識イメージ"));
    auto* before = new ImageFrame(kBeforeFrame, this, QSize(262, 162), [this] { return &m_before; });
    m_afterFrame = new ImageFrame(kAfterFrame, this, QSize(262, 162), [this] { return &m_after; });
    auto* images = new QGridLayout;
    images->addWidget(new QLabel(QStringLiteral("変更前ラスタ図形:"), this), 0, 0);
    images->addWidget(new QLabel(QStringLiteral("変更後ベクタ図形:"), this), 0, 1);
    images->addWidget(before, 1, 0);
    images->addWidget(m_afterFrame, 1, 1);

    m_combo = Named(new QComboBox(this), kCombo);
    m_combo->setMinimumWidth(220);
    auto* comboLabel = new QLabel(QStringLiteral("認識文字(&V):"), this);
    comboLabel->setBuddy(m_combo);
    auto* edit = Button(this, "...", kCharEdit);
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
    auto* page = Named(new QLabel(QStringLiteral("1/1"), this), kPageText);
    auto* stringRow = new QHBoxLayout;
    stringRow->addWidget(comboLabel);
    stringRow->addWidget(m_combo, 1);
    stringRow->addWidget(edit);
    stringRow->addWidget(page);

    auto* learn = Named(new QGroupBox(QStringLiteral("学習設定"), this), kLearnGroup);
    auto* learnRow = new QHBoxLayout(learn);
    learnRow->addWidget(Named(new QCheckBox(QStringLiteral("現在文字学習(&T)"), learn), kLearn));
    learnRow->addWidget(Named(new QCheckBox(QStringLiteral("全て(&A)"), learn), kLearnAll));
    learnRow->addWidget(Named(new QCheckBox(QStringLiteral("全てしない(&X)"), learn), kLearnNone));

    auto* ok = Named(new QPushButton(QStringLiteral("了解(&O)"), this), kOk);
    ok->setDefault(true);
    auto* cancel = Button(this, "ｷｬﾝｾﾙ(&C)", kCancel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(images);
    layout->addLayout(stringRow);
    layout->addWidget(learn);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_combo, &QComboBox::activated, this, [this](int i) { OnSelect(i); });
    auto click = [this](int id, std::function<void()> f) {
        connect(findChild<QAbstractButton*>(Id(id)), &QAbstractButton::clicked, this, [f = std::move(f)] { f(); });
    };
    click(kLearn, [this] { OnLearn(); });
    click(kLearnAll, [this] { OnLearnAll(); });
    click(kLearnNone, [this] { OnLearnNone(); });
    click(kCharEdit, [this] { OnCharEdit(); });
    click(kOk, [this] { OnOK(); });
    click(kCancel, [this] { OnCancel(); });
}

void CDlgRecogImage::SetImages(int width, int height, const gdi::Dib* before, gdi::Dib* base) {
    m_nWidth = width;
    m_nHeight = height;
    m_before = ImageOfDib(before);
    m_base = ImageOfDib(base);
    m_pBase = base;
}

int CDlgRecogImage::SetItems(int count, const gdi::Point* positions, const gdi::LOGFONT* fonts,
                             const char* const* strings, const double* heights) {
    if (count <= 0) return 0;
    const auto n = static_cast<std::size_t>(count);
    m_nCount = count;
    m_positions.assign(positions, positions + n);
    m_fonts.assign(fonts, fonts + n);
    m_strings.clear();
    for (std::size_t i = 0; i < n; ++i) m_strings.emplace_back(strings[i] ? strings[i] : "");
    m_heights.assign(heights, heights + n);
    m_learn.assign(n, settings::CurrentSettings().textConvert.train ? 1 : 0);
    return 1;
}

int CDlgRecogImage::Current() const { return m_combo->currentIndex(); }

void CDlgRecogImage::OnInitDialog() {
    for (const std::string& s : m_strings) m_combo->addItem(QString::fromStdString(text::Cp932ToUtf8Lossy(s)));
    if (m_nCount > 0) m_combo->setCurrentIndex(0);
    ShowLearnFlags();
    findChild<QLabel*>(Id(kPageText))->setText(QStringLiteral("%1/%2").arg(1).arg(m_nCount));
    RedrawAll();
    DrawCurrent();
    if (!settings::CurrentSettings().textConvert.train)
        for (int id : {kLearnGroup, kLearn, kLearnAll, kLearnNone}) Enable(*this, id, false);
}

void CDlgRecogImage::ShowLearnFlags() {
    const int i = Current();
    if (i < 0 || i >= m_nCount) return;
    const bool all = std::all_of(m_learn.begin(), m_learn.end(), [](int f) { return f != 0; });
    const bool none = std::none_of(m_learn.begin(), m_learn.end(), [](int f) { return f != 0; });
    SetChecked(*this, kLearn, m_learn[static_cast<std::size_t>(i)] != 0);
    SetChecked(*this, kLearnAll, all);
    SetChecked(*this, kLearnNone, none);
}

void CDlgRecogImage::DrawString(gdi::Dc& dc, std::size_t i, const std::string& text) const {
    gdi::LOGFONT lf = m_fonts[i];
    const QPoint at = OverLettering(lf, text, m_positions[i].x, m_positions[i].y, true);
    dc.SelectFont(lf);
    dc.SetTextAlign(gdi::TA_BASELINE);
    dc.TextOut(at.x(), at.y(), text);
}

void CDlgRecogImage::DrawCurrent() {
    m_after = m_base.isNull() ? QImage() : m_base.copy();
    const int i = Current();
    if (!m_after.isNull() && i >= 0 && i < m_nCount) {
        qtgdi::QtDc dc(m_after);
        dc.SetBkMode(gdi::TRANSPARENT);
        const CPenPalette& palette = GetPenPalette();
        dc.SetTextColor(palette.Color(palette.m_nSelectionIndex));
        DrawString(dc, static_cast<std::size_t>(i), text::Utf8ToCp932Lossy(m_combo->currentText().toStdString()));
    }
    m_afterFrame->update();
}

void CDlgRecogImage::RedrawAll() {
    m_base = m_before.copy();
    if (m_base.isNull()) return;
    {
        qtgdi::QtDc dc(m_base);
        dc.SetBkMode(gdi::TRANSPARENT);
        dc.SetTextColor(GetPenPalette().Color(10));
        for (std::size_t i = 0; i < m_strings.size(); ++i) DrawString(dc, i, m_strings[i]);
    }
    CopyIntoDib(m_base, m_pBase);
}

void CDlgRecogImage::OnSelect(int index) {
    if (index < 0 || index >= m_nCount) return;
    if (m_combo->currentIndex() != index) m_combo->setCurrentIndex(index);
    ShowLearnFlags();
    findChild<QLabel*>(Id(kPageText))->setText(QStringLiteral("%1/%2").arg(index + 1).arg(m_nCount));
    DrawCurrent();
    m_afterFrame->repaint();
}

void CDlgRecogImage::OnLearn() {
    const int i = Current();
    if (i < 0 || i >= m_nCount) return;
    m_learn[static_cast<std::size_t>(i)] = !m_learn[static_cast<std::size_t>(i)];
    ShowLearnFlags();
}

void CDlgRecogImage::OnLearnAll() {
    std::fill(m_learn.begin(), m_learn.end(), 1);
    ShowLearnFlags();
}

void CDlgRecogImage::OnLearnNone() {
    std::fill(m_learn.begin(), m_learn.end(), 0);
    ShowLearnFlags();
}

void CDlgRecogImage::OnCharEdit() {
    const int i = Current();
    if (i < 0 || i >= m_nCount) return;
    const auto k = static_cast<std::size_t>(i);
    gdi::LOGFONT lf = m_fonts[k];
    lf.lfHeight = static_cast<std::int32_t>(m_heights[k]);
    CDlgRecogCharEdit edit(this);
    edit.Setup(text::Utf8ToCp932Lossy(m_combo->currentText().toStdString()), lf);
    if (edit.DoModal() != kOk) return;
    m_strings[k] = edit.m_strText;
    const std::int32_t height = m_fonts[k].lfHeight;
    m_fonts[k] = edit.m_lf;
    m_fonts[k].lfHeight = height;
    m_combo->setItemText(i, QString::fromStdString(text::Cp932ToUtf8Lossy(edit.m_strText)));
    m_combo->setCurrentIndex(i);
    RedrawAll();
    DrawCurrent();
    m_afterFrame->repaint();
}

// --- 329

CDlgRecogString::CDlgRecogString(QWidget* parent) : ui::Dialog(parent) {
    setObjectName(QStringLiteral("329"));
    setWindowTitle(QStringLiteral("認識文字列"));
    m_lf.lfHeight = 10;
    m_lf.lfWeight = 400;
    m_lf.lfCharSet = 128;
    m_lf.lfQuality = 1;
    m_lf.lfPitchAndFamily = 1;
    gdi::SetFaceName(m_lf, kMsGothic);
    const settings::TextStyle& style = settings::CurrentTextStyle();
    m_dSize = style.dFixedTextSize;
    m_bFixed = style.bFixedTextSize;

    auto* page = Named(new QLabel(QStringLiteral("1/1"), this), kPageText);
    auto* label = new QLabel(QStringLiteral("文字列(&T):"), this);
    auto* edit = Named(new QLineEdit(this), kString);
    edit->setMinimumWidth(280);
    label->setBuddy(edit);
    auto* fixed = Named(new QCheckBox(QStringLiteral("文字サイズ固定(&S)"), this), kFixedCheck);
    auto* size = Named(new QLineEdit(this), kSizeEdit);
    size->setFixedWidth(size->fontMetrics().horizontalAdvance(QStringLiteral("00000.000")) + 12);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(fixed);
    sizeRow->addWidget(size);
    sizeRow->addWidget(Named(new QLabel(QStringLiteral("mm"), this), kUnit));
    sizeRow->addStretch();
    auto* font = Button(this, "フォント(&F)...", kFontButton);
    sizeRow->addWidget(font);

    auto* ok = Named(new QPushButton(QStringLiteral("了解(&O)"), this), kOk);
    ok->setDefault(true);
    auto* cancel = Button(this, "ｷｬﾝｾﾙ(&C)", kCancel);
    auto* stop = Button(this, "中止(&S)", kStop);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(stop);
    buttons->addStretch();

    auto* left = new QVBoxLayout;
    auto* top = new QHBoxLayout;
    top->addWidget(label);
    top->addStretch();
    top->addWidget(page);
    left->addLayout(top);
    left->addWidget(edit);
    left->addLayout(sizeRow);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(stop, &QPushButton::clicked, this, [this] { EndDialog(kStop); });
    connect(fixed, &QCheckBox::clicked, this, [this] { OnFixed(); });
    connect(font, &QPushButton::clicked, this, [this] { OnFont(); });
}

void CDlgRecogString::SetPageText(int count, int number) {
    m_strPage = QStringLiteral("%1/%2").arg(number).arg(count).toStdString();
}

void CDlgRecogString::SetString(const std::string& text, int height) {
    m_strText = text;
    if (height != 0) m_lf.lfHeight = height;
}

void CDlgRecogString::DoDataExchange(ui::DataExchange& dx) {
    dx.Text932(kString, m_strText, 256);
    dx.Double(kSizeEdit, m_dSize);
    dx.Range(kSizeEdit, m_dSize, 0.0, 10000.0);
    dx.Check(kFixedCheck, m_bFixed);
}

void CDlgRecogString::OnInitDialog() {
    Enable(*this, kSizeEdit, m_bFixed != 0);
    findChild<QLabel*>(Id(kPageText))->setText(QString::fromStdString(m_strPage));
}

void CDlgRecogString::OnOK() {
    auto* edit = findChild<QLineEdit*>(Id(kString));
    if (edit->text().isEmpty()) {
        edit->setFocus();
        return;
    }
    // The size becomes the shared text height only once every field passed:
    // a refused number must not reach the other text dialogs.
    if (!UpdateData(true)) return;
    settings::CurrentTextStyle().dFixedTextSize = m_dSize;
    EndDialog(kOk);
}

void CDlgRecogString::OnFixed() {
    if (!UpdateData(true)) return;
    Enable(*this, kSizeEdit, m_bFixed != 0);
    settings::CurrentTextStyle().bFixedTextSize = m_bFixed;
}

void CDlgRecogString::OnFont() {
    // Without a fixed size the size box stays free.
    ChooseFont(m_lf, this, settings::CurrentTextStyle().bFixedTextSize ? CDlgFont::kDisableSize : 0);
}

}  // namespace tw::dialogs
