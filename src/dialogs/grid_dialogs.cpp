/*
 * Edits a drawing's grid: one dialog takes an x and a y interval, the other lists the grid points
 * in use and lets them be dropped. The interval stays in the dialog's members until OK, while a
 * deletion goes straight into the document's points. The point list rests on a shared order, row n
 * being the nth point whose flag is set; OnInitDialog sets it up and OnDelete counts it out again.
 * The list's signals are blocked while rows are filled or removed, so that OnListClick does not
 * run halfway through.
 */
#include "dialogs/grid_dialogs.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <climits>

#include "dialogs/dialog_parts.h"
#include "dialogs/list_ctrl_ex.h"
#include "document/doc_services.h"
#include "document/sdr_doc.h"
#include "settings/active_document.h"

namespace tw::dialogs {

namespace {

// "了解" (1, default) and "ｷｬﾝｾﾙ" (2) of the correction dialogs.
QWidget* Buttons(ui::Dialog* dialog) {
    // The buttons are found by object name, their id as text, so the row from OkCancelButtons has
    // to contain "1" and "2".
    QWidget* row = OkCancelButtons(dialog);
    row->findChild<QPushButton*>(QStringLiteral("1"))->setText(QStringLiteral("了解"));
    row->findChild<QPushButton*>(QStringLiteral("2"))->setText(QStringLiteral("ｷｬﾝｾﾙ"));
    return row;
}

constexpr int kViewUp = 33010, kViewDown = 33011, kViewLeft = 33012, kViewRight = 33013;
constexpr int kViewAll = 33851, kViewZoomIn = 33852, kViewZoomOut = 33853;

}  // namespace

// --- 324

CDlgGridInterval::CDlgGridInterval(document::CSdrDoc* doc, QWidget* parent) : ui::Dialog(parent), m_pDoc(doc) {
    setObjectName(QStringLiteral("324"));
    setWindowTitle(QStringLiteral("方眼間隔の設定"));
    // Without a document the active drawing's interval is used; OnOK writes to the same place this
    // was read from.
    if (m_pDoc) m_pDoc->GetGridInterval(m_nGridX, m_nGridY);
    else settings::GetGridInterval(m_nGridX, m_nGridY);

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("方眼間隔："), this));
    row->addWidget(new QLabel(QStringLiteral("X="), this));
    row->addWidget(NumberEdit(kGridX, this));
    row->addWidget(new QLabel(QStringLiteral("Y="), this));
    row->addWidget(NumberEdit(kGridY, this));
    row->addWidget(new QLabel(QStringLiteral("ｍ"), this));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(Buttons(this));
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CDlgGridInterval::DoDataExchange(ui::DataExchange& dx) {
    // An interval of 0 would leave the grid without lines.
    dx.Int(kGridX, m_nGridX);
    // Checked on saving alone, so a stored value outside the range can still be shown and
    // corrected.
    if (dx.Saving()) dx.Range(kGridX, m_nGridX, 1, INT_MAX);
    dx.Int(kGridY, m_nGridY);
    if (dx.Saving()) dx.Range(kGridY, m_nGridY, 1, INT_MAX);
}

void CDlgGridInterval::OnOK() {
    // A refused entry keeps the dialog open and the stored interval as it was.
    if (!UpdateData(true)) return;
    EndDialog(kOk);
    if (m_pDoc) m_pDoc->SetGridInterval(m_nGridX, m_nGridY);
    else settings::SetGridInterval(m_nGridX, m_nGridY);
}

// --- 384

