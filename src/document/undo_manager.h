// The single-level undo store of a document: one record of the last change,
// the four ready flags and the four raster scratch files of this store.
#pragma once

#include <memory>
#include <string>

#include "geometry/point.h"

struct CRasterLayer;

namespace tw {
class CElemList;
}  // namespace tw

namespace tw::document {

class CSdrDoc;
class CUndoManager;

// The second argument of BeginUndo: an integer, or a pointer to the value a
// kind documents (undo_records.h lists them).
struct UndoArg {
    long value = 0;
    const void* ptr = nullptr;
    UndoArg() = default;
    UndoArg(int v) : value(v) {}  // NOLINT: an integer argument reads as one
    UndoArg(const void* p) : ptr(p) {}  // NOLINT
};

// One recorded change. Undo and Redo set the store's ready flags; a step
// whose list or layer operation fails leaves nothing to undo or redo.
class CUndoRecord {
public:
    explicit CUndoRecord(CUndoManager* manager) : m_pManager(manager) {}
    virtual ~CUndoRecord() = default;
    CUndoRecord(const CUndoRecord&) = delete;
    CUndoRecord& operator=(const CUndoRecord&) = delete;

    virtual int GetKind() const = 0;
    // The "before" snapshot; 0 refuses the record.
    virtual int Begin(const UndoArg& arg) {
        (void)arg;
        return 1;
    }
    // The "after" snapshot at commit; 0 refuses it.
    virtual int End() { return 1; }
    virtual int Undo() = 0;
    virtual int Redo() = 0;
    virtual void AddCount(int n) { (void)n; }
    virtual void SetWindow(const CDPoint& a, const CDPoint& b) {
        (void)a;
        (void)b;
    }
    virtual void Retract() {}
    // What Undo and Redo touch: 1 entities, 2 raster.
    virtual int GetTarget() const { return 1; }

protected:
    CUndoManager* m_pManager;
};

class CUndoManager {
public:
    // Creates the four scratch files in this copy's scratch folder; the
    // first that cannot be made shows message 50011 and leaves it and the
    // ones after it without a name.
    explicit CUndoManager(CSdrDoc* doc);
    // Deletes the four files, then the record.
    ~CUndoManager();
    CUndoManager(const CUndoManager&) = delete;
    CUndoManager& operator=(const CUndoManager&) = delete;

    // Opens a record of kind (1-62) and takes its "before" snapshot. 0 when
    // the kind is unknown or the snapshot fails: then no record is left and
    // there is nothing to undo. Paste kinds stay open for the move that
    // follows them (12 with 15, 20 with 22) and polyline splits (53) share
    // one record.
    int BeginUndo(int kind, const UndoArg& arg = {}, int count = 1);
    // Commits (ok set) or drops the record; a commit whose "after" snapshot
    // fails leaves nothing to undo. Nothing happens without a record.
    void EndUndo(int ok);
    // BeginUndo for a change that may turn out never to have started (a
    // recognition whose library cannot start): the record it replaces, its
    // flags and the store's files are kept until the next EndUndo, Clear or
    // BeginUndo, so that RestorePrevious can put them back.
    int BeginUndoKeepingPrevious(int kind, const UndoArg& arg = {}, int count = 1);
    // Drops the open record and puts back the step BeginUndoKeepingPrevious
    // replaced, as it stood.
    void RestorePrevious();
    int Undo();
    int Redo();
    void Clear();
    int CanUndo() const;
    int CanRedo() const;
    int GetUndoTarget() const;
    int GetRedoTarget() const;
    int GetCommandId() const { return m_nCommandId; }
    void AddCount(int n);
    void SetWindow(const CDPoint& a, const CDPoint& b);
    // The current record (null when none), for Retract.
    CUndoRecord* GetRecord() const { return m_pRecord.get(); }

    CSdrDoc* GetDoc() const { return m_pDoc; }
    // The active layer's record, read from the document at each call so it
    // stays right whatever happened to the layer table.
    CRasterLayer* GetLayer() const;
    CElemList* GetList() const;

    int m_nSavedPickAction = 0;
    int m_bUndoReady = 0;
    int m_bUndoPick = 0;
    int m_bRedoReady = 0;
    int m_bRedoPick = 0;
    std::string m_strImageFile[2];
    std::string m_strPickFile[2];
    int m_nCommandId = 0;
    int m_nCount = 0;
    int m_nSrcLayer = 0;
    int m_nDstLayer = 0;

private:
    void ClearFlags() { m_bUndoReady = m_bUndoPick = m_bRedoReady = m_bRedoPick = 0; }
    // The step BeginUndoKeepingPrevious replaced; each file's copy, empty
    // when that file did not exist.
    struct Kept {
        std::unique_ptr<CUndoRecord> record;
        int savedPickAction = 0, undoReady = 0, undoPick = 0, redoReady = 0, redoPick = 0;
        int commandId = 0, count = 0;
        std::string copies[4];
        bool held = false;
    };
    void DropKept();
    // Deletes the record; one that is running its Undo or Redo lives until that returns.
    void DropRecord();
    int Step(bool undo);

    CSdrDoc* m_pDoc;
    std::unique_ptr<CUndoRecord> m_pRecord;
    const CUndoRecord* m_pRunning = nullptr;
    std::unique_ptr<CUndoRecord> m_pRetired;
    Kept m_kept;
};

// The record of a kind, or null for a kind outside 1-62.
std::unique_ptr<CUndoRecord> CreateUndoRecord(int kind, CUndoManager* manager);

}  // namespace tw::document
