/*
 * Builds two modal dialogs around the shared conversion parameters in CnvParams(): a table of
 * sixteen line widths with a colour list per row, and a file dialog for one converted drawing,
 * extended by a panel of options. Both copy the record into members in their constructors, move
 * members to and from the controls through DataExchange, and write the record back when accepted;
 * the file dialog also stores a few fields earlier. CnvResolution() is shared too: the file dialog
 * sets it from the document, and the width table converts pixels with it, so it must be set before
 * that table is built. The final function picks a .cnv parameter file.
 */
#include "dialogs/cnv_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <climits>

#include "dialogs/layer_dialogs.h"
#include "document/cnv_param_commands.h"
#include "document/sdr_doc.h"
#include "exchange/batch_targets.h"
#include "exchange/cnv_params.h"
#include "platform/fileio/path.h"
#include "platform/message/message_sink.h"
#include "settings/active_document.h"
#include "settings/settings.h"
#include "settings/units.h"

namespace tw::dialogs {

namespace {

using exchange::CnvParams;
using exchange::CnvResolution;

// Control ids of rows 0 to 7, indexed by column first: 0 the width box, 1 the unit label, 2 the
// colour list.
constexpr int kFirstRowsIds[3][8] = {{3153, 3154, 3155, 3156, 3157, 3158, 3159, 3160},
                                     {3161, 3162, 3163, 3164, 3165, 3166, 3167, 3168},
                                     {3169, 3170, 3171, 3172, 3173, 3174, 3175, 3176}};
// Rows 8 to 15 in the same column order. These ids have gaps (3179, then 3183), so they are looked
// up, not computed.
constexpr int kLastRowsIds[3][8] = {{3179, 3183, 3185, 3187, 3189, 3190, 3191, 3193},
                                    {3194, 3196, 3197, 3199, 3201, 3203, 3205, 3207},
                                    {3209, 3211, 3213, 3215, 3217, 3219, 3221, 3223}};
const char* const kWidthLabels[CDlgCnvLayer::kRows] = {
    "線幅1(&1):", "線幅2(&2):",  "線幅3(&3):",  "線幅4(&4):",  "線幅5(&5):",  "線幅6(&6):",
    "線幅7(&7):", "線幅8(&8):",  "線幅9(&9):",  "線幅10(&0):", "線幅11(&D):", "線幅12(&E):",
    "線幅13(&F):", "線幅14(&G):", "線幅15(&H):", "線幅16(&I):"};

// n must lie in 0 to 15, as nothing here checks it. RowId(0, 9) takes the second table at index 1
// and gives 3183.
int RowId(int column, int n) { return n < 8 ? kFirstRowsIds[column][n] : kLastRowsIds[column][n - 8]; }

// The smallest and largest length of the unit (0 mm, else inch) at dpi.
void WidthRange(int unit, double dpi, double& smallest, double& largest) {
    // The limits are fetched in millimetres for both units and converted afterwards, so an inch
    // user gets the same physical range as a millimetre user.
    settings::GetUnitRange(settings::kUnitMM, smallest, largest, dpi);
    if (unit == 0) return;
    smallest = settings::UnitToInch(settings::kUnitMM, smallest, dpi);
    largest = settings::UnitToInch(settings::kUnitMM, largest, dpi);
}

// The decimal id becomes the object name, which is how Control() and DataExchange find a widget.
// Auto-default is switched off because Qt would otherwise let Enter press whichever dialog button
// has the focus.
QPushButton* Button(const QString& text, int id, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::number(id));
    b->setAutoDefault(false);
    return b;
}

// Hands the widget back in its own type, so creating, naming and adding it to a layout fit in one
// expression.
template <class T>
T* Named(T* w, int id) {
    w->setObjectName(QString::number(id));
    return w;
}

// A static that keeps its whole text and shows as much as fits, the middle
// left out.
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;
    // Both hints have a fixed width. QLabel would derive them from the text, and a long path would
    // then stretch the dialog.
    QSize minimumSizeHint() const override { return {40, QLabel::minimumSizeHint().height()}; }
    QSize sizeHint() const override { return {240, QLabel::sizeHint().height()}; }

protected:
    // The text is shortened for this one drawing, to the width at hand; text() still returns the
    // full path, which the tool tip is copied from.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QRect r = contentsRect();
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text(), Qt::ElideMiddle, r.width()));
    }
};

// In the order of ConvertFilters, whose type numbers start at 1; hence the type - 1 below.
const char* const kTypeExtensions[6] = {".dxf", ".dwg", ".dxf", ".dwg", ".qvd", ".txt"};

