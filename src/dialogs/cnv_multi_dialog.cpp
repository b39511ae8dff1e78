/*
 * Builds and runs the batch conversion dialog. Options travel from the shared CnvParams() record
 * into members, from members into controls, and back through UpdateData() and DoDataExchange(); a
 * run or a parameter save writes them to the record. Lengths are pixels in the record but
 * millimetres or inches in the members, so the unit and CnvResolution() must be set before a
 * length is converted. Controls are found by object name, a numeric id given in the constructor. A
 * run pairs the listed inputs with target paths, settles conflicts first, then hands the pairs one
 * by one to the caller's converter.
 */
#include "dialogs/cnv_multi_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <climits>

#include "dialogs/cnv_dialogs.h"
#include "dialogs/file_dialogs.h"
#include "document/cnv_param_commands.h"
#include "exchange/batch_targets.h"
#include "exchange/cnv_params.h"
#include "platform/message/message_sink.h"
#include "settings/active_document.h"
#include "settings/settings.h"
#include "settings/units.h"

namespace tw::dialogs {

namespace {

using exchange::CnvParams;
using exchange::CnvResolution;

// The decimal id becomes the object name, which is the key Control() and the constructor's click
// helper search by. A widget created without it can't be reached by id.
template <class T>
T* Named(T* w, int id) {
    w->setObjectName(QString::number(id));
    return w;
}

// Auto-default is switched off because a QDialog otherwise presses such a button when Enter is
// typed in an edit box, which here could open a chooser or start a run.
QPushButton* Button(const char* text, int id, QWidget* parent) {
    auto* b = Named(new QPushButton(QString::fromUtf8(text), parent), id);
    b->setAutoDefault(false);
    return b;
}

// The buddy link makes the Alt shortcut marked by "&" in the label move the focus to the box,
// since a label can't take input itself.
QLabel* Buddied(const char* text, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setBuddy(buddy);
    return label;
}

// Fixed notation with six decimals, so 25.4 becomes "25.400000". ShowLengths() uses it for the
// three length boxes.
QString Fixed6(double v) { return QString::asprintf("%.6f", v); }

// Default input chooser. It starts on "*.tif", preceded by the work folder when one is set; an
// empty setting or kNoWorkFolder leaves the bare pattern. Any result of DoModal() other than 1
// gives an empty list, which OnAdd() takes as nothing to add.
std::vector<std::string> ChooseInputs(QWidget* parent) {
    const std::string& work = settings::CurrentSettings().workDirectory;
    const std::string start = (work.empty() || work == settings::kNoWorkFolder ? std::string() : work) + "*.tif";
    CZFileDialog dialog(true, QString::fromStdString(start), OpenFilters(), parent);
    dialog.SetMultipleChoice();
    std::vector<std::string> paths;
    if (dialog.DoModal() != 1) return paths;
    for (const QString& p : dialog.GetPathNames())
        if (!p.isEmpty()) paths.push_back(p.toStdString());
    return paths;
}

// The output folder: a folder chooser whose OK takes the folder shown.
std::optional<std::string> ChooseFolder(QWidget* parent) {
    // Qt's own dialog is used instead of the platform's, so the options and mode set here act on
    // the same dialog everywhere.
    QFileDialog dialog(parent, QStringLiteral("変換先ﾃﾞｨﾚｸﾄﾘ指定"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    // OK with no entry selected still means something: the folder being displayed is the answer.
    // Only a dismissed dialog gives nullopt, which OnBrowse() takes as "leave the folder alone".
    return (chosen.isEmpty() ? dialog.directory().absolutePath() : chosen.front()).toStdString();
}

}  // namespace

// Loads the members from CnvParams(), then builds the controls and connects them. The two choosers
// get the program's dialogs as defaults and are public, so a caller can replace them before the
// dialog runs.
CDlgCnvMulti::CDlgCnvMulti(Converter convert, QWidget* parent)
    : ui::Dialog(parent), m_chooseInputs(ChooseInputs), m_chooseFolder(ChooseFolder), convert_(std::move(convert)) {
    setObjectName(QStringLiteral("317"));
    setWindowTitle(QStringLiteral("連続ﾌｧｲﾙ出力"));
    const exchange::CnvParamRecord& p = CnvParams();
    // Must come before the first ToUnit(), which divides by this resolution. The unit on the next
    // line has to be known by then too, because ToUnit() picks millimetres or inches from it.
    CnvResolution() = settings::CurrentSettings().dpi;
    m_nUnit = p.CNVUNIT ? settings::kUnitInch : settings::kUnitMM;
    m_bFilter = p.USEFILLTER;
    m_dFilterWidth = ToUnit(p.FILLTERWIDTH);
    m_dFilterHeight = ToUnit(p.FILLTERHEIGHT);
    m_nMode = p.CNVMODE;
    m_nSmooth = p.CNVSMOOTH;
    m_dMaxWidth = ToUnit(p.MAXLINEWIDTH);
    m_nCnvType = p.CNVTYPE;
    // The stored output type goes through BatchOutputType() before it serves as an index into this
    // dialog's list of five formats; OnLoadParams() does the same.
    m_nOutType = exchange::BatchOutputType(p.OUTTYPE);
    m_bLayerName = p.ENABLELAYER;
    m_bPolyCut = p.POLYCUT;
    m_nPolyCutNum = p.POLYCUTNUM;
    m_bOutBlock = p.OUTBLOCK;
    lastValidCount_ = p.POLYCUTNUM;

    // The inputs and outputs.
    auto* inputBox = new QGroupBox(QStringLiteral("入力ﾌｧｲﾙ(&N):"), this);
    inputs_ = Named(new QListWidget(inputBox), kInputs);
    inputs_->setMinimumSize(340, 150);
    auto* count = Named(new QLineEdit(inputBox), kCount);
    // Display only: ShowCount() fills it from the number of list rows.
    count->setEnabled(false);
    count->setFixedWidth(60);
    auto* inputRow = new QHBoxLayout;
    inputRow->addWidget(Button("登録(&S)...", kAdd, inputBox));
    inputRow->addWidget(Button("解除(&A)", kRemove, inputBox));
    inputRow->addStretch();
    inputRow->addWidget(new QLabel(QStringLiteral("ﾌｧｲﾙ数"), inputBox));
    inputRow->addWidget(count);
    auto* inputLayout = new QVBoxLayout(inputBox);
    inputLayout->addWidget(inputs_);
    inputLayout->addLayout(inputRow);

    auto* outputBox = new QGroupBox(QStringLiteral("出力先(&D):"), this);
    auto* folder = Named(new QLineEdit(outputBox), kFolder);
    outputs_ = Named(new QListWidget(outputBox), kOutputs);
    // Rows are sorted by text, so their order need not match the inputs. OnRun() therefore keeps
    // its source and target pairs in vectors and never reads this list back.
    outputs_->setSortingEnabled(true);
    outputs_->setSelectionMode(QAbstractItemView::NoSelection);
    outputs_->setEnabled(false);
    outputs_->setMinimumHeight(110);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(folder, 1);
    folderRow->addWidget(Button("参照(&R)...", kBrowse, outputBox));
    auto* outputLayout = new QVBoxLayout(outputBox);
    outputLayout->addLayout(folderRow);
    outputLayout->addWidget(outputs_);

    // The options.
    auto* options = new QGroupBox(QStringLiteral("変換設定"), this);
    auto* grid = new QGridLayout(options);
    auto* outType = Named(new QComboBox(options), kOutType);
    // The order of the items is the meaning of m_nOutType: 0 is the first entry, 4 the last.
    // ApplyRuleL() depends on the two R14 formats being 0 and 1.
    for (const char* item : {"R14 DXF", "R14 DWG", "R12J DXF", "R12J DWG", " V6 QVD"})
        outType->addItem(QString::fromUtf8(item));
    // This list has index 0 or 1, while m_nUnit holds the settings' unit code (0 or 3). The two
    // are translated wherever they meet, and the list is left out of DoDataExchange().
    auto* unit = Named(new QComboBox(options), kUnit);
    unit->addItem(QStringLiteral("ミリ"));
    unit->addItem(QStringLiteral("インチ"));
    grid->addWidget(Buddied("出力ﾌｧｲﾙ形式(&O):", outType, options), 0, 0);
    grid->addWidget(outType, 0, 1, 1, 2);
    grid->addWidget(Buddied("単位系(&U):", unit, options), 1, 0);
    grid->addWidget(unit, 1, 1, 1, 2);

    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(Named(new QCheckBox(QStringLiteral("フィルタ(&F):"), options), kFilter));
    // Each width or height box is followed by a label for its unit. The labels start empty;
    // Refresh() writes "mm" or "inch" into them by the ids 3214 and 3216, and 3218 for the maximum
    // line width.
    for (auto [label, box, unitLabel] : {std::tuple{"横(&W):", kFilterWidth, 3214}, {"縦(&V):", kFilterHeight, 3216}}) {
        auto* edit = Named(new QLineEdit(options), box);
        edit->setFixedWidth(90);
        filterRow->addWidget(Buddied(label, edit, options));
        filterRow->addWidget(edit);
        filterRow->addWidget(Named(new QLabel(options), unitLabel));
    }
    filterRow->addStretch();
    grid->addLayout(filterRow, 2, 0, 1, 3);

    auto* modeBox = new QGroupBox(QStringLiteral("変換モード(&M):"), options);
    auto* modeGrid = new QGridLayout(modeBox);
    modeGrid->addWidget(Named(new QRadioButton(QStringLiteral("CAD"), modeBox), kCad), 0, 0);
    modeGrid->addWidget(Named(new QRadioButton(QStringLiteral("MAP"), modeBox), kMap), 0, 1);
    auto* smooth = Named(new QLineEdit(modeBox), kSmooth);
    smooth->setFixedWidth(60);
    ui::DigitsOnly(smooth);
    auto* maxWidth = Named(new QLineEdit(modeBox), kMaxWidth);
    maxWidth->setFixedWidth(90);
    modeGrid->addWidget(Buddied("精度(&X):", smooth, modeBox), 1, 0);
    modeGrid->addWidget(smooth, 1, 1, Qt::AlignLeft);
    modeGrid->addWidget(Buddied("線幅最大値(&Z):", maxWidth, modeBox), 2, 0);
    modeGrid->addWidget(maxWidth, 2, 1);
    modeGrid->addWidget(Named(new QLabel(modeBox), 3218), 2, 2);
    modeGrid->setColumnStretch(3, 1);
    grid->addWidget(modeBox, 3, 0, 1, 3);

    auto* split = Named(new QComboBox(options), kSplitList);
    // The index is m_nCnvType. Entry 3, the split by line width, is the one that enables the
    // settings button beside the list, and it rules out the layer names option.
    for (const char* item : {"単一ﾚｲﾔ", "ﾚｲﾔ名分割", "要素分割", "線幅分割"}) split->addItem(QString::fromUtf8(item));
    grid->addWidget(split, 4, 0);
    grid->addWidget(Button("設定(&P)...", kLayerSettings, options), 4, 1, Qt::AlignLeft);
    grid->addWidget(Named(new QCheckBox(QStringLiteral("ﾚｲﾔ名を有効にする(&L)"), options), kLayerNames), 5, 0, 1, 3);
    auto* limitRow = new QHBoxLayout;
    limitRow->addWidget(Named(new QCheckBox(QStringLiteral("ﾎﾟﾘﾗｲﾝ頂点数制限(&C)"), options), kVertexLimit));
    limitRow->addSpacing(12);
    auto* vertices = Named(new QLineEdit(options), kVertexCount);
    vertices->setFixedWidth(90);
    ui::DigitsOnly(vertices);
    limitRow->addWidget(Buddied("頂点数", vertices, options));
    limitRow->addWidget(vertices);
    limitRow->addStretch();
    grid->addLayout(limitRow, 6, 0, 1, 3);
    grid->addWidget(Named(new QCheckBox(QStringLiteral("BLOCK図形として出力する(&B)"), options), kBlocks), 7, 0, 1, 3);
    auto* files = new QHBoxLayout;
    files->addWidget(new QLabel(QStringLiteral("変換設定ﾌｧｲﾙ"), options));
    paramPath_ = Named(new QLabel(options), kParamPath);
    paramPath_->setFrameShape(QFrame::StyledPanel);
    paramPath_->setFrameShadow(QFrame::Sunken);
    paramPath_->setMinimumWidth(120);
    // With the Ignored policy a long path can't widen the dialog, whose size is fixed to its
    // layout. The tooltip carries the full text.
    paramPath_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    files->addWidget(paramPath_, 1);
    grid->addLayout(files, 8, 0, 1, 3);
    auto* fileButtons = new QHBoxLayout;
    fileButtons->addStretch();
    fileButtons->addWidget(Button("読込み(&Y)...", kLoadParams, options));
    fileButtons->addWidget(Button("保存(&H)...", kSaveParams, options));
    grid->addLayout(fileButtons, 9, 0, 1, 3);
    grid->setRowStretch(10, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button("変換(&B)", kRun, this));
    buttons->addWidget(Button("ｷｬﾝｾﾙ", kCancel, this));

    auto* left = new QVBoxLayout;
    left->addWidget(inputBox, 1);
    left->addWidget(outputBox, 1);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 1);
    columns->addWidget(options);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Looks the button up by id and binds a member function to it. The lookup is not checked, so
    // these calls have to stay below the creation of the buttons.
    auto click = [this](int id, void (CDlgCnvMulti::*handler)()) {
        connect(findChild<QAbstractButton*>(QString::number(id)), &QAbstractButton::clicked, this,
                [this, handler] { (this->*handler)(); });
    };
    click(kAdd, &CDlgCnvMulti::OnAdd);
    click(kRemove, &CDlgCnvMulti::OnRemove);
    click(kBrowse, &CDlgCnvMulti::OnBrowse);
    click(kCad, &CDlgCnvMulti::OnModeClicked);
    click(kMap, &CDlgCnvMulti::OnModeClicked);
    click(kLayerSettings, &CDlgCnvMulti::OnLayerSettings);
    click(kLoadParams, &CDlgCnvMulti::OnLoadParams);
    click(kSaveParams, &CDlgCnvMulti::OnSaveParams);
    click(kVertexLimit, &CDlgCnvMulti::OnVertexLimitClicked);
    click(kRun, &CDlgCnvMulti::OnRun);
    click(kCancel, &CDlgCnvMulti::OnCancel);
    // QComboBox::activated fires for a user's choice only, so the setCurrentIndex() calls in
    // Refresh() and OnInitDialog() don't run these handlers again.
    connect(unit, &QComboBox::activated, this, [this] { OnUnitChanged(); });
    connect(split, &QComboBox::activated, this, [this] { OnSplitChanged(); });
    connect(outType, &QComboBox::activated, this, [this] { OnOutTypeChanged(); });
    // The five numeric boxes report loss of focus to eventFilter(), which checks them as the user
    // leaves.
    for (int id : {kFilterWidth, kFilterHeight, kSmooth, kMaxWidth, kVertexCount}) Control(id)->installEventFilter(this);
}

// Returns null for an id that no child carries. Callers use the result, often after a
// qobject_cast, without a check, so an id must belong to a widget of the expected type.
QWidget* CDlgCnvMulti::Control(int id) const { return findChild<QWidget*>(QString::number(id)); }

// Record pixels to the unit shown. At 400 dpi, 400 pixels give 25.4 in millimetres and 1 in
// inches.
double CDlgCnvMulti::ToUnit(double pixels) const {
    return m_nUnit == settings::kUnitInch ? settings::UnitToInch(settings::kUnitPixel, pixels, CnvResolution())
                                          : settings::UnitToMM(settings::kUnitPixel, pixels, CnvResolution());
}

// Inverse of ToUnit(). m_nUnit can be passed straight on because it already holds the settings'
// unit code.
double CDlgCnvMulti::ToPixels(double shown) const { return settings::UnitToPixel(m_nUnit, shown, CnvResolution()); }

// Moves the members to the controls or back, checking the ranges. The lengths are checked in the
// unit of m_nUnit, so the member must still match what the boxes show when this runs.
void CDlgCnvMulti::DoDataExchange(ui::DataExchange& dx) {
    double smallest = 0, largest = 0;
    settings::GetUnitRange(settings::kUnitMM, smallest, largest, CnvResolution());
    // The limits are obtained in millimetres and converted, so both units accept the same physical
    // lengths: a limit of 25.4 mm is checked as 1 inch.
    if (m_nUnit == settings::kUnitInch) {
        smallest = settings::UnitToInch(settings::kUnitMM, smallest, CnvResolution());
        largest = settings::UnitToInch(settings::kUnitMM, largest, CnvResolution());
    }
    dx.Check(kFilter, m_bFilter);
    dx.Double(kFilterWidth, m_dFilterWidth);
    dx.Range(kFilterWidth, m_dFilterWidth, smallest, largest);
    dx.Double(kFilterHeight, m_dFilterHeight);
    dx.Range(kFilterHeight, m_dFilterHeight, smallest, largest);
    // The radio pair is handled by hand, so it needs its own test: after a failed filter width or
    // height, m_nMode and the buttons stay as they were.
    if (!dx.Failed()) {
        auto* map = qobject_cast<QRadioButton*>(Control(kMap));
        if (dx.Saving()) m_nMode = map->isChecked() ? 1 : 0;
        else qobject_cast<QRadioButton*>(Control(m_nMode ? kMap : kCad))->setChecked(true);
    }
    dx.Int(kSmooth, m_nSmooth);
    dx.Range(kSmooth, m_nSmooth, 1, 9);
    dx.Double(kMaxWidth, m_dMaxWidth);
    dx.Range(kMaxWidth, m_dMaxWidth, smallest, largest);
    dx.ComboIndex(kSplitList, m_nCnvType);
    dx.ComboIndex(kOutType, m_nOutType);
    dx.Check(kLayerNames, m_bLayerName);
    dx.Check(kVertexLimit, m_bPolyCut);
    dx.Int(kVertexCount, m_nPolyCutNum);
    // Two is the lower limit because a polyline needs at least two vertices.
    dx.Range(kVertexCount, m_nPolyCutNum, 2, INT_MAX);
    dx.Check(kBlocks, m_bOutBlock);
    dx.Text(kFolder, m_strFolder);
}

// Sets the state of an empty job: with no inputs listed, removing and running are disabled until
// OnAdd() puts something in the list.
void CDlgCnvMulti::OnInitDialog() {
    qobject_cast<QComboBox*>(Control(kOutType))->setCurrentIndex(m_nOutType);
    qobject_cast<QComboBox*>(Control(kUnit))->setCurrentIndex(m_nUnit ? 1 : 0);
    Control(kRemove)->setEnabled(false);
    Control(kRun)->setEnabled(false);
    ShowCount();
    Refresh();
    // The widths of the split follow the settings' line widths, whatever a
    // parameter file held.
    const CLineWidthTable& widths = settings::CurrentSettings().lineWidths;
    // The widths are in millimetres in the settings and pixels in the record: 0.254 mm at 400 dpi
    // becomes 4. This writes to the shared record at once, not when a run starts.
    for (int n = 0; n < CLineWidthTable::kCount; ++n)
        CnvParams().LAYERWIDTH[n] = settings::UnitToPixel(settings::kUnitMM, widths.widths[n], CnvResolution());
    Control(kLayerNames)->setEnabled(true);
    Control(kVertexCount)->setEnabled(m_bPolyCut != 0);
    UpdateData(true);
    ApplyRuleL();
}

// Shows the members in the controls and enables what the current mode allows. It leaves out the
// precision box and the three lengths, so a caller that changed those must write them itself, as
// OnLoadParams() does.
void CDlgCnvMulti::Refresh() {
    qobject_cast<QCheckBox*>(Control(kFilter))->setChecked(m_bFilter != 0);
    qobject_cast<QRadioButton*>(Control(m_nMode ? kMap : kCad))->setChecked(true);
    // Precision and maximum line width belong to MAP mode (1), while the line width table needs
    // CAD mode (0) together with split 3.
    Control(kSmooth)->setEnabled(m_nMode == 1);
    Control(kMaxWidth)->setEnabled(m_nMode == 1);
    Control(kLayerSettings)->setEnabled(m_nMode == 0 && m_nCnvType == 3);
    qobject_cast<QComboBox*>(Control(kSplitList))->setCurrentIndex(m_nCnvType);
    const QString unit = m_nUnit ? QStringLiteral("inch") : QStringLiteral("mm");
    for (int id : {3214, 3216, 3218}) qobject_cast<QLabel*>(Control(id))->setText(unit);
    paramPath_->setText(QString::fromStdString(exchange::CnvParamPath()));
    paramPath_->setToolTip(paramPath_->text());
    qobject_cast<QCheckBox*>(Control(kLayerNames))->setChecked(m_bLayerName != 0);
    qobject_cast<QCheckBox*>(Control(kVertexLimit))->setChecked(m_bPolyCut != 0);
    Control(kVertexCount)->setEnabled(m_bPolyCut != 0);
    qobject_cast<QLineEdit*>(Control(kVertexCount))->setText(QString::number(m_nPolyCutNum));
    qobject_cast<QCheckBox*>(Control(kBlocks))->setChecked(m_bOutBlock != 0);
    qobject_cast<QComboBox*>(Control(kOutType))->setCurrentIndex(m_nOutType);
}

// Layer names can be chosen for splits 0 to 2 with output types 0 and 1. Split 2 with type 1
// enables the box; split 3, or type 2, disables it. Only the enabling changes, the tick is kept.
void CDlgCnvMulti::ApplyRuleL() { Control(kLayerNames)->setEnabled(m_nCnvType <= 2 && m_nOutType <= 1); }

void CDlgCnvMulti::ShowLengths() {
    qobject_cast<QLineEdit*>(Control(kFilterWidth))->setText(Fixed6(m_dFilterWidth));
    qobject_cast<QLineEdit*>(Control(kFilterHeight))->setText(Fixed6(m_dFilterHeight));
    qobject_cast<QLineEdit*>(Control(kMaxWidth))->setText(Fixed6(m_dMaxWidth));
}

void CDlgCnvMulti::ShowCount() {
    qobject_cast<QLineEdit*>(Control(kCount))->setText(QString::number(inputs_->count()));
}

// The dialog closes only when the fields pass their checks, even on cancel. The values read go to
// the members, not to CnvParams().
void CDlgCnvMulti::OnCancel() {
    if (UpdateData(true)) EndDialog(kCancel);
}

// Converts the lengths when the unit changes. The list is read first, but m_nUnit keeps the old
// unit during UpdateData(), because the boxes still show old-unit numbers and must be checked
// against that range.
void CDlgCnvMulti::OnUnitChanged() {
    const int unit = qobject_cast<QComboBox*>(Control(kUnit))->currentIndex() == 1 ? settings::kUnitInch
                                                                                    : settings::kUnitMM;
    if (!UpdateData(true) || unit == m_nUnit) return;
    const double dpi = CnvResolution();
    // As there are two units and they differ here, the target tells the source: going to inches
    // means the value was in millimetres. 25.4 mm becomes 1, and the reverse gives 25.4 again.
    auto convert = [&](double v) {
        return unit == settings::kUnitInch ? settings::UnitToInch(settings::kUnitMM, v, dpi)
                                           : settings::UnitToMM(settings::kUnitInch, v, dpi);
    };
    m_dFilterWidth = convert(m_dFilterWidth);
    m_dFilterHeight = convert(m_dFilterHeight);
    m_dMaxWidth = convert(m_dMaxWidth);
    // Switched only after the conversion; Refresh() then renews the unit labels and ShowLengths()
    // the numbers, so both change together.
    m_nUnit = unit;
    Refresh();
    ShowLengths();
}

// The exchange brings the clicked button into m_nMode, from which Refresh() enables the fields of
// that mode.
void CDlgCnvMulti::OnModeClicked() {
    if (UpdateData(true)) Refresh();
}

void CDlgCnvMulti::OnSplitChanged() {
    UpdateData(true);
    // Read from the list directly, so the rules below follow the new choice whatever the exchange
    // returned. OnOutTypeChanged() does likewise.
    m_nCnvType = qobject_cast<QComboBox*>(Control(kSplitList))->currentIndex();
    Control(kLayerSettings)->setEnabled(m_nCnvType == 3 && qobject_cast<QRadioButton*>(Control(kCad))->isChecked());
    ApplyRuleL();
}

void CDlgCnvMulti::OnOutTypeChanged() {
    UpdateData(true);
    m_nOutType = qobject_cast<QComboBox*>(Control(kOutType))->currentIndex();
    ApplyRuleL();
}

void CDlgCnvMulti::OnVertexLimitClicked() {
    Control(kVertexCount)->setEnabled(qobject_cast<QCheckBox*>(Control(kVertexLimit))->isChecked());
}

// Keeps the last count that came through a successful exchange. If 50 was accepted and 1 is typed,
// the range starting at 2 fails and 50 is put back in both the box and the member.
void CDlgCnvMulti::OnVertexCountLeft() {
    if (UpdateData(true)) {
        lastValidCount_ = m_nPolyCutNum;
        return;
    }
    auto* count = qobject_cast<QLineEdit*>(Control(kVertexCount));
    count->setEnabled(true);
    count->setText(QString::number(lastValidCount_));
    m_nPolyCutNum = lastValidCount_;
}

void CDlgCnvMulti::OnLengthLeft() { UpdateData(true); }

// Checks a box when the focus leaves it for another place in the dialog. The event still goes on
// to the base class, so the box handles its own focus loss normally.
bool CDlgCnvMulti::eventFilter(QObject* watched, QEvent* event) {
    // Leaving for another window (the range message itself, a pop-up) is
    // not leaving the box.
    if (event->type() == QEvent::FocusOut && isVisible()) {
        const Qt::FocusReason why = static_cast<QFocusEvent*>(event)->reason();
        if (why != Qt::ActiveWindowFocusReason && why != Qt::PopupFocusReason) {
            if (watched == Control(kVertexCount)) OnVertexCountLeft();
            else OnLengthLeft();
        }
    }
    return ui::Dialog::eventFilter(watched, event);
}

// The layer dialog works on CnvParams() directly, so there is nothing to copy back into the
// members here.
void CDlgCnvMulti::OnLayerSettings() {
    UpdateData(true);
    RunCnvLayerInMillimetres(this);
}

// A result other than 1 leaves the dialog unchanged. Otherwise the members are reloaded from the
// record the file was read into.
void CDlgCnvMulti::OnLoadParams() {
    if (document::OpenCnvParamFile() != 1) return;
    const exchange::CnvParamRecord& p = CnvParams();
    // The unit comes first: the ToUnit() calls further down convert the file's pixel lengths with
    // it.
    m_nUnit = p.CNVUNIT ? settings::kUnitInch : settings::kUnitMM;
    qobject_cast<QComboBox*>(Control(kUnit))->setCurrentIndex(m_nUnit ? 1 : 0);
    m_bFilter = p.USEFILLTER;
    m_nMode = p.CNVMODE;
    m_nSmooth = p.CNVSMOOTH;
    m_nCnvType = p.CNVTYPE;
    m_bLayerName = p.ENABLELAYER;
    m_bPolyCut = p.POLYCUT;
    m_nPolyCutNum = p.POLYCUTNUM;
    m_bOutBlock = p.OUTBLOCK;
    m_nOutType = exchange::BatchOutputType(p.OUTTYPE);
    m_bOutImage = 0;
    Refresh();
    // Refresh() doesn't write the precision or the lengths, so they are shown separately, the
    // lengths after their conversion.
    qobject_cast<QLineEdit*>(Control(kSmooth))->setText(QString::number(m_nSmooth));
    m_dFilterWidth = ToUnit(p.FILLTERWIDTH);
    m_dFilterHeight = ToUnit(p.FILLTERHEIGHT);
    m_dMaxWidth = ToUnit(p.MAXLINEWIDTH);
    ShowLengths();
    ApplyRuleL();
}

// SaveCnvParamFile() takes no arguments, so the dialog's values are put into the shared record for
// the save and the former record is restored afterwards. Saving a file thus doesn't commit the
// options; a run does.
void CDlgCnvMulti::OnSaveParams() {
    exchange::CnvParamRecord& p = CnvParams();
    const exchange::CnvParamRecord kept = p;
    // Leaving here is harmless to the record, as nothing has been assigned to it yet.
    if (!UpdateData(true)) return;
    p.CNVUNIT = m_nUnit == settings::kUnitInch ? 1 : 0;
    p.USEFILLTER = static_cast<std::uint8_t>(m_bFilter);
    p.FILLTERWIDTH = ToPixels(m_dFilterWidth);
    p.FILLTERHEIGHT = ToPixels(m_dFilterHeight);
    p.CNVMODE = static_cast<std::uint8_t>(m_nMode);
    p.CNVSMOOTH = m_nSmooth;
    p.MAXLINEWIDTH = ToPixels(m_dMaxWidth);
    p.CNVTYPE = m_nCnvType;
    p.ENABLELAYER = static_cast<std::uint8_t>(m_bLayerName);
    p.POLYCUT = m_bPolyCut;
    p.POLYCUTNUM = m_nPolyCutNum;
    p.OUTRASTIMAGE = 0;
    p.OUTBLOCK = m_bOutBlock;
    p.OUTTYPE = m_nOutType;
    document::SaveCnvParamFile();
    // The path is taken after the save and set again after the restore, so that it outlives the
    // return to the old record and the label agrees with it.
    const std::string path = exchange::CnvParamPath();
    p = kept;
    exchange::CnvParamPath() = path;
    paramPath_->setText(QString::fromStdString(path));
    paramPath_->setToolTip(paramPath_->text());
}

// Appends to the list without looking for duplicates; two inputs that lead to the same target are
// caught in OnRun(). An unset chooser counts as an empty choice.
void CDlgCnvMulti::OnAdd() {
    for (const std::string& path : m_chooseInputs ? m_chooseInputs(this) : std::vector<std::string>())
        if (!path.empty()) inputs_->addItem(QString::fromStdString(path));
    if (inputs_->count() == 0) return;
    Control(kRemove)->setEnabled(true);
    Control(kRun)->setEnabled(true);
    ShowCount();
}

void CDlgCnvMulti::OnRemove() {
    if (QListWidgetItem* item = inputs_->currentItem(); item && item->isSelected()) {
        // Deleting a QListWidgetItem also takes it out of its list, so the count read next is
        // already the new one.
        delete item;
        ShowCount();
        if (inputs_->count() == 0) {
            Control(kRemove)->setEnabled(false);
            Control(kRun)->setEnabled(false);
        }
    }
    // Selects the first row again, so repeated presses empty the list from the top. When nothing
    // was selected, the press removes nothing and just makes this selection.
    if (inputs_->count() > 0) inputs_->setCurrentRow(0);
}

void CDlgCnvMulti::OnBrowse() {
    // Takes in what has been typed first, because UpdateData(false) below rewrites the controls
    // from the members to show the new folder.
    UpdateData(true);
    if (!m_chooseFolder) return;
    const std::optional<std::string> folder = m_chooseFolder(this);
    if (!folder) return;
    m_strFolder = *folder;
    UpdateData(false);
}

// Runs the batch in a fixed order: folder check, options into CnvParams(), targets, refusal of
// DWG, question about overwriting, conversion. Each return before the loop leaves without a file
// converted.
void CDlgCnvMulti::OnRun() {
    UpdateData(true);
    const std::string folder = qobject_cast<QLineEdit*>(Control(kFolder))->text().toStdString();
    if (!exchange::FolderTakesFiles(folder)) {
        message::MessageBoxId(50028, message::MB_OK | message::MB_ICONWARNING);
        return;
    }
    const int count = inputs_->count();
    if (UpdateData(true)) {
        exchange::CnvParamRecord& p = CnvParams();
        p.CNVUNIT = m_nUnit == settings::kUnitInch ? 1 : 0;
        p.USEFILLTER = static_cast<std::uint8_t>(m_bFilter);
        p.CNVMODE = static_cast<std::uint8_t>(m_nMode);
        p.CNVSMOOTH = m_nSmooth;
        p.CNVTYPE = m_nCnvType;
        p.ENABLELAYER = static_cast<std::uint8_t>(m_bLayerName);
        p.POLYCUT = m_bPolyCut;
        p.POLYCUTNUM = m_nPolyCutNum;
        p.OUTRASTIMAGE = 0;
        p.OUTBLOCK = m_bOutBlock;
        p.OUTTYPE = m_nOutType;
        p.MAXLINEWIDTH = ToPixels(m_dMaxWidth);
        p.FILLTERHEIGHT = ToPixels(m_dFilterHeight);
        p.FILLTERWIDTH = ToPixels(m_dFilterWidth);
    }
    const int type = exchange::BatchOutputType(qobject_cast<QComboBox*>(Control(kOutType))->currentIndex());
    std::vector<std::string> sources, targets;
    // Both vectors grow together, so index i names one source and its target throughout.
    for (int i = 0; i < count; ++i) {
        sources.push_back(inputs_->item(i)->text().toStdString());
        targets.push_back(exchange::BatchTargetPath(folder, sources.back(), type));
    }
    // DWG output ends here with one message per target: three inputs give three messages and no
    // conversion.
    if (exchange::IsDwgOutput(type)) {
        for (const std::string& target : targets)
            message::MessageBox(target + "\n" + exchange::kDwgNotWritten, message::MB_OK | message::MB_ICONERROR);
        return;
    }
    // Targets that exist, or that two inputs share, are named before any is written.
    if (const std::vector<std::string> hit = exchange::TargetsOverwritten(targets); !hit.empty()) {
        std::string text;
        // One question covers the whole batch: the conflicting paths are listed one per line above
        // the message text, and any answer but Yes stops the run before the first file.
        for (const std::string& t : hit) text += t + "\n";
        const int answer = message::CurrentSink().Show({50204, text + message::LookupString(50204),
                                                        message::MB_YESNO | message::MB_ICONWARNING,
                                                        windowTitle().toStdString()});
        if (answer != message::IDYES) return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // An input whose conversion doesn't return 1 is left out of the output list and the loop goes
    // on with the next. The list isn't cleared beforehand, so results of earlier runs stay in it.
    for (int i = 0; i < count; ++i)
        if (convert_ && convert_(sources[i], targets[i]) == 1) outputs_->addItem(QString::fromStdString(targets[i]));
    QApplication::restoreOverrideCursor();
}

}  // namespace tw::dialogs
