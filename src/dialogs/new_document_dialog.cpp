/*
 * Asks for the paper, orientation and resolution of a new drawing and refuses a page that its
 * margins would fill. The buttons and DoDataExchange both keep m_nPaper and m_nOrientation up to
 * date, the handlers at each click and the exchange when the dialog is filled or saved. On OK the
 * widgets are first read into the members, then CheckMargins compares the margins with the page
 * that PageSize works out from those members. The two free size edits are enabled just while the
 * free size is chosen.
 */
#include "dialogs/new_document_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "dialogs/dialog_parts.h"
#include "platform/message/message_sink.h"
#include "settings/active_document.h"
#include "settings/settings.h"
#include "settings/units.h"

namespace tw::dialogs {

namespace {

constexpr int kFirstSizeEdit = 3072;
constexpr int kSecondSizeEdit = 3073;
constexpr int kPortrait = 3013;
constexpr int kLandscape = 3014;
constexpr int kResolution = 3035;

}  // namespace

CDlgNewDoc::CDlgNewDoc(QWidget* parent) : ui::Dialog(parent) {
    setObjectName(QStringLiteral("366"));
    setWindowTitle(QStringLiteral("新規作成"));

    auto* paper = new QGroupBox(QStringLiteral("用紙"), this);
    auto* grid = new QGridLayout(paper);
    // The paper buttons report their index to OnPaper. The free size button is handed back
    // separately because it has a handler of its own and sits in the row with the two edits.
    QRadioButton* free = PaperButtons(paper, grid, [this](int i) { OnPaper(i); });
    connect(free, &QRadioButton::clicked, this, &CDlgNewDoc::OnFreeSize);
    auto* sizes = new QHBoxLayout;
    sizes->addWidget(free);
    sizes->addWidget(NumberEdit(kFirstSizeEdit, paper));
    sizes->addWidget(new QLabel(QStringLiteral("×"), paper));
    sizes->addWidget(NumberEdit(kSecondSizeEdit, paper));
    sizes->addStretch();
    grid->addLayout(sizes, 2, 0, 1, 6);

    auto* orientation = new QGroupBox(QStringLiteral("向き"), this);
    auto* row = new QHBoxLayout(orientation);
    auto* portrait = new QRadioButton(QStringLiteral("縦"), orientation);
    portrait->setObjectName(QString::number(kPortrait));
    auto* landscape = new QRadioButton(QStringLiteral("横"), orientation);
    landscape->setObjectName(QString::number(kLandscape));
    connect(portrait, &QRadioButton::clicked, this, &CDlgNewDoc::OnPortrait);
    connect(landscape, &QRadioButton::clicked, this, &CDlgNewDoc::OnLandscape);
    row->addWidget(portrait);
    row->addWidget(landscape);
    row->addStretch();

    auto* resolution = new QHBoxLayout;
    resolution->addWidget(new QLabel(QStringLiteral("解像度(DPI) = "), this));
    resolution->addWidget(NumberEdit(kResolution, this));
    resolution->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(paper);
    layout->addWidget(orientation);
    layout->addLayout(resolution);
    layout->addWidget(OkCancelButtons(this));
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CDlgNewDoc::EnableFreeSize(bool on) {
    for (int id : {kFirstSizeEdit, kSecondSizeEdit})
        if (QWidget* w = findChild<QWidget*>(QString::number(id))) w->setEnabled(on);
}

void CDlgNewDoc::OnInitDialog() {
    EnableFreeSize(m_nPaper == kFreeSize);
    // The focus starts on the chosen paper; the arrow keys then choose another.
    const int id = m_nPaper == kFreeSize ? kFreeSizeButton : kFirstPaper + m_nPaper;
    // With no paper chosen (-1) there is no button to go to, and the focus is left alone.
    if (m_nPaper >= 0)
        if (auto* b = findChild<QRadioButton*>(QString::number(id))) b->setFocus();
}

void CDlgNewDoc::OnPaper(int index) {
    m_nPaper = index;
    EnableFreeSize(false);
}

void CDlgNewDoc::OnFreeSize() {
    m_nPaper = kFreeSize;
    EnableFreeSize(true);
}

// Runs in both directions: dx.Saving() is true when the widgets are read into the members and
// false when they are filled from them.
void CDlgNewDoc::DoDataExchange(ui::DataExchange& dx) {
    dx.Double(kResolution, m_dResolution);
    dx.Range(kResolution, m_dResolution, 30.0, 2000.0);
    // The paper group: 3001-3012, then the free size 3071 as index 12 (the
    // ids do not run on, so the group is read here).
    if (!dx.Failed()) {
        // Stays -1 when no button is checked, so saving can put the no-choice value back into
        // m_nPaper.
        int paper = -1;
        for (int i = 0; i <= kFreeSize; ++i) {
            const int id = i == kFreeSize ? kFreeSizeButton : kFirstPaper + i;
            auto* b = findChild<QRadioButton*>(QString::number(id));
            if (!b) continue;
            if (dx.Saving() && b->isChecked()) paper = i;
            if (!dx.Saving()) b->setChecked(i == m_nPaper);
        }
        if (dx.Saving()) m_nPaper = paper;
    }
    // Portrait and landscape have consecutive ids, so the group can be exchanged as one index, 0
    // or 1.
    dx.Radio(kPortrait, m_nOrientation);
    dx.Double(kSecondSizeEdit, m_dSecondSize);
    dx.Double(kFirstSizeEdit, m_dFirstSize);
}

// Works from the members, not the widgets, so what was typed counts after UpdateData(true) has
// run.
void CDlgNewDoc::PageSize(double& width, double& height) const {
    const bool landscape = m_nOrientation == 1;
    // The free sizes are used as they were entered, with no unit conversion and no sorting by
    // length. With the defaults 297 and 210, portrait is 210 wide and 297 high, and landscape
    // swaps the two.
    if (m_nPaper == kFreeSize) {
        width = landscape ? m_dFirstSize : m_dSecondSize;
        height = landscape ? m_dSecondSize : m_dFirstSize;
        return;
    }
    // An index outside the table, such as -1 for no choice, falls back to entry 1 instead of
    // reading past the array.
    const settings::PaperSize& p = settings::kPaperSizes[m_nPaper >= 0 && m_nPaper < settings::kPaperCount ? m_nPaper : 1];
    const double longSide = p.longSide, shortSide = p.shortSide;
    width = landscape ? longSide : shortSide;
    height = landscape ? shortSide : longSide;
    // Converts the table's mm to the display unit. Inches and pixels are cut to whole numbers
    // while cm and m keep their fraction: 210 mm is about 8.27 inch and counts as 8.
    auto unit = [](double mm) {
        double dpi = 0;
        switch (settings::CurrentSettings().unit) {
        case settings::kUnitInch: return static_cast<double>(static_cast<int>(settings::UnitToInch(settings::kUnitMM, mm, 0)));
        case settings::kUnitPixel:
            settings::GetDocResolution(dpi);
            return static_cast<double>(static_cast<int>(settings::UnitToPixel(settings::kUnitMM, mm, dpi)));
        case settings::kUnitCM: return settings::UnitToCM(settings::kUnitMM, mm, 0);
        case settings::kUnitM: return settings::UnitToM(settings::kUnitMM, mm, 0);
        default: return mm;
        }
    };
    width = unit(width);
    height = unit(height);
}

int CDlgNewDoc::CheckMargins() {
    double width = 0, height = 0;
    PageSize(width, height);
    // Margins that use up the page exactly are refused as well: 105 and 105 on a width of 210
    // leave nothing. The width is tested first, so one message appears even when both directions
    // fail.
    if (m_dLeftMargin + m_dRightMargin >= width) {
        message::MessageBoxId(50023, message::MB_OK | message::MB_ICONWARNING);
        return 0;
    }
    if (m_dTopMargin + m_dBottomMargin >= height) {
        message::MessageBoxId(50024, message::MB_OK | message::MB_ICONWARNING);
        return 0;
    }
    return 1;
}

void CDlgNewDoc::OnOK() {
    // The order matters: UpdateData moves the entries into the members that CheckMargins reads,
    // and a failed exchange skips the margin check. Either failure leaves the dialog open.
    if (UpdateData(true) && CheckMargins()) EndDialog(kOk);
}

}  // namespace tw::dialogs
