/*
 * Runs three property pages, for guide lines, texts and polylines. Each fills its members from the
 * first entity when it opens, and its OnApply writes into selected entities of its kind, returning
 * false when there is nothing to write. Tick boxes decide what is written: handlers set them as
 * the user edits, so loading a page must not leave them set. Controls are found again through
 * numeric ids stored as object names. Guides turn about their middle, texts have their width
 * measured anew, and polyline vertices can be changed only when a single entity is selected.
 */
#include "dialogs/prop_guide_pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "dialogs/dialog_parts.h"
#include "dialogs/edit_list_ctrl.h"
#include "dialogs/font_dialog.h"
#include "dialogs/text_dialogs.h"
#include "document/sdr_doc.h"
#include "document/tool_view.h"
#include "entities/draw_context.h"
#include "entities/elem_text.h"
#include "entities/font_table.h"
#include "entities/text_layout.h"
#include "settings/text_style.h"
#include "entities/elem_guide.h"
#include "entities/elem_kind.h"
#include "entities/elem_poly.h"
#include "geometry/lines.h"

namespace tw::dialogs {

namespace {
constexpr int kKindCombo = 4000, kAngle = 4031, kTickAngle = 4032;
}  // namespace

CDlgPropCLine::CDlgPropCLine() : CDlgPropPageBase(1047, QStringLiteral("ガイドライン")) {}

void CDlgPropCLine::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    auto* combo = new QComboBox(this);
    combo->setObjectName(QString::number(kKindCombo));
    combo->addItems({QStringLiteral("水平"), QStringLiteral("垂直"), QStringLiteral("任意")});
    grid->addWidget(combo, 0, 1);
    grid->addWidget(AddTick(kTickAngle, QStringLiteral("角度(&A)")), 1, 0);
    QLineEdit* angle = NumberEdit(kAngle, this);
    grid->addWidget(angle, 1, 1);
    grid->setColumnStretch(2, 1);
    layout->addLayout(grid);
    layout->addStretch(1);
    connect(combo, &QComboBox::activated, this, [this](int index) { OnSelchangeKind(index); });
    connect(angle, &QLineEdit::textChanged, this, [this] { OnChangeAngle(); });
}

void CDlgPropCLine::DoDataExchange(ui::DataExchange& dx) {
    dx.ComboIndex(kKindCombo, m_nKind);
    dx.Double(kAngle, m_dAngle);
    // Must follow the Double exchange, since it checks the value that call has just read.
    dx.Range(kAngle, m_dAngle, -360.0, 360.0, kTickAngle);
}

void CDlgPropCLine::OnInitDialog() {
    if (const auto* g = Kind<CElemCLine>(FirstEntity(), ELEM_CLINE)) {
        // The comparisons are exact, so a guide that is off by the last bit counts as free. A
        // guide whose two points coincide counts as horizontal, because y is tested first.
        if (g->m_p1.y == g->m_p2.y) {
            m_nKind = 0;
            m_dAngle = 0;
        } else if (g->m_p1.x == g->m_p2.x) {
            m_nKind = 1;
            m_dAngle = 90;
        } else {
            m_nKind = 2;
            m_dAngle = 180 - CDlgPropMain::RadToDegShown(std::atan2(g->m_p2.y - g->m_p1.y, g->m_p2.x - g->m_p1.x));
        }
    }
    // Filling the angle edit fires textChanged, and without this flag OnChangeAngle would tick the
    // box and switch the kind to 2 while the page is still loading.
    m_bShowing = true;
    CDlgPropPageBase::OnInitDialog();
    m_bShowing = false;
}

// Typing an angle makes the guide a free one, even if the number is 0 or 90. setCurrentIndex does
// not emit activated, so OnSelchangeKind is not entered from here. The number itself is read
// later, by UpdateData in OnApply.
void CDlgPropCLine::OnChangeAngle() {
    if (m_bShowing) return;
    SetTicked(kTickAngle, true);
    m_nKind = 2;
    findChild<QComboBox*>(QString::number(kKindCombo))->setCurrentIndex(2);
}

