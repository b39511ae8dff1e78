/*
 * Edits a list of point pairs that belongs to the caller, keeping each pair both in sheet
 * millimetres and in the display unit. Opening derives the shown values from the sheet ones;
 * selecting a row copies its shown values to the fields, and OnReflect writes the fields back to
 * both forms. OnOK rebuilds the sheet values and takes the origin offset out again, while OnCancel
 * empties the list. OnMoveOrigin also ends with OK but leaves m_bOriginMoved set, which tells the
 * two endings apart.
 */
#include "dialogs/warping_dialog.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>

#include "dialogs/dialog_parts.h"
#include "dialogs/unit_values.h"
#include "document/sdr_doc.h"
#include "settings/active_document.h"
#include "settings/settings.h"
#include "settings/units.h"

namespace tw::dialogs {

namespace {

// The list's own inch: 25.4 exactly, not the settings' unit helpers' value.
constexpr double kInch = 25.4;

// Pixels count at the drawing's resolution, as everywhere else a length is
// shown in pixels, not at the settings' default one.
double DocDpi() {
    // Stays 0 if no resolution is filled in; ShownToSheet then leaves a pixel value unconverted.
    double dpi = 0;
    settings::GetDocResolution(dpi);
    return dpi;
}
double ToShown(double v) { return SheetToShown(v, settings::CurrentSettings().unit, DocDpi(), kInch); }
double ToSheet(double v) { return ShownToSheet(v, settings::CurrentSettings().unit, DocDpi(), kInch); }

// "%f" writes six decimals, the same precision Rounded6 gives the edit fields.
QString PointText(const CDPoint& p) { return QString::asprintf("%f, %f", p.x, p.y); }

// A value as "%.6f" writes it, read back.
double Rounded6(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", v);
    return std::strtod(buf, nullptr);
}

}  // namespace

// Only the m_nCount finished pairs are shifted, not the slot of the pair being placed. The shown
// values and m_bOriginMoved are left alone, so the shown pairs need a ConvertPair afterwards.
void WarpingPairs::MoveOrigin(const CDPoint& origin) {
    m_ptOrigin = origin;
    for (int i = 0; i < m_nCount; ++i) {
        m_ptOld[i] = m_ptOld[i] - origin;
        m_ptNew[i] = m_ptNew[i] - origin;
    }
}

// Undoes MoveOrigin on the sheet values. m_ptOrigin keeps its value, so a second call would add
// the offset twice.
void WarpingPairs::AddOriginBack() {
    for (int i = 0; i < m_nCount; ++i) {
        m_ptOld[i] = m_ptOld[i] + m_ptOrigin;
        m_ptNew[i] = m_ptNew[i] + m_ptOrigin;
    }
}

void WarpingPairs::ConvertPair(int index, bool toShown) {
    // kMaxPairs itself is a valid index, because the arrays have one slot more for the pair being
    // placed.
    if (index < 0 || index > kMaxPairs) return;
    // The flip is its own inverse, so both directions share it. With m_dRefY = 200 a y of 50
    // becomes 150 and 150 becomes 50 again; with a moved origin 50 becomes -50. It works in
    // millimetres, so it runs before ToShown on the way out and after ToSheet on the way back.
    auto flipY = [this](double y) { return m_bOriginMoved ? -y : m_dRefY - y; };
    if (toShown) {
        for (auto [from, to] : {std::pair{&m_ptOld[index], &m_ptOldShown[index]},
                                std::pair{&m_ptNew[index], &m_ptNewShown[index]}})
            *to = {ToShown(from->x), ToShown(flipY(from->y))};
    } else {
        for (auto [from, to] : {std::pair{&m_ptOldShown[index], &m_ptOld[index]},
                                std::pair{&m_ptNewShown[index], &m_ptNew[index]}})
            *to = {ToSheet(from->x), flipY(ToSheet(from->y))};
    }
}

CDlgWarping::CDlgWarping(WarpingPairs& pairs, document::CSdrDoc* doc, QWidget* parent)
    : ui::Dialog(parent), m_pairs(pairs), m_pDoc(doc) {
    setObjectName(QStringLiteral("383"));
    setWindowTitle(QStringLiteral("ﾜｰﾋﾟﾝｸﾞ"));

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QString::number(kList));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHeaderLabels({QStringLiteral("ﾎﾟｲﾝﾄ"), QStringLiteral("既存点"), QStringLiteral("移動先点")});
    m_list->header()->setSectionsClickable(false);
    m_list->setColumnWidth(0, 80);
    m_list->setColumnWidth(1, 210);
    m_list->setColumnWidth(2, 210);
    m_list->headerItem()->setTextAlignment(0, Qt::AlignCenter);
    m_list->setMinimumSize(80 + 210 + 210 + 24, 180);
    m_list->installEventFilter(this);
    // Tied to the selection rather than to a mouse click, so moving through the rows by keyboard
    // fills the fields too.
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] { OnListClick(); });

    auto button = [this](int id, const char* text, void (CDlgWarping::*slot)()) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::number(id));
        // Buttons in a QDialog are auto-default unless told otherwise, and Enter in a field could
        // then press one of these.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };

    auto* edits = new QGroupBox(this);
    auto* grid = new QGridLayout(edits);
    grid->addWidget(new QLabel(QStringLiteral("既存点:"), edits), 0, 0);
    grid->addWidget(NumberEdit(kOldX, edits), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral(","), edits), 0, 2);
    grid->addWidget(NumberEdit(kOldY, edits), 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("移動先点:"), edits), 1, 0);
    grid->addWidget(NumberEdit(kNewX, edits), 1, 1);
    grid->addWidget(new QLabel(QStringLiteral(","), edits), 1, 2);
    grid->addWidget(NumberEdit(kNewY, edits), 1, 3);
    auto* rowButtons = new QVBoxLayout;
    rowButtons->addWidget(button(kReflect, "反映", &CDlgWarping::OnReflect));
    rowButtons->addWidget(button(kDelete, "削除", &CDlgWarping::OnDelete));
    grid->addLayout(rowButtons, 0, 4, 2, 1);

    auto* scaleRow = new QHBoxLayout;
    scaleRow->addWidget(new QLabel(QStringLiteral("倍率:"), this));
    scaleRow->addWidget(NumberEdit(kScale, this));
    scaleRow->addStretch();
    scaleRow->addWidget(button(kMoveOrigin, "原点移動", &CDlgWarping::OnMoveOrigin));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(edits);
    layout->addLayout(scaleRow);
    layout->addWidget(OkCancelButtons(this));
    // The list's own OK and cancel texts.
    findChild<QPushButton*>(QStringLiteral("1"))->setText(QStringLiteral("OK"));
    // Relies on OkCancelButtons naming its buttons "1" and "2".
    findChild<QPushButton*>(QStringLiteral("2"))->setText(QStringLiteral("ｷｬﾝｾﾙ"));
}

