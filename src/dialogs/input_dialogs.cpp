/*
 * Asks for one to three values in each of five small dialogs. The constructors lay out the edits,
 * OnInitDialog adapts the controls to the settings or to members, DoDataExchange ties edits to
 * members, and the OnOK methods end the dialog after UpdateData(true) has accepted the entries.
 * Controls are looked up by object name, the id as decimal text, so the id constants link the
 * constructors with the later methods. One value outlives its dialog: the rotation angle, kept in
 * a global for the next opening.
 */
#include "dialogs/input_dialogs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/dialog_parts.h"
#include "settings/active_document.h"
#include "settings/settings.h"
#include "settings/units.h"

namespace tw::dialogs {

// Read by the constructor of CDlgFixedRotate and set by its OnOK, so the next dialog offers the
// last accepted angle for as long as the program runs.
double g_dFixedRotateAngle = 10.0;

namespace {

QLabel* Label(const char* text, QWidget* parent, int id = 0) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    // Labels that are looked up later need an id; 0 leaves the name empty.
    if (id) label->setObjectName(QString::number(id));
    return label;
}

QPushButton* Button(const char* text, int id, QWidget* parent) {
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QString::number(id));
    // With auto-default off, Enter goes to the button marked as default instead of the one that
    // has the focus.
    b->setAutoDefault(false);
    return b;
}

// OK (the default) and cancel with the dialog's own texts.
QWidget* Buttons(ui::Dialog* dialog, const char* okText, const char* cancelText) {
    auto* row = new QWidget(dialog);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    // The ids become object names here too; CDlgMeasureChange finds its OK button that way to
    // disable it.
    QPushButton* ok = Button(okText, ui::Dialog::kOk, row);
    ok->setDefault(true);
    QPushButton* cancel = Button(cancelText, ui::Dialog::kCancel, row);
    layout->addWidget(ok);
    layout->addWidget(cancel);
    // OnOK is virtual, so the click reaches the concrete dialog's own version.
    QObject::connect(ok, &QPushButton::clicked, dialog, [dialog] { dialog->OnOK(); });
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->OnCancel(); });
    return row;
}

// Sheet length per real length: 1 to 500 gives 0.002. A denominator of 0 counts as 1.0 instead of
// dividing by it, and so does a scale that GetDocScale leaves unset.
double ScaleRatio() {
    int num = 1, den = 1;
    settings::GetDocScale(num, den);
    return den ? static_cast<double>(num) / den : 1.0;
}

constexpr int kIntervalEdit = 3236;
constexpr int kIntervalUnit = 3238;
constexpr int kAngleEdit = 3118;
constexpr int kScaleX = 3491, kScaleY = 3494, kScaleXLabel = 3492, kScaleYLabel = 3493, kScaleYPercent = 3495;
constexpr int kScaleXPercent = 3496, kScaleTitle = 3497;
constexpr int kMeasureEdit = 3509;
constexpr int kHeightEdit = 3311, kIncrementEdit = 3312, kIndexEdit = 3490;
constexpr int kHeightLabel = 3313, kIncrementLabel = 3314, kIndexLabel = 3500;

}  // namespace

// --- 334

