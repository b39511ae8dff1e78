/*
 * Builds and runs the dialogs for dash pitches, line widths and types, colours, point mode and
 * filter size. The constructors copy the current settings into members, except in the pitch
 * dialog, which is handed its row through SetPitches; DoDataExchange then moves the values between
 * members and fields. The line dialog edits its own copies of the width and dash tables, opens the
 * pitch dialog on one dash row, and commits everything together in Apply. Its combo handlers and
 * Apply go through ReadAndCheck first, which puts the old selections back when a field is refused.
 * Lengths are in millimetres, limited by MmLimits.
 */
#include "dialogs/options_dialogs_lines.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

#include "dialogs/dialog_parts.h"
#include "entities/pen_palette.h"
#include "platform/message/message_sink.h"
#include "settings/active_document.h"
#include "settings/settings.h"
#include "settings/units.h"
#include "toolbars/pickers.h"

namespace tw::dialogs {

namespace {

// The widget is only enabled or disabled here, so it stays visible either way. An id that is not
// found is skipped.
void ShowRow(QWidget* dialog, int id, bool on) {
    if (auto* w = Find<QWidget>(dialog, id)) w->setEnabled(on);
}

// Index of the one class whose upper bound lies in the table's maximum; the classes below it use
// thresholds. Bound and SetBound split on this value to stay inside the thresholds array.
constexpr int kMaxBoundClass = CLineWidthTable::kCount - 1;

}  // namespace

// The limits depend on the dpi in the current settings, so callers ask for them each time instead
// of keeping them.
void MmLimits(double& smallest, double& largest) {
    settings::GetUnitRange(settings::kUnitMM, smallest, largest, settings::CurrentSettings().dpi);
}

namespace {

// The last class's shown maximum: 10000, or the length limit where a large
// scale brings that below it (the field's check would refuse 10000 there).
double LastClassMax() {
    double smallest = 0, largest = 0;
    MmLimits(smallest, largest);
    return std::min(10000.0, largest);
}

}  // namespace

// Turns pitches in mm into dashes as half-open pixel spans [from, to) between left and right. With
// line type 2, pitches 2 and 1, scale 4, left 0 and right 20, the steps are 8 and 4 pixels and the
// result is (0,8) and (12,20). Unusable pitches or an empty width give an empty list.
std::vector<std::pair<int, int>> PitchSample(int lineType, const double pitches[6], double scale, int left, int right) {
    std::vector<std::pair<int, int>> dashes;
    // Types up to 2 repeat one dash and gap, type 3 repeats two pairs and the higher types three.
    const int used = lineType <= 2 ? 2 : lineType == 3 ? 4 : 6;
    // All six pitches are checked, the unused ones too. The negated comparison also rejects NaN,
    // which a plain "< 0" would let through.
    for (int i = 0; i < 6; ++i)
        if (!(pitches[i] >= 0)) return dashes;
    // At least one used step must round to a whole pixel. If all of them rounded to 0, x would
    // never move and the loop below would not end.
    bool advances = false;
    for (int i = 0; i < used; ++i) advances = advances || pitches[i] * scale >= 0.5;
    if (!advances || right <= left) return dashes;
    int x = left;
    for (int index = 0; x < right; index = (index + 1) % used) {
        // Adding 0.5 before the cast rounds to the nearest pixel: 1.5 mm at scale 3 is 4.5, plus
        // 0.5 is 5 pixels.
        const double step = pitches[index] * scale + 0.5;
        // The comparison is made in double before the cast, so a huge pitch cannot overflow int.
        // It also cuts the last step off exactly at right.
        const int next = step >= right - x ? right : x + static_cast<int>(step);
        // Even entries are dashes and odd ones gaps. A dash that rounds to 0 pixels is left out,
        // but the pattern still moves on to its gap.
        if (index % 2 == 0 && next > x) dashes.emplace_back(x, next);
        x = next;
    }
    return dashes;
}

// --- 380: the pitches of one line type

namespace {

// The three id tables run in parallel: index i is the field, label and unit of pitch P(i+1), and
// also the index into m_dP.
constexpr int kPitchEdit[6] = {3036, 3038, 3040, 3042, 3044, 3046};
constexpr int kPitchLabel[6] = {3062, 3063, 3064, 3065, 3066, 3067};
constexpr int kPitchUnit[6] = {3095, 3097, 3099, 3105, 3106, 3107};
constexpr int kBeforeFrame = 3061;
constexpr int kAfterFrame = 3068;

// A preview frame: the sample of its dialog's pitches drawn in the window colours.
class PitchPreview : public QGroupBox {
public:
    // Keeps a pointer to the dialog's own pitch array, not a copy. After an edit a repaint is
    // therefore enough to show the new values, and the array must stay in place while the frame
    // can be painted.
    PitchPreview(const QString& title, int id, CDlgPitch* dialog, const double* pitches)
        : QGroupBox(title, dialog), dialog_(dialog), pitches_(pitches) {
        setObjectName(QString::number(id));
        setMinimumSize(220, 44);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QGroupBox::paintEvent(event);
        QPainter p(this);
        const QRect area = contentsRect();
        p.fillRect(area, palette().color(QPalette::Base));
        QPen pen(palette().color(QPalette::Text));
        // Width 0 is Qt's cosmetic pen, drawn one pixel wide whatever the transformation.
        pen.setWidth(0);
        p.setPen(pen);
        const int y = area.center().y();
        // Leaves five pixels free at each side. QRect::right() is the last pixel inside, hence the
        // +1 to get an exclusive end; the line then stops at to - 1 for the same reason.
        for (auto [from, to] : PitchSample(dialog_->m_nLineType, pitches_, dialog_->DeviceScale(), area.left() + 5,
                                           area.right() + 1 - 5))
            p.drawLine(from, y, to - 1, y);
    }

private:
    CDlgPitch* dialog_;
    const double* pitches_;
};

}  // namespace

CDlgPitch::CDlgPitch(QWidget* parent) : ui::Dialog(parent) {
    setObjectName(QStringLiteral("380"));
    setWindowTitle(QStringLiteral("ピッチの設定"));
    auto* grid = new QGridLayout;
    for (int i = 0; i < 6; ++i) {
        QLineEdit* edit = NumberEdit(kPitchEdit[i], this);
        grid->addWidget(Label(QStringLiteral("P%1：").arg(i + 1), this, kPitchLabel[i], edit), i, 0);
        grid->addWidget(edit, i, 1);
        grid->addWidget(Label(QStringLiteral("mm"), this, kPitchUnit[i]), i, 2);
        // Qt emits textChanged for text set by the program too, so m_bLoading keeps DoDataExchange
        // and the reset in OnChangeP from being taken as typing.
        connect(edit, &QLineEdit::textChanged, this, [this, i] {
            if (!m_bLoading) OnChangeP(i);
        });
    }
    auto* previews = new QVBoxLayout;
    // The upper frame reads m_dOpening, which stays as SetPitches filled it; the lower one reads
    // m_dP, which follows the typing.
    previews->addWidget(new PitchPreview(QStringLiteral("設定前:"), kBeforeFrame, this, m_dOpening));
    previews->addWidget(new PitchPreview(QStringLiteral("設定後:"), kAfterFrame, this, m_dP));
    auto* top = new QHBoxLayout;
    top->addLayout(grid);
    top->addLayout(previews, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(OkCancelButtons(this));
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CDlgPitch::SetPitches(int lineType, double row[6]) {
    m_nLineType = lineType;
    double smallest = 0, largest = 0;
    MmLimits(smallest, largest);
    for (int i = 0; i < 6; ++i) {
        if (!(row[i] >= 0 && row[i] <= largest)) row[i] = 1.0;
        m_dP[i] = m_dOpening[i] = row[i];
    }
}

void CDlgPitch::GetPitches(double row[6]) const { std::copy(m_dP, m_dP + 6, row); }

// Pixels per millimetre for the preview. A screen 1920 pixels and 480 mm wide gives 4. Where the
// screen reports no physical width, the logical dpi divided by the millimetres per inch is used,
// which also avoids a division by zero.
double CDlgPitch::DeviceScale() const {
    const QScreen* s = screen();
    if (s && s->physicalSize().width() > 0) return s->size().width() / s->physicalSize().width();
    return logicalDpiX() / settings::kMMPerInch;
}

// Matches the pitch counts in PitchSample: P1 and P2 are open for every type, P3 and P4 from type
// 3, P5 and P6 from type 4.
void CDlgPitch::OnInitDialog() {
    for (int i = 4; i < 6; ++i) {
        ShowRow(this, kPitchLabel[i], m_nLineType >= 4);
        ShowRow(this, kPitchEdit[i], m_nLineType >= 4);
    }
    for (int i = 2; i < 4; ++i) {
        ShowRow(this, kPitchLabel[i], m_nLineType >= 3);
        ShowRow(this, kPitchEdit[i], m_nLineType >= 3);
    }
}

void CDlgPitch::DoDataExchange(ui::DataExchange& dx) {
    double smallest = 0, largest = 0;
    MmLimits(smallest, largest);
    // Raised only while members go to the fields; on saving, no text is set and the flag stays
    // down.
    m_bLoading = !dx.Saving();
    for (int i = 0; i < 6; ++i) {
        dx.Double(kPitchEdit[i], m_dP[i]);
        // Disabled rows are exchanged and range-checked as well, so all six values in m_dP take
        // part in the check.
        dx.Range(kPitchEdit[i], m_dP[i], 0.0, largest);
    }
    m_bLoading = false;
}

// Takes over a pitch at each keystroke so the lower preview follows the typing. m_dP[i] always
// holds the last accepted value, which is what a refused entry falls back to.
void CDlgPitch::OnChangeP(int i) {
    auto* edit = Find<QLineEdit>(this, kPitchEdit[i]);
    // A lone minus sign is left standing in the field, and m_dP keeps its earlier value meanwhile.
    if (!edit || edit->text() == QStringLiteral("-")) return;
    double smallest = 0, largest = 0;
    MmLimits(smallest, largest);
    const double v = LooseNumber(edit->text());
    if (v < 0 || v > largest) {
        // Refused without a message: the previous value comes back.
        m_bLoading = true;
        // setText emits textChanged, so without the raised flag OnChangeP would be entered again
        // from here.
        edit->setText(QString::fromStdString(ui::FormatDouble(m_dP[i])));
        m_bLoading = false;
        return;
    }
    m_dP[i] = v;
    if (auto* after = Find<QWidget>(this, kAfterFrame)) after->update();
}

// --- 358: line widths and the current line type and width

namespace {

constexpr int kClassCombo = 3041;
constexpr int kLineTypeCombo = 3039;
constexpr int kWidthNoCombo = 3047;
constexpr int kWidthEdit = 3024;
constexpr int kMaxEdit = 3045;
constexpr int kMinEdit = 3043;
constexpr int kCurWidthEdit = 3027;
constexpr int kPitchButton = 3060;

// The shown numbers start at 1 and the indexes at 0: item "01" is class 0 of the width table.
QComboBox* ClassCombo(int id, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::number(id));
    for (int i = 0; i < CLineWidthTable::kCount; ++i) combo->addItem(QString::asprintf("%02d", i + 1));
    return combo;
}

}  // namespace

// Works on copies of the width and dash tables, so cancelling leaves the settings alone. The
// stored indexes are clamped because they select combo items and table entries.
CDlgLineType::CDlgLineType(QWidget* parent) : ui::Dialog(parent) {
    setObjectName(QStringLiteral("358"));
    setWindowTitle(QStringLiteral("線種の設定"));
    const settings::Settings& s = settings::CurrentSettings();
    m_widths = s.lineWidths;
    m_dashes = s.dashes;
    m_nLineType = std::clamp(s.lineType, 0, CDashTable::kTypes - 1);
    m_nWidthNo = std::clamp(s.lineWidthIndex, 0, CLineWidthTable::kCount - 1);
    m_dWidth = m_widths.widths[0];
    m_dMax = Bound(0);
    m_dCurWidth = m_widths.GetWidth(m_nWidthNo);

    auto* table = new QGroupBox(QStringLiteral("線幅表"), this);
    auto* tableGrid = new QGridLayout(table);
    QComboBox* classes = ClassCombo(kClassCombo, table);
    tableGrid->addWidget(Label(QStringLiteral("線幅番号(&N)："), table, -1, classes), 0, 0);
    tableGrid->addWidget(classes, 0, 1, Qt::AlignLeft);
    const std::pair<int, int> rows[] = {{3096, kWidthEdit}, {3098, kMinEdit}, {3100, kMaxEdit}};
    int r = 1;
    for (auto [label, id] : rows) {
        QLineEdit* edit = NumberEdit(id, table);
        tableGrid->addWidget(Label(QString(), table, label, edit), r, 0);
        tableGrid->addWidget(edit, r++, 1);
    }

    auto* current = new QGroupBox(QStringLiteral("作図時の線種と線幅"), this);
    auto* currentGrid = new QGridLayout(current);
    types_ = new toolbars::CLineTypeComboBox(current);
    types_->setObjectName(QString::number(kLineTypeCombo));
    types_->SetSelfHandling(0);
    types_->Fill();
    types_->setMinimumWidth(140);
    auto* pitch = new QPushButton(QStringLiteral("ピッチ(&P)"), current);
    pitch->setObjectName(QString::number(kPitchButton));
    pitch->setAutoDefault(false);
    QComboBox* widthNo = ClassCombo(kWidthNoCombo, current);
    auto* curWidth = NumberEdit(kCurWidthEdit, current);
    curWidth->setReadOnly(true);
    currentGrid->addWidget(Label(QStringLiteral("線種(&T)："), current, -1, types_), 0, 0);
    currentGrid->addWidget(types_, 0, 1);
    currentGrid->addWidget(pitch, 0, 2);
    currentGrid->addWidget(Label(QStringLiteral("線幅(&W)："), current, -1, widthNo), 1, 0);
    currentGrid->addWidget(widthNo, 1, 1, Qt::AlignLeft);
    currentGrid->addWidget(Label(QString(), current, 3104, curWidth), 2, 0);
    currentGrid->addWidget(curWidth, 2, 1, Qt::AlignLeft);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table);
    layout->addWidget(current);
    layout->addWidget(OkCancelButtons(this, "保存(&S)"));
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Qt emits activated only for a choice by the user, not for setCurrentIndex. Showing values
    // through UpdateData(false) therefore does not start these two handlers again.
    connect(classes, &QComboBox::activated, this, [this] { OnSelchangeWidthNo(); });
    connect(widthNo, &QComboBox::activated, this, [this] { OnSelchangeNo(); });
    connect(types_, &toolbars::OwnerDrawCombo::SelChanged, this, [this] { OnSelchangeLineType(); });
    connect(pitch, &QPushButton::clicked, this, [this] { OnPitch(); });
    // Only these two fields write to the width table on losing focus. The minimum is disabled and
    // the current width is read-only, so neither needs the filter.
    for (int id : {kWidthEdit, kMaxEdit}) Find<QLineEdit>(this, id)->installEventFilter(this);
}

// Upper bound of class k. The lower bound is not stored: it is Bound(k - 1), or 0 for class 0.
double CDlgLineType::Bound(int k) const { return k < kMaxBoundClass ? m_widths.thresholds[k] : m_widths.maximum; }

void CDlgLineType::SetBound(int k, double value) {
    if (k < kMaxBoundClass) m_widths.thresholds[k] = value;
    else m_widths.maximum = value;
}

void CDlgLineType::OnInitDialog() {
    const char* mm = settings::UnitName(settings::kUnitMM);
    Find<QLabel>(this, 3096)->setText(QString::asprintf("線幅値(%s)", mm));
    Find<QLabel>(this, 3098)->setText(QString::asprintf("最小値(%s)", mm));
    Find<QLabel>(this, 3100)->setText(QString::asprintf("最大値(%s)", mm));
    Find<QLabel>(this, 3104)->setText(QString::asprintf("線幅値(%s)", mm));
    // The minimum is the maximum of the class before, so it is changed there and only shown here.
    Find<QLineEdit>(this, kMinEdit)->setEnabled(false);
    Find<QPushButton>(this, kPitchButton)->setEnabled(m_nLineType != 0);
}

void CDlgLineType::DoDataExchange(ui::DataExchange& dx) {
    double smallest = 0, largest = 0;
    MmLimits(smallest, largest);
    // Keeps eventFilter from storing half-loaded fields in the table if focus moves while they are
    // being filled.
    m_bLoading = !dx.Saving();
    dx.ComboIndex(kClassCombo, m_nClass);
    dx.ComboIndex(kLineTypeCombo, m_nLineType);
    dx.ComboIndex(kWidthNoCombo, m_nWidthNo);
    dx.Double(kWidthEdit, m_dWidth);
    dx.Range(kWidthEdit, m_dWidth, smallest, largest);
    dx.Double(kMaxEdit, m_dMax);
    dx.Range(kMaxEdit, m_dMax, smallest, largest);
    dx.Double(kMinEdit, m_dMin);
    // The minimum may be 0, unlike the width and the maximum, because class 0 starts at 0.
    dx.Range(kMinEdit, m_dMin, 0.0, largest);
    dx.Double(kCurWidthEdit, m_dCurWidth);
    m_bLoading = false;
}

// Stores a field in the table as soon as it loses focus, then passes the event on so that the edit
// field still handles it.
bool CDlgLineType::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut && !m_bLoading) {
        if (watched == Find<QObject>(this, kWidthEdit)) OnKillfocusWidth();
        else if (watched == Find<QObject>(this, kMaxEdit)) OnKillfocusMax();
    }
    return ui::Dialog::eventFilter(watched, event);
}