void CDlgWarping::DoDataExchange(ui::DataExchange& dx) {
    dx.Double(kOldX, m_dOldX);
    dx.Double(kOldY, m_dOldY);
    dx.Double(kNewX, m_dNewX);
    dx.Double(kNewY, m_dNewY);
    dx.Double(kScale, m_pairs.m_dScale);
    // Checked only while reading the fields, so showing the dialog raises no complaint; the lower
    // limit keeps the scale above zero.
    if (dx.Saving()) dx.Range(kScale, m_pairs.m_dScale, 0.000001, 1000000.0);
}

// Takes the text from the shown values, so these must be up to date before the call. A row the
// list does not have is ignored.
void CDlgWarping::FillRow(int row) {
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    if (!item) return;
    item->setText(0, QString::number(row + 1));
    item->setTextAlignment(0, Qt::AlignCenter);
    item->setText(1, PointText(m_pairs.m_ptOldShown[row]));
    item->setText(2, PointText(m_pairs.m_ptNewShown[row]));
}

void CDlgWarping::OnInitDialog() {
    // Clearing the list can change the selection, which would run OnListClick while rows and pairs
    // are out of step.
    const QSignalBlocker block(m_list);
    m_list->clear();
    for (int i = 0; i < m_pairs.m_nCount; ++i) {
        m_pairs.ConvertPair(i, true);
        m_list->addTopLevelItem(new QTreeWidgetItem(m_list));
        FillRow(i);
    }
    m_dOldX = m_dOldY = m_dNewX = m_dNewY = 0;
    UpdateData(false);
    // No row is selected yet, so there is no pair for the fields or the buttons to act on.
    EnableEdits(false, false);
}

void CDlgWarping::EnableEdits(bool pairEdits, bool canDelete) {
    // kScale is not among these, because the scale belongs to the whole list and stays editable
    // without a selection.
    for (int id : {kReflect, kOldX, kOldY, kNewX, kNewY})
        if (auto* w = findChild<QWidget*>(QString::number(id))) w->setEnabled(pairEdits);
    findChild<QWidget*>(QString::number(kDelete))->setEnabled(canDelete);
}

void CDlgWarping::Repaint() {
    if (m_pDoc) m_pDoc->UpdateAllViews(nullptr);
}

