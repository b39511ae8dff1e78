#include "dialogs/prop_sheet.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "dialogs/dialog_parts.h"
#include "document/doc_services.h"
#include "document/sdr_doc.h"
#include "document/tool_view.h"
#include "document/undo_records.h"
#include "entities/draw_context.h"
#include "entities/elem_text.h"
#include "entities/element.h"
#include "geometry/angle_snap.h"
#include "settings/units.h"

namespace tw::dialogs {

namespace {

constexpr double kPi = 3.141592653589793;

// Half away from zero to four decimals; a negative zero shows as 0.
double Round4(double v) { return std::round(v * 10000.0) / 10000.0 + 0.0; }

}  // namespace

// --- page base

CDlgPropPageBase::CDlgPropPageBase(int templateId, const QString& caption)
    : templateId_(templateId), caption_(caption) {
    setObjectName(QString::number(templateId));
}

void CDlgPropPageBase::Create(CDlgPropMain* sheet) {
    if (created_) return;
    sheet_ = sheet;
    created_ = true;
    BuildControls();
    // Controls made inside a page already shown start hidden.
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!w->testAttribute(Qt::WA_WState_ExplicitShowHide)) w->show();
    OnInitDialog();
}

void CDlgPropPageBase::OnInitDialog() {
    UpdateData(false);
    ClearTicks();
}

bool CDlgPropPageBase::Validate(std::string& message) {
    (void)message;
    return !created_ || UpdateData(true);
}

bool CDlgPropPageBase::UpdateData(bool save) {
    ui::DataExchange dx(this, save);
    DoDataExchange(dx);
    // A long number shows its start, as an edit filled by the system does.
    if (!save)
        for (QLineEdit* edit : findChildren<QLineEdit*>()) edit->setCursorPosition(0);
    return !dx.Failed();
}

const std::vector<CElement*>& CDlgPropPageBase::Entities() const {
    static const std::vector<CElement*> none;
    return sheet_ ? sheet_->m_entities : none;
}

CElement* CDlgPropPageBase::FirstEntity() const {
    const std::vector<CElement*>& list = Entities();
    return list.empty() ? nullptr : list.front();
}

QCheckBox* CDlgPropPageBase::AddTick(int id, const QString& text, QWidget* parent) {
    auto* tick = new QCheckBox(text, parent ? parent : this);
    tick->setObjectName(QString::number(id));
    ticks_.push_back(id);
    return tick;
}

QLineEdit* CDlgPropPageBase::AddEdit(int id, int tickId, QWidget* parent) {
    QLineEdit* edit = NumberEdit(id, parent ? parent : this);
    connect(edit, &QLineEdit::textChanged, this, [this, tickId] { SetTicked(tickId, true); });
    return edit;
}

void CDlgPropPageBase::AddField(QGridLayout* grid, int row, int tickId, const QString& text, int editId,
                                QWidget* parent) {
    grid->addWidget(AddTick(tickId, text, parent), row, 0);
    grid->addWidget(AddEdit(editId, tickId, parent), row, 1);
}

void CDlgPropPageBase::AddFieldGroup(QBoxLayout* layout, const char* title, std::initializer_list<FieldSpec> fields) {
    auto* box = new QGroupBox(QString::fromUtf8(title), this);
    auto* grid = new QGridLayout(box);
    int row = 0;
    for (const FieldSpec& f : fields) AddField(grid, row++, f.tickId, QString::fromUtf8(f.text), f.editId, box);
    grid->setColumnStretch(2, 1);
    layout->addWidget(box);
}

bool CDlgPropPageBase::Ticked(int tickId) const {
    const auto* tick = findChild<QCheckBox*>(QString::number(tickId));
    return tick && tick->isChecked();
}

void CDlgPropPageBase::SetTicked(int tickId, bool on) {
    if (auto* tick = findChild<QCheckBox*>(QString::number(tickId))) tick->setChecked(on);
}