// A field left as it was shown keeps the table's value: the shown text is
// rounded to 15 digits, and reading it back would change a bound such as
// 0.225 (the mean of 0.15 and 0.3) by its last bit.
static bool Unchanged(const QLineEdit* edit, double value) {
    return edit->text() == QString::fromStdString(ui::FormatDouble(value));
}

// Writes to m_nShownClass, not m_nClass. When a new class is picked, ReadAndCheck has already read
// the new index into m_nClass while the field still shows the old class's width.
void CDlgLineType::OnKillfocusWidth() {
    const QLineEdit* edit = Find<QLineEdit>(this, kWidthEdit);
    if (!Unchanged(edit, m_widths.widths[m_nShownClass]))
        m_widths.widths[m_nShownClass] = LooseNumber(edit->text());
}

void CDlgLineType::OnKillfocusMax() {
    const QLineEdit* edit = Find<QLineEdit>(this, kMaxEdit);
    const int last = m_widths.count - 1;
    if (Unchanged(edit, m_nShownClass >= last ? LastClassMax() : Bound(m_nShownClass))) return;
    m_dMax = LooseNumber(edit->text());
    // The last class shows the value of LastClassMax, not its stored bound, so the field is not
    // written back.
    if (m_nShownClass >= last) return;
    SetBound(m_nShownClass, m_dMax);
    // The bounds stay strictly increasing, the last class's included.
    for (int k = m_nShownClass; k < last; ++k)
        if (Bound(k + 1) <= Bound(k)) SetBound(k + 1, Bound(k) + 0.001);
}