// Type 4 reads index 3 and gives ".dwg"; a type outside 1 to 6 gives a null string instead of
// reading past the table.
QString TypeExtension(int type) {
    return type >= 1 && type <= 6 ? QString::fromLatin1(kTypeExtensions[type - 1]) : QString();
}

}  // namespace

// --- 316

int CDlgCnvLayer::WidthBox(int n) { return RowId(0, n); }
int CDlgCnvLayer::UnitLabel(int n) { return RowId(1, n); }
int CDlgCnvLayer::ColorList(int n) { return RowId(2, n); }

// The record holds widths in pixels, while the members hold them in the unit CNVUNIT names. That
// unit is read again in OnInitDialog, DoDataExchange and OnOK, so it must stay the same from
// construction until the dialog has closed.
CDlgCnvLayer::CDlgCnvLayer(QWidget* parent) : ui::Dialog(parent) {
    setObjectName(QStringLiteral("316"));
    setWindowTitle(QStringLiteral("レイヤ設定"));
    const exchange::CnvParamRecord& p = CnvParams();
    const int unit = p.CNVUNIT ? settings::kUnitInch : settings::kUnitMM;
    for (int n = 0; n < kRows; ++n) {
        m_nColor[n] = p.LAYERCOL[n];
        m_dWidth[n] = unit == settings::kUnitInch
                          ? settings::UnitToInch(settings::kUnitPixel, p.LAYERWIDTH[n], CnvResolution())
                          : settings::UnitToMM(settings::kUnitPixel, p.LAYERWIDTH[n], CnvResolution());
    }
    m_bArc = p.SEPARC;
    m_bArrow = p.SEPARROW;

    auto* table = new QGroupBox(QStringLiteral("線幅テーブル"), this);
    auto* grid = new QGridLayout(table);
    grid->setHorizontalSpacing(6);
    for (int n = 0; n < kRows; ++n) {
        // Two blocks of eight rows side by side, five grid columns apart: n = 11 lands in row 3,
        // column 5. Each block fills four columns, which leaves column 4 free as a gap.
        const int row = n % 8, column = n / 8 * 5;
        auto* label = new QLabel(QString::fromUtf8(kWidthLabels[n]), table);
        auto* box = Named(new QLineEdit(table), WidthBox(n));
        box->setFixedWidth(80);
        // A label's & key moves the focus to its buddy, so Alt with the row's key jumps to the
        // width box.
        label->setBuddy(box);
        auto* unitLabel = Named(new QLabel(table), UnitLabel(n));
        auto* colours = new CLayerColorList(table, 1);
        colours->setObjectName(QString::number(ColorList(n)));
        grid->addWidget(label, row, column);
        grid->addWidget(box, row, column + 1);
        grid->addWidget(unitLabel, row, column + 2);
        grid->addWidget(colours, row, column + 3);
    }
    grid->setColumnMinimumWidth(4, 16);

    // Kept for the parameter files; the split does not offer them.
    auto* shapes = new QGroupBox(QStringLiteral("図形"), this);
    auto* shapeRow = new QHBoxLayout(shapes);
    for (auto [id, text] : {std::pair{kArcCheck, "円・円弧"}, {kArrowCheck, "矢印記号"}}) {
        auto* check = Named(new QCheckBox(QString::fromUtf8(text), shapes), id);
        // Hidden and disabled, yet created under their ids, because DoDataExchange exchanges
        // m_bArc and m_bArrow with them by id.
        check->setEnabled(false);
        check->hide();
        shapeRow->addWidget(check);
    }
    shapes->hide();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* ok = Button(QStringLiteral("了解(&O)"), kOk, this);
    // The default must be named explicitly, since Button() turned auto-default off.
    ok->setDefault(true);
    QPushButton* cancel = Button(QStringLiteral("ｷｬﾝｾﾙ(&C)"), kCancel, this);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table);
    layout->addWidget(shapes);
    layout->addLayout(buttons);
    // The layout holds the window at its size hint, so the window refits itself once OnInitDialog
    // has put text into the unit labels.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CDlgCnvLayer::OnInitDialog() {
    const QString unit = CnvParams().CNVUNIT ? QStringLiteral("inch") : QStringLiteral("mm");
    for (int n = 0; n < kRows; ++n)
        if (auto* label = findChild<QLabel*>(QString::number(UnitLabel(n)))) label->setText(unit);
}

