/*
 * Asks for what is needed to add a DXF or DWG drawing: one dialog takes the file name, rotation,
 * scale and a text option, the other only rotation and scale. Both build the same two fields and
 * check them with one shared function, so their limits stay equal. cu_ResourceLoad copies a record
 * into the file dialog and, after OK, back again. The folder of the last accepted file is
 * remembered while the program runs and serves the next browse.
 */
#include "dialogs/dxf_add_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/dialog_parts.h"

namespace tw::dialogs {

namespace {

constexpr int kRotation = 3231;
constexpr int kScale = 3249;
constexpr int kAdjustText = 3250;

QPushButton* Button(const char* text, int id, QWidget* parent) {
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QString::number(id));
    // A push button in a Qt dialog is normally auto-default and can take the Enter key. With this
    // off, Enter is left to the button set as default.
    b->setAutoDefault(false);
    return b;
}

// "回転角" with its "°" and "倍率" on a grid.
QGridLayout* RotationAndScale(QWidget* parent) {
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("回転角"), parent), 0, 0);
    grid->addWidget(NumberEdit(kRotation, parent), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("°"), parent), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("倍率"), parent), 1, 0);
    grid->addWidget(NumberEdit(kScale, parent), 1, 1);
    // The empty fourth column takes the spare width, which keeps the fields together at the left.
    grid->setColumnStretch(3, 1);
    return grid;
}

// The references are the dialog's own members, so reading changes them directly. Each Range
// follows its Double because it tests the value just exchanged.
void CheckRotationAndScale(ui::DataExchange& dx, double& rotation, double& scale) {
    dx.Double(kRotation, rotation);
    dx.Range(kRotation, rotation, kDxfRotationMin, kDxfRotationMax);
    dx.Double(kScale, scale);
    dx.Range(kScale, scale, kDxfScaleMin, kDxfScaleMax);
}

// The folder the last choice came from, for the next.
QString& LastFolder() {
    // Lives as long as the program and is empty until a file has been accepted; the reference
    // returned lets OnOK replace it.
    static QString folder;
    return folder;
}

}  // namespace

// --- the file choice

CDlgDxfFileChoice::CDlgDxfFileChoice(QWidget* parent) : ui::Dialog(parent) {
    setObjectName(QStringLiteral("376"));
    setWindowTitle(QStringLiteral("DXF/DWGファイル追加"));

    auto* file = new QHBoxLayout;
    file->addWidget(new QLabel(QStringLiteral("ファイル名:"), this));
    auto* name = new QLineEdit(this);
    name->setObjectName(QString::number(kFileName));
    name->setMinimumWidth(name->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 40);
    file->addWidget(name, 1);
    QPushButton* browse = Button("参照(&B)...", kBrowse, this);
    file->addWidget(browse);
    connect(browse, &QPushButton::clicked, this, [this] { Browse(); });

    auto* options = new QHBoxLayout;
    options->addLayout(RotationAndScale(this));
    auto* adjust = new QCheckBox(QStringLiteral("文字幅調整"), this);
    adjust->setObjectName(QString::number(kAdjustText));
    options->addWidget(adjust, 0, Qt::AlignTop);
    options->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(file);
    layout->addLayout(options);
    layout->addWidget(OkCancelButtons(this));
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CDlgDxfFileChoice::DoDataExchange(ui::DataExchange& dx) {
    dx.Text(kFileName, m_path);
    CheckRotationAndScale(dx, m_dRotation, m_dScale);
    dx.Check(kAdjustText, m_bAdjustText);
}

void CDlgDxfFileChoice::Browse() {
    auto* name = findChild<QLineEdit*>(QString::number(kFileName));
    // A name already in the field wins over the remembered folder, so browsing begins at that
    // file.
    QString start = name->text().isEmpty() ? LastFolder() : name->text();
    const QString chosen = QFileDialog::getOpenFileName(this, QStringLiteral("ファイルを開く"), start,
                                                        QStringLiteral("DXF/DWGファイル (*.dxf *.dwg);;すべてのファイル (*)"),
                                                        nullptr, QFileDialog::DontUseNativeDialog);
    // Cancelling the file dialog gives an empty string, and the name typed before is then kept.
    if (!chosen.isEmpty()) name->setText(chosen);
}

void CDlgDxfFileChoice::OnOK() {
    if (!UpdateData(true)) return;
    auto* name = findChild<QLineEdit*>(QString::number(kFileName));
    // Without a name there is nothing to read: the choice stays open.
    if (m_path.empty()) {
        name->setFocus();
        return;
    }
    // Only an accepted choice changes the folder: "/data/plan.dxf" leaves "/data". Qt resolves a
    // relative name against the current directory.
    LastFolder() = QFileInfo(QString::fromStdString(m_path)).absolutePath();
    EndDialog(kOk);
}

// Returns 1 after OK with the record updated. A null record or a cancelled dialog gives 0, and the
// record is left as it was.
int cu_ResourceLoad(tagQxDxf* rec) {
    if (!rec) return 0;
    CDlgDxfFileChoice dialog(QApplication::activeWindow());
    dialog.m_path = rec->path;
    dialog.m_dRotation = rec->rotation;
    dialog.m_dScale = rec->scale;
    dialog.m_bAdjustText = rec->adjustTextLength ? 1 : 0;
    if (dialog.DoModal() != CDlgDxfFileChoice::kOk) return 0;
    rec->path = dialog.m_path;
    rec->rotation = dialog.m_dRotation;
    rec->scale = dialog.m_dScale;
    rec->adjustTextLength = dialog.m_bAdjustText;
    return 1;
}

// --- dialog 373

CDlgDxfAddParam::CDlgDxfAddParam(QWidget* parent) : ui::Dialog(parent) {
    setObjectName(QStringLiteral("373"));
    setWindowTitle(QStringLiteral("DXF/DWG追加パラメータ再設定"));

    auto* buttons = new QHBoxLayout;
    QPushButton* ok = Button("OK", kOk, this);
    // Needed because Button turns auto-default off; without it no button here would be marked to
    // answer Enter.
    ok->setDefault(true);
    QPushButton* cancel = Button("ｷｬﾝｾﾙ", kCancel, this);
    QPushButton* open = Button("ファイルを開く", kOpenFile, this);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(open);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(open, &QPushButton::clicked, this, [this] { OnOpenFile(); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(RotationAndScale(this));
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CDlgDxfAddParam::DoDataExchange(ui::DataExchange& dx) { CheckRotationAndScale(dx, m_dRotation, m_dScale); }

void CDlgDxfAddParam::OnOpenFile() {
    // Rotation and scale are checked before leaving, so a bad value keeps the dialog open.
    if (!UpdateData(true)) return;
    // Ends with 0 instead of kOk, which lets the caller tell this button from OK; both members
    // already hold the new values.
    EndDialog(0);
}

}  // namespace tw::dialogs