// Reads the fields, checks them and stores them in the table. On false the three combos show their
// earlier choice again and the caller must stop; on true the members and m_widths are up to date.
bool CDlgLineType::ReadAndCheck() {
    // Saved first because UpdateData(true) overwrites these members with what the combos already
    // show.
    const int classBefore = m_nClass, typeBefore = m_nLineType, noBefore = m_nWidthNo;
    bool ok = UpdateData(true);
    // The maximum must be strictly greater: 0.3 to 0.3 is refused. The message and the focus
    // change below apply only when the exchange itself succeeded.
    const bool bounds = ok && m_dMax > m_dMin;
    if (ok && !bounds) message::MessageBoxId(50002, message::MB_OK | message::MB_ICONWARNING);
    if (!bounds) {
        m_nClass = classBefore;
        m_nLineType = typeBefore;
        m_nWidthNo = noBefore;
        UpdateData(false);
        if (ok) Find<QWidget>(this, kMaxEdit)->setFocus();
        return false;
    }
    // A value typed and confirmed with the keyboard never left its field:
    // it is taken over here as leaving the field would.
    OnKillfocusWidth();
    OnKillfocusMax();
    return true;
}

// Fills the width fields for one class. With bounds 0.2 and 0.3, class 1 shows 0.2 as minimum and
// 0.3 as maximum. Edits of the class shown before must already be stored, since its fields are
// overwritten here.
void CDlgLineType::ShowClass(int index) {
    const int last = m_widths.count - 1;
    m_nShownClass = std::clamp(index, 0, last);
    m_dWidth = m_widths.widths[m_nShownClass];
    m_dMin = m_nShownClass == 0 ? 0.0 : Bound(m_nShownClass - 1);
    m_dMax = m_nShownClass == last ? LastClassMax() : Bound(m_nShownClass);
    // The last class has no class above it to border on, so its maximum cannot be edited.
    Find<QLineEdit>(this, kMaxEdit)->setEnabled(m_nShownClass != last);
    UpdateData(false);
}