// Runs in both directions. The limits below are tested when the controls are read back, not when
// they are filled.
void CDlgCnvLayer::DoDataExchange(ui::DataExchange& dx) {
    for (int n = 0; n < kRows; ++n) dx.ComboIndex(ColorList(n), m_nColor[n]);
    for (int n = 0; n < kRows; ++n) dx.Double(WidthBox(n), m_dWidth[n]);
    dx.Check(kArcCheck, m_bArc);
    dx.Check(kArrowCheck, m_bArrow);
    // Filling the controls ends here, so widths from the record are shown even when they break the
    // limits.
    if (!dx.Saving()) return;
    double smallest = 0, largest = 0;
    WidthRange(CnvParams().CNVUNIT, CnvResolution(), smallest, largest);
    // The first row starts from the smallest width of the range; it has no row before it.
    dx.Range(WidthBox(0), m_dWidth[0], smallest, largest);
    // The lower limit is the row before, which keeps the table in ascending order: with 0.25 in
    // one row, 0.25 is the lower limit of the next. Rows must therefore be checked after all boxes
    // have been read.
    for (int n = 1; n < kRows; ++n) dx.Range(WidthBox(n), m_dWidth[n], m_dWidth[n - 1], largest);
}

// A failed check returns before the record is touched and leaves the window open. Otherwise the
// widths go back to pixels with the unit and resolution the constructor used, and EndDialog comes
// last, when the record is complete.
void CDlgCnvLayer::OnOK() {
    if (!UpdateData(true)) return;
    exchange::CnvParamRecord& p = CnvParams();
    const int unit = p.CNVUNIT ? settings::kUnitInch : settings::kUnitMM;
    for (int n = 0; n < kRows; ++n) {
        p.LAYERCOL[n] = m_nColor[n];
        p.LAYERWIDTH[n] = settings::UnitToPixel(unit, m_dWidth[n], CnvResolution());
    }
    p.SEPARC = static_cast<std::uint8_t>(m_bArc & 0xFF);
    p.SEPARROW = static_cast<std::uint8_t>(m_bArrow & 0xFF);
    EndDialog(kOk);
}

// --- the single-file conversion

std::vector<FileFilter> CDlgCnvSingle::ConvertFilters() {
    return {{QStringLiteral("R14 DXF ﾌｧｲﾙ(*.dxf)"), 1},  {QStringLiteral("R14 DWG ﾌｧｲﾙ(*.dwg)"), 2},
            {QStringLiteral("R12J DXF ﾌｧｲﾙ(*.dxf)"), 3}, {QStringLiteral("R12J DWG ﾌｧｲﾙ(*.dwg)"), 4},
            {QStringLiteral("P-Lanx ﾌｧｲﾙ (*.qvd)"), 5},  {QStringLiteral("TEXT ﾌｧｲﾙ (*.txt)"), 6}};
}