CDlgInterval::CDlgInterval(QWidget* parent) : ui::Dialog(parent) {
    setObjectName(QStringLiteral("334"));
    setWindowTitle(QStringLiteral("間隔入力"));
    // One sheet millimetre as a real length; pixels count on the sheet.
    m_dInput = settings::CurrentSettings().unit == settings::kUnitPixel ? 1.0 : 1.0 / ScaleRatio();
    // m_dInput is the number in the edit, m_dInterval the result; OnOK works out the second from
    // the first.
    m_dInterval = m_dInput;

    auto* row = new QHBoxLayout;
    row->addWidget(Label("間隔(&I)", this));
    row->addWidget(NumberEdit(kIntervalEdit, this));
    QLabel* unit = Label("mm", this, kIntervalUnit);
    // Leaves room for "pixel", as OnInitDialog replaces "mm" with the current unit's name.
    unit->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("pixel")) + 4);
    row->addWidget(unit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(Buttons(this, "了解(&O)", "終了(&X)"));
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CDlgInterval::OnInitDialog() {
    findChild<QLabel*>(QString::number(kIntervalUnit))
        ->setText(QString::fromLatin1(settings::UnitName(settings::CurrentSettings().unit)));
}

void CDlgInterval::DoDataExchange(ui::DataExchange& dx) {
    dx.Double(kIntervalEdit, m_dInput);
    // The range is symmetric, so a negative interval is accepted.
    dx.Range(kIntervalEdit, m_dInput, -3.4e38, 3.4e38);
}

void CDlgInterval::OnOK() {
    if (!UpdateData(true)) return;
    // Turns the entry into sheet millimetres. Real lengths are scaled first: at 1 to 500 an entry
    // of 500 mm becomes 0.002 * 500 = 1 mm. Pixels already count on the sheet and skip the scale,
    // but need the document's resolution. A length in millimetres needs no further conversion.
    const int unit = settings::CurrentSettings().unit;
    m_dInterval = m_dInput;
    if (unit != settings::kUnitPixel) m_dInterval = ScaleRatio() * m_dInput;
    if (unit == settings::kUnitPixel) {
        // Stands when GetDocResolution leaves dpi as it is.
        double dpi = 200.0;
        settings::GetDocResolution(dpi);
        m_dInterval = settings::UnitToMM(unit, m_dInterval, dpi);
    } else if (unit != settings::kUnitMM) {
        m_dInterval = settings::UnitToMM(unit, m_dInterval, 1.0);
    }
    EndDialog(kOk);
}

// --- 333

CDlgFixedRotate::CDlgFixedRotate(QWidget* parent)
    : ui::Dialog(parent), m_dAngle(g_dFixedRotateAngle), m_strCaption("固定回転") {
    setObjectName(QStringLiteral("333"));
    setWindowTitle(QString::fromStdString(m_strCaption));
    auto* row = new QHBoxLayout;
    row->addWidget(Label("角度(&A):", this));
    row->addWidget(NumberEdit(kAngleEdit, this));
    row->addWidget(Label("Deg", this));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(Buttons(this, "了解(&O)", "ｷｬﾝｾﾙ(&C)"));
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Sets the title again, so that a caption assigned to m_strCaption after construction is shown.
void CDlgFixedRotate::OnInitDialog() { setWindowTitle(QString::fromStdString(m_strCaption)); }

void CDlgFixedRotate::DoDataExchange(ui::DataExchange& dx) {
    dx.Double(kAngleEdit, m_dAngle);
    // Allows up to a full turn either way.
    dx.Range(kAngleEdit, m_dAngle, -360.0, 360.0);
}

void CDlgFixedRotate::OnOK() {
    if (!UpdateData(true)) return;
    // Comes after the check, so a refused or cancelled entry leaves the remembered angle as it
    // was.
    g_dFixedRotateAngle = m_dAngle;
    EndDialog(kOk);
}

// --- 337

CDlgScaleFactor::CDlgScaleFactor(QWidget* parent) : ui::Dialog(parent) {
    setObjectName(QStringLiteral("337"));
    setWindowTitle(QStringLiteral("倍率入力"));
    auto* grid = new QGridLayout;
    grid->addWidget(Label("倍率", this, kScaleTitle), 0, 0, 1, 3);
    grid->addWidget(Label("X方向", this, kScaleXLabel), 1, 0);
    grid->addWidget(NumberEdit(kScaleX, this), 1, 1);
    grid->addWidget(Label("%", this, kScaleXPercent), 1, 2);
    grid->addWidget(Label("Y方向", this, kScaleYLabel), 2, 0);
    grid->addWidget(NumberEdit(kScaleY, this), 2, 1);
    grid->addWidget(Label("%", this, kScaleYPercent), 2, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(Buttons(this, "了解(&O)", "ｷｬﾝｾﾙ(&C)"));
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CDlgScaleFactor::OnInitDialog() {
    // With separate factors the constructor's labels and enabled edits already fit.
    if (m_bSeparateXY) return;
    findChild<QLabel*>(QString::number(kScaleXLabel))->setText(QStringLiteral("XY方向"));
    // One factor serves both directions: the Y controls are greyed out and OnOK fills in the Y
    // value.
    for (int id : {kScaleYLabel, kScaleYPercent, kScaleY}) findChild<QWidget*>(QString::number(id))->setEnabled(false);
}

// Both factors are percentages, 100 being unchanged size; the lower limit keeps out zero and
// negative values. Y is exchanged and checked even while its edit is disabled, so m_dScaleY has to
// be in range at opening.
void CDlgScaleFactor::DoDataExchange(ui::DataExchange& dx) {
    dx.Double(kScaleX, m_dScaleX);
    dx.Range(kScaleX, m_dScaleX, 0.0001, 1000000.0);
    dx.Double(kScaleY, m_dScaleY);
    dx.Range(kScaleY, m_dScaleY, 0.0001, 1000000.0);
}

void CDlgScaleFactor::OnOK() {
    if (!UpdateData(true)) return;
    if (!m_bSeparateXY) {
        // Has to follow UpdateData(true), which would overwrite it with the number in the Y edit.
        // The second UpdateData shows the copied factor there.
        m_dScaleY = m_dScaleX;
        UpdateData(false);
    }
    EndDialog(kOk);
}

// --- 352

CDlgMeasureChange::CDlgMeasureChange(QWidget* parent) : ui::Dialog(parent) {
    setObjectName(QStringLiteral("352"));
    setWindowTitle(QStringLiteral("測定変更"));
    auto* row = new QHBoxLayout;
    row->addWidget(Label("測定値変更(&D):", this));
    row->addWidget(NumberEdit(kMeasureEdit, this));
    auto* points = new QHBoxLayout;
    QPushButton* set = Button("影響点指定", kSetPoints, this);
    QPushButton* clear = Button("影響点解除", kClearPoints, this);
    points->addWidget(set);
    points->addWidget(clear);
    points->addStretch();
    // Both buttons close the dialog with their own id as the result, so the caller can tell them
    // from OK and cancel.
    connect(set, &QPushButton::clicked, this, [this] { EndWith(kSetPoints); });
    connect(clear, &QPushButton::clicked, this, [this] { EndWith(kClearPoints); });
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(points);
    layout->addWidget(Buttons(this, "実行", "終了"));
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CDlgMeasureChange::OnInitDialog() {
    findChild<QWidget*>(QString::number(kMeasureEdit))->setFocus();
    // Read once on opening, so m_bCanExecute must be set before. At 0 the execute button is off
    // while the two point buttons still work.
    findChild<QWidget*>(QString::number(kOk))->setEnabled(m_bCanExecute != 0);
}

// No range is set here, unlike the other numeric edits of these dialogs.
void CDlgMeasureChange::DoDataExchange(ui::DataExchange& dx) { dx.Double(kMeasureEdit, m_dValue); }

void CDlgMeasureChange::EndWith(int code) {
    // Reads the edit before closing, so that m_dValue carries the number typed along with the
    // result code.
    UpdateData(true);
    EndDialog(code);
}

// --- 372

CDlgHeight::CDlgHeight(QWidget* parent) : ui::Dialog(parent) {
    setObjectName(QStringLiteral("372"));
    setWindowTitle(QStringLiteral("高さ付け"));
    auto* grid = new QGridLayout;
    // Ties each label to its edit and text; the loop makes one grid row of each entry, with the
    // unit in the third column.
    const struct {
        int label, edit;
        const char* text;
    } rows[] = {{kHeightLabel, kHeightEdit, "高さ"}, {kIncrementLabel, kIncrementEdit, "増分高さ"},
                {kIndexLabel, kIndexEdit, "計曲線高さ"}};
    int r = 0;
    for (const auto& row : rows) {
        grid->addWidget(Label(row.text, this, row.label), r, 0);
        grid->addWidget(NumberEdit(row.edit, this), r, 1);
        grid->addWidget(Label("ｍ", this), r, 2);
        ++r;
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(Buttons(this, "OK", "ｷｬﾝｾﾙ"));
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CDlgHeight::OnInitDialog() {
    auto* heightLabel = findChild<QLabel*>(QString::number(kHeightLabel));
    auto* incrementLabel = findChild<QLabel*>(QString::number(kIncrementLabel));
    auto* increment = findChild<QWidget*>(QString::number(kIncrementEdit));
    // Mode 0 takes a single height and disables the increment. Mode 1 takes a base height and an
    // increment, and the first label changes to match. In other modes these controls stay as the
    // constructor left them.
    if (m_nMode == 0 || m_nMode == 1) {
        const bool both = m_nMode == 1;
        heightLabel->setEnabled(true);
        findChild<QWidget*>(QString::number(kHeightEdit))->setEnabled(true);
        incrementLabel->setEnabled(both);
        increment->setEnabled(both);
        heightLabel->setText(both ? QStringLiteral("基準高さ") : QStringLiteral("高さ"));
        incrementLabel->setText(QStringLiteral("増分高さ"));
    }
    // Independent of the mode: the index height has a switch of its own.
    findChild<QWidget*>(QString::number(kIndexEdit))->setEnabled(m_bIndexEnabled != 0);
}

void CDlgHeight::DoDataExchange(ui::DataExchange& dx) {
    dx.Double(kHeightEdit, m_dHeight);
    dx.Range(kHeightEdit, m_dHeight, -3.4e35, 3.4e35);
    // Exchanged and checked in mode 0 as well, though the edit is disabled then, so m_dIncrement
    // has to hold a value within the range.
    dx.Double(kIncrementEdit, m_dIncrement);
    dx.Range(kIncrementEdit, m_dIncrement, -3.4e35, 3.4e35);
    // Taken as text, not as a number, so no range applies and its content is left for the caller
    // to read.
    dx.Text(kIndexEdit, m_strIndexHeights);
}

namespace input_dialogs_testing {
// Has to match the initial value of g_dFixedRotateAngle, so that a test starts as a fresh run
// would.
void ResetModuleState() { g_dFixedRotateAngle = 10.0; }
}  // namespace input_dialogs_testing

}  // namespace tw::dialogs