void CDlgLineType::OnSelchangeWidthNo() {
    if (!ReadAndCheck()) return;
    ShowClass(m_nClass);
}

void CDlgLineType::OnSelchangeLineType() {
    if (!ReadAndCheck()) return;
    Find<QPushButton>(this, kPitchButton)->setEnabled(m_nLineType != 0);
}

void CDlgLineType::OnSelchangeNo() {
    if (!ReadAndCheck()) return;
    // Looked up after ReadAndCheck, so a width just typed in the table above is already included.
    m_dCurWidth = m_widths.GetWidth(m_nWidthNo);
    UpdateData(false);
}

// Edits one row of the dash copy; the settings see it only through Apply. The row array goes to
// functions that read and write six entries.
void CDlgLineType::OnPitch() {
    const int type = std::clamp(m_nLineType, 0, CDashTable::kTypes - 1);
    double row[CDashTable::kEntries];
    for (int i = 0; i < CDashTable::kEntries; ++i) row[i] = m_dashes.Get(type, i);
    CDlgPitch pitch(this);
    pitch.SetPitches(type, row);
    // The row's unusable pitches are replaced at once, as the pitch dialog shows them.
    m_dashes.SetRow(type, row);
    if (pitch.DoModal() != kOk) return;
    pitch.GetPitches(row);
    m_dashes.SetRow(type, row);
}

