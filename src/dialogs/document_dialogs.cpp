/*
 * Builds four modal dialogs in code (resize all, line type, array copy, corner) and holds the
 * functions that run the first three for the document. The caller fills the members, DoModal shows
 * them, DoDataExchange moves values between controls and members in both directions, and a handler
 * stops when UpdateData(true) reports bad input. The array and corner dialogs show a sheet length
 * in the display unit and convert it back when the input is accepted, so unit and resolution must
 * be known before the dialog opens. The run functions change the caller's values only after OK.
 */
#include "dialogs/document_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "dialogs/dialog_parts.h"
#include "dialogs/unit_values.h"
#include "document/doc_services.h"
#include "document/raster_commands.h"
#include "entities/line_tables.h"
#include "settings/active_document.h"
#include "settings/settings.h"
#include "settings/units.h"
#include "toolbars/pickers.h"

namespace tw::dialogs {

// --- 375: resize all

namespace {

// Each id is also the Qt object name of its control, in decimal digits. Find and eventFilter look
// controls up by that name, so a control created without it would not be reached.
constexpr int kFreeWidth = 3072;
constexpr int kFreeHeight = 3073;
constexpr int kKeepAspect = 3028;
constexpr int kPortrait = 3013;
constexpr int kLandscape = 3014;
constexpr int kResolution = 3035;

// Reads the box itself rather than m_bKeepAspect, which follows the box only at the next
// UpdateData(true). A missing box counts as not ticked.
bool KeepAspectTicked(QWidget* dialog) {
    auto* b = Find<QCheckBox>(dialog, kKeepAspect);
    return b && b->isChecked();
}

}  // namespace

CDlgResizeAll::CDlgResizeAll(QWidget* parent) : ui::Dialog(parent) {
    setObjectName(QStringLiteral("375"));
    setWindowTitle(QStringLiteral("サイズﾞ変更"));

    auto* paper = new QGroupBox(this);
    auto* grid = new QGridLayout(paper);
    // The free-size button comes back separately so that it can share a row with its two edits and
    // be wired to OnFreeSize.
    QRadioButton* free = PaperButtons(paper, grid, [this](int i) { OnPaper(i); });
    connect(free, &QRadioButton::clicked, this, &CDlgResizeAll::OnFreeSize);
    auto* sizes = new QHBoxLayout;
    sizes->addWidget(free);
    for (int id : {kFreeWidth, kFreeHeight}) {
        QLineEdit* edit = NumberEdit(id, paper);
        // Sizes computed from pixels show all their digits.
        edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000.000000000000")) + 12);
        // Lets eventFilter see when this edit loses the focus, the moment at which the other size
        // and the pixel counts are recomputed.
        edit->installEventFilter(this);
        sizes->addWidget(edit);
        if (id == kFreeWidth) sizes->addWidget(Label(QStringLiteral("×"), paper));
    }
    auto* keep = new QCheckBox(QStringLiteral("縦横比維持"), paper);
    keep->setObjectName(QString::number(kKeepAspect));
    connect(keep, &QCheckBox::clicked, this, &CDlgResizeAll::OnKeepAspect);
    sizes->addWidget(keep);
    sizes->addStretch();
    grid->addLayout(sizes, 2, 0, 1, 6);

    // The separate group box is needed: Qt makes radio buttons exclusive among those with the same
    // parent, so the orientation keeps its own choice beside the paper.
    auto* orientation = new QGroupBox(this);
    auto* row = new QHBoxLayout(orientation);
    auto* portrait = new QRadioButton(QStringLiteral("縦"), orientation);
    portrait->setObjectName(QString::number(kPortrait));
    auto* landscape = new QRadioButton(QStringLiteral("横"), orientation);
    landscape->setObjectName(QString::number(kLandscape));
    connect(portrait, &QRadioButton::clicked, this, [this] { m_nOrientation = 0; });
    connect(landscape, &QRadioButton::clicked, this, [this] { m_nOrientation = 1; });
    row->addWidget(portrait);
    row->addWidget(landscape);
    row->addStretch();

    auto* resolution = new QHBoxLayout;
    resolution->addWidget(Label(QStringLiteral("解像度(DPI) = "), this));
    resolution->addWidget(NumberEdit(kResolution, this));
    resolution->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(paper);
    layout->addWidget(orientation);
    layout->addLayout(resolution);
    layout->addWidget(OkCancelButtons(this));
    // Ties the dialog to the size its layout asks for, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// The two sets are opposites: a free size has a width, a height and the aspect box, while a paper
// from the table has only an orientation.
void CDlgResizeAll::EnableFreeSize(bool on) {
    for (int id : {kFreeWidth, kFreeHeight, kKeepAspect})
        if (QWidget* w = Find<QWidget>(this, id)) w->setEnabled(on);
    for (int id : {kPortrait, kLandscape})
        if (QWidget* w = Find<QWidget>(this, id)) w->setEnabled(!on);
}

void CDlgResizeAll::OnInitDialog() {
    // Dots per inch divided by 25.4 gives dots per millimetre, so 4677 pixels at 400 dpi become
    // about 296.99 mm. A resolution of zero or less skips the division, and the size already in
    // the member (297 by 210 unless set otherwise) stays.
    if (m_dResolution > 0) m_dFreeWidth = m_dPixelWidth / (m_dResolution / 25.4);
    if (m_dResolutionY > 0) m_dFreeHeight = m_dPixelHeight / (m_dResolutionY / 25.4);
    // Comes after the sizes are computed, since it copies the members into the controls.
    UpdateData(false);
    EnableFreeSize(m_nPaper == kFreeSize);
}

void CDlgResizeAll::OnPaper(int index) {
    m_nPaper = index;
    EnableFreeSize(false);
}

void CDlgResizeAll::OnFreeSize() {
    m_nPaper = kFreeSize;
    EnableFreeSize(true);
}

// Only the two size edits are rewritten, so that text typed into the
// resolution is not put back to its last read value.
void CDlgResizeAll::ShowFreeSize() {
    ui::DataExchange dx(this, false);
    dx.Double(kFreeWidth, m_dFreeWidth);
    dx.Double(kFreeHeight, m_dFreeHeight);
}

// The reverse of the computation in OnInitDialog, with the fraction cut off: 297 mm at 400 dpi is
// 4677.17 and is stored as 4677. It reads the size members, so the handlers call it last, after
// both sizes are settled.
void CDlgResizeAll::FollowPixelSize() {
    m_dPixelWidth = std::trunc(m_dResolution / 25.4 * m_dFreeWidth);
    m_dPixelHeight = std::trunc(m_dResolutionY / 25.4 * m_dFreeHeight);
}

// The width leads here: with an aspect of 0.5, a width of 300 sets the height to 150. The text is
// taken without a range check, which waits for the next UpdateData(true).
void CDlgResizeAll::OnKillfocusWidth() {
    m_dFreeWidth = LooseNumber(Find<QLineEdit>(this, kFreeWidth)->text());
    if (KeepAspectTicked(this)) {
        m_dFreeHeight = m_dFreeWidth * m_dAspect;
        ShowFreeSize();
    }
    FollowPixelSize();
}

void CDlgResizeAll::OnKillfocusHeight() {
    m_dFreeHeight = LooseNumber(Find<QLineEdit>(this, kFreeHeight)->text());
    // The height leads here, so the ratio divides: 150 with an aspect of 0.5 gives a width of 300.
    // An aspect of zero cannot divide, and the width is then left as it is.
    if (KeepAspectTicked(this) && m_dAspect != 0) {
        m_dFreeWidth = m_dFreeHeight / m_dAspect;
        ShowFreeSize();
    }
    FollowPixelSize();
}

void CDlgResizeAll::OnKeepAspect() {
    // The exchange comes first so that the tick and both sizes are those on screen. If it fails,
    // no size is recomputed.
    if (!UpdateData(true)) return;
    if (m_bKeepAspect) {
        // Ticking the box keeps the width and fits the height to it, never the other way round.
        m_dFreeHeight = m_dFreeWidth * m_dAspect;
        ShowFreeSize();
    }
    FollowPixelSize();
}

bool CDlgResizeAll::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        // Leaving the field, not the window (a message box, another program).
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            if (watched->objectName() == QString::number(kFreeWidth)) OnKillfocusWidth();
            if (watched->objectName() == QString::number(kFreeHeight)) OnKillfocusHeight();
        }
    }
    // The base class gets the event in every case, so the edit's own handling of the lost focus is
    // not swallowed here.
    return ui::Dialog::eventFilter(watched, event);
}

