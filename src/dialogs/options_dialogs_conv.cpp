/*
 * Settings dialogs for conversion, text conversion, default values and dimension shape, plus a
 * folder chooser. Each settings dialog copies the current settings into its members, builds its
 * controls under numeric object names and moves values between the two in DoDataExchange. OK and
 * save first read and check the fields, and a failed check keeps the dialog open. The conversion,
 * text and default dialogs leave the accepted values in their members, while the dimension dialog
 * writes them to the settings itself. The work folder is the exception: browsing for one changes
 * the settings at once.
 */
#include "dialogs/options_dialogs_conv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "dialogs/dialog_parts.h"
#include "dialogs/font_dialog.h"
#include "dialogs/options_dialogs_lines.h"
#include "platform/message/message_sink.h"
#include "settings/active_document.h"
#include "settings/settings.h"
#include "settings/units.h"

namespace tw::dialogs {

namespace {

// Makes a control whose object name is its id in decimal; the id constants and the widgets are
// tied together by that name alone. W needs a constructor taking text and parent, as check boxes,
// radio buttons and push buttons have. Combo boxes have none, so they are built and named by hand.
template <typename W>
W* Control(int id, QWidget* parent, const QString& text = {}) {
    auto* w = new W(text, parent);
    w->setObjectName(QString::number(id));
    return w;
}

// label, edit and (with unitId) a unit label on one row of grid.
QLineEdit* EditRow(QGridLayout* grid, int row, const QString& label, int id, QWidget* parent, int unitId = -1,
                   const QString& unit = QStringLiteral("mm")) {
    // The edit is made first because its label takes it as the last argument. A unitId of 0 leaves
    // the third column empty; the default -1 still adds the unit text.
    QLineEdit* edit = NumberEdit(id, parent);
    grid->addWidget(Label(label, parent, -1, edit), row, 0);
    grid->addWidget(edit, row, 1);
    if (unitId != 0) grid->addWidget(Label(unit, parent, unitId), row, 2);
    return edit;
}

// Ids without a widget in the dialog are passed over. Only the controls listed change; their
// labels and group boxes keep their state.
void SetEnabled(QWidget* dialog, std::initializer_list<int> ids, bool on) {
    for (int id : ids)
        if (auto* w = Find<QWidget>(dialog, id)) w->setEnabled(on);
}

// Message numbers for MessageBoxId. Each is shared by two dialogs: the folder message by the
// chooser and the default values, the size message by the text and default dialogs.
constexpr unsigned kBadPath = 50000;
constexpr unsigned kMaxNotAboveMin = 50002;

}  // namespace

// On a directory the executable flag means the right to enter it, so a folder that can be seen but
// not entered is refused. A relative path is judged from the program's current directory.
bool IsUsableFolder(const std::string& folder) {
    if (folder.empty()) return false;
    const QFileInfo info(QString::fromStdString(folder));
    return info.exists() && info.isDir() && info.isExecutable();
}

// "/tmp" becomes "/tmp/" and "/tmp/" stays as it is. An empty string becomes "/", the root, so
// callers must test for empty before they come here.
std::string WithFinalSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// --- 369: conversion mode

namespace {

// Ids need to be unique within one dialog only. kDelete is used again by the text conversion
// dialog, and 3095 is a unit label here but a group box there.
constexpr int kCad = 3083, kMap = 3084;
constexpr int kPrecision = 3085, kMaxWidth = 3086;
constexpr int kDelete = 3110, kCorrect = 3112, kGap = 3114;
constexpr int kTilt = 3088, kLength = 3090;

}  // namespace

// Works on copies: nothing typed or clicked here reaches the settings from this class, so
// cancelling leaves them as they were.
CDlgConvMode::CDlgConvMode(QWidget* parent) : ui::Dialog(parent) {
    setObjectName(QStringLiteral("369"));
    setWindowTitle(QStringLiteral("変換設定"));
    const settings::ConvertSettings& c = settings::CurrentSettings().convert;
    m_nMode = c.mapMode;
    m_nPrecision = c.smoothing;
    m_dMaxWidth = c.maxLineWidth;
    m_bDelete = c.erase;
    m_bCorrect = c.straightenLines;
    m_bGap = c.promoteAlignments;
    m_dTilt = c.straightenAngle;
    m_dLength = c.straightenLength;

    auto* modes = new QGroupBox(QStringLiteral("変換モード"), this);
    auto* modeRow = new QHBoxLayout(modes);
    // The two buttons exclude each other because they share the group box as parent.
    auto* cad = Control<QRadioButton>(kCad, modes, QStringLiteral("CAD"));
    auto* map = Control<QRadioButton>(kMap, modes, QStringLiteral("MAP"));
    modeRow->addWidget(cad);
    modeRow->addWidget(map);
    modeRow->addStretch();

    auto* mapBox = new QGroupBox(QStringLiteral("MAPモード"), this);
    auto* mapGrid = new QGridLayout(mapBox);
    // The precision is a plain number from 1 to 9, so it gets no unit label. The label 3095 in the
    // next row is filled in by OnInitDialog.
    EditRow(mapGrid, 0, QStringLiteral("精度＝"), kPrecision, mapBox, 0);
    EditRow(mapGrid, 1, QStringLiteral("線幅の最大値＝"), kMaxWidth, mapBox, 3095);

    auto* cadBox = new QGroupBox(QStringLiteral("CADモード"), this);
    auto* cadGrid = new QGridLayout(cadBox);
    cadGrid->addWidget(Control<QCheckBox>(kCorrect, cadBox, QStringLiteral("水平垂直補正")), 0, 0, 1, 2);
    cadGrid->addWidget(Control<QCheckBox>(kGap, cadBox, QStringLiteral("ギャップ")), 0, 2);
    EditRow(cadGrid, 1, QStringLiteral("傾き(Deg)＝"), kTilt, cadBox, 0);
    EditRow(cadGrid, 2, QStringLiteral("長さ＝"), kLength, cadBox, 3097);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(modes);
    layout->addWidget(Control<QCheckBox>(kDelete, this, QStringLiteral("削除")));
    layout->addWidget(mapBox);
    layout->addWidget(cadBox);
    layout->addWidget(OkCancelButtons(this, "保存(&S)"));
    // Keeps the dialog at the size its layout asks for, so it also follows texts that are only set
    // in OnInitDialog.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // clicked comes from the user only. The setChecked in OnInitDialog does not raise it, so these
    // handlers do not run during set-up.
    connect(cad, &QRadioButton::clicked, this, [this] { OnCadMode(); });
    connect(map, &QRadioButton::clicked, this, [this] { OnMapMode(); });
}

// Mode 1 opens the MAP fields and mode 0 the CAD fields, closing the other set. The delete box
// belongs to neither and stays usable in both.
void CDlgConvMode::EnableMode(int mode) {
    SetEnabled(this, {kPrecision, kMaxWidth}, mode == 1);
    SetEnabled(this, {kCorrect, kGap, kTilt, kLength}, mode == 0);
}

void CDlgConvMode::OnInitDialog() {
    Find<QRadioButton>(this, m_nMode == 1 ? kMap : kCad)->setChecked(true);
    // The unit labels were built with a fixed text; here they take the name the settings use for
    // millimetres.
    for (int id : {3095, 3097}) Find<QLabel>(this, id)->setText(QString::fromLatin1(settings::UnitName(settings::kUnitMM)));
    EnableMode(m_nMode);
}

// The two mode handlers are what keeps m_nMode up to date. DoDataExchange does not read the radio
// buttons, so a new way to switch mode must set the member too.
void CDlgConvMode::OnCadMode() {
    EnableMode(0);
    m_nMode = 0;
}

void CDlgConvMode::OnMapMode() {
    EnableMode(1);
    m_nMode = 1;
}

void CDlgConvMode::DoDataExchange(ui::DataExchange& dx) {
    double smallest = 0, largest = 0;
    // Line width and length share these millimetre limits. They have to be fetched before the
    // Range calls that use them.
    MmLimits(smallest, largest);
    // Disabled fields are read and checked too: a value typed in one mode
    // stays in the settings when the other is chosen.
    dx.Int(kPrecision, m_nPrecision);
    // Each Range follows the read of the same field, because it checks the value just placed in
    // the member.
    dx.Range(kPrecision, m_nPrecision, 1, 9);
    dx.Double(kMaxWidth, m_dMaxWidth);
    dx.Range(kMaxWidth, m_dMaxWidth, smallest, largest);
    dx.Check(kDelete, m_bDelete);
    dx.Check(kCorrect, m_bCorrect);
    dx.Check(kGap, m_bGap);
    dx.Double(kTilt, m_dTilt);
    // No line leans more than 45 degrees from the nearer of horizontal and vertical: one at 50
    // degrees from the horizontal is 40 from the vertical.
    dx.Range(kTilt, m_dTilt, 0.0, 45.0);
    dx.Double(kLength, m_dLength);
    dx.Range(kLength, m_dLength, smallest, largest);
}

// --- 363: text conversion

namespace {

constexpr int kTrain = 3125, kAlignment = 3109, kMaxSize = 3116, kMinSize = 3115, kSpace = 3111;
constexpr int kConfidence = 3130, kConfidenceOn = 3139, kSizeGroup = 3095;

}  // namespace

CDlgConvText::CDlgConvText(QWidget* parent) : ui::Dialog(parent) {
    setObjectName(QStringLiteral("363"));
    setWindowTitle(QStringLiteral("文字変換設定"));
    const settings::TextConvertSettings& t = settings::CurrentSettings().textConvert;
    m_bDelete = t.erase;
    m_bTrain = t.train;
    m_dAlignment = t.alignment;
    m_dMaxSize = t.maxSize;
    m_dMinSize = t.minSize;
    m_dSpace = t.space;
    m_nConfidence = t.threshold;
    m_bConfidence = t.confirm;

    auto* checks = new QHBoxLayout;
    checks->addWidget(Control<QCheckBox>(kDelete, this, QStringLiteral("削除(&D)")));
    checks->addWidget(Control<QCheckBox>(kTrain, this, QStringLiteral("学習(&T)")));
    checks->addStretch();
    // The title stays empty until OnInitDialog, which adds the unit name.
    auto* sizes = new QGroupBox(QString(), this);
    sizes->setObjectName(QString::number(kSizeGroup));
    auto* sizeGrid = new QGridLayout(sizes);
    EditRow(sizeGrid, 0, QStringLiteral("最大(&L):"), kMaxSize, sizes, 0);
    EditRow(sizeGrid, 1, QStringLiteral("最小(&M):"), kMinSize, sizes, 0);
    auto* grid = new QGridLayout;
    EditRow(grid, 0, QStringLiteral("整列割合(&A):"), kAlignment, this, -1, QStringLiteral("%"));
    EditRow(grid, 1, QStringLiteral("ｽﾍﾟｰｽ割合(&G):"), kSpace, this, -1, QStringLiteral("%"));
    // The check box takes the place of the label in this row, since it switches the edit beside it
    // on and off.
    auto* confidenceOn = Control<QCheckBox>(kConfidenceOn, this, QStringLiteral("認識時の信用度(&N):"));
    QLineEdit* confidence = NumberEdit(kConfidence, this);
    grid->addWidget(confidenceOn, 2, 0);
    grid->addWidget(confidence, 2, 1);
    grid->addWidget(Label(QStringLiteral("%以上"), this), 2, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(checks);
    layout->addLayout(grid);
    layout->addWidget(sizes);
    layout->addWidget(OkCancelButtons(this, "保存(&S)"));
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(confidenceOn, &QCheckBox::clicked, this, [this] { OnConfidence(); });
}

void CDlgConvText::OnInitDialog() {
    // asprintf takes its format as UTF-8, so the Japanese text can stand in it directly, and
    // UnitName supplies a plain C string for %s.
    Find<QGroupBox>(this, kSizeGroup)->setTitle(QString::asprintf("文字精度(%s)", settings::UnitName(settings::kUnitMM)));
    // m_bConfidence still holds the stored setting here, so the edit starts in the state that
    // matches the box.
    Find<QWidget>(this, kConfidence)->setEnabled(m_bConfidence != 0);
}

void CDlgConvText::DoDataExchange(ui::DataExchange& dx) {
    double smallest = 0, largest = 0;
    MmLimits(smallest, largest);
    dx.Check(kDelete, m_bDelete);
    dx.Check(kTrain, m_bTrain);
    dx.Double(kAlignment, m_dAlignment);
    dx.Range(kAlignment, m_dAlignment, 0.0, 100.0);
    dx.Double(kMaxSize, m_dMaxSize);
    // The text sizes may go down to zero, unlike the line width of the conversion mode, which
    // starts at the smallest value. MmLimits fills both limits, and only the upper one is needed
    // here.
    dx.Range(kMaxSize, m_dMaxSize, 0.0, largest);
    dx.Double(kMinSize, m_dMinSize);
    dx.Range(kMinSize, m_dMinSize, 0.0, largest);
    dx.Double(kSpace, m_dSpace);
    dx.Range(kSpace, m_dSpace, 0.0, 100.0);
    dx.Int(kConfidence, m_nConfidence);
    dx.Range(kConfidence, m_nConfidence, 0, 100);
    dx.Check(kConfidenceOn, m_bConfidence);
}

// Learns the new state of the box by reading the whole dialog, not the box alone. When a field
// fails its check, the edit keeps the state it had.
void CDlgConvText::OnConfidence() {
    if (!UpdateData(true)) return;
    Find<QWidget>(this, kConfidence)->setEnabled(m_bConfidence != 0);
}

// Compares the members, so it must follow a successful UpdateData(true). Equal sizes pass: minimum
// 5 with maximum 5 is accepted, minimum 6 with maximum 5 is not. After the message the minimum is
// focused and selected, so typing replaces it.
bool CDlgConvText::CheckMinMax() {
    if (m_dMinSize <= m_dMaxSize) return true;
    message::MessageBoxId(kMaxNotAboveMin, message::MB_OK | message::MB_ICONWARNING);
    auto* edit = Find<QLineEdit>(this, kMinSize);
    edit->setFocus();
    edit->selectAll();
    return false;
}

// The order matters: the sizes are compared only once every field has been read and found in
// range. OnSave makes the same checks, and the caller tells the two apart by the end code.
void CDlgConvText::OnOK() {
    if (UpdateData(true) && CheckMinMax()) EndDialog(kOk);
}

void CDlgConvText::OnSave() {
    if (UpdateData(true) && CheckMinMax()) EndDialog(kSave);
}

// --- 386: the work folder

CDlgWorkDir::CDlgWorkDir(QWidget* parent) : QFileDialog(parent) {
    setObjectName(QStringLiteral("386"));
    setWindowTitle(QStringLiteral("作業ﾃﾞｨﾚｸﾄﾘ"));
    // Must come before the label and child widget calls below: they work on Qt's own file dialog,
    // and a native one does not have these widgets.
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::Directory);
    setOption(QFileDialog::ShowDirsOnly);
    setOption(QFileDialog::HideNameFilterDetails);
    setLabelText(QFileDialog::FileName, QStringLiteral("ﾃﾞｨﾚｸﾄﾘ(&D):"));
    setLabelText(QFileDialog::Accept, QStringLiteral("OK"));
    setLabelText(QFileDialog::Reject, QStringLiteral("ｷｬﾝｾﾙ"));
    setLabelText(QFileDialog::LookIn, QStringLiteral("ﾄﾞﾗｲﾌﾞ(&V):"));
    // Makes the shortcut letter of the label move the focus to the folder list. These are Qt's
    // internal object names, hence the test for null here and in the loop below.
    if (auto* lookIn = findChild<QLabel*>(QStringLiteral("lookInLabel")))
        lookIn->setBuddy(findChild<QWidget*>(QStringLiteral("lookInCombo")));
    // Folders only: the file-type row has nothing to choose.
    for (const char* name : {"fileTypeCombo", "fileTypeLabel"})
        if (auto* w = findChild<QWidget*>(QString::fromLatin1(name))) w->hide();
}

// The none value is a marker and not a path, so it is turned into an empty string and the dialog
// opens wherever Qt starts it.
void CDlgWorkDir::SetFolder(const std::string& folder) {
    m_strFolder = folder == settings::kNoWorkFolder ? std::string() : folder;
    if (!m_strFolder.empty()) setDirectory(QString::fromStdString(m_strFolder));
}

// Gives 1 when a folder was accepted and 2 for every other ending; OnBrowseWorkDir compares with
// 1.
int CDlgWorkDir::DoModal() { return exec() == QDialog::Accepted ? 1 : 2; }

// Returning without the base accept keeps the dialog open after the message, so the user can
// choose again. The empty test comes first because WithFinalSlash would turn an empty name into
// the root.
void CDlgWorkDir::accept() {
    const QStringList chosen = selectedFiles();
    const std::string folder = chosen.isEmpty() ? std::string() : chosen.front().toStdString();
    if (folder.empty() || !IsUsableFolder(WithFinalSlash(folder))) {
        message::MessageBoxId(kBadPath, message::MB_OK);
        return;
    }
    // Stored without an added slash; the slash above is for the test only, and OnBrowseWorkDir
    // adds its own.
    m_strFolder = folder;
    QFileDialog::accept();
}

// --- 368: default values

namespace {

constexpr int kDpi = 3035, kFilterW = 3055, kFilterH = 3056, kTextMax = 3082, kTextMin = 3080;
constexpr int kUnit = 3268, kEdge = 3091, kWorkDir = 3270, kBrowse = 3272, kPlot = 3489, kSurvey = 3525;
constexpr int kFilterGroup = 3102, kTextGroup = 3103;

}  // namespace

CDlgDefault::CDlgDefault(QWidget* parent) : ui::Dialog(parent) {
    setObjectName(QStringLiteral("368"));
    setWindowTitle(QStringLiteral("デフォルト値の設定"));
    const settings::Settings& s = settings::CurrentSettings();
    m_dDpi = s.dpi;
    m_dLineDeg = s.lineDeg;
    m_dFilterW = s.speckleWidth;
    m_dFilterH = s.speckleHeight;
    double dpi = 200.0;
    // The 200 set above stands if this call leaves dpi untouched.
    settings::GetDocResolution(dpi);
    // The settings hold the selection sizes in pixels, but the dialog shows millimetres. At 200
    // dpi, 40 pixels are 40 / 200 * 25.4 = 5.08 mm. Whoever stores the members again has to
    // convert them back.
    m_dTextMax = settings::UnitToMM(settings::kUnitPixel, s.selTextMax, dpi);
    m_dTextMin = settings::UnitToMM(settings::kUnitPixel, s.selTextMin, dpi);
    m_nUnit = s.unit;
    m_bEdge = s.edge;
    m_strWorkDir = s.workDirectory;
    m_bPlot = s.plot;
    m_bSurvey = s.surveyMode;

    auto* top = new QGridLayout;
    EditRow(top, 0, QStringLiteral("解像度(DPI)："), kDpi, this, 0);
    auto* unit = new QComboBox(this);
    unit->setObjectName(QString::number(kUnit));
    // Items are added in the order of the unit numbers 0 to 4, so the combo index is the unit
    // itself. Sorting or skipping an item would break m_nUnit.
    for (int i = 0; i < 5; ++i) unit->addItem(QString::fromLatin1(settings::UnitName(i)));
    top->addWidget(Label(QStringLiteral("単位："), this, -1, unit), 1, 0);
    top->addWidget(unit, 1, 1, Qt::AlignLeft);
    auto* folder = new QLineEdit(this);
    folder->setObjectName(QString::number(kWorkDir));
    folder->setMaxLength(260);
    folder->setMinimumWidth(260);
    auto* browse = Control<QPushButton>(kBrowse, this, QStringLiteral("..."));
    // Push buttons in a dialog are auto-default in Qt; without this, Enter could open the folder
    // chooser instead of confirming.
    browse->setAutoDefault(false);
    browse->setFixedWidth(browse->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(folder, 1);
    folderRow->addWidget(browse);
    top->addWidget(Label(QStringLiteral("作業ﾃﾞｨﾚｸﾄﾘ："), this, -1, folder), 2, 0);
    top->addLayout(folderRow, 2, 1, 1, 2);

    auto* filter = new QGroupBox(QString(), this);
    filter->setObjectName(QString::number(kFilterGroup));
    auto* filterGrid = new QGridLayout(filter);
    EditRow(filterGrid, 0, QStringLiteral("横＝"), kFilterW, filter, 0);
    EditRow(filterGrid, 1, QStringLiteral("縦＝"), kFilterH, filter, 0);
    auto* text = new QGroupBox(QString(), this);
    text->setObjectName(QString::number(kTextGroup));
    auto* textGrid = new QGridLayout(text);
    EditRow(textGrid, 0, QStringLiteral("最大＝"), kTextMax, text, 0);
    EditRow(textGrid, 1, QStringLiteral("最小＝"), kTextMin, text, 0);
    auto* sizes = new QHBoxLayout;
    sizes->addWidget(filter);
    sizes->addWidget(text);

    auto* edge = new QGroupBox(QStringLiteral("エッジ編集"), this);
    (new QHBoxLayout(edge))->addWidget(Control<QCheckBox>(kEdge, edge, QStringLiteral("ベクタ化も行う")));
    auto* plot = new QGroupBox(QStringLiteral("出力モード"), this);
    (new QHBoxLayout(plot))->addWidget(Control<QCheckBox>(kPlot, plot, QStringLiteral("標準")));
    // Built although it is hidden and disabled, because DoDataExchange exchanges kSurvey. The
    // stored value passes through the box and the user cannot change it.
    auto* survey = Control<QCheckBox>(kSurvey, this, QStringLiteral("測量座標"));
    survey->setEnabled(false);
    survey->hide();
    auto* switches = new QHBoxLayout;
    switches->addWidget(edge);
    switches->addWidget(plot);
    switches->addWidget(survey);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(sizes);
    layout->addLayout(switches);
    layout->addWidget(OkCancelButtons(this, "保存(&S)"));
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(browse, &QPushButton::clicked, this, [this] { OnBrowseWorkDir(); });
    connect(unit, &QComboBox::activated, this, [this] { OnSelchangeUnit(); });
}

// The titles name millimetres whatever unit the combo shows, as do the limits that DoDataExchange
// applies to these four sizes.
void CDlgDefault::OnInitDialog() {
    Find<QGroupBox>(this, kFilterGroup)->setTitle(QStringLiteral("ﾌｨﾙﾀｻｲｽﾞ(mm)："));
    Find<QGroupBox>(this, kTextGroup)->setTitle(QStringLiteral("文字選択精度(mm)："));
}

void CDlgDefault::DoDataExchange(ui::DataExchange& dx) {
    // Without a drawing the limits follow the resolution as it stood
    // before this reading.
    double smallest = 0, largest = 0;
    settings::GetUnitRange(settings::kUnitMM, smallest, largest, m_dDpi);
    dx.Double(kDpi, m_dDpi);
    dx.Range(kDpi, m_dDpi, 30.0, 2000.0);
    dx.Double(kFilterW, m_dFilterW);
    dx.Range(kFilterW, m_dFilterW, 0.0, largest);
    dx.Double(kFilterH, m_dFilterH);
    dx.Range(kFilterH, m_dFilterH, 0.0, largest);
    dx.Double(kTextMax, m_dTextMax);
    dx.Range(kTextMax, m_dTextMax, 0.0, largest);
    dx.Double(kTextMin, m_dTextMin);
    dx.Range(kTextMin, m_dTextMin, 0.0, largest);
    dx.ComboIndex(kUnit, m_nUnit);
    dx.Check(kEdge, m_bEdge);
    dx.Text(kWorkDir, m_strWorkDir);
    dx.Check(kPlot, m_bPlot);
    dx.Check(kSurvey, m_bSurvey);
}

// currentIndex is -1 when nothing is selected; that becomes unit 0.
void CDlgDefault::OnSelchangeUnit() { m_nUnit = std::max(0, Find<QComboBox>(this, kUnit)->currentIndex()); }

void CDlgDefault::OnBrowseWorkDir() {
    std::string& current = settings::CurrentSettings().workDirectory;
    CDlgWorkDir dialog(this);
    // Starts from the folder in the settings, not from text typed into the field and not yet
    // confirmed.
    dialog.SetFolder(current);
    if (dialog.DoModal() != 1) return;
    // The chosen folder is the work folder from now on, even when this dialog is cancelled.
    current = WithFinalSlash(dialog.GetFolder());
    // Settings, member and edit must agree. If the edit kept its old text, the next
    // UpdateData(true) would read that back over the folder just chosen.
    m_strWorkDir = current;
    Find<QLineEdit>(this, kWorkDir)->setText(QString::fromStdString(current));
}

// Needs the members fresh from UpdateData(true). The first failure shows its message, puts the
// focus on the field concerned and ends the check, so the user sees one problem at a time.
bool CDlgDefault::ValidateFields() {
    // The folder is only looked at: entering it would move every relative
    // path of the running program. The none value stands as it is.
    const bool none = m_strWorkDir == settings::kNoWorkFolder;
    // The empty test must stay in front: with its slash added, an empty name would be "/" and pass
    // as a folder. The slash goes into the test only, and m_strWorkDir keeps the text as typed.
    if (m_strWorkDir.empty() || (!none && !IsUsableFolder(WithFinalSlash(m_strWorkDir)))) {
        message::MessageBoxId(kBadPath, message::MB_OK);
        Find<QWidget>(this, kWorkDir)->setFocus();
        return false;
    }
    // Stricter than the text conversion dialog: the maximum must be larger than the minimum, so 5
    // and 5 are refused here.
    if (m_dTextMax <= m_dTextMin) {
        message::MessageBoxId(kMaxNotAboveMin, message::MB_OK | message::MB_ICONWARNING);
        Find<QWidget>(this, kTextMin)->setFocus();
        return false;
    }
    return true;
}

void CDlgDefault::OnOK() {
    if (UpdateData(true) && ValidateFields()) EndDialog(kOk);
}

void CDlgDefault::OnSave() {
    if (UpdateData(true) && ValidateFields()) EndDialog(kSave);
}

// --- 362: dimension shape

namespace {

constexpr int kFont = 3031, kTerminal = 3074, kTerminalLength = 3075, kDistance = 3076, kExtension = 3077;
constexpr int kMarker = 3117, kSlashAngle = 3119, kArrowAngle = 3118;

}  // namespace

CDlgDimShape::CDlgDimShape(QWidget* parent) : ui::Dialog(parent) {
    setObjectName(QStringLiteral("362"));
    setWindowTitle(QStringLiteral("形状線設定"));
    const settings::Settings& s = settings::CurrentSettings();
    m_lf = s.dimFont;
    // Keeps the index within the three combo items: a stored 7 becomes 2 and a stored -1 becomes
    // 0.
    m_nTerminal = std::clamp(s.dim.terminal, 0, 2);
    m_dTerminalLength = s.dim.terminalLength;
    m_dDistance = s.dim.distance;
    m_dExtension = s.dim.extension;
    m_dMarker = s.dim.markerSize;
    m_dSlashAngle = s.dim.slashAngle;
    m_dArrowAngle = s.dim.arrowAngle;

    auto* grid = new QGridLayout;
    auto* terminal = new QComboBox(this);
    terminal->setObjectName(QString::number(kTerminal));
    // The position in this list is the value stored as the terminal, so the order is part of the
    // settings. A further item also needs a wider clamp above.
    terminal->addItems({QStringLiteral("矢"), QStringLiteral("スラッシュ"), QStringLiteral("丸")});
    grid->addWidget(Label(QStringLiteral("端末記号(&T):"), this, -1, terminal), 0, 0);
    grid->addWidget(terminal, 0, 1, Qt::AlignLeft);
    EditRow(grid, 1, QStringLiteral("端末記号長(&L):"), kTerminalLength, this, 3095);
    EditRow(grid, 2, QStringLiteral("寸法距離(&V):"), kDistance, this, 3097);
    EditRow(grid, 3, QStringLiteral("はみ出し長(&Y):"), kExtension, this, 3099);
    EditRow(grid, 4, QStringLiteral("マーカー(&M):"), kMarker, this, 3105);
    EditRow(grid, 5, QStringLiteral("ｽﾗｯｼｭ角度(&S):"), kSlashAngle, this, -1, QStringLiteral("Deg"));
    EditRow(grid, 6, QStringLiteral("矢印の角度(&A):"), kArrowAngle, this, -1, QStringLiteral("Deg"));
    auto* font = Control<QPushButton>(kFont, this, QStringLiteral("ﾌｫﾝﾄ(&F)..."));
    font->setAutoDefault(false);
    auto* fontRow = new QHBoxLayout;
    fontRow->addWidget(font);
    fontRow->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(fontRow);
    layout->addWidget(OkCancelButtons(this, "保存(&S)"));
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(font, &QPushButton::clicked, this, [this] { OnFont(); });
}

void CDlgDimShape::DoDataExchange(ui::DataExchange& dx) {
    double smallest = 0, largest = 0;
    MmLimits(smallest, largest);
    dx.ComboIndex(kTerminal, m_nTerminal);
    dx.Double(kTerminalLength, m_dTerminalLength);
    dx.Range(kTerminalLength, m_dTerminalLength, 0.0, largest);
    dx.Double(kDistance, m_dDistance);
    dx.Range(kDistance, m_dDistance, 0.0, largest);
    dx.Double(kExtension, m_dExtension);
    dx.Range(kExtension, m_dExtension, 0.0, largest);
    dx.Double(kMarker, m_dMarker);
    // The marker may not go below the smallest length, whereas the three lengths before it may be
    // zero.
    dx.Range(kMarker, m_dMarker, smallest, largest);
    dx.Double(kSlashAngle, m_dSlashAngle);
    dx.Double(kArrowAngle, m_dArrowAngle);
    dx.Range(kArrowAngle, m_dArrowAngle, 0.0, 180.0);
}

void CDlgDimShape::OnFont() {
    // The font dialog is given m_lf itself to work on, so a copy is kept to undo its changes when
    // it ends with anything but OK.
    const gdi::LOGFONT kept = m_lf;
    CDlgFont dialog(&m_lf, this);
    if (dialog.DoModal() != kOk) m_lf = kept;
    // These four fields get fixed values after a cancel as well as after OK, so once the button
    // has been used the font carries the same ones either way.
    m_lf.lfOutPrecision = 0;
    m_lf.lfClipPrecision = 0;
    m_lf.lfQuality = 1;
    m_lf.lfPitchAndFamily = 1;
}

// Common to OK and save. The settings are touched only after the whole dialog has been read and
// checked, so a bad field leaves all of them as they were.
bool CDlgDimShape::Apply(bool save) {
    if (!UpdateData(true)) return false;
    settings::Settings& s = settings::CurrentSettings();
    s.dim.terminal = m_nTerminal;
    s.dim.terminalLength = m_dTerminalLength;
    s.dim.distance = m_dDistance;
    s.dim.extension = m_dExtension;
    s.dim.markerSize = m_dMarker;
    s.dim.slashAngle = m_dSlashAngle;
    s.dim.arrowAngle = m_dArrowAngle;
    s.dimFont = m_lf;
    // Takes no values of its own, so it has to come after the assignments to the current settings.
    if (save) settings::WriteDimSettings();
    // Both buttons end with kOk, unlike the dialogs above: the saving is already done here, so the
    // caller gets no separate code for it.
    EndDialog(kOk);
    return true;
}

void CDlgDimShape::OnOK() { Apply(false); }
void CDlgDimShape::OnSave() { Apply(true); }

}  // namespace tw::dialogs
