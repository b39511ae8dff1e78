/*
 * Builds the page layout dialog and moves values between its controls and the public members,
 * which hold whole hundredths of a millimetre or thousandths of an inch but are shown as
 * millimetres or inches. m_nUnit drives the labels, the paper lookup and the scaling alike, so it
 * has to be set before the dialog is initialised. Both closing buttons run UpdateData(true),
 * TakeOrientation and EndDialog in that order. The exchange stores the paper the way the list
 * gives it, and only TakeOrientation then turns it to agree with the radio pair.
 */
#include "dialogs/page_setup_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>

#include "dialogs/dialog_parts.h"

namespace tw::dialogs {

namespace {

constexpr int kPaperList = 1137;
constexpr int kPortrait = 1056;
constexpr int kLandscape = 1057;
// The margin edits take four consecutive ids, 1155 to 1158, in the order of the margin arrays in
// DoDataExchange.
constexpr int kFirstMargin = 1155;  // left, top, right, bottom

}  // namespace

const std::vector<QPageSize>& CDlgPageNew::Papers() {
    // Built on the first call and kept, so the returned reference stays valid. The constructor
    // fills the combo in this order and DoDataExchange uses a combo index as an index into this
    // list, so neither may be sorted or filtered alone.
    static const std::vector<QPageSize> papers = [] {
        std::vector<QPageSize> list;
        for (QPageSize::PageSizeId id :
             {QPageSize::A5, QPageSize::A4, QPageSize::A3, QPageSize::A2, QPageSize::A1, QPageSize::A0,
              QPageSize::JisB5, QPageSize::JisB4, QPageSize::JisB3, QPageSize::JisB2, QPageSize::JisB1,
              QPageSize::JisB0, QPageSize::B5, QPageSize::B4, QPageSize::Letter, QPageSize::Legal,
              QPageSize::Ledger, QPageSize::Postcard})
            list.emplace_back(id);
        return list;
    }();
    return papers;
}

CDlgPageNew::CDlgPageNew(QWidget* parent) : ui::Dialog(parent) {
    setObjectName(QStringLiteral("371"));
    setWindowTitle(QStringLiteral("ページレイアウト"));

    auto* paper = new QGroupBox(QStringLiteral("用紙"), this);
    paper->setObjectName(QStringLiteral("1073"));
    auto* list = new QComboBox(paper);
    // Object names hold the control ids as decimal text, and the findChild lookups depend on them.
    list->setObjectName(QString::number(kPaperList));
    for (const QPageSize& p : Papers()) list->addItem(p.name());
    (new QHBoxLayout(paper))->addWidget(list);

    auto* orientation = new QGroupBox(QStringLiteral("印刷の向き"), this);
    orientation->setObjectName(QStringLiteral("1072"));
    auto* row = new QHBoxLayout(orientation);
    for (auto [id, text] : {std::pair{kPortrait, "縦"}, {kLandscape, "横"}}) {
        auto* b = new QRadioButton(QString::fromUtf8(text), orientation);
        b->setObjectName(QString::number(id));
        row->addWidget(b);
    }
    row->addStretch();

    auto* margins = new QGroupBox(QStringLiteral("マージン(pixel)"), this);
    margins->setObjectName(QStringLiteral("1075"));
    auto* grid = new QGridLayout(margins);
    const char* names[4] = {"左", "上", "右", "下"};
    for (int i = 0; i < 4; ++i) {
        // Two margins to a row, each taking three columns for name, edit and unit: i = 3 lands in
        // row 1, columns 3 to 5.
        grid->addWidget(new QLabel(QString::fromUtf8(names[i]), margins), i / 2, (i % 2) * 3);
        grid->addWidget(NumberEdit(kFirstMargin + i, margins), i / 2, (i % 2) * 3 + 1);
        auto* unit = new QLabel(margins);
        // The four unit labels share one name so that OnInitDialog can set them in a single pass.
        unit->setObjectName(QStringLiteral("unit"));
        grid->addWidget(unit, i / 2, (i % 2) * 3 + 2);
    }

    auto* top = new QHBoxLayout;
    top->addWidget(paper, 1);
    top->addWidget(orientation);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(margins);
    layout->addWidget(OkCancelButtons(this, "保存(&S)"));
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QSizeF CDlgPageNew::ShownSize(const QPageSize& paper) const {
    return paper.size(m_nUnit == kThousandthsOfInch ? QPageSize::Inch : QPageSize::Millimeter);
}

void CDlgPageNew::OnInitDialog() {
    for (QLabel* unit : findChildren<QLabel*>(QStringLiteral("unit")))
        unit->setText(m_nUnit == kThousandthsOfInch ? QStringLiteral("inch") : QStringLiteral("mm"));
    // Any non-zero orientation selects landscape. The pair is not part of DoDataExchange;
    // TakeOrientation reads it back.
    findChild<QRadioButton*>(QString::number(m_nOrientation != 0 ? kLandscape : kPortrait))->setChecked(true);
}

void CDlgPageNew::DoDataExchange(ui::DataExchange& dx) {
    // The paper: the listed one of the size the page has, either way round.
    auto* list = findChild<QComboBox*>(QString::number(kPaperList));
    const auto& papers = Papers();
    if (!dx.Saving()) {
        // The shorter side comes first, so a page lying as 29700 x 21000 gives a = 210 and b = 297
        // and finds A4 just as an upright one does.
        const double a = std::min(m_ptPaperSize.cx, m_ptPaperSize.cy) / PerShownUnit();
        const double b = std::max(m_ptPaperSize.cx, m_ptPaperSize.cy) / PerShownUnit();
        // The two tolerances are nearly equal, 0.04 inch being about 1.02 mm; they absorb the
        // rounding of sizes to whole units.
        const double tolerance = m_nUnit == kThousandthsOfInch ? 0.04 : 1.0;
        int found = -1;
        for (std::size_t i = 0; i < papers.size() && found < 0; ++i) {
            const QSizeF s = ShownSize(papers[i]);
            if (std::abs(s.width() - a) <= tolerance && std::abs(s.height() - b) <= tolerance)
                found = static_cast<int>(i);
        }
        if (found < 0) {
            // A size no listed paper has stays offered as it is.
            list->addItem(QStringLiteral("%1 x %2 %3").arg(a).arg(b).arg(m_nUnit == kThousandthsOfInch ? "inch" : "mm"),
                          QSizeF(a, b));
            // The added entry lies past the end of Papers(). Saving recognises it by that index
            // and takes its size from the item data instead.
            found = list->count() - 1;
        }
        list->setCurrentIndex(found);
    }
    int* margins[4] = {&m_rtMargin.left, &m_rtMargin.top, &m_rtMargin.right, &m_rtMargin.bottom};
    const int minimum[4] = {m_rtMinMargin.left, m_rtMinMargin.top, m_rtMinMargin.right, m_rtMinMargin.bottom};
    for (int i = 0; i < 4; ++i) {
        double shown = *margins[i] / PerShownUnit();
        dx.Double(kFirstMargin + i, shown);
        // The upper limit keeps the stored number within an int: 1000000 inches become 1000000000
        // thousandths.
        dx.Range(kFirstMargin + i, shown, minimum[i] / PerShownUnit(), 1000000.0);
        // Rounded rather than cut off, because a product such as 12.34 * 100 may fall just below
        // the whole number.
        if (dx.Saving() && !dx.Failed()) *margins[i] = static_cast<int>(std::lround(shown * PerShownUnit()));
    }
    if (dx.Saving() && !dx.Failed()) {
        const int index = list->currentIndex();
        const QSizeF s = index >= 0 && index < static_cast<int>(papers.size())
                             ? ShownSize(papers[static_cast<std::size_t>(index)])
                             : list->currentData().toSizeF();
        m_ptPaperSize = {static_cast<std::int32_t>(std::lround(s.width() * PerShownUnit())),
                         static_cast<std::int32_t>(std::lround(s.height() * PerShownUnit()))};
    }
}

void CDlgPageNew::TakeOrientation() {
    auto* portrait = findChild<QRadioButton*>(QString::number(kPortrait));
    m_nOrientation = portrait && portrait->isChecked() ? 0 : 1;
    // The exchange has just stored the size in the list's own direction. With A4 and landscape it
    // is 21000 x 29700, so wide is false and the sides are swapped to 29700 x 21000; a size that
    // already agrees is left alone.
    const bool wide = m_ptPaperSize.cx > m_ptPaperSize.cy;
    if (wide != (m_nOrientation == 1)) std::swap(m_ptPaperSize.cx, m_ptPaperSize.cy);
}

void CDlgPageNew::OnOK() {
    // When the exchange fails the dialog stays open and the orientation is not taken over.
    if (!UpdateData(true)) return;
    TakeOrientation();
    EndDialog(kOk);
}

void CDlgPageNew::OnSave() {
    if (!UpdateData(true)) return;
    TakeOrientation();
    EndDialog(kSave);
}

}  // namespace tw::dialogs
