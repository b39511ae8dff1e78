/*
 * Fills four controls from a LOGFONT and writes back those whose choice differs from the one found
 * at opening. The constructor builds the widgets and connects the three lists; OnInitDialog
 * selects the rows that match the record and remembers them in the initial fields; a row change in
 * a list redraws the sample through ShowSample; OnOK compares the rows with those fields before it
 * touches the record. Row numbers double as data: a size row indexes kPointSizes and a style row
 * packs bold and italic, so lists and tables must keep the same order.
 */
#include "dialogs/font_dialog.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "dialogs/dialog_parts.h"
#include "platform/qt/font_map.h"
#include "platform/text/cp932.h"
#include "settings/text_style.h"

namespace tw::dialogs {

namespace {

constexpr int kFaceList = 1136;
constexpr int kStyleList = 1137;
constexpr int kSizeList = 1138;
constexpr int kSizeLabel = 1090;
constexpr int kScriptLabel = 1094;
constexpr int kScriptBox = 1140;
constexpr int kSampleGroup = 1073;
constexpr int kSample = 1092;

// The size list is filled from here in order, so row i stands for kPointSizes[i] in OnInitDialog,
// ShowSample and OnOK alike.
constexpr int kPointSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
// The screen the sizes are counted on: 96 pixels an inch.
constexpr double kPixelsPerPoint = 96.0 / 72.0;

// The order carries meaning: rows 2 and 3 are bold, odd rows are italic. A style put in between
// would break the arithmetic in the methods that use the row.
const char* const kStyles[] = {"標準", "斜体", "太字", "太字 斜体"};

QString Id(int id) { return QString::number(id); }

QListWidget* List(int id, QWidget* parent) {
    auto* list = new QListWidget(parent);
    list->setObjectName(Id(id));
    return list;
}

QLabel* Label(int id, const char* text, QWidget* parent) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    // An id of 0 leaves the label without an object name. The size label needs one, as
    // OnInitDialog looks it up to hide it.
    if (id) label->setObjectName(Id(id));
    return label;
}

}  // namespace

std::vector<QString> CDlgFont::ScalableFaces() {
    std::vector<QString> faces;
    for (const QString& family : QFontDatabase::families()) {
        if (QFontDatabase::isPrivateFamily(family) || !QFontDatabase::isSmoothlyScalable(family)) continue;
        const auto cp932 = text::Utf8ToCp932(family.toStdString());
        // The record keeps the name as code page 932 bytes with a terminator, so a name of
        // LF_FACESIZE bytes is already one too long. A family without such a form could be drawn
        // but not stored.
        if (!cp932 || cp932->empty() || cp932->size() >= gdi::LF_FACESIZE) continue;
        faces.push_back(family);
    }
    // unique drops equal neighbours alone, so the sort has to come first.
    std::sort(faces.begin(), faces.end());
    faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
    return faces;
}

CDlgFont::CDlgFont(gdi::LOGFONT* lf, QWidget* parent) : ui::Dialog(parent), m_pLf(lf) {
    setObjectName(QStringLiteral("font"));
    setWindowTitle(QStringLiteral("フォント"));

    faces_ = List(kFaceList, this);
    styles_ = List(kStyleList, this);
    sizes_ = List(kSizeList, this);
    for (const char* style : kStyles) styles_->addItem(QString::fromUtf8(style));
    for (int pt : kPointSizes) sizes_->addItem(QString::number(pt));
    faces_->setMinimumWidth(faces_->fontMetrics().horizontalAdvance(QStringLiteral("Noto Sans CJK JP Medium")) + 30);
    styles_->setFixedWidth(styles_->fontMetrics().horizontalAdvance(QStringLiteral("太字 斜体")) + 40);
    sizes_->setFixedWidth(sizes_->fontMetrics().horizontalAdvance(QStringLiteral("000")) + 40);
    for (QListWidget* list : {faces_, styles_, sizes_}) list->setFixedHeight(150);

    auto* grid = new QGridLayout;
    QLabel* labels[] = {Label(0, "フォント名(&F):", this), Label(0, "スタイル(&Y):", this),
                        Label(kSizeLabel, "サイズ(&S):", this)};
    QListWidget* lists[] = {faces_, styles_, sizes_};
    for (int i = 0; i < 3; ++i) {
        // The buddy lets the & letter of a label move the focus to its list.
        labels[i]->setBuddy(lists[i]);
        grid->addWidget(labels[i], 0, i);
    }
    grid->addWidget(faces_, 1, 0);
    grid->addWidget(styles_, 1, 1);
    grid->addWidget(sizes_, 1, 2);

    auto* sampleGroup = new QGroupBox(QStringLiteral("サンプル"), this);
    sampleGroup->setObjectName(Id(kSampleGroup));
    auto* sampleLayout = new QVBoxLayout(sampleGroup);
    sample_ = new QLabel(QStringLiteral("Aaあぁアァ亜宇"), sampleGroup);
    sample_->setObjectName(Id(kSample));
    sample_->setAlignment(Qt::AlignCenter);
    sample_->setFixedHeight(70);
    sampleLayout->addWidget(sample_);

    script_ = new QComboBox(this);
    script_->setObjectName(Id(kScriptBox));
    script_->addItem(QStringLiteral("日本語"));
    script_->addItem(QStringLiteral("欧文"));
    auto* script = new QVBoxLayout;
    QLabel* scriptLabel = Label(kScriptLabel, "文字セット(&R):", this);
    scriptLabel->setBuddy(script_);
    script->addWidget(scriptLabel);
    script->addWidget(script_);
    script->addStretch();

    auto* lower = new QHBoxLayout;
    lower->addWidget(sampleGroup, 1);
    lower->addLayout(script);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(lower);
    layout->addWidget(OkCancelButtons(this));
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Connected last, once the sample label and all lists exist, because ShowSample reads them.
    for (QListWidget* list : {faces_, styles_, sizes_})
        connect(list, &QListWidget::currentRowChanged, this, [this] { ShowSample(); });
}