void CDlgResizeAll::DoDataExchange(ui::DataExchange& dx) {
    dx.Double(kResolution, m_dResolution);
    dx.Range(kResolution, m_dResolution, 30.0, 2000.0);
    // The paper group: 3001-3012, then the free size 3071 as index 12.
    if (!dx.Failed()) {
        // Stays -1 when no button is ticked. The ids of the group are not consecutive, so index 12
        // is mapped to kFreeSizeButton by hand. The Failed test around this block keeps the old
        // m_nPaper when the resolution was rejected.
        int paper = -1;
        for (int i = 0; i <= kFreeSize; ++i) {
            auto* b = Find<QRadioButton>(this, i == kFreeSize ? kFreeSizeButton : kFirstPaper + i);
            if (!b) continue;
            if (dx.Saving() && b->isChecked()) paper = i;
            if (!dx.Saving()) b->setChecked(i == m_nPaper);
        }
        if (dx.Saving()) m_nPaper = paper;
    }
    dx.Radio(kPortrait, m_nOrientation);
    double smallest = 0, largest = 0;
    // The limits are asked for in millimetres because the free sizes are in millimetres whatever
    // the display unit is. They are applied whichever paper is chosen.
    settings::GetUnitRange(settings::kUnitMM, smallest, largest, 200.0);
    dx.Double(kFreeWidth, m_dFreeWidth);
    dx.Range(kFreeWidth, m_dFreeWidth, smallest, largest);
    dx.Double(kFreeHeight, m_dFreeHeight);
    dx.Range(kFreeHeight, m_dFreeHeight, smallest, largest);
    dx.Check(kKeepAspect, m_bKeepAspect);
}

