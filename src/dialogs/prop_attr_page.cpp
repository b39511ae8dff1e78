/*
 * Shows the line type, line width and layer of the selected entities in three combos and writes
 * the ticked choices back. FillFromEntities takes the values from the first entity, lets later
 * ones close a field by their kind, and clears the ticks; a user's choice then ticks its box.
 * Applying goes through Chosen, which reduces a combo and its tick to an index or -1. A combo
 * index is the stored number itself throughout, so the lists must be filled in number order and
 * before the entities are read.
 */
#include "dialogs/prop_attr_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>

#include "document/sdr_doc.h"
#include "entities/element.h"
#include "entities/line_tables.h"
#include "toolbars/pickers.h"

namespace tw::dialogs {

namespace {

constexpr int kTypeCombo = 4006, kWidthCombo = 4007, kLayerCombo = 4008;
constexpr int kTypeTick = 4010, kWidthTick = 4012, kLayerTick = 4014;

// The kinds that carry a line type and width.
bool LineLike(std::int32_t type) {
    // Fills are left out on purpose: they have a width but no line type, and the callers handle
    // them separately.
    switch (type) {
    case ELEM_LINE:
    case ELEM_ARC:
    case ELEM_CIRCLE:
    case ELEM_POLY:
    case ELEM_OVAL:
    case ELEM_EARC: return true;
    default: return false;
    }
}

}  // namespace

CDlgPropAttr::CDlgPropAttr() : CDlgPropPageBase(CDlgPropMain::kAttributePage, QStringLiteral("色と線形")) {}

void CDlgPropAttr::BuildControls() {
    types_ = new toolbars::CLineTypeComboBox(this);
    types_->setObjectName(QString::number(kTypeCombo));
    types_->SetSelfHandling(0);
    types_->setMinimumWidth(160);
    connect(types_, &toolbars::OwnerDrawCombo::SelChanged, this, [this](int) { OnSelchangeLineType(); });

    // The width picker always acts itself: a plain list of its entries.
    widths_ = new QComboBox(this);
    widths_->setObjectName(QString::number(kWidthCombo));
    // The activated signal comes only from a user's choice, so setting the index in code does not
    // tick the box.
    connect(widths_, &QComboBox::activated, this, [this](int) { OnSelchangeLineWidth(); });

    layers_ = new toolbars::CLayerComboBox(this);
    layers_->setObjectName(QString::number(kLayerCombo));
    layers_->SetSelfHandling(0);
    layers_->setMinimumWidth(160);
    connect(layers_, &toolbars::OwnerDrawCombo::SelChanged, this, [this](int) { OnSelchangeLayer(); });

    auto* grid = new QGridLayout(this);
    grid->addWidget(AddTick(kTypeTick, QStringLiteral("線種(&S)")), 0, 0);
    grid->addWidget(types_, 0, 1);
    grid->addWidget(AddTick(kWidthTick, QStringLiteral("線幅(W)")), 1, 0);
    grid->addWidget(widths_, 1, 1, Qt::AlignLeft);
    grid->addWidget(AddTick(kLayerTick, QStringLiteral("レイヤ(&L)")), 2, 0);
    grid->addWidget(layers_, 2, 1);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(3, 1);
}

void CDlgPropAttr::OnInitDialog() {
    CDlgPropPageBase::OnInitDialog();
    const int h = widths_->sizeHint().height() + 2;
    for (int i = 0; i < LineWidthTable().count; ++i) widths_->addItem(toolbars::CLineWidthComboBox::EntryText(i));
    types_->SetItemHeight(h);
    types_->Fill();
    layers_->SetDocument(Sheet() ? Sheet()->m_pDoc : nullptr);
    // Has to come last: it checks each value against the number of entries, and an empty list
    // would show no selection.
    FillFromEntities();
}

void CDlgPropAttr::FillFromEntities() {
    // With no entity selected these values remain, and all three fields end up disabled.
    m_nLineType = m_nLineWidth = m_nLayer = kNotApplicable;
    bool first = true;
    for (const CElement* e : Entities()) {
        if (!e) continue;
        const std::int32_t t = e->GetType();
        if (first) {
            first = false;
            // The layer is taken from the first entity whatever its kind, and no later entity
            // changes it.
            m_nLayer = e->m_layer;
            int type = 0, width = 0;
            e->GetLineStyle(&type, &width);
            if (LineLike(t)) {
                m_nLineType = type;
                m_nLineWidth = width;
            } else if (t == ELEM_FILL) {
                m_nLineWidth = width;
            }
            continue;
        }
        // Later entities do not have their values compared, only their kinds. A line followed by a
        // text closes both type and width, while a line followed by a fill closes the type and
        // keeps the line's width.
        if (t == ELEM_TEXT || t == ELEM_CLINE || t == ELEM_MEASURE) {
            m_nLineType = m_nLineWidth = kNotApplicable;
            break;
        }
        if (t == ELEM_FILL) {
            m_nLineType = kNotApplicable;
            break;
        }
    }
    ClearTicks();
    const struct {
        int value;
        QComboBox* combo;
        int tick;
    } pairs[] = {{m_nLineType, types_, kTypeTick}, {m_nLineWidth, widths_, kWidthTick}, {m_nLayer, layers_, kLayerTick}};
    for (const auto& p : pairs) {
        // Keeps a selection made here from reaching the handlers that tick the box, which would
        // mark a loaded value as a user's choice.
        QSignalBlocker block(p.combo);
        if (p.value == kNotApplicable) {
            p.combo->setCurrentIndex(-1);
            p.combo->setEnabled(false);
            if (auto* tick = findChild<QCheckBox*>(QString::number(p.tick))) tick->setEnabled(false);
        } else if (p.value < 0) {
            // Other negative values show the entry of their absolute value and lock the combo: -2
            // in a list of five selects entry 2. A value beyond the list selects nothing.
            p.combo->setCurrentIndex(-p.value < p.combo->count() ? -p.value : -1);
            p.combo->setEnabled(false);
        } else {
            p.combo->setCurrentIndex(p.value < p.combo->count() ? p.value : -1);
        }
    }
}

bool CDlgPropAttr::OnApply() { return ApplyToEntities(); }

int CDlgPropAttr::Chosen(const QComboBox* combo, int tickId) const {
    // A ticked box whose combo has no selection also gives -1, since that is Qt's index for none.
    // Index 0 is a real choice, so callers test for >= 0.
    return combo && Ticked(tickId) ? combo->currentIndex() : -1;
}

bool CDlgPropAttr::WantsApply() const {
    return Chosen(types_, kTypeTick) >= 0 || Chosen(widths_, kWidthTick) >= 0 || Chosen(layers_, kLayerTick) >= 0;
}

bool CDlgPropAttr::ApplyToEntities() {
    const int type = Chosen(types_, kTypeTick);
    const int width = Chosen(widths_, kWidthTick);
    const int layer = Chosen(layers_, kLayerTick);
    if (type < 0 && width < 0 && layer < 0) return false;
    const document::CSdrDoc* doc = Sheet() ? Sheet()->m_pDoc : nullptr;
    for (CElement* e : Entities()) {
        if (!e) continue;
        if (layer >= 0) {
            // The layer goes to entities of every kind, and the colour is replaced along with it;
            // without a document the colour becomes 0.
            e->m_layer = layer;
            e->m_color = doc ? doc->LayerColor(layer) : 0;
        }
        const std::int32_t t = e->GetType();
        if (LineLike(t)) {
            // Type and width are written by separate calls, told apart by the last argument, 1 for
            // the type and 2 for the width, so that ticking one does not overwrite the other with
            // the 0 passed in its place.
            if (type >= 0) e->SetLineStyle(type, 0, 1);
            if (width >= 0) e->SetLineStyle(0, width, 2);
        } else if (t == ELEM_FILL && width >= 0) {
            e->SetLineStyle(0, width, 2);
        }
    }
    return true;
}

}  // namespace tw::dialogs