void CDlgWarping::OnListClick() {
    // Reading the fields first keeps a scale just typed; the UpdateData(false) below would
    // otherwise put the old one back.
    if (!UpdateData(true)) return;
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    m_pairs.m_nSel = selected.size() == 1 ? m_list->indexOfTopLevelItem(selected.front()) : -1;
    if (m_pairs.m_nSel >= 0) {
        Repaint();
        // Rounded to the decimals the row displays: 12.3456789 appears as 12.345679 in both
        // places.
        m_dOldX = Rounded6(m_pairs.m_ptOldShown[m_pairs.m_nSel].x);
        m_dOldY = Rounded6(m_pairs.m_ptOldShown[m_pairs.m_nSel].y);
        m_dNewX = Rounded6(m_pairs.m_ptNewShown[m_pairs.m_nSel].x);
        m_dNewY = Rounded6(m_pairs.m_ptNewShown[m_pairs.m_nSel].y);
        UpdateData(false);
    }
    // The delete button is enabled only while another pair would remain in the list.
    if (selected.size() != 1) EnableEdits(false, false);
    else EnableEdits(true, m_list->topLevelItemCount() > 1);
}

void CDlgWarping::OnReflect() {
    const int sel = m_pairs.m_nSel;
    if (sel < 0 || sel >= m_pairs.m_nCount || !UpdateData(true)) return;
    m_pairs.m_ptOldShown[sel] = {m_dOldX, m_dOldY};
    m_pairs.m_ptNewShown[sel] = {m_dNewX, m_dNewY};
    FillRow(sel);
    // Brings the sheet pair in line with the edited shown one before the views repaint.
    m_pairs.ConvertPair(sel, false);
    Repaint();
}

void CDlgWarping::OnDelete() {
    if (m_list->selectedItems().size() != 1) return;
    const int sel = m_pairs.m_nSel;
    if (sel >= 0 && sel < m_pairs.m_nCount) {
        // Taking the row out changes the selection. Unblocked, OnListClick would run while the
        // list is already one row shorter than the pairs, so the selection state is reset by hand
        // below.
        const QSignalBlocker block(m_list);
        // takeTopLevelItem hands the item over to the caller, who has to delete it.
        delete m_list->takeTopLevelItem(sel);
        // The row is already gone, so list item i now belongs to the pair moved down from i + 1.
        // Deleting index 1 of 4 moves pairs 2 and 3 to 1 and 2 and renumbers their rows 2 and 3.
        for (int i = sel; i + 1 < m_pairs.m_nCount; ++i) {
            m_pairs.m_ptOld[i] = m_pairs.m_ptOld[i + 1];
            m_pairs.m_ptNew[i] = m_pairs.m_ptNew[i + 1];
            m_pairs.m_ptOldShown[i] = m_pairs.m_ptOldShown[i + 1];
            m_pairs.m_ptNewShown[i] = m_pairs.m_ptNewShown[i + 1];
            if (QTreeWidgetItem* item = m_list->topLevelItem(i)) item->setText(0, QString::number(i + 1));
        }
        --m_pairs.m_nCount;
        m_pairs.m_nSel = -1;
        m_list->clearSelection();
        EnableEdits(false, false);
        m_dOldX = m_dOldY = m_dNewX = m_dNewY = 0;
        UpdateData(false);
    }
    Repaint();
}

bool CDlgWarping::eventFilter(QObject* watched, QEvent* event) {
    // Delete on the list removes the row even while the button is off.
    if (watched == m_list && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        OnDelete();
        // Reports the key as handled, so the list does not process it as well.
        return true;
    }
    return ui::Dialog::eventFilter(watched, event);
}

void CDlgWarping::OnMoveOrigin() {
    // A field that does not read keeps the dialog, and the pairs, as they were.
    if (!UpdateData(true)) return;
    // Pairs relative to an earlier origin become plain sheet values again, so that offsets do not
    // pile up.
    if (m_pairs.m_bOriginMoved) m_pairs.AddOriginBack();
    m_pairs.m_ptOrigin = {};
    // With a zero origin and the flag set, adding the origin back changes nothing until MoveOrigin
    // supplies a new offset.
    m_pairs.m_bOriginMoved = 1;
    EndDialog(kOk);
}

void CDlgWarping::OnOK() {
    if (!UpdateData(true)) return;
    // Must run while m_bOriginMoved still has its old value, since flipY depends on it. Only then
    // can the offset be added back and the flag cleared; in another order y would be mirrored
    // about the wrong line.
    for (int i = 0; i < m_pairs.m_nCount; ++i) m_pairs.ConvertPair(i, false);
    if (m_pairs.m_bOriginMoved) {
        m_pairs.AddOriginBack();
        m_pairs.m_bOriginMoved = 0;
    }
    EndDialog(kOk);
}

void CDlgWarping::OnCancel() {
    // A count of 0 is what discards the pairs; the slots themselves keep their old values.
    m_pairs.m_nCount = 0;
    m_pairs.m_bOriginMoved = 0;
    EndDialog(kCancel);
}

}  // namespace tw::dialogs