// Commits the copies to the settings and closes; save also writes them out. Without any difference
// it closes with the cancel code, changes nothing and does not write, even for save.
bool CDlgLineType::Apply(bool save) {
    if (!ReadAndCheck()) return false;
    settings::Settings& s = settings::CurrentSettings();
    if (m_widths == s.lineWidths && m_nLineType == s.lineType && m_nWidthNo == s.lineWidthIndex &&
        m_dashes == s.dashes) {
        EndDialog(kCancel);
        return true;
    }
    s.lineWidths = m_widths;
    s.dashes = m_dashes;
    s.lineType = m_nLineType;
    s.lineWidthIndex = m_nWidthNo;
    if (save) settings::WriteLineSettings();
    EndDialog(kOk);
    return true;
}

void CDlgLineType::OnOK() { Apply(false); }
void CDlgLineType::OnSave() { Apply(true); }

// --- 367: colours

namespace {

constexpr int kRasterSystem = 3287, kRasterLayer = 3289;
constexpr int kVectorSystem = 3288, kVectorLayer = 3291;
constexpr int kSelectionCombo = 3054, kGuidelineCombo = 3057, kBackgroundCombo = 3059;
constexpr int kSwatches = 7;

// A list of the palette's seven colours (entries 0, 2, ... 12) as swatches;
// the item data is the colour.
QComboBox* SwatchCombo(int id, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::number(id));
    const QSize swatch(96, 14);
    combo->setIconSize(swatch);
    for (int i = 0; i < kSwatches; ++i) {
        const gdi::COLORREF c = GetPenPalette().Color(2 * i);
        QPixmap pixmap(swatch);
        pixmap.fill(QColor(gdi::GetRValue(c), gdi::GetGValue(c), gdi::GetBValue(c)));
        // drawRect with a one-pixel pen covers one pixel more than the rectangle's width and
        // height, so the rectangle is shrunk by one to keep the right and bottom edges on the
        // swatch. The temporary painter ends with the statement, before the pixmap goes into the
        // icon.
        QPainter(&pixmap).drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
        combo->addItem(QIcon(pixmap), QString(), static_cast<unsigned>(c));
    }
    return combo;
}

