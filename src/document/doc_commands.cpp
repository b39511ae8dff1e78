// The document's command routing and its command map: selection, pick
// modes and actions, the filter, point modes, the clipboard commands,
// delete, groups, line styles, array copy, with their update rules.
//
// Every changing command: mark the document modified, open an undo record,
// change the drawing only when it opened, commit with the change's result,
// update the views.
#include "document/doc_commands.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "document/layer_services.h"
#include "document/sdr_doc.h"
#include "document/undo_records.h"
#include "entities/line_tables.h"
#include "entities/services.h"
#include "settings/settings.h"

namespace tw::document {

// Routes command ids to the drawing and carries out the editing commands. CSdrDoc::OnCmdMsg offers
// a message to the command manager first, then finds the id in one static table that pairs
// handlers with update rules. The editing handlers branch on m_bVectorMode, working on the
// selected entities or on the active layer's pick, and wrap their change in BeginUndo and EndUndo.
// The paste kind and the point mode are globals shared by all drawings, so a cut in one drawing
// enables paste in another. Bounds and old styles are collected before a change, because the
// change destroys them.
int g_nPasteKind = 0;
std::uint16_t g_wPointMode = 2;

void ResetCommandState() {
    g_nPasteKind = 0;
    g_wPointMode = 2;
}

namespace {

constexpr int kCmdObjectSelect = 33451;
constexpr int kCmdRectSelect = 33458;
constexpr int kCmdFilterDialog = 33492;
constexpr int kCmdFreeEndpointMove = 33744;

// Grouping and ungrouping are offered only while one of these tools is current.
bool IsGroupingTool(int id) { return id == 33453 || id == 33457 || id == 33462; }

// --- update rules

void CutCopyDeleteRule(CSdrDoc& d, CmdState& s) {
    // The free endpoint tool keeps its selection for its own use, so cut, copy and delete are off
    // while it is current.
    if (d.m_bVectorMode)
        s.Enable(d.m_selection.m_total > 0 && d.GetCurCommandId() != kCmdFreeEndpointMove);
    else
        s.Enable(CRasterLayer::HasSelection(d.GetActiveLayer()));
}

void SelectRule(CSdrDoc& d, CmdState& s) {
    // In raster mode selecting is also off under pick action 2, which vectorizes a pick as soon as
    // it is made.
    if (d.m_bVectorMode)
        s.Enable(d.m_elemList.GetCount() > 0);
    else
        s.Enable(d.m_nPickAction != 2 && !CRasterLayer::IsEmpty(d.GetActiveLayer()));
}

void GroupRule(CSdrDoc& d, CmdState& s) {
    const CElemSelection& sel = d.m_selection;
    // True when the whole selection is already a single group. One head and 4 members of 5
    // selected give 5 >= 5 and 1 < 2, so grouping is off; one more loose entity gives 5 >= 6, and
    // grouping is on. Two complete groups may be grouped together.
    const bool oneGroup = sel.m_groupHeads + sel.m_groupMembers >= sel.m_total && sel.m_groupHeads < 2;
    s.Enable(d.m_bVectorMode && IsGroupingTool(d.GetCurCommandId()) && sel.m_guidelines == 0 && sel.m_total >= 2 &&
             !oneGroup);
}

void UngroupRule(CSdrDoc& d, CmdState& s) {
    const CElemSelection& sel = d.m_selection;
    // Everything selected must belong to a group: a single loose entity or guideline turns the
    // command off.
    s.Enable(d.m_bVectorMode && IsGroupingTool(d.GetCurCommandId()) && sel.m_groupHeads >= 1 &&
             sel.m_guidelines == 0 && sel.m_groupHeads + sel.m_groupMembers == sel.m_total);
}

void TransformRule(CSdrDoc& d, CmdState& s) {
    const bool has = d.HasSelection(d.GetCurLayer(), 0);
    // This rule can change state: asking for the command's status may switch the current tool, so
    // the comparison is made before that.
    const bool current = d.GetCurCommandId() == s.id;
    s.Enable(has);
    // A transform tool left without a selection gives way to object selection.
    if (!has && current) d.SelectDefaultTool();
    // Unchecked, no mark at all, so that these one-shot commands show no
    // empty check box.
    if (current) s.SetCheck(true);
}

// The low five bits of id + 2 give the mode's bit: 33790 gives bit 0, 33791 bit 1, 33792 bit 2 and
// 33793 bit 3. The starting mode 2 is therefore command 33791.
void PointModeRule(CSdrDoc&, CmdState& s) { s.SetCheck((g_wPointMode & (1u << ((s.id + 2) % 32))) != 0); }

void Always(CSdrDoc&, CmdState& s) { s.Enable(true); }

void RasterPickRule(CSdrDoc& d, CmdState& s) {
    s.Enable(!d.m_bVectorMode && CRasterLayer::HasSelection(d.GetActiveLayer()));
}

void ImageNotEmptyRule(CSdrDoc& d, CmdState& s) { s.Enable(!CRasterLayer::IsEmpty(d.GetActiveLayer())); }

// --- the map

using H = void (*)(CSdrDoc&, int);

// Built on the first call and then shared. Each row holds the first and last id, the handler, the
// update rule and, for 33480, a mark that the row only answers updates. A row without a rule
// leaves the update message unanswered.
const std::vector<DocCommand>& Table() {
    static const std::vector<DocCommand> table = {
        {57603, 57603, [](CSdrDoc& d, int) { d.OnFileSave(); }, nullptr},
        {57604, 57604, [](CSdrDoc& d, int) { d.OnFileSaveAs(); }, nullptr},
        {33306, 33306, [](CSdrDoc& d, int) { d.OnFileConvert(); },
         [](CSdrDoc& d, CmdState& s) { s.Enable(d.CanFileConvert()); }},
        {57643, 57643, [](CSdrDoc& d, int) { d.OnEditUndo(); }, [](CSdrDoc& d, CmdState& s) { s.Enable(d.CanUndo()); }},
        {57644, 57644, [](CSdrDoc& d, int) { d.OnEditRedo(); }, [](CSdrDoc& d, CmdState& s) { s.Enable(d.CanRedo()); }},
        {57635, 57635, [](CSdrDoc& d, int) { d.OnEditCut(); }, CutCopyDeleteRule},
        {57634, 57634, [](CSdrDoc& d, int) { d.OnEditCopy(); }, CutCopyDeleteRule},
        {57637, 57637, [](CSdrDoc& d, int) { d.OnEditPaste(); }, [](CSdrDoc&, CmdState& s) { s.Enable(g_nPasteKind > 0); }},
        {33351, 33351, [](CSdrDoc& d, int) { d.OnEditDelete(); }, CutCopyDeleteRule},
        {33742, 33742, [](CSdrDoc& d, int) { d.OnChangeLineType(); },
         [](CSdrDoc& d, CmdState& s) { s.Enable(d.LineCapableCount() > 0); }},
        {33384, 33384, [](CSdrDoc& d, int) { d.OnGroup(0); }, GroupRule},
        {33385, 33385, [](CSdrDoc& d, int) { d.OnGroup(1); }, UngroupRule},
        {33357, 33357, [](CSdrDoc& d, int) { d.OnArrayCopy(); }, TransformRule},
        {33734, 33734, [](CSdrDoc& d, int) { d.OnScalePick(); }, Always},
        {33481, 33481, [](CSdrDoc& d, int) { d.OnSelectAll(); }, SelectRule},
        {33483, 33483, [](CSdrDoc& d, int) { d.OnSelectNone(); }, SelectRule},
        {33484, 33484, [](CSdrDoc& d, int) { d.m_bPickRemove = 0; },
         [](CSdrDoc& d, CmdState& s) {
             s.Enable(!CRasterLayer::TestBlank(d.GetActiveLayer()));
             s.SetCheck(!d.m_bPickRemove);
         }},
        {33485, 33485, [](CSdrDoc& d, int) { d.m_bPickRemove = !d.m_bPickRemove; },
         [](CSdrDoc& d, CmdState& s) {
             s.Enable(CRasterLayer::HasSelection(d.GetActiveLayer()));
             s.SetCheck(d.m_bPickRemove != 0);
         }},
        {33489, 33489, [](CSdrDoc& d, int) { d.OnPickAction(1); },
         [](CSdrDoc& d, CmdState& s) { s.SetCheck(d.m_nPickAction == 1); }},
        {33490, 33490, [](CSdrDoc& d, int) { d.OnPickAction(2); },
         [](CSdrDoc& d, CmdState& s) { s.SetCheck(d.m_nPickAction == 2); }},
        {33491, 33491, [](CSdrDoc&, int) { Host().SendMainWindowCommand(kCmdFilterDialog); }, Always},
        {33482, 33482, [](CSdrDoc& d, int) { d.OnEscape(); }, Always},
        {33480, 33480, nullptr,
         [](CSdrDoc& d, CmdState& s) {
             s.Enable(!d.m_bVectorMode && d.m_nPickAction != 2 && !CRasterLayer::IsEmpty(d.GetActiveLayer()));
         },
         true},  // the view's command
        {33730, 33730,
         [](CSdrDoc& d, int) {
             d.SetModifiedFlag(1);
             d.ClearSelection(1);
         },
         Always},
        {33883, 33883,
         [](CSdrDoc& d, int) {
             // The two are exchanged, not copied, so running the command a second time brings the
             // first selection back.
             if (CRasterLayer* layer = d.GetActiveLayer()) std::swap(layer->m_hSelection, layer->m_hWork2);
             d.UpdateAllViews(nullptr);
         },
         Always},
        {33884, 33884,
         [](CSdrDoc& d, int) {
             if (CRasterLayer* layer = d.GetActiveLayer()) layer->ReselectPrevious();
             d.UpdateAllViews(nullptr);
         },
         Always},
        {33350, 33350,
         [](CSdrDoc& d, int) {
             if (CRasterLayer* layer = d.GetActiveLayer()) layer->CancelPick();
             d.UpdateAllViews(nullptr);
         },
         Always},
        {33790, 33793, [](CSdrDoc&, int id) { g_wPointMode = static_cast<std::uint16_t>(1u << ((id + 2) % 32)); },
         PointModeRule},
        {33795, 33795,
         [](CSdrDoc&, int) {
             // Steps through 2, 4, 8 and back to 2, since 16 is past the limit. Mode 1 also leads
             // to 2, but the cycle does not return to it; only command 33790 sets it.
             int next = g_wPointMode * 2;
             if (next > 8) next = 2;
             g_wPointMode = static_cast<std::uint16_t>(next);
         },
         PointModeRule},
        {33885, 33885,
         [](CSdrDoc& d, int) {
             int& dimming = GetEntitySettings().colors.vectorColorMode;
             // Logical not turns any nonzero value into 0, so the setting is 0 or 1 afterwards.
             dimming = !dimming;
             d.UpdateAllViews(nullptr);
         },
         [](CSdrDoc&, CmdState& s) { s.SetCheck(GetEntitySettings().colors.vectorColorMode != 0); }},
        // The raster image and vectorize commands (raster_commands.cpp).
        {33740, 33740, [](CSdrDoc& d, int) { d.OnResizeAll(); }, Always},
        {33735, 33735, [](CSdrDoc& d, int) { d.OnInvertImage(0); }, Always},
        {33764, 33764, [](CSdrDoc& d, int) { d.OnInvertImage(1); }, ImageNotEmptyRule},
        {33378, 33383, [](CSdrDoc& d, int id) { d.OnRotateFlipSelection(id); }, TransformRule},
        {33420, 33420, [](CSdrDoc&, int) {}, Always},  // a free angle: nothing to do
        {33421, 33421, [](CSdrDoc& d, int id) { d.OnRotateImage(id); }, Always},
        {33423, 33424, [](CSdrDoc& d, int id) { d.OnRotateImage(id); }, Always},
        {33386, 33386, [](CSdrDoc& d, int) { d.OnRasterize(); },
         [](CSdrDoc& d, CmdState& s) {
             // Guidelines are taken off the count, so a selection of guidelines alone cannot be
             // rasterized.
             s.Enable(d.m_bVectorMode && d.m_selection.m_total - d.m_selection.m_guidelines > 0);
         }},
        {33762, 33762, [](CSdrDoc& d, int) { d.OnSmoothing(); }, RasterPickRule},
        {33387, 33387, [](CSdrDoc& d, int) { d.OnEdgeEdit(); }, RasterPickRule},
        {33732, 33732, [](CSdrDoc& d, int) { d.OnVectorizeFigure(); }, RasterPickRule},
        {33733, 33733, [](CSdrDoc& d, int) { d.OnVectorizeAll(); }, ImageNotEmptyRule},
        {33741, 33741, [](CSdrDoc& d, int) { d.OnVectorizePickNoUndo(); }, Always},
        {33753, 33753, [](CSdrDoc& d, int) { d.OnVectorizeText(); }, RasterPickRule},
        {33847, 33847, [](CSdrDoc& d, int) { d.UpdateAllViews(nullptr); }, Always},
    };
    return table;
}

}  // namespace

// The ranges include both ends and the first matching row wins, so a new row must not overlap an
// earlier one.
const DocCommand* FindDocCommand(int id) {
    for (const DocCommand& c : Table())
        if (id >= c.first && id <= c.last) return &c;
    return nullptr;
}

// --- routing

int CSdrDoc::OnCmdMsg(int id, int code, CmdState* state, int query) {
    // The host hears of every real execution, even of an id that nobody here handles, and before
    // the command runs. A query is not reported.
    if (code == kCmdExecute && !query) Host().OnCommandExecuted(id);
    // The command manager has the first say; an id it answers does not reach the table.
    if (m_opCmdManager->OnCmdMsg(id, code, state, query)) return 1;
    const DocCommand* c = FindDocCommand(id);
    if (!c || !(c->handler || c->updateOnly)) return 0;
    if (code == kCmdExecute) {
        // An update-only row declines execution, which leaves the command to the view.
        if (!c->handler) return 0;
        // A query gets the same answer 1 as a real run, but the handler is not called.
        if (!query) c->handler(*this, id);
        return 1;
    }
    if (code == kCmdUpdate && c->update && state) {
        // Rules shared by several commands, such as PointModeRule and TransformRule, tell them
        // apart by this id.
        state->id = id;
        c->update(*this, *state);
        return 1;
    }
    return 0;
}

// Lists, texts and guidelines have no line style to change: 10 selected with 1 list, 2 texts and 3
// guidelines leave 4.
int CSdrDoc::LineCapableCount() const {
    const CElemSelection& s = m_selection;
    return s.m_total - s.m_lists - s.m_texts - s.m_guidelines;
}

int CSdrDoc::ClearSelectionAndStore(int redraw) {
    // In raster mode ClearSelection answers 1 whether or not anything was
    // picked; the store's step stays unless a pick really went (Esc after a
    // correction, which leaves no pick, must not lose its undo).
    bool picked = m_bVectorMode != 0;
    for (const LayerPtr& layer : m_layers) {
        if (picked) break;
        // The flag is refreshed before HasSelection reads it. The search covers all layers, not
        // just the active one, and ends at the first pick.
        layer->UpdateSelectionFlag();
        picked = layer->HasSelection() != 0;
    }
    // ClearSelection stands first in the condition so that it runs even when no pick was found.
    // The layers had to be searched earlier, as the picks are gone now.
    const int removed = ClearSelection(0) && picked;
    if (removed) {
        // The corrections' records keep the images (or pick their window
        // again) as well as the picks: the release of the pick they left
        // does not spoil them.
        const CUndoRecord* record = m_undo.GetRecord();
        const int kind = record ? record->GetKind() : 0;
        if (kind != UNDO_MULTIPOINT && kind != UNDO_THREE_POINT) m_undo.Clear();
        if (redraw) UpdateAllViews(nullptr);
    }
    return removed;
}

// --- selection

void CSdrDoc::OnSelectAll() {
    CDRect bounds;
    {
        WaitCursor wait;
        if (m_bVectorMode) {
            // The tool is changed before anything is selected, so that the switch cannot disturb
            // the new selection.
            SelectDefaultTool();
            const settings::Settings& s = settings::CurrentSettings();
            if (m_bPickFilter)
                m_elemList.SelectSmall(0, s.speckleWidth, s.speckleHeight, &m_selection);
            else
                m_elemList.SelectAll(0, &m_selection);
        } else {
            Host().SendMainWindowCommand(kCmdRectSelect);
            CRasterLayer* layer = GetActiveLayer();
            if (layer) layer->SelectAll(0, 1);
            // Under pick action 2 the fresh pick is vectorized at once, so selecting all converts
            // the whole layer.
            if (m_nPickAction == 2 && CRasterLayer::HasSelection(layer)) VectorizePick(0);
        }
        GetSelectionBounds(bounds, m_nCurLayer);
    }
    UpdateAllViews(nullptr, kHintRect, &bounds);
}

void CSdrDoc::OnSelectNone() {
    ClearSelection(0);
    UpdateAllViews(nullptr);
}

void CSdrDoc::OnEscape() {
    // The selection goes while the pick action and filter are still as they were; the tool changes
    // last, after the redraw.
    ClearSelectionAndStore(0);
    if (m_bVectorMode) {
        m_nPickAction = 0;
        if (m_bPickFilter) EndFilter();
    }
    UpdateAllViews(nullptr);
    SelectDefaultTool();
}

void CSdrDoc::OnPickAction(int action) {
    // Choosing the current action again switches it off.
    if (m_nPickAction == action) {
        m_nPickAction = 0;
    } else {
        m_nPickAction = action;
        // This comes before the switch to raster mode below, so a selection of entities is
        // released in the mode it was made in.
        ClearSelectionAndStore(1);
    }
    // Action 2 works on the raster, so it leaves vector mode and ends the filter, even when this
    // call has just switched the action off.
    if (action != 2) return;
    m_bVectorMode = 0;
    UpdateAllViews(nullptr);
    if (m_bPickFilter) EndFilter();
}

int CSdrDoc::VectorizePick(int whenBegun) {
    CRasterLayer* layer = GetActiveLayer();
    if (!layer) return 0;
    SetModifiedFlag(1);
    const int begun = m_undo.BeginUndo(UNDO_PICK, 0, 1);
    int result = 0;
    // With whenBegun set, nothing is converted unless the undo record opened. With 0 the
    // conversion goes ahead even if it cannot be undone.
    if (begun || !whenBegun) result = layer->VectorizeRaster(&m_elemList, 1);
    // Needed only when the conversion made nothing and the settings have it erase the pick: the
    // picture would otherwise vanish with nothing in its place.
    const bool takeBack = !result && settings::CurrentSettings().convert.erase;
    if (takeBack && begun && m_elemList.GetCount() == 0) {
        // The conversion erased the pick though it made nothing, and an
        // empty drawing leaves the record nothing to commit: it takes the
        // pick back first, or the raster would be lost.
        if (CUndoRecord* record = m_undo.GetRecord()) record->Retract();
        m_undo.EndUndo(0);
        return result;
    }
    m_undo.EndUndo(1);
    // With entities in the drawing the record is committed first and then takes the pick back.
    if (takeBack)
        if (CUndoRecord* record = m_undo.GetRecord()) record->Retract();
    return result;
}

void CSdrDoc::SelectRasterInRect(const CDPoint& a, const CDPoint& b) {
    {
        WaitCursor wait;
        ClearSelection(0);
        CRasterLayer* layer = GetActiveLayer();
        if (layer) layer->PickWindow({a.x, a.y}, {b.x, b.y}, m_bPickRemove);
        // Three outcomes: action 2 with a pick converts it under its own undo record, action 2
        // with an empty window leaves the undo store alone, and the other actions drop the old
        // record.
        if (m_nPickAction == 2 && CRasterLayer::HasSelection(layer))
            VectorizePick(0);
        else if (m_nPickAction != 2)
            m_undo.Clear();
    }
    UpdateAllViews(nullptr);
}

// --- the filter

void CSdrDoc::EndFilter() {
    if (CRasterLayer* layer = GetActiveLayer()) {
        const settings::Settings& s = settings::CurrentSettings();
        // The limits are turned into dots: 0.5 mm at 16 dots per mm gives 8 dots.
        layer->Speckle(0, s.speckleWidth * m_dDotsPerMmX, s.speckleHeight * m_dDotsPerMmX);
    }
    // Cleared even without an active layer, so the filter cannot stay on.
    m_bPickFilter = 0;
}

void CSdrDoc::EndPickFilter() {
    // In vector mode the selected entities are kept; only a raster pick is dropped with the
    // filter.
    if (!m_bVectorMode) ClearSelectionAndStore(1);
    if (m_bPickFilter) EndFilter();
}

void CSdrDoc::RestartFilter() {
    if (!m_bPickFilter) return;
    ClearSelectionAndStore(1);
    CRasterLayer* layer = GetActiveLayer();
    if (!layer) return;
    const settings::Settings& s = settings::CurrentSettings();
    const double w = s.speckleWidth * m_dDotsPerMmX, h = s.speckleHeight * m_dDotsPerMmX;
    // Called with 0, as when the filter ends, and then with 1, so the layer starts again with the
    // present limits.
    layer->Speckle(0, w, h);
    layer->Speckle(1, w, h);
}

// --- clipboard and delete

void CSdrDoc::OnEditCut() {
    // Stays 0 without an active layer, when the undo record does not open or when the cut fails.
    // The function then returns early and the earlier clipboard kind remains valid.
    int ok = 0;
    {
        WaitCursor wait;
        SetModifiedFlag(1);
        if (m_bVectorMode) {
            const SheetSize sheet = GetSheetSize();
            if (m_undo.BeginUndo(UNDO_CUT_ENTITIES, 0, 1)) {
                ok = m_elemList.CutSelected(&sheet, &m_selection, GetEntityClipboard());
                m_undo.EndUndo(ok);
            }
        } else if (CRasterLayer* layer = GetActiveLayer()) {
            if (m_undo.BeginUndo(UNDO_CUT_RASTER, 0, 1)) {
                ok = layer->CutSelection();
                m_undo.EndUndo(ok);
            }
        }
    }
    if (!ok) return;
    // 2 stands for entities and 1 for a raster cut; OnEditPaste chooses its branch by this value.
    g_nPasteKind = m_bVectorMode ? 2 : 1;
    UpdateAllViews(nullptr);
}

void CSdrDoc::OnEditCopy() {
    if (m_bVectorMode) {
        const SheetSize sheet = GetSheetSize();
        // Copying changes nothing in the drawing, so it neither marks it modified nor opens an
        // undo record. A failed copy keeps the old kind.
        if (m_elemList.CopySelected(&sheet, GetEntityClipboard())) g_nPasteKind = 2;
    } else if (CRasterLayer* layer = GetActiveLayer()) {
        if (layer->CopyToFile()) g_nPasteKind = 1;
    }
}

void CSdrDoc::OnEditPaste() {
    WaitCursor wait;
    SetModifiedFlag(1);
    // Released first, so that the pasted entities or picture are the only selection afterwards.
    ClearSelection(0);
    CRasterLayer* layer = GetActiveLayer();
    int ok = 0;
    if (g_nPasteKind == 2) {
        // The clipboard decides the mode: pasting entities turns vector mode on and pasting a
        // picture turns it off, whatever the user was working in.
        m_bVectorMode = 1;
        const SheetSize sheet = GetSheetSize();
        if (m_undo.BeginUndo(UNDO_PASTE_ENTITIES, 0, 1)) {
            ok = m_elemList.PasteToLayer(&sheet, &m_selection, 1, m_dScreenFactor, m_nCurLayer,
                                         layer ? layer->m_nColor : 0, GetEntityClipboard());
            m_undo.EndUndo(ok);
        }
        if (!ok) return;
        SetModifiedFlag(1);
        // Hands the pasted entities to move and resize; it must follow the paste, which selects
        // them.
        m_opCmdManager->StartMoveResize();
        UpdateAllViews(nullptr);
        return;
    }
    m_bVectorMode = 0;
    if (layer && m_undo.BeginUndo(UNDO_PASTE_RASTER, 0, 1)) {
        ok = layer->PasteFile(CutFilePath().c_str());
        m_undo.EndUndo(ok);
    }
    if (!ok) return;
    SetModifiedFlag(1);
    // Undo and redo leave the paste as it is, in the hands of move and resize.
    OnEditUndo();
    OnEditRedo();
}

int CSdrDoc::RemoveSelection(int layer, std::vector<std::unique_ptr<CElement>>* taken) {
    if (m_bVectorMode) {
        // When the caller passes no list, the removed entities are owned by this local one and
        // destroyed on return. With taken they pass to the caller. The layer argument matters in
        // raster mode only.
        std::vector<std::unique_ptr<CElement>> gone;
        return m_elemList.RemoveSelected(&m_selection, taken ? taken : &gone);
    }
    CRasterLayer* l = GetLayer(layer);
    return l ? l->EraseSelection() : 0;
}

void CSdrDoc::OnEditDelete() {
    SetModifiedFlag(1);
    CDRect bounds;
    // Taken before the removal, since an empty selection has no bounds left to redraw.
    const int hasBounds = GetSelectionBounds(bounds, m_nCurLayer);
    if (m_bVectorMode) {
        if (m_undo.BeginUndo(UNDO_DELETE_ENTITIES, 0, 1)) {
            // Owns the removed entities until the end of this block, so they are still alive while
            // EndUndo runs.
            std::vector<std::unique_ptr<CElement>> gone;
            m_undo.EndUndo(m_elemList.RemoveSelected(&m_selection, &gone));
        }
    } else if (CRasterLayer* layer = GetActiveLayer()) {
        if (m_undo.BeginUndo(UNDO_DELETE_RASTER, 0, 1)) m_undo.EndUndo(layer->EraseSelection());
    }
    // Without this the tracker would still frame what has just been deleted.
    m_opCmdManager->SyncTrackerWithSelection();
    if (hasBounds)
        UpdateAllViews(nullptr, kHintRect, &bounds);
    else
        UpdateAllViews(nullptr);
}

// --- line styles, groups

namespace {

// The old pairs of the selected entities. A selected guideline answers the
// style calls without having a style and takes an entry, so the block has
// room for the whole selection: sized by the line-capable count, it left the
// last lines without their old pair.
LineStyleBlock SelectedLineStyles(const CElemList& list, const CElemSelection& selection) {
    LineStyleBlock block;
    const int room = std::max(0, selection.m_total);
    block.types.resize(static_cast<std::size_t>(room));
    block.widths.resize(static_cast<std::size_t>(room));
    const int got = list.GetSelectedLineStyles(room, block.types.data(), block.widths.data());
    // Cut down to the entries really filled in, so the record holds no blank pairs.
    block.types.resize(static_cast<std::size_t>(got));
    block.widths.resize(static_cast<std::size_t>(got));
    return block;
}

}  // namespace

void CSdrDoc::OnChangeLineType() {
    if (LineCapableCount() <= 0) return;
    // The dialog shows the first selected entity that has a line type, and
    // only such entities say whether the selection's styles are all alike: a
    // guideline answers the style calls with a solid 01 it does not have.
    std::vector<int> types, widths;
    for (int i = 0; i < m_elemList.GetCount(); ++i) {
        const CElement* e = m_elemList.GetAt(i);
        int t = 0, w = 0;
        if (!e || !e->IsSelected() || e->IsGuideline() || !e->GetLineStyle(&t, &w)) continue;
        types.push_back(t);
        widths.push_back(w);
    }
    if (types.empty()) return;
    int type = types[0], width = widths[0];
    if (!Host().RunLineTypeDialog(type, width)) return;
    // Leaving the dialog's values alone still counts as a change when the selection is mixed: with
    // types 1 and 2 selected the dialog shows 1, and accepting it makes both 1.
    const bool allSame = AttributesAllSame(static_cast<int>(types.size()), types.data(), widths.data()) != 0;
    if (type == types[0] && width == widths[0] && allSame) return;
    // The old pairs must be read before SetSelectedLineStyle overwrites them.
    LineStyleBlock block = SelectedLineStyles(m_elemList, m_selection);
    SetModifiedFlag(1);
    m_elemList.SetSelectedLineStyle(type, width, 0);
    block.newType = type;
    block.newWidth = width;
    // The record may open after the change here because the block already carries the old pairs
    // and the new one.
    if (m_undo.BeginUndo(UNDO_LINE_STYLE, &block, 1)) m_undo.EndUndo(1);
    UpdateAllViews(nullptr);
}

void CSdrDoc::SetSelectionLineStyle(int type, int width, int which) {
    if (LineCapableCount() <= 0) return;
    // Same order as in OnChangeLineType: old pairs, change, record. The which value is stored as
    // well, so the record knows how the change was applied.
    LineStyleBlock block = SelectedLineStyles(m_elemList, m_selection);
    SetModifiedFlag(1);
    m_elemList.SetSelectedLineStyle(type, width, which);
    block.newType = type;
    block.newWidth = width;
    block.which = which;
    if (m_undo.BeginUndo(UNDO_LINE_STYLE, &block, 1)) m_undo.EndUndo(1);
    UpdateAllViews(nullptr);
}

void CSdrDoc::OnGroup(int ungroup) {
    CDRect bounds;
    // The area is measured before the grouping changes the selection's make-up. Without bounds the
    // whole view is redrawn.
    const int hasBounds = GetSelectionBounds(bounds, m_nCurLayer);
    if (m_undo.BeginUndo(ungroup ? UNDO_UNGROUP : UNDO_GROUP, 0, 1))
        m_undo.EndUndo(ungroup ? m_elemList.Ungroup(&m_selection) : m_elemList.Group(&m_selection));
    SetModifiedFlag(1);
    if (hasBounds)
        UpdateAllViews(nullptr, kHintRect, &bounds);
    else
        UpdateAllViews(nullptr);
}

// --- array copy and scaling

void CSdrDoc::OnArrayCopy() {
    ArrayCopyValues values;
    CDPoint extent;
    GetRasterExtent(extent);
    // Dividing by the scale ratio turns sheet lengths into drawn ones: 420 at ratio 0.5 gives 840.
    values.rangeX = extent.x / GetScaleRatio();
    values.rangeY = extent.y / GetScaleRatio();
    values.dpi = m_dDpiX;
    Host().ShowPrompt("点数、間隔を入力してください。");
    const bool ok = Host().RunArrayCopyDialog(values);
    // Cleared before the answer is tested, so a cancelled dialog leaves no prompt behind.
    Host().ShowPrompt({});
    if (!ok) return;
    SetModifiedFlag(1);
    {
        WaitCursor wait;
        ArrayCopy(values.columns, values.rows, values.dx, values.dy);
    }
    UpdateAllViews(nullptr);
}

void CSdrDoc::ArrayCopy(int columns, int rows, double dx, double dy) {
    if (m_bVectorMode) {
        CDRect box;
        if (!GetSelectionBounds(box, m_nCurLayer)) return;
        const SheetSize sheet = GetSheetSize();
        const double refX = std::min(box.x1, box.x2), refY = std::max(box.y1, box.y2);
        // Counts the columns whose left edge still lies on the sheet. From 10 in steps of 50 on a
        // width of 200 the edges are 10, 60, 110 and 160, so 10 wanted columns become 4. The
        // original is the first of them.
        int n = 1;
        while (n < columns && refX + dx * n <= sheet.width) ++n;
        // Rows step towards y = 0 from the upper edge: from 100 in steps of 30 they are 100, 70,
        // 40 and 10, so at most 4 fit.
        int m = 1;
        while (m < rows && refY - dy * m >= 0) ++m;
        CElemList& clip = GetEntityClipboard();
        // The copies travel through the user's entity clipboard, so its earlier contents are lost.
        m_elemList.CopyArrayTo(&sheet, n, m, dx, dy, clip);
        m_elemList.SelectEvery(1, &m_selection);
        if (m_undo.BeginUndo(UNDO_ARRAY_ENTITIES, 0, 1))
            m_undo.EndUndo(m_elemList.Paste(&sheet, &m_selection, 0, 0.0, clip));
        return;
    }
    CRasterLayer* layer = GetActiveLayer();
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (!layer || !layer->GetPickImageBounds(&x1, &y1, &x2, &y2)) return;
    // Nothing has been touched yet, so a refused record ends the command without a trace in the
    // picture.
    if (!m_undo.BeginUndo(UNDO_ARRAY_RASTER, 0, 1)) return;
    // The pick must reach the file before the selection changes, as each paste below reads that
    // file.
    layer->CopyToFile();
    layer->SelectAll(1, 0);
    const std::string cut = CutFilePath();
    // A paste puts the picture's bottom row just above its insertion point,
    // and the pick's bounds end on its bottom row.
    const gPoint place{std::min(x1, x2), std::max(y1, y2) + 1};
    for (int row = 0; row < std::max(rows, 1); ++row) {
        // Row 0 starts at column 1 because the original already fills the first cell: 3 columns
        // and 2 rows need 2 + 3 = 5 pastes.
        for (int column = row == 0 ? 1 : 0; column < columns; ++column) {
            // The paste may raise a point at the image's bottom edge; the
            // move starts from where the copy really landed.
            gPoint at = place;
            // Reset for each copy, since the paste may alter the point. A paste that fails leaves
            // its cell empty and the others go on.
            if (!layer->PasteFileAt(&at, cut.c_str())) continue;
            // The spacing is converted to dots: column 2 at 25 mm and 16 dots per mm lies 800 dots
            // to the right. Rows go towards smaller y.
            layer->MoveSelection(at, {place.x + dx * column * m_dDotsPerMmX, place.y - dy * row * m_dDotsPerMmY}, 0);
        }
    }
    m_undo.EndUndo(1);
}

void CSdrDoc::OnScalePick() {
    SetModifiedFlag(1);
    // The scaling keeps no record; one left from before would restore a
    // pick or image from before the scaling.
    m_undo.Clear();
    CRasterLayer* layer = GetActiveLayer();
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // Doubles the pick in both directions from its corner with the smallest x and y. Without a
    // pick only the undo store and the modified flag have changed.
    if (layer && layer->m_hSelection && layer->GetPickImageBounds(&x1, &y1, &x2, &y2))
        layer->ScaleSelection(2.0, 2.0, {std::min(x1, x2), std::min(y1, y2)}, 0);
    UpdateAllViews(nullptr);
}

}  // namespace tw::document