void CDlgFont::OnInitDialog() {
    const gdi::LOGFONT& lf = *m_pLf;
    // The record's own face comes first when it is not installed, so that
    // OK keeps its bytes ("ＭＳ ゴシック" is drawn with a fallback).
    const QString face = QString::fromStdString(text::Cp932ToUtf8Lossy(gdi::FaceName(lf)));
    faces_->clear();
    for (const QString& f : ScalableFaces()) faces_->addItem(f);
    QList<QListWidgetItem*> found = faces_->findItems(face, Qt::MatchExactly);
    if (found.isEmpty() && !face.isEmpty()) {
        faces_->insertItem(0, face);
        found = faces_->findItems(face, Qt::MatchExactly);
    }
    // -1 when the record names no face; OnOK then writes a face as soon as one is picked.
    initialFace_ = found.isEmpty() ? -1 : faces_->row(found.front());
    faces_->setCurrentRow(initialFace_);

    // Weights from FW_BOLD up show as bold: 800 with italic gives 2 + 1 = row 3, 500 upright gives
    // row 0.
    const bool bold = lf.lfWeight >= gdi::FW_BOLD;
    initialStyle_ = (bold ? 2 : 0) + (lf.lfItalic ? 1 : 0);
    styles_->setCurrentRow(initialStyle_);

    initialSize_ = -1;
    if (lf.lfHeight != 0) {
        // The sign is ignored: -16 and 16 both give 16 / 1.333 = 12 points, row 4. A height of 17
        // gives 12.75, rounded to 13, which the table lacks; no row is selected then and OnOK
        // keeps the height.
        const int pt = static_cast<int>(std::lround(std::abs(lf.lfHeight) / kPixelsPerPoint));
        for (int i = 0; i < sizes_->count(); ++i)
            if (kPointSizes[i] == pt) initialSize_ = i;
    }
    sizes_->setCurrentRow(initialSize_);

    // A charset other than ANSI_CHARSET shows as 日本語 and survives OK as long as the box stays
    // where it is.
    initialScript_ = lf.lfCharSet == gdi::ANSI_CHARSET ? 1 : 0;
    script_->setCurrentIndex(initialScript_);

    faces_->setEnabled(!(m_nDisable & kDisableFace));
    styles_->setEnabled(!(m_nDisable & kDisableStyle));
    sizes_->setEnabled(!(m_nDisable & kDisableSize));
    // A negative m_nHideSize leaves the decision to the text style; 0 shows the list and a
    // positive value hides it.
    const bool hide = m_nHideSize >= 0 ? m_nHideSize != 0 : settings::CurrentTextStyle().bFixedTextSize != 0;
    sizes_->setHidden(hide);
    findChild<QLabel*>(Id(kSizeLabel))->setHidden(hide);
    // Needed in addition to the signals, since setting a row that is already current emits none.
    ShowSample();
}

// Builds the font from the current rows, not from the record, which stays as it is until OK.
// Without a selected face the label's present font is the base.
void CDlgFont::ShowSample() {
    QFont font = sample_->font();
    if (QListWidgetItem* item = faces_->currentItem())
        font = qtgdi::FontFromLogFont([&] {
            gdi::LOGFONT lf;
            if (const auto cp932 = text::Utf8ToCp932(item->text().toStdString())) gdi::SetFaceName(lf, *cp932);
            lf.lfCharSet = gdi::SHIFTJIS_CHARSET;
            return lf;
        }());
    const int style = std::max(0, styles_->currentRow());
    font.setBold(style >= 2);
    font.setItalic(style % 2 == 1);
    const int size = sizes_->currentRow();
    // Without a size row the sample uses 16 pixels. The cap of 48 below keeps large sizes within
    // the label's fixed height of 70: 36 points is exactly 48 pixels, 72 points would be 96.
    font.setPixelSize(size >= 0 ? static_cast<int>(std::lround(kPointSizes[size] * kPixelsPerPoint)) : 16);
    font.setPixelSize(std::min(font.pixelSize(), 48));
    sample_->setFont(font);
}

void CDlgFont::OnOK() {
    gdi::LOGFONT& lf = *m_pLf;
    // Only what was changed is written: an untouched face keeps its bytes,
    // an untouched style a weight other than 400 or 700.
    if (faces_->currentRow() != initialFace_ && faces_->currentItem())
        if (const auto cp932 = text::Utf8ToCp932(faces_->currentItem()->text().toStdString()))
            gdi::SetFaceName(lf, *cp932);
    if (styles_->currentRow() != initialStyle_ && styles_->currentRow() >= 0) {
        lf.lfWeight = styles_->currentRow() >= 2 ? gdi::FW_BOLD : gdi::FW_NORMAL;
        lf.lfItalic = styles_->currentRow() % 2 == 1 ? 1 : 0;
    }
    // A hidden size list leaves the height alone. The minus sign makes the value a character
    // height instead of a cell height: 12 points is stored as -16, which OnInitDialog reads back
    // as 12.
    if (!sizes_->isHidden() && sizes_->currentRow() != initialSize_ && sizes_->currentRow() >= 0)
        lf.lfHeight = -static_cast<int>(std::lround(kPointSizes[sizes_->currentRow()] * kPixelsPerPoint));
    if (script_->currentIndex() != initialScript_)
        lf.lfCharSet = script_->currentIndex() == 1 ? gdi::ANSI_CHARSET : gdi::SHIFTJIS_CHARSET;
    EndDialog(kOk);
}

}  // namespace tw::dialogs