// Kinds 0 and 1 force the angle to 0 and 90. For kind 2, text that does not parse as a number
// leaves the earlier m_dAngle in place, and that value is then shown again.
void CDlgPropCLine::OnSelchangeKind(int index) {
    m_nKind = index;
    if (index == 0) m_dAngle = 0;
    if (index == 1) m_dAngle = 90;
    if (index == 2) {
        // "任意" keeps the angle as it stands in the field.
        double typed = 0;
        bool ok = false;
        typed = findChild<QLineEdit*>(QString::number(kAngle))->text().toDouble(&ok);
        if (ok) m_dAngle = typed;
    }
    m_bShowing = true;
    UpdateData(false);
    m_bShowing = false;
    // The flag above has kept OnChangeAngle from ticking the box, so it is done here.
    SetTicked(kTickAngle, true);
}

bool CDlgPropCLine::OnApply() {
    if (!Ticked(kTickAngle) || !UpdateData(true)) return false;
    // Horizontal and vertical use exact unit vectors; a cosine of 90 degrees computed in floating
    // point would not be exactly 0.
    CDPoint d{1, 0};
    if (m_nKind == 1) {
        d = {0, 1};
    } else if (m_nKind != 0) {
        // The sign flips between the shown angle and document coordinates: 30 gives a direction of
        // about (0.87, -0.5).
        const double a = CDlgPropMain::DegToRad(-m_dAngle);
        d = {std::cos(a), std::sin(a)};
    }
    document::IntSize size;
    Sheet()->m_pDoc->GetDrawingSize(size);
    for (CElement* e : Entities()) {
        auto* g = Kind<CElemCLine>(e, ELEM_CLINE);
        if (!g) continue;
        // The middle of the old guide stays on the new one. A horizontal guide from (0, 40) to
        // (200, 40) turned vertical passes through x = 100.
        const CDPoint m{(g->m_p1.x + g->m_p2.x) / 2, (g->m_p1.y + g->m_p2.y) / 2};
        CDPoint a, b;
        // When clipping against the drawing size yields no segment, the guide keeps its old ends.
        if (ClipInfiniteLine(size.cx, size.cy, m, d, a, b)) {
            g->m_p1 = a;
            g->m_p2 = b;
        }
    }
    return true;
}

// --- text

namespace {
constexpr int kTextEdit = 3128, kTickText = 4042, kSize = 4037, kTickSize = 4016, kSizeUnit = 3095;
constexpr int kFontButton = 3031, kTickFont = 4041, kEditButton = 3540;
// The largest size_t value, so the text exchange sets no practical limit on length.
constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1);
}  // namespace

// The size from the text settings remains only if the first entity is not a text; otherwise
// OnInitDialog replaces it.
CDlgPropText::CDlgPropText()
    : CDlgPropPageBase(1048, QStringLiteral("文字")), m_dSize(settings::CurrentTextStyle().dFixedTextSize) {}

void CDlgPropText::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(AddTick(kTickText, QStringLiteral(" 文字列：")));
    auto* text = MultiLineEdit(kTextEdit, this);
    text->setMinimumSize(260, 90);
    layout->addWidget(text, 1);
    // This also fires when code fills the edit, so the box has to be cleared after loading.
    connect(text, &QPlainTextEdit::textChanged, this, [this] { SetTicked(kTickText, true); });
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(AddTick(kTickSize, QStringLiteral("文字サイズ(&S)")));
    sizeRow->addWidget(AddEdit(kSize, kTickSize));
    auto* unit = new QLabel(QStringLiteral("mm"), this);
    unit->setObjectName(QString::number(kSizeUnit));
    sizeRow->addWidget(unit);
    sizeRow->addStretch(1);
    layout->addLayout(sizeRow);
    auto* buttons = new QHBoxLayout;
    auto* font = new QPushButton(QStringLiteral("フォント(&F)..."), this);
    font->setObjectName(QString::number(kFontButton));
    font->setAutoDefault(false);
    buttons->addWidget(font);
    buttons->addWidget(AddTick(kTickFont, QString()));
    buttons->addStretch(1);
    auto* edit = new QPushButton(QStringLiteral("文字編集(&E)..."), this);
    edit->setObjectName(QString::number(kEditButton));
    edit->setAutoDefault(false);
    buttons->addWidget(edit);
    layout->addLayout(buttons);
    connect(font, &QPushButton::clicked, this, [this] { OnFont(); });
    connect(edit, &QPushButton::clicked, this, [this] { OnEditText(); });
}

void CDlgPropText::DoDataExchange(ui::DataExchange& dx) {
    dx.Text932(kTextEdit, m_strText, kNoLimit);
    dx.Double(kSize, m_dSize);
}

