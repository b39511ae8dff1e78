// The layer menu and the object panel in the tool manager's map: add,
// delete and activate layers, move or copy the selection to another layer,
// the layer settings and the property sheet on the selection.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "document/layer_services.h"
#include "document/sdr_doc.h"
#include "document/undo_records.h"
#include "entities/pen_palette.h"
#include "platform/message/message_sink.h"
#include "platform/text/cp932.h"
#include "tools/manager_services.h"
#include "tools/op_cmd_manager.h"

namespace tw::tools {

namespace {

// Connects the layer and object panel commands to handlers that ask the user through a dialog of
// the manager host and then change the document. Moving and copying have two paths: in vector mode
// the selected entities are given the target's layer and colour, otherwise the raster pick travels
// through a cut file and is pasted at the place it came from. Both paths run between BeginUndo and
// EndUndo, and the target layer is active afterwards unless a move was refused or its paste
// failed. The update handlers decide from the number of layers and the selection what can be
// chosen.
constexpr int kCmdLayerDelete = 33780;
constexpr int kCmdActiveLayer = 33781;
constexpr int kCmdLayerAdd = 33782;
constexpr int kCmdLayerMove = 33783;
constexpr int kCmdLayerCopy = 33784;
constexpr int kCmdLayerImage = 33785;
constexpr int kCmdObjectPanel = 33390;
constexpr int kCmdMultiPtCorrect = 33763;


}  // namespace

// The -1 equals no list index, so in OnObjectPanel an empty selection list gives no entity the
// lead.
int FirstIdOrNone(const std::vector<unsigned>& ids) { return ids.empty() ? -1 : static_cast<int>(ids.front()); }

// Must be called before the raster is cut or deselected, because the place comes from the pick's
// bounds. A pick over rows 100 to 199 gives y 200. Without an active layer the result is 0 and the
// place is (0, 1).
int COpCmdManager::LayerPlace(double* x, double* y) const {
    const CRasterLayer* layer = m_pDoc->GetActiveLayer();
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    const int got = layer ? layer->GetPickImageBounds(&x1, &y1, &x2, &y2) : 0;
    // The bounds hold their last row; a paste takes the edge below it.
    *x = std::min(x1, x2);
    *y = std::max(y1, y2) + 1;
    return got;
}

// Switches a running filter off and on again so that it starts afresh; a filter that is off stays
// off. The callers do this after the change of layer.
void COpCmdManager::RestartSpeckleFilter() {
    if (!m_pDoc->m_bPickFilter) return;
    SetSpeckleFilter(0);
    SetSpeckleFilter(1);
}

void COpCmdManager::OnLayerAdd() {
    if (!m_pDoc) return;
    if (m_pDoc->GetLayerCount() >= document::kMaxLayers) {
        message::CurrentSink().Show({50032, "レイヤの最大数は64です、これ以上レイヤを追加できません。",
                                     message::MB_OK | message::MB_ICONERROR, {}});
        return;
    }
    std::string name = "LAYER" + std::to_string(m_pDoc->GetLayerCount() + 1);
    int swatch = 0;
    if (!GetManagerHost().RunLayerAddDialog(name, swatch)) return;
    // Nothing has been changed up to here, so a cancelled dialog leaves the selection as it was.
    // The active layer is remembered because AddLayer may change it.
    const int active = m_pDoc->GetCurLayer();
    m_pDoc->ClearSelection(1);
    // The new layer does not become active.
    if (m_pDoc->AddLayer(name.c_str(), 2 * swatch, 1) && m_pDoc->GetCurLayer() != active)
        m_pDoc->SetActiveLayer(active, 0);
}

void COpCmdManager::OnLayerDelete() {
    if (!m_pDoc) return;
    const int index = GetManagerHost().RunLayerSelectDialog(*m_pDoc, "ﾚｲﾔ削除");
    const CRasterLayer* layer = m_pDoc->GetLayer(index);
    if (!layer) return;
    // The name is a fixed array that may be filled to its last byte without a terminator, hence
    // strnlen. It is stored in CP932, while the message text is UTF-8.
    const std::string name =
        text::Cp932ToUtf8Lossy(std::string_view(layer->m_szName, strnlen(layer->m_szName, sizeof layer->m_szName)));
    const std::string question = "レイヤ「" + name + "」とそのレイヤに属するオブジェクトを削除しますか？";
    if (message::MessageBox(question, message::MB_YESNO | message::MB_ICONWARNING) != message::IDYES) return;
    m_pDoc->DeleteLayer(index, 1);
    m_pDoc->UpdateAllViews(nullptr);
}

void COpCmdManager::OnActiveLayer() {
    if (!m_pDoc) return;
    const int index = GetManagerHost().RunLayerSelectDialog(*m_pDoc, "ｱｸﾃｨﾌﾞﾚｲﾔ設定");
    if (index < 0) return;
    m_pDoc->ClearSelection(0);
    m_pDoc->SetActiveLayer(index, 1);
}

void COpCmdManager::OnLayerImage() {
    if (!m_pDoc) return;
    // The dialog counts layers from 1 and the document from 0: layer 2 of the document is shown as
    // 3, and the answer is reduced by 1 again.
    int number = m_pDoc->GetCurLayer() + 1;
    if (!GetManagerHost().RunLayerSetDialog(*m_pDoc, number)) return;
    if (number - 1 != m_pDoc->GetCurLayer()) {
        m_pDoc->SetActiveLayer(number - 1, 0);
        m_pDoc->ClearSelection(0);
    }
    m_pDoc->UpdateAllViews(nullptr);
}

// Entities of the selection (guidelines left out) or the raster pick go to
// the chosen layer; the chosen layer becomes active.
void COpCmdManager::OnLayerMove() {
    if (!m_pDoc) return;
    double x = 0, y = 0;
    LayerPlace(&x, &y);
    const int target = GetManagerHost().RunLayerSelectDialog(*m_pDoc, "ﾚｲﾔ移動");
    if (!m_pDoc->GetLayer(target)) return;
    m_pDoc->SetModifiedFlag(1);
    document::CUndoManager& undo = m_pDoc->m_undo;
    if (m_pDoc->m_bVectorMode) {
        CElemList& list = m_pDoc->m_elemList;
        // Guidelines leave the selection before the undo record begins, so that neither the record
        // nor the loop below meets them. If BeginUndo refuses, no entity is changed.
        list.DeselectGuidelines(&m_pDoc->m_selection);
        if (undo.BeginUndo(document::UNDO_LAYER_MOVE_ENTITIES)) {
            m_pDoc->SetActiveLayer(target, 0);
            const int colour = m_pDoc->GetLayer(target)->m_nColor;
            int i = -1;
            for (CElement* e = list.GetFirstSelected(&i); e; e = list.GetNextSelected(&i)) {
                e->m_layer = target;
                e->m_color = colour;
            }
            undo.EndUndo(1);
        }
    } else if (target != m_pDoc->GetCurLayer() && undo.BeginUndo(document::UNDO_LAYER_MOVE_RASTER)) {
        // Reached only for a different target, as a raster move onto its own layer would change
        // nothing. The source index and pointer are kept because the active layer changes before
        // the paste, and a failed paste has to find its way back.
        const int sourceIndex = m_pDoc->GetCurLayer();
        CRasterLayer* source = m_pDoc->GetActiveLayer();
        const std::string cut = document::CutFilePath();
        const int filter = m_pDoc->m_bPickFilter;
        const int cutDone = source->CutSelection();
        if (filter) source->EraseSelection();
        source->DeselectAll();
        m_pDoc->ActivateRaster();
        m_pDoc->SetActiveLayer(target, 0);
        CRasterLayer* destination = m_pDoc->GetActiveLayer();
        gPoint at{x, y};
        const int pasted = cutDone && destination->PasteFileAt(&at, cut.c_str());
        if (!pasted && cutDone) {
            // The raster is put back where it was cut from, so that a
            // failed paste loses nothing (the record is dropped).
            if (m_pDoc->GetCurLayer() != sourceIndex) m_pDoc->SetActiveLayer(sourceIndex, 0);
            gPoint back{x, y};
            if (source->PasteFileAt(&back, cut.c_str())) source->DeselectAll();
        }
        undo.EndUndo(pasted);
        m_pDoc->GetActiveLayer()->DeselectAll();
        RestartSpeckleFilter();
    }
    m_pDoc->UpdateAllViews(nullptr);
}

void COpCmdManager::OnLayerCopy() {
    if (!m_pDoc) return;
    document::WaitCursor wait;
    double x = 0, y = 0;
    LayerPlace(&x, &y);
    const int target = GetManagerHost().RunLayerSelectDialog(*m_pDoc, "ﾚｲﾔｺﾋﾟｰ");
    CRasterLayer* destination = m_pDoc->GetLayer(target);
    if (!destination) return;
    m_pDoc->SetModifiedFlag(1);
    document::CUndoManager& undo = m_pDoc->m_undo;
    if (m_pDoc->m_bVectorMode) {
        CElemList& list = m_pDoc->m_elemList;
        CElemSelection& sel = m_pDoc->m_selection;
        list.DeselectGuidelines(&sel);
        if (undo.BeginUndo(document::UNDO_LAYER_COPY_ENTITIES)) {
            const SheetSize sheet = m_pDoc->GetSheetSize();
            // The copies pass through the entity clipboard and get the target's layer and colour
            // on the way in, so the originals keep theirs.
            CElemList& clip = GetEntityClipboard();
            list.CopySelectedToLayer(&sheet, target, destination->m_nColor, clip);
            list.SelectEvery(1, &sel);
            undo.EndUndo(list.Paste(&sheet, &sel, 0, 0.0, clip));
        }
    } else if (undo.BeginUndo(document::UNDO_LAYER_COPY_RASTER, &target, 1)) {
        CRasterLayer* source = m_pDoc->GetActiveLayer();
        const std::string cut = document::CutFilePath();
        source->CopyToFile();
        // The source gets its raster back from the file, at its own place, before the pick is
        // dropped; the same file then supplies the target.
        gPoint at{x, y};
        source->PasteFileAt(&at, cut.c_str());
        source->DeselectAll();
        // The layer operations swap the target's images in themselves; the
        // target becomes active once, below, so that a refusal shows once.
        gPoint place{x, y};
        const int pasted = destination->PasteLayerFile(&place, cut.c_str());
        for (int i = 0; i < m_pDoc->GetLayerCount(); ++i) m_pDoc->GetLayer(i)->DeselectAll();
        undo.EndUndo(pasted);
    }
    // Done for both modes, and also when BeginUndo refused or the paste failed.
    m_pDoc->SetActiveLayer(target, 0);
    RestartSpeckleFilter();
    m_pDoc->UpdateAllViews(nullptr);
}

void COpCmdManager::OnObjectPanel() {
    if (!m_pDoc || m_pDoc->m_selection.m_total <= 0) return;
    const CElemList& list = m_pDoc->m_elemList;
    const int first = FirstIdOrNone(m_pDoc->m_selection.m_indices);
    std::vector<CElement*> entities;
    std::vector<int> indices;
    // The two vectors run in parallel, in list order except for the leader. With entities 7, 2 and
    // 5 selected in that order, the walk meets 2, 5, 7 and the result is 7, 2, 5.
    int i = -1, left = m_pDoc->m_selection.m_total;
    for (CElement* e = list.GetFirstSelected(&i); e && left > 0; e = list.GetNextSelected(&i), --left) {
        // The entity selected first leads.
        const auto at = i == first ? 0 : entities.size();
        entities.insert(entities.begin() + static_cast<std::ptrdiff_t>(at), e);
        indices.insert(indices.begin() + static_cast<std::ptrdiff_t>(at), i);
    }
    const VCZOperate* tool = GetCurOperation();
    GetManagerHost().RunObjectPanel(*m_pDoc, entities, indices, tool ? tool->m_pView : nullptr);
}

void COpCmdManager::BuildLayerCommands() {
    ui::CommandMap& m = *this;
    // Counts 0 without a document, which disables the layer commands below.
    auto layers = [this] { return m_pDoc ? m_pDoc->GetLayerCount() : 0; };
    m.On(kCmdLayerAdd, [this] { OnLayerAdd(); });
    // With 64 layers the command is still enabled, so that choosing it brings up the message about
    // the maximum.
    m.OnUpdate(kCmdLayerAdd, [layers](ui::CmdUI& ui) { ui.Enable(layers() > 0 && layers() < 65); });
    m.On(kCmdLayerDelete, [this] { OnLayerDelete(); });
    // The last remaining layer cannot be deleted from the menu.
    m.OnUpdate(kCmdLayerDelete, [layers](ui::CmdUI& ui) { ui.Enable(layers() > 1); });
    m.On(kCmdActiveLayer, [this] { OnActiveLayer(); });
    m.OnUpdate(kCmdActiveLayer, [layers](ui::CmdUI& ui) { ui.Enable(layers() > 1); });
    m.On(kCmdLayerImage, [this] { OnLayerImage(); });
    m.OnUpdate(kCmdLayerImage, [layers](ui::CmdUI& ui) { ui.Enable(layers() >= 1); });
    m.On(kCmdLayerMove, [this] { OnLayerMove(); });
    m.On(kCmdLayerCopy, [this] { OnLayerCopy(); });
    for (int id : {kCmdLayerMove, kCmdLayerCopy}) {
        m.OnUpdate(id, [this, layers](ui::CmdUI& ui) {
            // More than one layer also means that m_pDoc is set, which the next line relies on.
            if (layers() <= 1 || GetCurCommandId() == kCmdMultiPtCorrect) return ui.Enable(false);
            const int enabled = m_pDoc->HasSelection(m_pDoc->GetCurLayer(), 1);
            ui.Enable(enabled);
            // A move or copy that is the current command but has lost its selection gives way to
            // the default operation. CheckCurrent comes after this, so the mark follows the
            // command that is current by then.
            if (!enabled && GetCurCommandId() == ui.Id()) SelectDefaultOperation();
            CheckCurrent(ui);
        });
    }
    m.On(kCmdObjectPanel, [this] { OnObjectPanel(); });
    m.OnUpdate(kCmdObjectPanel, [this](ui::CmdUI& ui) { ui.Enable(m_pDoc && m_pDoc->m_selection.m_total > 0); });
}

}  // namespace tw::tools