// The parameters are copied into the members first, then the panel is built and hooked into Qt's
// dialog. The controls stay unfilled until the first show, when OnInitDialog runs.
CDlgCnvSingle::CDlgCnvSingle(const QString& fileName, QWidget* parent)
    : CZFileDialog(false, fileName, ConvertFilters(), parent, nullptr) {
    setObjectName(QStringLiteral("FileConvert"));
    setWindowTitle(QStringLiteral("単一ファイル出力"));
    setLabelText(QFileDialog::Accept, QStringLiteral("了解(&O)"));
    // A key for the type list, as the name box has one.
    setLabelText(QFileDialog::FileType, QStringLiteral("ファイルの種類(&T):"));
    // These are the object names Qt gives the widgets of its own, non-native file dialog. If the
    // label is not found, the key is left without a target.
    if (auto* label = findChild<QLabel*>(QStringLiteral("fileTypeLabel")))
        label->setBuddy(findChild<QComboBox*>(QStringLiteral("fileTypeCombo")));
    setSizeGripEnabled(false);

    const exchange::CnvParamRecord& p = CnvParams();
    m_nCnvType = p.CNVTYPE;
    m_bVectOnly = p.VECTONLY;
    // A nonzero unit in the record becomes 1, the index of the inch button in the radio pair;
    // millimetres are 0.
    m_nUnit = p.CNVUNIT ? 1 : 0;
    m_bLayerName = p.ENABLELAYER;
    m_bPolyCut = p.POLYCUT;
    m_nPolyCutNum = p.POLYCUTNUM;
    m_bOutImage = p.OUTRASTIMAGE;
    m_bOutBlock = p.OUTBLOCK;
    // Gives OnVertexCountLeft a number to fall back on before the user has entered a valid one.
    lastValidCount_ = p.POLYCUTNUM;
    double dpi = 0;
    settings::GetDocResolution(dpi);
    // Assigns through the returned reference. The width table opened from this dialog converts
    // with this value.
    CnvResolution() = dpi;

    // The added controls live under a widget of their own, so lookups by id search this panel and
    // not the widgets of Qt's dialog.
    panel_ = Named(new QWidget(this), 314);
    auto* left = new QGridLayout;
    auto* split = Named(new QComboBox(panel_), kSplitList);
    // The item's position is the value stored in CNVTYPE. Position 3, the split by line width, is
    // the one ApplySettingsRule looks for, so the order must not change.
    for (const char* item : {"単一ﾚｲﾔ", "ﾚｲﾔ名分割", "要素分割", "線幅分割"}) split->addItem(QString::fromUtf8(item));
    left->addWidget(split, 0, 0);
    left->addWidget(Button(QStringLiteral("設定(&P)..."), kLayerSettings, panel_), 0, 1, Qt::AlignLeft);
    left->addWidget(Named(new QCheckBox(QStringLiteral("ﾚｲﾔ名を有効にする(&L)"), panel_), kLayerNames), 1, 0, 1, 2);
    left->addWidget(Named(new QCheckBox(QStringLiteral("ベクタ要素のみ(&V)"), panel_), kVectOnly), 2, 0, 1, 2);
    left->addWidget(Named(new QCheckBox(QStringLiteral("ｲﾒｰｼﾞのﾌｧｲﾙ名を出力する(&E)"), panel_), kImageNames), 3, 0,
                    1, 2);
    left->addWidget(Named(new QCheckBox(QStringLiteral("BLOCK図形として出力する(&B)"), panel_), kBlocks), 4, 0, 1, 2);
    auto* limitRow = new QHBoxLayout;
    limitRow->addWidget(Named(new QCheckBox(QStringLiteral("ﾎﾟﾘﾗｲﾝ頂点数制限(&C)"), panel_), kVertexLimit));
    limitRow->addSpacing(12);
    limitRow->addWidget(new QLabel(QStringLiteral("頂点数"), panel_));
    auto* count = Named(new QLineEdit(panel_), kVertexCount);
    count->setFixedWidth(90);
    ui::DigitsOnly(count);
    // Lets eventFilter see the box lose the focus, which is when the number is checked.
    count->installEventFilter(this);
    limitRow->addWidget(count);
    limitRow->addStretch();
    left->addLayout(limitRow, 5, 0, 1, 2);
    left->setColumnStretch(1, 1);

    auto* units = new QGroupBox(QStringLiteral("単位系(&U):"), panel_);
    auto* unitRow = new QHBoxLayout(units);
    unitRow->addWidget(Named(new QRadioButton(QStringLiteral("ミリ"), units), kMillimetre));
    unitRow->addWidget(Named(new QRadioButton(QStringLiteral("インチ"), units), kInch));
    unitRow->addStretch();
    auto* files = new QGroupBox(QStringLiteral("変換設定ファイル"), panel_);
    auto* fileGrid = new QGridLayout(files);
    paramPath_ = Named(new ElidedLabel(files), kParamPath);
    paramPath_->setFrameShape(QFrame::StyledPanel);
    paramPath_->setFrameShadow(QFrame::Sunken);
    fileGrid->addWidget(paramPath_, 0, 0, 1, 3);
    fileGrid->addWidget(Button(QStringLiteral("読込み(&Y)..."), kLoadParams, files), 1, 1);
    fileGrid->addWidget(Button(QStringLiteral("保存(&H)..."), kSaveParams, files), 1, 2);
    fileGrid->setColumnStretch(0, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(units);
    right->addWidget(files);
    right->addStretch();

    auto* row = new QHBoxLayout(panel_);
    row->setContentsMargins(0, 6, 0, 0);
    row->addLayout(left, 1);
    row->addSpacing(12);
    row->addLayout(right, 1);
    // Qt's own file dialog arranges its widgets in a grid; the panel becomes a new bottom row
    // across all its columns.
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(panel_, grid->rowCount(), 0, 1, grid->columnCount());
    // Room for the list of files above the panel.
    resize(sizeHint().expandedTo({680, 600}));

    // activated and clicked come from the user, not from setCurrentIndex or setChecked, so
    // RefreshPanel can set the controls without running these handlers.
    connect(split, &QComboBox::activated, this, [this] { OnSplitChanged(); });
    connect(qobject_cast<QCheckBox*>(Control(kVectOnly)), &QCheckBox::clicked, this, [this] { OnVectOnlyClicked(); });
    connect(qobject_cast<QCheckBox*>(Control(kImageNames)), &QCheckBox::clicked, this,
            [this] { OnImageNamesClicked(); });
    connect(qobject_cast<QCheckBox*>(Control(kVertexLimit)), &QCheckBox::clicked, this,
            [this] { OnVertexLimitClicked(); });
    connect(qobject_cast<QPushButton*>(Control(kLayerSettings)), &QPushButton::clicked, this,
            [this] { OnLayerSettings(); });
    connect(qobject_cast<QPushButton*>(Control(kLoadParams)), &QPushButton::clicked, this, [this] { OnLoadParams(); });
    connect(qobject_cast<QPushButton*>(Control(kSaveParams)), &QPushButton::clicked, this, [this] { OnSaveParams(); });
    // Qt rewrites the typed name's extension when the type changes; the
    // name stays as typed here.
    if (auto* combo = findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
        connect(combo, &QComboBox::currentIndexChanged, this, [this] {
            // Keeps the name for OnTypeChange, which puts it back and then clears this copy.
            if (QLineEdit* box = FileNameBox()) nameBeforeTypeChange_ = box->text();
        });
    connect(this, &QFileDialog::currentChanged, this, [this] { OnNotify(); });
    connect(this, &QFileDialog::directoryEntered, this, [this] { OnNotify(); });
}

CDlgCnvSingle::~CDlgCnvSingle() = default;

// Gives null for an id the panel does not have. Most callers use the result unchecked, so a
// control must exist in the constructor before its id is used here.
QWidget* CDlgCnvSingle::Control(int id) const { return panel_->findChild<QWidget*>(QString::number(id)); }

bool CDlgCnvSingle::Checked(int id) const {
    auto* b = qobject_cast<QAbstractButton*>(Control(id));
    return b && b->isChecked();
}

// False fills the panel from the members, true reads it back, and the result tells whether the
// exchange succeeded. Int must come before Range, which tests the number Int has just read; after
// a failure m_nPolyCutNum may therefore hold the rejected number. The limit starts at 2, the
// fewest vertices a polyline can have.
bool CDlgCnvSingle::UpdateData(bool save) {
    ui::DataExchange dx(panel_, save);
    dx.ComboIndex(kSplitList, m_nCnvType);
    dx.Check(kVectOnly, m_bVectOnly);
    dx.Radio(kMillimetre, m_nUnit);
    dx.Check(kLayerNames, m_bLayerName);
    dx.Check(kVertexLimit, m_bPolyCut);
    dx.Int(kVertexCount, m_nPolyCutNum);
    dx.Range(kVertexCount, m_nPolyCutNum, 2, INT_MAX);
    dx.Check(kImageNames, m_bOutImage);
    dx.Check(kBlocks, m_bOutBlock);
    return !dx.Failed();
}

// A dialog can be shown again after being hidden; initialised_ limits the set-up to the first
// time. The size is fixed after the panel is filled, and not below the layout's minimum.
void CDlgCnvSingle::showEvent(QShowEvent* event) {
    CZFileDialog::showEvent(event);
    if (initialised_) return;
    OnInitDialog();
    setFixedSize(size().expandedTo(minimumSizeHint()));
}

void CDlgCnvSingle::OnInitDialog() {
    UpdateData(false);
    RefreshPanel();
    // The widths of the split follow the settings' line widths, whatever a
    // parameter file held.
    double dpi = 0;
    settings::GetDocResolution(dpi);
    // The settings hold millimetres and LAYERWIDTH holds pixels, so each width is converted at the
    // document's resolution.
    const CLineWidthTable& widths = settings::CurrentSettings().lineWidths;
    for (int n = 0; n < CLineWidthTable::kCount; ++n)
        CnvParams().LAYERWIDTH[n] = settings::UnitToPixel(settings::kUnitMM, widths.widths[n], dpi);
    Control(kLayerNames)->setEnabled(true);
    ApplyCountRule();
    ApplyImageNamesRule();
    // Set last: until then OnNotify returns at once, so signals sent while the dialog is being set
    // up cannot store half-filled controls in the record.
    initialised_ = true;
}

// The vector check and the unit come from the record, the rest from the members, so both must
// agree before the call; the constructor and OnLoadParams see to that by copying one into the
// other. Each Apply rule reads controls, so it has to follow the lines that set them.
void CDlgCnvSingle::RefreshPanel() {
    const exchange::CnvParamRecord& p = CnvParams();
    qobject_cast<QCheckBox*>(Control(kVectOnly))->setChecked(p.VECTONLY != 0);
    qobject_cast<QRadioButton*>(Control(p.CNVUNIT ? kInch : kMillimetre))->setChecked(true);
    qobject_cast<QComboBox*>(Control(kSplitList))->setCurrentIndex(m_nCnvType);
    ApplySettingsRule();
    paramPath_->setText(QString::fromStdString(exchange::CnvParamPath()));
    paramPath_->setToolTip(paramPath_->text());
    qobject_cast<QCheckBox*>(Control(kLayerNames))->setChecked(m_bLayerName != 0);
    qobject_cast<QCheckBox*>(Control(kVertexLimit))->setChecked(m_bPolyCut != 0);
    qobject_cast<QLineEdit*>(Control(kVertexCount))->setText(QString::number(m_nPolyCutNum));
    ApplyCountRule();
    qobject_cast<QCheckBox*>(Control(kImageNames))->setChecked(m_bOutImage != 0);
    qobject_cast<QCheckBox*>(Control(kBlocks))->setChecked(m_bOutBlock != 0);
    ApplyVectOnlyRule();
    ApplyImageNamesRule();
}

// The width table matters to the split by line width (index 3), and its button also needs mapMode
// 0 in the settings.
void CDlgCnvSingle::ApplySettingsRule() {
    const int split = qobject_cast<QComboBox*>(Control(kSplitList))->currentIndex();
    Control(kLayerSettings)->setEnabled(split == 3 && settings::CurrentSettings().convert.mapMode == 0);
}

// Layer names go with the first three splits and the two R14 types. Split 3 with type 1 disables
// the check but leaves its tick alone; OnSplitChanged clears the tick as well.
void CDlgCnvSingle::ApplyLayerNamesRule() {
    const int type = GetFilterIndex();
    Control(kLayerNames)->setEnabled(m_nCnvType <= 2 && (type == 1 || type == 2));
}

// Open to the R14 types and the .qvd type while vectors only is unticked. Together with
// ApplyVectOnlyRule this makes the two checks exclude each other: ticking one disables the other
// until it is unticked.
void CDlgCnvSingle::ApplyImageNamesRule() {
    const int type = GetFilterIndex();
    Control(kImageNames)->setEnabled(!Checked(kVectOnly) && (type == 1 || type == 2 || type == 5));
}

void CDlgCnvSingle::ApplyVectOnlyRule() { Control(kVectOnly)->setEnabled(!Checked(kImageNames)); }

void CDlgCnvSingle::ApplyCountRule() { Control(kVertexCount)->setEnabled(Checked(kVertexLimit)); }

// The text type (6) has neither blocks nor a vertex limit. For other types the number box follows
// its check again, so coming back from type 6 with the limit unticked leaves the box disabled.
void CDlgCnvSingle::ApplyTypeRule() {
    const bool list = GetFilterIndex() == 6;
    Control(kBlocks)->setEnabled(!list);
    Control(kVertexLimit)->setEnabled(!list);
    if (list) Control(kVertexCount)->setEnabled(false);
    else ApplyCountRule();
}

// Runs when the file selection or folder changes, and at the start of OnTypeChange and
// OnFileNameOK. It stores three fields at once; the others wait for OnFileNameOK. On a failure
// failed_ stays set, so that OnVertexCountLeft later restores the number.
bool CDlgCnvSingle::OnNotify() {
    if (!initialised_) return true;
    if (!UpdateData(true)) {
        failed_ = true;
        return false;
    }
    exchange::CnvParamRecord& p = CnvParams();
    p.VECTONLY = static_cast<std::uint8_t>(m_bVectOnly);
    p.CNVUNIT = static_cast<std::uint8_t>(m_nUnit == 1 ? 1 : 0);
    p.CNVTYPE = m_nCnvType;
    return true;
}

void CDlgCnvSingle::OnSplitChanged() {
    // Brings the new split into m_nCnvType, which the test below uses.
    UpdateData(true);
    ApplySettingsRule();
    const int type = GetFilterIndex();
    if (m_nCnvType <= 2 && (type == 1 || type == 2)) {
        Control(kLayerNames)->setEnabled(true);
    } else {
        // Cleared as well as disabled, so the next UpdateData reads layer names as off.
        qobject_cast<QCheckBox*>(Control(kLayerNames))->setChecked(false);
        Control(kLayerNames)->setEnabled(false);
    }
}

// Puts back the name saved when the list changed. A plain name such as plan.dxf stays as it was,
// while a pattern follows the type: "*.dxf" becomes "*.dwg" under type 2. The rules run
// afterwards, and not at all if the panel holds an invalid value.
void CDlgCnvSingle::OnTypeChange() {
    if (QLineEdit* box = FileNameBox(); box && !nameBeforeTypeChange_.isNull()) {
        const QString& name = nameBeforeTypeChange_;
        box->setText(name.contains(u'*') || name.contains(u'?') ? QStringLiteral("*") + TypeExtension(GetFilterIndex())
                                                                 : name);
    }
    // A null string marks that nothing is waiting, so a later call does not put an old name back.
    nameBeforeTypeChange_ = QString();
    if (!OnNotify()) return;
    UpdateData(true);
    ApplyLayerNamesRule();
    ApplyTypeRule();
    ApplyImageNamesRule();
}

void CDlgCnvSingle::OnVectOnlyClicked() { ApplyImageNamesRule(); }
void CDlgCnvSingle::OnImageNamesClicked() { ApplyVectOnlyRule(); }
void CDlgCnvSingle::OnVertexLimitClicked() { ApplyCountRule(); }

// Falls back to the last good number if the current one is invalid or an earlier OnNotify failed:
// after 100, an entry of 1 turns back into 100. The member is reset along with the box, as the
// failed read may have changed it. A good number becomes the next one to fall back on.
void CDlgCnvSingle::OnVertexCountLeft() {
    if (failed_ || !UpdateData(true)) {
        auto* count = qobject_cast<QLineEdit*>(Control(kVertexCount));
        count->setEnabled(true);
        count->setText(QString::number(lastValidCount_));
        m_nPolyCutNum = lastValidCount_;
        failed_ = false;
        return;
    }
    lastValidCount_ = m_nPolyCutNum;
}

bool CDlgCnvSingle::eventFilter(QObject* watched, QEvent* event) {
    // Leaving for another window (the range message itself, a pop-up) is
    // not leaving the box.
    if (event->type() == QEvent::FocusOut && watched == Control(kVertexCount) && initialised_ && isVisible()) {
        const Qt::FocusReason why = static_cast<QFocusEvent*>(event)->reason();
        if (why != Qt::ActiveWindowFocusReason && why != Qt::PopupFocusReason) OnVertexCountLeft();
    }
    // The event goes on to the base class in either case; the check above watches the focus change
    // without swallowing it.
    return CZFileDialog::eventFilter(watched, event);
}

// The unit has to be 0 before the dialog is constructed, because the constructor already converts
// by it. It is restored however the dialog ends, and the widths are unaffected by that, since OnOK
// stores them in pixels.
void RunCnvLayerInMillimetres(QWidget* parent) {
    exchange::CnvParamRecord& p = CnvParams();
    const std::uint8_t unit = p.CNVUNIT;
    p.CNVUNIT = 0;
    CDlgCnvLayer dialog(parent);
    dialog.DoModal();
    CnvParams().CNVUNIT = unit;
}

void CDlgCnvSingle::OnLayerSettings() { RunCnvLayerInMillimetres(this); }

void CDlgCnvSingle::OnLoadParams() {
    // Without a 1 the members and the panel stay as they are.
    if (document::OpenCnvParamFile() != 1) return;
    const exchange::CnvParamRecord& p = CnvParams();
    m_bVectOnly = p.VECTONLY;
    m_nUnit = p.CNVUNIT ? 1 : 0;
    m_nCnvType = p.CNVTYPE;
    m_bLayerName = p.ENABLELAYER;
    m_bPolyCut = p.POLYCUT;
    m_nPolyCutNum = p.POLYCUTNUM;
    m_bOutImage = p.OUTRASTIMAGE;
    m_bOutBlock = p.OUTBLOCK;
    RefreshPanel();
}

// SaveCnvParamFile takes no arguments, so the panel's values reach it through the shared record.
// The eight fields are put back afterwards: saving a parameter file does not by itself apply the
// panel to the conversion. An invalid panel returns before the record is changed.
void CDlgCnvSingle::OnSaveParams() {
    exchange::CnvParamRecord& p = CnvParams();
    const exchange::CnvParamRecord kept = p;
    if (!UpdateData(true)) return;
    p.CNVUNIT = static_cast<std::uint8_t>(m_nUnit == 1 ? 1 : 0);
    p.VECTONLY = static_cast<std::uint8_t>(m_bVectOnly);
    p.CNVTYPE = m_nCnvType;
    p.ENABLELAYER = static_cast<std::uint8_t>(m_bLayerName);
    p.POLYCUT = m_bPolyCut;
    p.POLYCUTNUM = m_nPolyCutNum;
    p.OUTRASTIMAGE = m_bOutImage;
    p.OUTBLOCK = m_bOutBlock;
    document::SaveCnvParamFile();
    p.CNVUNIT = kept.CNVUNIT;
    p.VECTONLY = kept.VECTONLY;
    p.CNVTYPE = kept.CNVTYPE;
    p.ENABLELAYER = kept.ENABLELAYER;
    p.POLYCUT = kept.POLYCUT;
    p.POLYCUTNUM = kept.POLYCUTNUM;
    p.OUTRASTIMAGE = kept.OUTRASTIMAGE;
    p.OUTBLOCK = kept.OUTBLOCK;
    // Saving may have gone to another file, so the path shown is read again.
    paramPath_->setText(QString::fromStdString(exchange::CnvParamPath()));
    paramPath_->setToolTip(paramPath_->text());
}

// Returns 1 on each refusal and 0 once the record is filled for the export. The checks that need
// no answer come first, then the overwrite question, and the record gets its full set of values
// last.
int CDlgCnvSingle::OnFileNameOK() {
    if (!OnNotify()) return 1;
    const std::string path = GetPathName().toStdString();
    const int type = GetFilterIndex();
    // A name with this character is replaced by the pattern of the current type, "*.dxf" for type
    // 1, with the focus in the box for a new entry.
    if (path.find('>') != std::string::npos) {
        message::MessageBoxId(50035, message::MB_OK | message::MB_ICONERROR);
        if (QLineEdit* box = FileNameBox()) {
            box->setFocus();
            box->setText(QStringLiteral("*") + TypeExtension(type));
        }
        return 1;
    }
    // Asked whenever the file the export will write exists, whatever was typed.
    const std::string target = document::CompleteConvertPath(path, type);
    // IsDwgOutput takes the zero-based type. The extension is tested as well, so a target ending
    // in .dwg is refused even under another type.
    if (exchange::IsDwgOutput(type - 1) || EqualsIgnoreCase(ExtensionOfPath(target), ".dwg")) {
        message::MessageBox(exchange::kDwgNotWritten, message::MB_OK | message::MB_ICONERROR);
        return 1;
    }
    if (QFileInfo::exists(QString::fromStdString(target))) {
        const int answer = message::CurrentSink().Show({50204, target + " " + message::LookupString(50204),
                                                        message::MB_YESNO | message::MB_ICONWARNING,
                                                        message::LookupString(50206)});
        if (answer != message::IDYES) return 1;
    }
    if (!UpdateData(true)) return 1;
    exchange::CnvParamRecord& p = CnvParams();
    p.VECTONLY = static_cast<std::uint8_t>(m_bVectOnly);
    p.CNVUNIT = static_cast<std::uint8_t>(m_nUnit == 1 ? 1 : 0);
    p.CNVTYPE = m_nCnvType;
    // Layer names are stored for types 1 and 2; higher types store 0 even if the check is still
    // ticked, since the type rule disables it without clearing it.
    p.ENABLELAYER = static_cast<std::uint8_t>(type > 2 ? 0 : m_bLayerName);
    p.POLYCUT = m_bPolyCut;
    p.POLYCUTNUM = m_nPolyCutNum;
    // The two R12J types store 0 here for the same reason.
    p.OUTRASTIMAGE = type == 3 || type == 4 ? 0 : m_bOutImage;
    p.OUTBLOCK = m_bOutBlock;
    // The record counts from 0 and the filter list from 1: the .qvd type 5 is stored as 4.
    p.OUTTYPE = type - 1;
    return 0;
}

// --- parameter files

std::optional<std::string> ChooseCnvFile(bool save, const std::string& startName, const std::string& folder,
                                         QWidget* parent) {
    QFileDialog dialog(parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilter(QString::fromUtf8("CNV ﾌｧｲﾙ(*.cnv)"));
    // The + 1 passes the constant without its first character. Qt appends the suffix to a typed
    // name that has none.
    dialog.setDefaultSuffix(QString::fromLatin1(document::kCnvDefaultExt + 1));
    dialog.setWindowTitle(save ? QStringLiteral("名前を付けて保存") : QStringLiteral("ファイルを開く"));
    // The folder is set before the file is selected, so a start name without a path is looked for
    // in that folder.
    if (!folder.empty()) dialog.setDirectory(QString::fromStdString(folder));
    if (!startName.empty()) dialog.selectFile(QString::fromStdString(startName));
    // Cancelling gives nullopt, which callers can tell apart from a chosen path.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}

}  // namespace tw::dialogs