void CDlgPropText::OnInitDialog() {
    if (const auto* t = Kind<CElemText>(FirstEntity(), ELEM_TEXT)) {
        m_strText = DecodeTextNewlines(t->m_text);
        m_dSize = t->m_height;
        // The log font is built from a height in pixels, which only a view can supply; without one
        // the height passed is 0.
        int h = 0;
        if (Sheet()->m_pView) Sheet()->m_pView->LengthToPixels(t->m_height, h);
        GetDocFontTable().GetLogFont(t->m_font, h, t->m_dir.x, t->m_dir.y, m_lf);
    }
    CDlgPropPageBase::OnInitDialog();
}

void CDlgPropText::OnFont() {
    if (!UpdateData(true)) return;
    // The font alone is chosen here: the size has its own field.
    settings::TextStyle& style = settings::CurrentTextStyle();
    // The flag belongs to the shared text style, not to this page, so it is put back straight
    // after the dialog closes, whatever the result. Do not add a return between the two
    // assignments.
    const int fixed = style.bFixedTextSize;
    style.bFixedTextSize = 1;
    CDlgFont dialog(&m_lf, this);
    const int result = dialog.DoModal();
    style.bFixedTextSize = fixed;
    if (result == CDlgFont::kOk) SetTicked(kTickFont, true);
}

void CDlgPropText::OnEditText() {
    // Brings text typed on the page into m_strText, so that the dialog starts from it rather than
    // from the last loaded text.
    UpdateData(true);
    CDlgTextSymbol dialog;
    dialog.m_strText = m_strText;
    if (dialog.DoModal() != CDlgTextSymbol::kOk) return;
    m_strText = DecodeTextNewlines(dialog.m_strText);
    UpdateData(false);
    SetTicked(kTickText, true);
}

bool CDlgPropText::OnApply() {
    const bool text = Ticked(kTickText), size = Ticked(kTickSize), font = Ticked(kTickFont);
    if (!text && !size && !font) return false;
    if (!UpdateData(true)) return false;
    // The font is added once, before the loop, and the selected texts share its index.
    const int fontIndex = font ? GetDocFontTable().AddFont(m_lf) : 0;
    document::ToolView* view = Sheet()->m_pView;
    // dc stays alive to the end of the function, because ctx is set up on it and used for
    // measuring in the loop. Without a view or a device context, the texts are still changed but
    // their widths are not.
    document::ClientDc dc = view ? view->GetClientDc() : document::ClientDc();
    CDrawContext ctx;
    if (dc) view->SetupDrawContext(dc.get(), ctx);
    for (CElement* e : Entities()) {
        auto* t = Kind<CElemText>(e, ELEM_TEXT);
        if (!t) continue;
        if (text) t->m_text = EncodeTextNewlines(m_strText);
        if (font) t->m_font = fontIndex;
        if (size) t->m_height = m_dSize;
        gdi::Size extent;
        // Measured last, since the width depends on the text, font and height just assigned.
        if (dc && t->CalcExtent(&ctx, extent)) t->m_textWidth = ctx.LogicalToDocLength(extent.cx);
    }
    return true;
}

// --- polyline

namespace {
constexpr int kPointList = 4039, kCount = 4040, kOpen = 3529, kClosed = 3530, kTickOpen = 4032;
}  // namespace

CDlgPropPoly::CDlgPropPoly() : CDlgPropPageBase(1050, QStringLiteral("ポリライン")) {}

void CDlgPropPoly::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("点列："), this));
    m_pList = new CEditListCtrl(this);
    m_pList->setObjectName(QString::number(kPointList));
    m_pList->setMinimumSize(260, 160);
    layout->addWidget(m_pList, 1);
    auto* countRow = new QHBoxLayout;
    countRow->addWidget(new QLabel(QStringLiteral("点数："), this));
    QLineEdit* count = NumberEdit(kCount, this);
    count->setReadOnly(true);
    countRow->addWidget(count);
    countRow->addStretch(1);
    layout->addLayout(countRow);
    // The tick box stands in the group's title.
    auto* group = new QGroupBox(QStringLiteral("    開/閉"), this);
    auto* tick = AddTick(kTickOpen, QString(), group);
    tick->move(4, 0);
    auto* radios = new QHBoxLayout(group);
    for (const auto& [id, text] : {std::pair{kOpen, "開"}, std::pair{kClosed, "閉"}}) {
        auto* b = new QRadioButton(QString::fromUtf8(text), group);
        b->setObjectName(QString::number(id));
        radios->addWidget(b);
        // clicked comes from the user, not from setChecked, so loading the radio state does not
        // tick the box.
        connect(b, &QRadioButton::clicked, this, [this] { SetTicked(kTickOpen, true); });
    }
    radios->addStretch(1);
    layout->addWidget(group);
}

