// The undo store: the one record, its merge rules and ready flags, and the
// four raster scratch files.
//
// A record that fails to take its snapshot (Begin, or End at commit) is
// deleted and the flags cleared: keeping it would let Undo run a record that
// holds no snapshot under the flags of the record before it.
#include "document/undo_manager.h"

#include <unistd.h>

#include <filesystem>

#include "document/sdr_doc.h"
#include "platform/fileio/atomic_file.h"
#include "platform/message/message_sink.h"
#include "settings/temp_folder.h"

namespace tw::document {

CUndoManager::CUndoManager(CSdrDoc* doc) : m_pDoc(doc) {
    struct {
        std::string* path;
        const char* prefix;
    } const files[] = {
        {&m_strImageFile[0], "m0"},
        {&m_strPickFile[0], "s0"},
        {&m_strImageFile[1], "m1"},
        {&m_strPickFile[1], "s1"},
    };
    const std::string& folder = settings::TempFolder();
    // The order of the table decides what survives a failure: if "m1" cannot be made, "m0" and
    // "s0" keep their files while "m1" and "s1" stay empty. The exception ends here, so the store
    // still exists, and users of the names test for empty.
    for (const auto& f : files) {
        try {
            // Without this copy's scratch folder there is no safe place for the file.
            if (folder.empty()) throw FileError(FileError::Open, f.prefix, 0);
            *f.path = MakeUniqueFile(folder, f.prefix);
        } catch (const FileError&) {
            message::CurrentSink().Show({50011, "システムの状態が不安定のため、Windowsシステムを終了し再起動をしてください",
                                         message::MB_OK | message::MB_ICONINFORMATION, {}});
            break;
        }
    }
}

CUndoManager::~CUndoManager() {
    // The kept copies are separate files beside the four, and the members' own destructors would
    // free only their names, not the files.
    DropKept();
    for (const std::string* path : {&m_strImageFile[0], &m_strPickFile[0], &m_strImageFile[1], &m_strPickFile[1]})
        if (!path->empty()) ::unlink(path->c_str());
}

CRasterLayer* CUndoManager::GetLayer() const { return m_pDoc ? m_pDoc->GetActiveLayer() : nullptr; }

CElemList* CUndoManager::GetList() const { return m_pDoc ? &m_pDoc->m_elemList : nullptr; }

void CUndoManager::DropRecord() {
    // After the move m_pRecord is null and the reset below does nothing; Step frees the retired
    // record once its Undo or Redo has returned.
    if (m_pRecord && m_pRecord.get() == m_pRunning) m_pRetired = std::move(m_pRecord);
    m_pRecord.reset();
}

int CUndoManager::BeginUndo(int kind, const UndoArg& arg, int count) {
    DropKept();
    m_nCount = count;
    bool keep = false;
    if (m_pRecord) {
        const int current = m_pRecord->GetKind();
        // The pairs work in one direction only: 15 after 12 keeps the record, which still answers
        // kind 12, while 12 after 15 opens a new one. A kept record gets Begin a second time
        // below.
        keep = (kind == 15 && current == 12) || (kind == 22 && current == 20) || (kind == 53 && current == 53);
    }
    if (!keep) {
        DropRecord();
        m_pRecord = CreateUndoRecord(kind, this);
    }
    if (!m_pRecord) {
        // The flags may still describe the record just dropped, so they must go with it.
        ClearFlags();
        return 0;
    }
    m_nCommandId = m_pDoc ? m_pDoc->GetCurCommandId() : 0;
    if (!m_pRecord->Begin(arg)) {
        DropRecord();
        ClearFlags();
        return 0;
    }
    return 1;
}

namespace {

// Indexes 0 and 1 are the image files, 2 and 3 the pick files; Kept::copies uses the same order,
// so saving and restoring must both go through here.
std::string* StoreFile(CUndoManager& m, int i) { return i < 2 ? &m.m_strImageFile[i] : &m.m_strPickFile[i - 2]; }

}  // namespace

void CUndoManager::DropKept() {
    if (!m_kept.held) return;
    for (const std::string& copy : m_kept.copies)
        if (!copy.empty()) ::unlink(copy.c_str());
    m_kept = Kept{};
}

// The files are copied before BeginUndo because the new record's Begin may overwrite them, as
// PickSwap does with pick file 0.
int CUndoManager::BeginUndoKeepingPrevious(int kind, const UndoArg& arg, int count) {
    DropKept();
    Kept kept;
    kept.held = true;
    for (int i = 0; i < 4; ++i) {
        const std::string& file = *StoreFile(*this, i);
        std::error_code ec;
        if (file.empty() || !std::filesystem::exists(file, ec)) continue;
        const std::string copy = file + ".kept";
        if (!std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing, ec)) {
            // Without its files the step could not come back: keep nothing.
            for (const std::string& c : kept.copies)
                if (!c.empty()) ::unlink(c.c_str());
            return BeginUndo(kind, arg, count);
        }
        kept.copies[i] = copy;
    }
    // These values are read now because BeginUndo replaces the count and command id, and clears
    // the flags if it fails.
    kept.savedPickAction = m_nSavedPickAction;
    kept.undoReady = m_bUndoReady;
    kept.undoPick = m_bUndoPick;
    kept.redoReady = m_bRedoReady;
    kept.redoPick = m_bRedoPick;
    kept.commandId = m_nCommandId;
    kept.count = m_nCount;
    // The record leaves the store before BeginUndo would delete it.
    if (m_pRecord && m_pRecord.get() != m_pRunning) kept.record = std::move(m_pRecord);
    // With the old record moved out, the merge test in BeginUndo finds none, so even kind 53 after
    // 53 starts a fresh record.
    const int begun = BeginUndo(kind, arg, count);
    // This must follow BeginUndo, whose first act is DropKept. It also runs when BeginUndo
    // answered 0, so the earlier step can still be restored.
    m_kept = std::move(kept);
    return begun;
}