CDlgGridCorrect::CDlgGridCorrect(document::CSdrDoc& doc, QWidget* parent) : ui::Dialog(parent), m_doc(doc) {
    setObjectName(QStringLiteral("384"));
    setWindowTitle(QStringLiteral("方眼補正"));
    setWindowFlag(Qt::WindowMinimizeButtonHint, true);

    m_list = new CListCtrlEx(this);
    m_list->setObjectName(QString::number(kList));
    m_list->SetSingleSelection(true);
    m_list->SetExtendedStyle(CListCtrlEx::kFullRowSelect);
    m_list->InsertColumn(0, QStringLiteral("ﾎﾟｲﾝﾄ"), Qt::AlignHCenter, 80);
    m_list->InsertColumn(1, QStringLiteral("既存点"), Qt::AlignLeft, 210);
    m_list->InsertColumn(2, QStringLiteral("移動先点"), Qt::AlignLeft, 210);
    // The columns take 500 pixels together; the other 24 leave some room beside them.
    m_list->setMinimumSize(80 + 210 + 210 + 24, 200);
    connect(m_list, &CListCtrlEx::itemSelectionChanged, this, [this] { OnListClick(); });

    auto* moves = new QGroupBox(this);
    auto* pad = new QGridLayout(moves);
    const int side = fontMetrics().height() * 2;
    // command is captured by value, since the click comes after the constructor has returned. The
    // arrows form a cross in columns 0 to 2, with the zoom buttons in column 3.
    auto arrow = [&](int id, const char* text, int command, int r, int c) {
        QPushButton* b = ActionButton(this, id, text, [this, command] { SendView(command); });
        b->setFixedSize(side, side);
        pad->addWidget(b, r, c);
    };
    arrow(kUp, "↑", kViewUp, 0, 1);
    arrow(kLeft, "←", kViewLeft, 1, 0);
    arrow(kRight, "→", kViewRight, 1, 2);
    arrow(kDown, "↓", kViewDown, 2, 1);
    arrow(kZoomIn, "＋", kViewZoomIn, 0, 3);
    arrow(kZoomOut, "－", kViewZoomOut, 1, 3);
    arrow(kFit, "Ｆ", kViewAll, 2, 3);

    // A local layout in spite of its trailing underscore, not to be confused with side, the
    // buttons' edge length.
    auto* side_ = new QVBoxLayout;
    side_->addWidget(ActionButton(this, kDelete, "削除", [this] { OnDelete(); }));
    side_->addWidget(moves);
    side_->addStretch();

    auto* body = new QHBoxLayout;
    body->addWidget(m_list, 1);
    body->addLayout(side_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addWidget(Buttons(this));
}

void CDlgGridCorrect::OnInitDialog() {
    const QSignalBlocker block(m_list);
    m_list->DeleteAllItems();
    m_nRows = 0;
    for (const document::CGridPoint& g : m_doc.m_gridPoints) {
        if (!g.flag) continue;
        // m_nRows is both the new row's index and the running count, so skipped points leave no
        // gap: flags 1, 0, 1 give rows 0 and 1.
        const int row = m_list->InsertItem(m_nRows++, QString::number(g.number));
        // For other values of correctionWord the second column stays empty.
        if (g.correctionWord == 1)
            m_list->SetItemText(row, 1, QString::asprintf("%d, %d", g.correctionSurveyX, g.correctionSurveyY));
        m_list->SetItemText(row, 2, QString::asprintf("%d, %d", g.surveyX, g.surveyY));
    }
    m_nSel = -1;
    findChild<QWidget*>(QString::number(kDelete))->setEnabled(false);
}

// Keeps m_nSel in step with the list for OnDelete. The delete button needs more than one row, so
// it cannot remove the last point.
void CDlgGridCorrect::OnListClick() {
    m_nSel = m_list->GetFirstSelected();
    findChild<QWidget*>(QString::number(kDelete))
        ->setEnabled(m_list->GetSelectedCount() == 1 && m_list->GetItemCount() > 1);
}

void CDlgGridCorrect::OnDelete() {
    if (m_list->GetSelectedCount() != 1 || m_nSel < 0) return;
    {
        const QSignalBlocker block(m_list);
        // The row goes first: if the list refuses, the document is not touched and both still
        // agree.
        if (!m_list->DeleteItem(m_nSel)) return;
    }
    // Counts flagged points up to the row: with flags 1, 0, 1, 1 and row 1, k is 0 at the first
    // point and 1 at the third, whose flag is cleared. The point itself stays in m_gridPoints.
    int k = 0;
    for (document::CGridPoint& g : m_doc.m_gridPoints) {
        if (!g.flag) continue;
        if (k++ == m_nSel) {
            g.flag = 0;
            break;
        }
    }
    --m_nRows;
    m_list->clearSelection();
    // The old index would now name the row that moved up into the gap.
    m_nSel = -1;
    findChild<QWidget*>(QString::number(kDelete))->setEnabled(false);
}

// Without a first view the command is dropped.
void CDlgGridCorrect::SendView(int command) {
    const auto& views = m_doc.GetViews();
    if (!views.empty() && views.front()) views.front()->OnViewCommand(command);
}

void CDlgGridCorrect::OnMouseWheel(QWheelEvent* event) {
    // The function is tested first because calling an empty std::function throws. Qt passes an
    // event that is not accepted on to the parent widget.
    event->setAccepted(m_viewWheel && m_viewWheel(*event));
}

}  // namespace tw::dialogs