void CDlgPropPoly::DoDataExchange(ui::DataExchange& dx) {
    dx.Int(kCount, m_nCount);
    // The value is the position within the radio pair: 0 for open, 1 for closed.
    dx.Radio(kOpen, m_nOpenClosed);
}

void CDlgPropPoly::OnInitDialog() {
    const auto* poly = Kind<CElemPoly>(FirstEntity(), ELEM_POLY);
    if (poly) {
        m_nCount = static_cast<int>(poly->m_pts.size());
        m_nOpenClosed = poly->IsOpen() ? 0 : 1;
    }
    CDlgPropPageBase::OnInitDialog();
    std::vector<CDPoint> shown;
    if (poly)
        for (const CDPoint& p : poly->m_pts) {
            CDPoint s;
            Sheet()->DocToUserPoint(p, s.x, s.y);
            shown.push_back(s);
        }
    // The rows are the first polyline's vertices in display coordinates, in vertex order, so row i
    // stays tied to vertex i when OnApply writes back.
    m_pList->SetPoints(shown.empty() ? nullptr : shown.data(), static_cast<int>(shown.size()));
    // The list is filled after the base class has run, so the ticks are cleared once more to keep
    // loading from counting as an edit.
    ClearTicks();
}

// A vertex edit is marked by a check on its list row, not by a tick box of the page, so the rows
// count as well. m_pList is null until the controls are built.
bool CDlgPropPoly::WantsApply() const {
    if (AnyTicked()) return true;
    for (int i = 0; m_pList && i < m_pList->GetItemCount(); ++i)
        if (m_pList->GetCheck(i)) return true;
    return false;
}

bool CDlgPropPoly::Validate(std::string& message) {
    if (!CDlgPropPageBase::Validate(message)) return false;
    // The window test comes first because there is no list to ask before the controls exist.
    return !HasWindow() || m_pList->Validate();
}

bool CDlgPropPoly::OnApply() {
    bool changed = false;
    // The rows describe one polyline, so with several entities selected no vertex is written. The
    // row count must also match the vertex count, or rows and vertices would no longer correspond.
    auto* poly = Entities().size() == 1 ? Kind<CElemPoly>(Entities()[0], ELEM_POLY) : nullptr;
    const int count = poly ? static_cast<int>(poly->m_pts.size()) : 0;
    if (count > 0 && m_pList->GetItemCount() == count) {
        std::vector<CDPoint> rows(count);
        std::vector<int> ticked(count, 0);
        m_pList->GetPoints(rows.data(), ticked.data(), count);
        for (int i = 0; i < count; ++i) {
            if (!ticked[i]) continue;
            // A cell left alone reads back as the value it was filled with:
            // that coordinate keeps its own bits rather than a round trip.
            CDPoint shown;
            Sheet()->DocToUserPoint(poly->m_pts[i], shown.x, shown.y);
            CDPoint p;
            Sheet()->UserToDocPoint(rows[i].x, rows[i].y, p);
            // If only y was edited in a row, x still equals the shown value and the stored x is
            // taken over unchanged, while y comes from the conversion.
            if (rows[i].x == shown.x) p.x = poly->m_pts[i].x;
            if (rows[i].y == shown.y) p.y = poly->m_pts[i].y;
            poly->SetVertex(i, p.x, p.y);
            changed = true;
        }
    }
    // Vertices may already have been written at this point, so both early exits report changed
    // rather than false.
    if (!Ticked(kTickOpen)) return changed;
    if (!UpdateData(true)) return changed;
    // Unlike the vertices, the open or closed state goes to all selected polylines.
    for (CElement* e : Entities())
        if (auto* p = Kind<CElemPoly>(e, ELEM_POLY)) p->SetOpen(m_nOpenClosed == 0 ? 1 : 0);
    return true;
}

}  // namespace tw::dialogs