bool CDlgPropPageBase::AnyTicked() const {
    for (int id : ticks_)
        if (Ticked(id)) return true;
    return false;
}

void CDlgPropPageBase::ClearTicks() {
    for (int id : ticks_) SetTicked(id, false);
}

// --- sheet

CDlgPropMain::CDlgPropMain(QWidget* parent) : CDlgPosBase(parent), tabs_(new QTabWidget(this)) {
    setObjectName(QStringLiteral("CDlgPropMain"));
    setWindowTitle(QStringLiteral("オブジェクトパネル"));
    m_bounds.SetEmpty();
    tabs_->setObjectName(QStringLiteral("tabs"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addWidget(OkCancelButtons(this));
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(tabs_, &QTabWidget::currentChanged, this, &CDlgPropMain::OnTabChanged);
}

CDlgPropMain::~CDlgPropMain() = default;

std::vector<int> CDlgPropMain::ChooseTemplates(const std::vector<CElement*>& entities) {
    std::vector<int> out;
    if (entities.empty()) return out;
    const std::int32_t t = entities.front() ? entities.front()->GetType() : 0;
    bool oneKind = true;
    for (const CElement* e : entities)
        if (e && e->GetType() != t) oneKind = false;
    if (oneKind) {
        int page = 0;
        switch (t) {
        case ELEM_LINE: page = 1042; break;
        case ELEM_ARC: page = 1044; break;
        case ELEM_CIRCLE: page = 1043; break;
        case ELEM_TEXT: page = 1048; break;
        case ELEM_POLY: page = entities.size() == 1 ? 1050 : 0; break;
        case ELEM_OVAL: page = 1045; break;
        case ELEM_EARC: page = 1046; break;
        case ELEM_FILL: page = 1049; break;
        case ELEM_CLINE: page = 1047; break;
        default: break;
        }
        if (page) out.push_back(page);
    }
    if (!(oneKind && t == ELEM_CLINE)) out.push_back(kAttributePage);
    return out;
}

CDlgPropPageBase* CDlgPropMain::Page(int templateId) const {
    for (CDlgPropPageBase* p : m_pages)
        if (p->TemplateId() == templateId) return p;
    return nullptr;
}

int CDlgPropMain::DoModal() {
    if (m_entities.empty()) return kCancel;
    for (int id : ChooseTemplates(m_entities)) {
        std::unique_ptr<CDlgPropPageBase> page = CreatePropPage(id);
        if (!page) continue;
        m_pages.push_back(page.get());
        tabs_->addTab(page.release(), m_pages.back()->Caption());
    }
    // A template whose page is not built yet leaves nothing to show.
    if (m_pages.empty()) return kCancel;
    AddShownBounds();
    return ui::Dialog::DoModal();
}

void CDlgPropMain::OnInitDialog() {
    // The first page is shown at once.
    tabs_->setCurrentIndex(0);
    OnTabChanged(0);
}

void CDlgPropMain::OnTabChanged(int index) {
    if (reverting_ || index < 0 || index >= static_cast<int>(m_pages.size())) return;
    if (shown_ >= 0 && shown_ != index) {
        // Leaving a page checks it; a failure keeps it in front.
        std::string message;
        CDlgPropPageBase* leaving = m_pages[static_cast<std::size_t>(shown_)];
        if (!leaving->Validate(message)) {
            reverting_ = true;
            tabs_->setCurrentIndex(shown_);
            reverting_ = false;
            if (QWidget* w = leaving->focusWidget()) w->setFocus();
            return;
        }
    }
    shown_ = index;
    CDlgPropPageBase* page = m_pages[static_cast<std::size_t>(index)];
    if (page->HasWindow()) return;
    page->Create(this);
}

void CDlgPropMain::OnOK() {
    std::string message;
    for (CDlgPropPageBase* page : m_pages) {
        if (!page->HasWindow()) continue;
        if (!page->Validate(message)) {
            tabs_->setCurrentWidget(page);
            return;
        }
    }
    // A record begun replaces the store's one undo step: begin it only when
    // some page will write, so that an OK without edits keeps that step.
    bool wanted = false;
    for (CDlgPropPageBase* page : m_pages)
        if (page->HasWindow() && page->WantsApply()) wanted = true;
    if (wanted && m_pDoc) {
        document::CUndoManager& undo = m_pDoc->m_undo;
        undo.BeginUndo(document::UNDO_PROPERTIES, &m_indices, 1);
        bool changed = false;
        for (CDlgPropPageBase* page : m_pages)
            if (page->HasWindow()) changed = page->OnApply() || changed;
        undo.EndUndo(changed ? 1 : 0);
        if (changed) {
            AddShownBounds();
            m_pDoc->ClearSelection(0);
            m_pDoc->UpdateAllViews(nullptr, document::kHintRect, &m_bounds);
        }
    }
    EndDialog(kOk);
}

// A text's letters as the view draws them may reach past the width it
// stores (one measured at another zoom, or read from a file): its box is
// widened to them, so that a repaint leaves none of them behind.
void CDlgPropMain::AddShownBounds() {
    document::ClientDc dc = m_pView ? m_pView->GetClientDc() : document::ClientDc();
    CDrawContext ctx;
    if (dc) m_pView->SetupDrawContext(dc.get(), ctx);
    for (const CElement* e : m_entities) {
        CDRect box;
        if (!e || !e->GetBounds(box)) continue;
        m_bounds.Union(box);
        const auto* text = e->GetType() == ELEM_TEXT ? static_cast<const CElemText*>(e) : nullptr;
        gdi::Size extent;
        if (!text || !dc || !text->CalcExtent(&ctx, extent)) continue;
        CElemText drawn(*text);
        drawn.m_textWidth = std::max(text->m_textWidth, ctx.LogicalToDocLength(extent.cx));
        if (drawn.GetBounds(box)) m_bounds.Union(box);
    }
}

double CDlgPropMain::ScaleRatio() const {
    const double r = m_pDoc ? m_pDoc->GetScaleRatio() : 1.0;
    return r > 0 && std::isfinite(r) ? r : 1.0;
}

double CDlgPropMain::RasterHeight() const {
    CDPoint extent;
    if (m_pDoc) m_pDoc->GetRasterExtent(extent);
    return extent.y;
}

void CDlgPropMain::DocToUserLength(double& v) const { v = settings::MMToCurUnit(v / ScaleRatio()); }

void CDlgPropMain::UserToDocLength(double& v) const { v = settings::CurUnitToMM(v * ScaleRatio()); }

void CDlgPropMain::DocToUserPoint(const CDPoint& p, double& x, double& y) const {
    if (m_pDoc && document::Host().GetCoordinateMode() == 2) {
        CDPoint s;
        m_pDoc->DocToSurvey(p, s);
        x = s.x;
        y = s.y;
        return;
    }
    x = Round4(p.x);
    y = Round4(RasterHeight() - p.y);
    DocToUserLength(x);
    DocToUserLength(y);
}

void CDlgPropMain::UserToDocPoint(double x, double y, CDPoint& p) const {
    if (m_pDoc && document::Host().GetCoordinateMode() == 2) {
        m_pDoc->SurveyToDoc({x, y}, p);
        return;
    }
    UserToDocLength(x);
    UserToDocLength(y);
    p = {x, RasterHeight() - y};
}

double CDlgPropMain::DegToRad(double deg) { return deg * kPi / 180.0; }

double CDlgPropMain::RadToDegShown(double rad) {
    double d = RadToDeg3(rad);
    // The same as stepping by 360 (each step is exact), without a step per turn.
    if (d > 360) {
        d = std::fmod(d, 360.0);
        if (d == 0) d = 360;
    } else if (d < -360) {
        d = std::fmod(d, 360.0);
        if (d == 0) d = -360;
    }
    return d;
}

}  // namespace tw::dialogs