void CUndoManager::RestorePrevious() {
    if (!m_kept.held) {
        EndUndo(0);
        return;
    }
    ClearFlags();
    DropRecord();
    for (int i = 0; i < 4; ++i) {
        const std::string& file = *StoreFile(*this, i);
        if (file.empty()) continue;
        std::error_code ec;
        // An empty name means the file did not exist when the step was kept, so one written since
        // is removed.
        if (m_kept.copies[i].empty()) std::filesystem::remove(file, ec);
        else std::filesystem::rename(m_kept.copies[i], file, ec);
        m_kept.copies[i].clear();
    }
    m_pRecord = std::move(m_kept.record);
    m_nSavedPickAction = m_kept.savedPickAction;
    m_bUndoReady = m_kept.undoReady;
    m_bUndoPick = m_kept.undoPick;
    m_bRedoReady = m_kept.redoReady;
    m_bRedoPick = m_kept.redoPick;
    m_nCommandId = m_kept.commandId;
    m_nCount = m_kept.count;
    // If there was no record to keep, the saved flags have nothing to refer to.
    if (!m_pRecord) ClearFlags();
    m_kept = Kept{};
}

void CUndoManager::EndUndo(int ok) {
    DropKept();
    if (!m_pRecord) return;
    // End runs only when ok is set; with ok 0, or when End answers 0, control falls to the drop
    // below.
    if (ok && m_pRecord->End()) {
        m_nSavedPickAction = m_pDoc ? m_pDoc->m_nPickAction : 0;
        m_bUndoReady = 1;
        // A new commit offers only undo; any redo or pick step left from an earlier state ends
        // here.
        m_bUndoPick = m_bRedoReady = m_bRedoPick = 0;
        return;
    }
    ClearFlags();
    DropRecord();
}

int CUndoManager::Step(bool undo) {
    // The target is read before the step because the step changes the flags: a PickSwap undo
    // lowers m_bUndoReady, after which GetUndoTarget would answer 0.
    const int target = undo ? GetUndoTarget() : GetRedoTarget();
    // A step that is not ready would act on a state the record does not describe.
    if (undo ? !CanUndo() : !CanRedo()) return 0;
    const int current = m_pDoc->IsUndoCommandCurrent();
    CUndoRecord* record = m_pRecord.get();
    // A tool the step starts may open a new record; this one lives until it returns.
    m_pRunning = record;
    const int result = undo ? record->Undo() : record->Redo();
    m_pRunning = nullptr;
    // The record may be destroyed here, so the code after this uses only the saved target and
    // result, never the record pointer.
    m_pRetired.reset();
    m_pDoc->Tools().SyncTrackerWithSelection();
    m_pDoc->UpdateGuidelineCount();
    if (target == 2)
        if (CRasterLayer* layer = GetLayer()) layer->UpdateSelectionFlag();
    if (!current) {
        if (target == 1) {
            m_pDoc->DeselectEntities();
        } else if (target == 2) {
            // Redo is withdrawn only after an undo whose raster pick was really deselected; after
            // a redo the flags stay as the record set them.
            if (m_pDoc->DeselectRaster() && undo) m_bRedoReady = 0;
        }
    }
    return result;
}

int CUndoManager::Undo() { return Step(true); }

int CUndoManager::Redo() { return Step(false); }

void CUndoManager::Clear() {
    DropKept();
    if (!m_pRecord) return;
    DropRecord();
    ClearFlags();
}

// Either flag is enough, because PickRecord works in stages: its Redo from m_bRedoPick leaves
// m_bUndoReady 0 and m_bUndoPick 1, and that state can still be undone.
int CUndoManager::CanUndo() const { return m_pRecord && (m_bUndoReady || m_bUndoPick); }

int CUndoManager::CanRedo() const { return m_pRecord && (m_bRedoReady || m_bRedoPick); }

// 0 means no step is ready, which keeps it apart from the targets 1 and 2.
int CUndoManager::GetUndoTarget() const { return CanUndo() ? m_pRecord->GetTarget() : 0; }

int CUndoManager::GetRedoTarget() const { return CanRedo() ? m_pRecord->GetTarget() : 0; }

void CUndoManager::AddCount(int n) {
    if (m_pRecord) m_pRecord->AddCount(n);
}

void CUndoManager::SetWindow(const CDPoint& a, const CDPoint& b) {
    // The base record ignores the window; CUndoThreePoint stores it and picks that area again
    // before each undo and redo.
    if (m_pRecord) m_pRecord->SetWindow(a, b);
}

}  // namespace tw::document