// Qt makes radio buttons with the same parent exclusive. Each pair has its own box as parent, so
// raster and vector choices do not clear each other.
QGroupBox* SourceGroup(const QString& title, int systemId, int layerId, QWidget* parent) {
    auto* box = new QGroupBox(title, parent);
    auto* row = new QHBoxLayout(box);
    for (auto [id, text] : {std::pair{systemId, "システム色"}, std::pair{layerId, "レイヤ色"}}) {
        auto* b = new QRadioButton(QString::fromUtf8(text), box);
        b->setObjectName(QString::number(id));
        row->addWidget(b);
    }
    return box;
}

}  // namespace

CDlgColor::CDlgColor(QWidget* parent) : ui::Dialog(parent) {
    setObjectName(QStringLiteral("367"));
    setWindowTitle(QStringLiteral("色の設定"));
    const int* colors = settings::CurrentSettings().colors;
    m_bRasterSystem = colors[0];
    m_bVectorSystem = colors[1];
    // Palette entry to list index: a stored 6 becomes item 3. The background at index 4 is already
    // a list index, 0 white and 1 black.
    m_nSelection = colors[2] / 2;
    m_nGuideline = colors[3] / 2;
    m_nBackground = colors[4];

    auto* sources = new QHBoxLayout;
    sources->addWidget(SourceGroup(QStringLiteral("ラスタ図形"), kRasterSystem, kRasterLayer, this));
    sources->addWidget(SourceGroup(QStringLiteral("ベクタ図形"), kVectorSystem, kVectorLayer, this));
    auto* grid = new QGridLayout;
    QComboBox* selection = SwatchCombo(kSelectionCombo, this);
    QComboBox* guideline = SwatchCombo(kGuidelineCombo, this);
    auto* background = new QComboBox(this);
    background->setObjectName(QString::number(kBackgroundCombo));
    background->addItems({QStringLiteral("白色"), QStringLiteral("黒色")});
    grid->addWidget(Label(QStringLiteral("選択図形の色(&E)："), this, -1, selection), 0, 0);
    grid->addWidget(selection, 0, 1);
    grid->addWidget(Label(QStringLiteral("ガイドラインの色(&G)："), this, -1, guideline), 1, 0);
    grid->addWidget(guideline, 1, 1);
    grid->addWidget(Label(QStringLiteral("作業ウィンドウの背景色(&B)："), this, -1, background), 2, 0);
    grid->addWidget(background, 2, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(sources);
    layout->addLayout(grid);
    layout->addWidget(OkCancelButtons(this, "保存(&S)"));
    layout->setSizeConstraint(QLayout::SetFixedSize);

    const std::pair<int, int*> flags[] = {{kRasterSystem, &m_bRasterSystem}, {kVectorSystem, &m_bVectorSystem}};
    for (const auto& entry : flags) {
        const int id = entry.first;
        int* flag = entry.second;
        // The flags follow the clicks at once, so DoDataExchange has nothing to read from the
        // radio buttons on saving. setChecked does not emit clicked, so loading leaves the flags
        // alone.
        connect(Find<QRadioButton>(this, id), &QRadioButton::clicked, this, [flag] { *flag = 1; });
        connect(Find<QRadioButton>(this, id == kRasterSystem ? kRasterLayer : kVectorLayer), &QRadioButton::clicked,
                this, [flag] { *flag = 0; });
    }
}

void CDlgColor::DoDataExchange(ui::DataExchange& dx) {
    if (!dx.Saving()) {
        Find<QRadioButton>(this, m_bRasterSystem ? kRasterSystem : kRasterLayer)->setChecked(true);
        Find<QRadioButton>(this, m_bVectorSystem ? kVectorSystem : kVectorLayer)->setChecked(true);
    }
    // A stored colour the lists do not offer (the settings allow entry 14)
    // shows no swatch and stays as it was unless another is picked.
    for (auto [id, value] : {std::pair{kSelectionCombo, &m_nSelection}, std::pair{kGuidelineCombo, &m_nGuideline},
                             std::pair{kBackgroundCombo, &m_nBackground}}) {
        auto* combo = Find<QComboBox>(this, id);
        // A stored 14 gives index 7, outside the seven items 0 to 6, so the combo shows -1. On
        // saving, -1 is skipped and the 7 remains.
        if (!dx.Saving()) combo->setCurrentIndex(*value >= 0 && *value < combo->count() ? *value : -1);
        else if (combo->currentIndex() >= 0) *value = combo->currentIndex();
    }
}

// --- 390: point mode

namespace {

// The kind bits and their check boxes.
constexpr std::pair<unsigned, int> kKinds[5] = {{0x1, 3539}, {0x2, 3535}, {0x4, 3536}, {0x8, 3537}, {0x10, 3538}};
// In the order of kKinds: index i names bit and check box i, so both tables must change together.
const char* const kKindNames[5] = {"自由点", "端点", "交点", "頂点", "要素上の点"};
constexpr int kSearchCombo = 3533;
// The smallest step the settings file keeps (thousandths of a degree).
constexpr double kSmallestStep = 0.001;

}  // namespace

CDlgPointMode::CDlgPointMode(QWidget* parent) : ui::Dialog(parent) {
    setObjectName(QStringLiteral("390"));
    setWindowTitle(QStringLiteral("ポイントモードの設定"));
    const settings::Settings& s = settings::CurrentSettings();
    // Splits the bit mask into one int per check box, the form dx.Check works on; OnOK puts the
    // bits together again.
    for (int i = 0; i < 5; ++i) m_bKind[i] = (s.pointMode.kinds & kKinds[i].first) ? 1 : 0;
    // The list has three entries, so a stored size outside 0 to 2 is moved to the nearest one.
    m_nSearch = std::clamp(s.pointMode.searchSize, 0, 2);
    m_dLineDeg = s.lineDeg;

    auto* kinds = new QGroupBox(QStringLiteral("ポイントの種類"), this);
    auto* kindGrid = new QGridLayout(kinds);
    for (int i = 0; i < 5; ++i) {
        auto* box = new QCheckBox(QString::fromUtf8(kKindNames[i]), kinds);
        box->setObjectName(QString::number(kKinds[i].second));
        // Three boxes to a row: the first three on top, the other two below.
        kindGrid->addWidget(box, i / 3, i % 3);
    }
    auto* grid = new QGridLayout;
    auto* search = new QComboBox(this);
    search->setObjectName(QString::number(kSearchCombo));
    search->addItems({QStringLiteral("大"), QStringLiteral("中"), QStringLiteral("小")});
    QLineEdit* step = NumberEdit(kAngleStep, this);
    grid->addWidget(Label(QStringLiteral("検索範囲："), this, -1, search), 0, 0);
    grid->addWidget(search, 0, 1, Qt::AlignLeft);
    grid->addWidget(Label(QStringLiteral("角度の刻み(Deg)："), this, -1, step), 1, 0);
    grid->addWidget(step, 1, 1, Qt::AlignLeft);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(kinds);
    layout->addLayout(grid);
    layout->addWidget(OkCancelButtons(this));
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CDlgPointMode::DoDataExchange(ui::DataExchange& dx) {
    for (int i = 0; i < 5; ++i) dx.Check(kKinds[i].second, m_bKind[i]);
    dx.ComboIndex(kSearchCombo, m_nSearch);
    dx.Double(kAngleStep, m_dLineDeg);
    // A step of 0 would leave every snapped angle where it was, and one
    // below a thousandth is stored as 0.
    dx.Range(kAngleStep, m_dLineDeg, kSmallestStep, 360.0);
}

// Nothing reaches the settings unless every field passes. OK both applies and writes the settings
// here, as the dialog has no separate save button.
void CDlgPointMode::OnOK() {
    if (!UpdateData(true)) return;
    settings::Settings& s = settings::CurrentSettings();
    for (int i = 0; i < 5; ++i) {
        // Only the five known bits are set or cleared and the others are kept: 0x25 with just 0x2
        // ticked becomes 0x22.
        if (m_bKind[i]) s.pointMode.kinds |= kKinds[i].first;
        else s.pointMode.kinds &= ~kKinds[i].first;
    }
    s.pointMode.searchSize = m_nSearch;
    s.lineDeg = m_dLineDeg;
    settings::WritePointModeSettings();
    EndDialog(kOk);
}

// --- 328: filter size

CDlgFilterSize::CDlgFilterSize(QWidget* parent) : ui::Dialog(parent) {
    setObjectName(QStringLiteral("328"));
    setWindowTitle(QStringLiteral("フィルタサイズの設定"));
    m_dWidth = settings::CurrentSettings().speckleWidth;
    m_dHeight = settings::CurrentSettings().speckleHeight;
    auto* box = new QGroupBox(QStringLiteral("ﾌｨﾙﾀｻｲｽﾞ(mm)："), this);
    box->setObjectName(QStringLiteral("3102"));
    auto* grid = new QGridLayout(box);
    QLineEdit* width = NumberEdit(3055, box);
    QLineEdit* height = NumberEdit(3056, box);
    grid->addWidget(Label(QStringLiteral("横＝"), box, -1, width), 0, 0);
    grid->addWidget(width, 0, 1);
    grid->addWidget(Label(QStringLiteral("縦＝"), box, -1, height), 1, 0);
    grid->addWidget(height, 1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addWidget(OkCancelButtons(this, "保存(&S)"));
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Both sizes may be 0, so the smallest unit value from MmLimits is not used; only the upper limit
// applies.
void CDlgFilterSize::DoDataExchange(ui::DataExchange& dx) {
    double smallest = 0, largest = 0;
    MmLimits(smallest, largest);
    dx.Double(3055, m_dWidth);
    dx.Range(3055, m_dWidth, 0.0, largest);
    dx.Double(3056, m_dHeight);
    dx.Range(3056, m_dHeight, 0.0, largest);
}

}  // namespace tw::dialogs