void CDlgResizeAll::OnOK() {
    if (!UpdateData(true)) return;
    // Runs after the exchange so that a newly typed resolution counts even if no size edit lost
    // the focus since: 297 mm goes from 4677 pixels at 400 dpi to 2338 at 200 dpi.
    FollowPixelSize();
    EndDialog(kOk);
}

// --- 310: line-type change

namespace {

constexpr int kLineTypeNo = 3033;
constexpr int kLineTypeCombo = 3039;
constexpr int kWidthNoCombo = 3041;
constexpr int kWidthValue = 3024;
constexpr int kWidthMax = 3045;
constexpr int kWidthMin = 3043;
constexpr int kWidthLabel = 3096;
constexpr int kMinLabel = 3098;
constexpr int kMaxLabel = 3100;

// For values derived from the chosen type or width. The user cannot type here, but the exchange
// still writes and reads the field like the others.
QLineEdit* ReadOnlyEdit(int id, QWidget* parent) {
    QLineEdit* edit = NumberEdit(id, parent);
    edit->setReadOnly(true);
    return edit;
}

}  // namespace

CDlgLineTypeChange::CDlgLineTypeChange(QWidget* parent) : ui::Dialog(parent) {
    setObjectName(QStringLiteral("310"));
    setWindowTitle(QStringLiteral("線種変更"));

    types_ = new toolbars::CLineTypeComboBox(this);
    types_->setObjectName(QString::number(kLineTypeCombo));
    types_->SetSelfHandling(0);
    types_->Fill();
    types_->setMinimumWidth(140);
    connect(types_, &toolbars::OwnerDrawCombo::SelChanged, this, [this](int) { OnSelchangePattern(); });

    auto* widths = new QComboBox(this);
    widths->setObjectName(QString::number(kWidthNoCombo));
    // Item i shows i + 1, so index 0 reads "01"; m_nWidthNo holds the index, not the number shown.
    for (int i = 0; i < CLineWidthTable::kCount; ++i) widths->addItem(QString::asprintf("%02d", i + 1));
    // Qt emits activated only for a choice made by the user, so the handler can set the combo's
    // index again through UpdateData(false) without being called back.
    connect(widths, &QComboBox::activated, this, [this](int) { OnSelchangeWidthNo(); });

    auto* grid = new QGridLayout;
    QLineEdit* typeNo = ReadOnlyEdit(kLineTypeNo, this);
    typeNo->setFixedWidth(typeNo->fontMetrics().horizontalAdvance(QStringLiteral("000")) + 12);
    grid->addWidget(Label(QStringLiteral("線種"), this, -1, types_), 0, 0);
    grid->addWidget(types_, 0, 1);
    grid->addWidget(typeNo, 0, 2, Qt::AlignLeft);
    grid->addWidget(Label(QStringLiteral("線幅"), this, -1, widths), 1, 0);
    grid->addWidget(widths, 1, 1, Qt::AlignLeft);

    auto* values = new QGroupBox(this);
    auto* form = new QGridLayout(values);
    // Pairs each label with its edit. The labels stay empty until OnInitDialog writes their text
    // with the name of the unit.
    const std::pair<int, int> rows[] = {{kWidthLabel, kWidthValue}, {kMinLabel, kWidthMin}, {kMaxLabel, kWidthMax}};
    int r = 0;
    for (auto [label, edit] : rows) {
        form->addWidget(Label(QString(), values, label), r, 0);
        form->addWidget(ReadOnlyEdit(edit, values), r, 1);
        ++r;
    }

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(values);
    layout->addWidget(OkCancelButtons(this));
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CDlgLineTypeChange::OnInitDialog() {
    const char* mm = settings::UnitName(settings::kUnitMM);
    Find<QLabel>(this, kWidthLabel)->setText(QString::asprintf("線幅値(%s)", mm));
    Find<QLabel>(this, kMinLabel)->setText(QString::asprintf("最小値(%s)", mm));
    Find<QLabel>(this, kMaxLabel)->setText(QString::asprintf("最大値(%s)", mm));
    const CLineWidthTable& table = LineWidthTable();
    // Only the table lookups use the clamped index; m_nWidthNo keeps the number the caller handed
    // in.
    const int n = std::clamp(m_nWidthNo, 0, CLineWidthTable::kCount - 1);
    m_nLineTypeNo = m_nLineType + 1;
    m_dWidth = table.GetWidth(n);
    // Class n lies between thresholds[n - 1] and thresholds[n]: index 3 runs from thresholds[2] to
    // thresholds[3]. The first class has no threshold below it and starts at 0, the last has none
    // above it and ends at the table's maximum. Both tests also keep the index inside the array.
    m_dMax = n < CLineWidthTable::kCount - 1 ? table.thresholds[n] : table.maximum;
    m_dMin = n > 0 ? table.thresholds[n - 1] : 0.0;
    UpdateData(false);
}

void CDlgLineTypeChange::OnSelchangeWidthNo() {
    // Fetches the new index from the combo, since the choice alone does not change m_nWidthNo. The
    // values derived from it are written back at the end.
    if (!UpdateData(true)) return;
    const CLineWidthTable& table = LineWidthTable();
    const int last = CLineWidthTable::kCount - 1;
    const int n = std::clamp(m_nWidthNo, 0, last);
    m_dWidth = table.GetWidth(n);
    m_dMin = n > 0 ? table.thresholds[n - 1] : 0.0;
    m_dMax = n < last ? table.thresholds[n] : 10000.0;
    UpdateData(false);
}

void CDlgLineTypeChange::OnSelchangePattern() {
    if (!UpdateData(true)) return;
    // The number shown is one above the index, so choosing index 2 shows 3.
    m_nLineTypeNo = m_nLineType + 1;
    UpdateData(false);
}

void CDlgLineTypeChange::DoDataExchange(ui::DataExchange& dx) {
    // No range checks follow, because the fields are either combos or read-only edits.
    dx.ComboIndex(kWidthNoCombo, m_nWidthNo);
    dx.ComboIndex(kLineTypeCombo, m_nLineType);
    dx.Int(kLineTypeNo, m_nLineTypeNo);
    dx.Double(kWidthValue, m_dWidth);
    dx.Double(kWidthMax, m_dMax);
    dx.Double(kWidthMin, m_dMin);
}

// --- 312: array copy

namespace {

constexpr int kSpaceX = 3120;
constexpr int kSpaceY = 3121;
constexpr int kCountX = 3286;
constexpr int kCountY = 3119;
constexpr int kUnitX = 3480;
constexpr int kUnitY = 3481;

}  // namespace

CDlgArrayCopy::CDlgArrayCopy(QWidget* parent) : ui::Dialog(parent) {
    setObjectName(QStringLiteral("312"));
    setWindowTitle(QStringLiteral("配列コピー"));

    auto* grid = new QGridLayout;
    struct Row {
        const char* text;
        int edit;
        int unit;
    } rows[] = {
        {"水平方向点数(&H):", kCountX, -1},
        {"鉛直方向点数(&V):", kCountY, -1},
        {"水平方向間隔(&W):", kSpaceX, kUnitX},
        {"鉛直方向間隔(&A):", kSpaceY, kUnitY},
    };
    int r = 0;
    // A unit id of -1 marks a row without a unit label; the two counts have none.
    for (const Row& row : rows) {
        QLineEdit* edit = NumberEdit(row.edit, this);
        grid->addWidget(Label(QString::fromUtf8(row.text), this, -1, edit), r, 0);
        grid->addWidget(edit, r, 1);
        if (row.unit >= 0) grid->addWidget(Label(QStringLiteral("pixel"), this, row.unit), r, 2);
        ++r;
    }
    // Reserves room for "pixel", so the column keeps its width when OnInitDialog puts in a shorter
    // unit name.
    grid->setColumnMinimumWidth(2, fontMetrics().horizontalAdvance(QStringLiteral("pixel")) + 4);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    cancel->setObjectName(QStringLiteral("2"));
    // Calls the virtual OnOK, so the override that converts the spacings back to the sheet is the
    // one that runs.
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CDlgArrayCopy::OnInitDialog() {
    // Turns sheet millimetres into the display unit, each direction with its own resolution. The
    // rounded number is also what OnOK later converts back, unless the user types another.
    m_dSpaceX = RoundTo3(SheetToShown(m_dSheetX, m_nUnit, m_dDpiX, 25.4));
    m_dSpaceY = RoundTo3(SheetToShown(m_dSheetY, m_nUnit, m_dDpiY, 25.4));
    const QString unit = QString::fromLatin1(settings::UnitName(m_nUnit));
    Find<QLabel>(this, kUnitX)->setText(unit);
    Find<QLabel>(this, kUnitY)->setText(unit);
    UpdateData(false);
}

void CDlgArrayCopy::DoDataExchange(ui::DataExchange& dx) {
    dx.Int(kCountX, m_nCountX);
    dx.Range(kCountX, m_nCountX, 1, 10000);
    dx.Int(kCountY, m_nCountY);
    dx.Range(kCountY, m_nCountY, 1, 10000);
    double smallest = 0, largest = 0;
    ShownLengthRange(m_nUnit, smallest, largest);
    dx.Double(kSpaceX, m_dSpaceX);
    // The limits are mirrored around zero, so a negative spacing is accepted. They depend on
    // m_nUnit, which must be set before the first exchange.
    dx.Range(kSpaceX, m_dSpaceX, -largest, largest);
    dx.Double(kSpaceY, m_dSpaceY);
    dx.Range(kSpaceY, m_dSpaceY, -largest, largest);
}

void CDlgArrayCopy::OnOK() {
    if (!UpdateData(true)) return;
    // Reached only with accepted input; a rejected field leaves the sheet spacings unchanged and
    // the dialog open.
    m_dSheetX = ShownToSheet(m_dSpaceX, m_nUnit, m_dDpiX, 25.4);
    m_dSheetY = ShownToSheet(m_dSpaceY, m_nUnit, m_dDpiY, 25.4);
    EndDialog(kOk);
}

// --- 304: corner

namespace {

constexpr int kRounding = 3092;
constexpr int kChamfer = 3093;
constexpr int kCornerRadius = 3094;
constexpr int kCornerUnit = 3095;

}  // namespace

// One instance serves the whole program, created at the first call. The reference lets callers
// change the stored values in place.
CornerValues& CornerSettings() {
    static CornerValues values;
    return values;
}

void ResetCornerSettings() { CornerSettings() = CornerValues{}; }

// Takes the stored values as they are at this moment. The dialog does not write its choice back to
// CornerSettings, so keeping it is up to the caller.
CDlgCorner::CDlgCorner(QWidget* parent) : CDlgCorner(CornerSettings().method, CornerSettings().sizeMm, parent) {}

CDlgCorner::CDlgCorner(int method, double radiusMm, QWidget* parent)
    : ui::Dialog(parent), m_nMethod(method), m_nUnit(settings::CurrentSettings().unit) {
    setObjectName(QStringLiteral("304"));
    setWindowTitle(QStringLiteral("角処理"));

    // cm, m and inch through the unit helpers (their inch), pixels at the
    // active drawing's resolution; then a real length unless in pixels.
    double dpi = 0;
    settings::GetDocResolution(dpi);
    switch (m_nUnit) {
    case settings::kUnitCM: m_dRadius = settings::UnitToCM(settings::kUnitMM, radiusMm, dpi); break;
    case settings::kUnitM: m_dRadius = settings::UnitToM(settings::kUnitMM, radiusMm, dpi); break;
    case settings::kUnitInch: m_dRadius = settings::UnitToInch(settings::kUnitMM, radiusMm, dpi); break;
    case settings::kUnitPixel: m_dRadius = settings::UnitToPixel(settings::kUnitMM, radiusMm, dpi); break;
    default: m_dRadius = radiusMm; break;
    }
    // Turns the sheet length into a real one: with a ratio of 0.01, a radius of 5 mm is shown as
    // 500. Pixels are counted on the sheet and skip the scale.
    if (m_nUnit != settings::kUnitPixel) m_dRadius /= DocScaleRatio();

    auto* methods = new QGroupBox(this);
    auto* row = new QHBoxLayout(methods);
    auto* rounding = new QRadioButton(QStringLiteral("角丸め"), methods);
    rounding->setObjectName(QString::number(kRounding));
    auto* chamfer = new QRadioButton(QStringLiteral("面取り"), methods);
    chamfer->setObjectName(QString::number(kChamfer));
    connect(rounding, &QRadioButton::clicked, this, [this] { m_nMethod = 0; });
    connect(chamfer, &QRadioButton::clicked, this, [this] { m_nMethod = 1; });
    row->addWidget(rounding);
    row->addWidget(chamfer);
    row->addStretch();

    auto* radius = new QHBoxLayout;
    QLineEdit* edit = NumberEdit(kCornerRadius, this);
    radius->addWidget(Label(QStringLiteral("半径(深さ):"), this, -1, edit));
    radius->addWidget(edit);
    auto* unit = Label(QStringLiteral("pixel"), this, kCornerUnit);
    unit->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("pixel")) + 4);
    radius->addWidget(unit);
    radius->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(methods);
    layout->addLayout(radius);
    layout->addWidget(OkCancelButtons(this));
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CDlgCorner::OnInitDialog() {
    Find<QLabel>(this, kCornerUnit)->setText(QString::fromLatin1(settings::UnitName(m_nUnit)));
}

void CDlgCorner::DoDataExchange(ui::DataExchange& dx) {
    dx.Radio(kRounding, m_nMethod);
    const bool real = m_nUnit != settings::kUnitPixel;
    const double ratio = real ? DocScaleRatio() : 1.0;
    // The constructor has already applied the scale, so m_dRadius goes to the edit unchanged.
    if (!dx.Saving()) {
        dx.Double(kCornerRadius, m_dRadius);
        return;
    }
    // Works on a copy, so that a rejected entry leaves m_dRadius alone.
    double shown = m_dRadius;
    dx.Double(kCornerRadius, shown);
    // The range of the unit the size is shown in, not of millimetres.
    double smallest = 0, largest = 0;
    ShownLengthRange(m_nUnit, smallest, largest);
    // Dividing the limits by the ratio has the same effect as testing the sheet length, shown *
    // ratio, against the unit's own range.
    dx.Range(kCornerRadius, shown, smallest / ratio, largest / ratio);
    // From here on the member is a sheet length: with a ratio of 0.01, an entry of 500 is stored
    // as 5. It must not be sent to the edit again after a successful read.
    if (!dx.Failed()) m_dRadius = shown * ratio;
}

// --- the document's requests

bool RunDocumentLineTypeDialog(int& type, int& width, QWidget* parent) {
    CDlgLineTypeChange dialog(parent);
    dialog.m_nLineType = type;
    dialog.m_nWidthNo = width;
    // Leaves before the assignments when the dialog is cancelled, so the caller's type and width
    // stay as they were.
    if (dialog.DoModal() != CDlgLineTypeChange::kOk) return false;
    type = dialog.m_nLineType;
    width = dialog.m_nWidthNo;
    return true;
}

bool RunDocumentArrayCopyDialog(document::ArrayCopyValues& values, QWidget* parent) {
    CDlgArrayCopy dialog(parent);
    dialog.m_nUnit = settings::CurrentSettings().unit;
    dialog.m_nCountX = values.columns;
    dialog.m_nCountY = values.rows;
    dialog.m_dSheetX = values.dx;
    dialog.m_dSheetY = values.dy;
    // The request carries one resolution, which serves both directions.
    dialog.m_dDpiX = dialog.m_dDpiY = values.dpi;
    if (dialog.DoModal() != CDlgArrayCopy::kOk) return false;
    values.columns = dialog.m_nCountX;
    values.rows = dialog.m_nCountY;
    values.dx = dialog.m_dSheetX;
    values.dy = dialog.m_dSheetY;
    return true;
}

bool RunDocumentResizeAllDialog(document::ResizeAllValues& values, QWidget* parent) {
    CDlgResizeAll dialog(parent);
    dialog.m_dAspect = values.ratio;
    dialog.m_bKeepAspect = 1;
    // The pixel counts and both resolutions must be in place before DoModal, because OnInitDialog
    // derives the free size from them.
    dialog.m_dPixelWidth = values.pixelWidth;
    dialog.m_dPixelHeight = values.pixelHeight;
    dialog.m_nOrientation = values.landscape;
    dialog.m_nPaper = values.paperIndex;
    dialog.m_dResolution = values.dpi;
    dialog.m_dResolutionY = values.dpiY;
    if (dialog.DoModal() != CDlgResizeAll::kOk) return false;
    values.dpi = dialog.m_dResolution;
    values.paperIndex = dialog.m_nPaper;
    values.landscape = dialog.m_nOrientation;
    // The free size goes back whichever paper was chosen; a paperIndex of 12 marks it as the
    // choice. The pixel counts are those OnOK computed last.
    values.widthMm = dialog.m_dFreeWidth;
    values.heightMm = dialog.m_dFreeHeight;
    values.pixelWidth = dialog.m_dPixelWidth;
    values.pixelHeight = dialog.m_dPixelHeight;
    return true;
}

}  // namespace tw::dialogs
