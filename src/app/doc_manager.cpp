/*
 * Owns the open drawings, each in an entry that pairs the document with its frame. Opening makes
 * the document, then its frame and view, then fills the document, and Add records the pair once
 * that has succeeded; after a failure the frame is deleted before the document. Closing is driven
 * by the frame: its destroyed signal calls Destroy, which drops the entry and frees the document.
 * Activation comes from the MDI area and is passed on to the frames and, as activeDocumentChanged,
 * to listeners.
 */
#include "app/doc_manager.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QMdiArea>
#include <algorithm>

#include "app/child_frame.h"
#include "app/shell_hooks.h"
#include "document/sdr_doc.h"
#include "platform/message/message_sink.h"
#include "platform/ui/string_table.h"
#include "tools/tool_services.h"

namespace tw::app {

std::string CDocTemplate::GetDocString(DocStringIndex index) const {
    const std::string s = ui::StringTable::Program().Get(resourceId_);
    std::size_t start = 0;
    for (int i = 0; i < index; ++i) {
        const std::size_t lf = s.find('\n', start);
        if (lf == std::string::npos) return {};
        start = lf + 1;
    }
    // For "A\nB\nC" and index 1, start is 2 and the next line feed is at 3, which gives "B". For
    // the last part find returns npos, and the count is then large enough for substr to run to the
    // end.
    return s.substr(start, s.find('\n', start) - start);
}

DocManager::DocManager(QMdiArea& area, CDocTemplate docTemplate, QObject* parent)
    : QObject(parent), area_(area), template_(docTemplate) {
    connect(&area_, &QMdiArea::subWindowActivated, this, &DocManager::OnSubWindowActivated);
}

// The frames must be deleted while this object still receives their destroyed signals, or Destroy
// would not run for their drawings.
DocManager::~DocManager() { CloseAllDocuments(); }

DocManager::Entry* DocManager::FindEntry(const document::CSdrDoc* doc) const {
    for (const auto& e : entries_)
        if (e->doc.get() == doc) return e.get();
    return nullptr;
}

CChildFrame* DocManager::CreateFrame(document::CSdrDoc& doc) {
    auto* frame = new CChildFrame(doc);
    frame->PreCreateWindow();
    frame->setWidget(Hooks().createView(doc, frame));
    // The area is now the frame's parent, but no entry knows the frame yet: until Add records it,
    // a caller that gives up must pass it to DeleteFrame.
    area_.addSubWindow(frame);
    return frame;
}

void DocManager::DeleteFrame(CChildFrame* frame) {
    // The area counts a window added and never shown as the last one active:
    // taking it away would activate another drawing than the one in front.
    const bool hidden = frame->isHidden();
    if (hidden) area_.removeSubWindow(frame);
    // For a recorded frame, Destroy runs inside this delete through the destroyed signal, so the
    // entry is already gone when the next lines run.
    delete frame;
    // A drawing out of sight started its tool as it was made, and the
    // tool's prompt took the status bar: the front drawing's comes back.
    if (hidden) RefreshFrontPrompt();
}

void DocManager::RefreshFrontPrompt() {
    document::CSdrDoc* front = ActiveDocument();
    // Without a front drawing nothing changes. A zero from RefreshPrompt leads to the bar's own
    // prompt and the idle text.
    if (!front || front->Tools().RefreshPrompt(0)) return;
    if (tools::CommandLine* bar = tools::GetCommandLineBar()) bar->UpdatePrompt(0);
    tools::GetToolHost().ShowStatusText("ﾚﾃﾞｨ");
}

document::CSdrDoc* DocManager::Add(std::unique_ptr<document::CSdrDoc> doc, CChildFrame* frame, std::string title,
                                   std::string path) {
    auto entry = std::make_unique<Entry>();
    if (path.empty()) doc->SetTitle(title);
    else doc->SetPathName(path);
    // Read back from the document, because with a path it is SetPathName and not the title
    // argument that decides it.
    entry->title = doc->GetTitle();
    entry->path = std::move(path);
    document::CSdrDoc* raw = doc.get();
    entry->doc = std::move(doc);
    frame->SetTitle(QString::fromStdString(entry->title));
    entry->frame = frame;
    connect(frame, &CChildFrame::closeRequested, this, [this](CChildFrame* f, bool* allow) {
        *allow = closingAll_ || Hooks().saveModified(f->Document());
    });
    // Captures the document and not the frame, which is already half destroyed when this signal
    // comes.
    connect(frame, &QObject::destroyed, this, [this, raw] { Destroy(raw); });
    entries_.push_back(std::move(entry));

    // Runs after the entry is recorded: showing the frame can activate it, and a listener may then
    // look this drawing up.
    frame->InitialUpdateFrame();
    if (!frame->isHidden()) area_.setActiveSubWindow(frame);
    return raw;
}

void DocManager::OnSubWindowActivated(QMdiSubWindow* window) {
    auto* frame = qobject_cast<CChildFrame*>(window);
    if (window == activeFrame_) return;
    auto* previous = qobject_cast<CChildFrame*>(activeFrame_.data());
    // Updated before the calls below, so a nested activation compares with the new window. The old
    // frame is told first, then the listeners, then the new frame.
    activeFrame_ = window;
    if (previous) previous->OnMDIActivate(false, frame, previous);
    emit activeDocumentChanged(frame ? &frame->Document() : nullptr);
    if (frame) frame->OnMDIActivate(true, frame, previous);
}

void DocManager::Destroy(document::CSdrDoc* doc) {
    const auto it = std::find_if(entries_.begin(), entries_.end(), [doc](const auto& e) { return e->doc.get() == doc; });
    // A drawing already removed is ignored; until it is found, the pointer is only compared.
    if (it == entries_.end()) return;
    std::unique_ptr<Entry> entry = std::move(*it);
    // Taken off the list before the document closes, so whatever OnCloseDocument sets off no
    // longer finds it among the open drawings.
    entries_.erase(it);
    if (document::GetActiveSdrDoc() == doc) document::SetActiveSdrDoc(nullptr);
    entry->doc->OnCloseDocument();
    // The document is freed here; from now on doc serves only as an address to compare with.
    entry.reset();
    if (entries_.empty()) {
        emit activeDocumentChanged(nullptr);
        // The last tool's prompt would stay for a drawing no longer there.
        tools::GetToolHost().ShowStatusText("ﾚﾃﾞｨ");
    } else if (doc == activeOutOfSight_) {
        // The front window's drawing is the active one again, its tool's
        // prompt and raster back, as when its window is activated anew.
        emit activeDocumentChanged(ActiveDocument());
        // Called by hand because the front window stayed active in the MDI area throughout, so no
        // activation signal will come.
        if (CChildFrame* front = ActiveFrame()) front->OnMDIActivate(true, front, nullptr);
    }
    if (doc == activeOutOfSight_) activeOutOfSight_ = nullptr;
}

document::CSdrDoc* DocManager::OnFileNew() {
    auto doc = std::make_unique<document::CSdrDoc>();
    CChildFrame* frame = CreateFrame(*doc);
    if (!doc->OnNewDocument()) {
        DeleteFrame(frame);
        return nullptr;
    }
    // Counted up only after success, so a failed new drawing does not use up a number.
    std::string title = template_.GetDocString(CDocTemplate::docName) + std::to_string(++untitledCount_);
    document::CSdrDoc* raw = Add(std::move(doc), frame, std::move(title), {});
    // A conversion's drawing, out of sight, is the active document while the
    // conversion fills and exports it; the front window stays the user's.
    if (document::g_nOpenMode == 1) {
        document::SetActiveSdrDoc(raw);
        activeOutOfSight_ = raw;
    }
    return raw;
}

document::CSdrDoc* DocManager::OpenDocumentFile(const std::string& path) {
    const QFileInfo info(QString::fromStdString(path));
    const std::string full = info.absoluteFilePath().toStdString();
    const QString canonical = info.canonicalFilePath();
    for (const auto& e : entries_) {
        const std::string& openPath = e->doc->GetPathName();
        const QFileInfo open(QString::fromStdString(openPath));
        // The canonical path also finds a drawing reached through a symbolic link. It is empty for
        // a file that does not exist, and two such empty paths must not count as the same file.
        const bool same = openPath == full || (!canonical.isEmpty() && open.canonicalFilePath() == canonical);
        if (!openPath.empty() && same) {
            if (e->frame) area_.setActiveSubWindow(e->frame);
            return e->doc.get();
        }
    }
    auto doc = std::make_unique<document::CSdrDoc>();
    CChildFrame* frame = CreateFrame(*doc);
    if (!Hooks().openDocument(*doc, full)) {
        DeleteFrame(frame);
        return nullptr;
    }
    document::CSdrDoc* raw = Add(std::move(doc), frame, info.fileName().toStdString(), full);
    emit documentOpened(QString::fromStdString(full));
    return raw;
}

int DocManager::OpenAndReport(const std::string& path) {
    const bool opened = OpenDocumentFile(path) != nullptr;
    // Result -1 means that nothing was opened but g_bTiffPageFlag was set, and no message is shown
    // for it. The flag is cleared below so that it cannot affect the next call.
    const int result = opened ? 1 : document::g_bTiffPageFlag ? -1 : 0;
    if (result == 0) message::MessageBoxId(50015, message::MB_OK | message::MB_ICONERROR);
    document::g_bTiffPageFlag = 0;
    return result;
}

bool DocManager::SaveAllModified() {
    for (document::CSdrDoc* doc : Documents())
        if (!Hooks().saveModified(*doc)) return false;
    return true;
}

bool DocManager::CloseDocument(document::CSdrDoc* doc) {
    Entry* e = FindEntry(doc);
    if (!e || !e->frame) return false;
    // False also when the frame refuses to close.
    return e->frame->close();
}

void DocManager::CloseAllDocuments() {
    closingAll_ = true;
    // Each pass removes an entry, since deleting a frame leads to Destroy. The last entry is
    // fetched anew every time because the list changes underneath.
    while (!entries_.empty()) {
        Entry* e = entries_.back().get();
        if (e->frame) DeleteFrame(e->frame);  // its destruction closes the drawing
        else Destroy(e->doc.get());
    }
    closingAll_ = false;
}

bool DocManager::CloseAllAsking() {
    // Documents() returns a copy, so closing drawings does not disturb the loop; one that vanished
    // meanwhile is skipped below. After a refusal, the drawings already closed stay closed.
    for (document::CSdrDoc* doc : Documents()) {
        if (!FindEntry(doc)) continue;
        if (!Hooks().saveModified(*doc)) return false;
        CloseWithoutAsking(doc);
    }
    return true;
}

void DocManager::CloseWithoutAsking(document::CSdrDoc* doc) {
    Entry* e = FindEntry(doc);
    if (!e) return;
    // Deleting a frame sends no close event, so saveModified is not asked.
    if (e->frame) DeleteFrame(e->frame);  // its destruction closes the drawing
    else Destroy(doc);
}

// Loads the file again even when it is already open, and then marks the second document read-only
// before reading it. Unlike OpenDocumentFile, it emits no documentOpened.
document::CSdrDoc* DocManager::OpenHiddenCopy(const std::string& path) {
    const QFileInfo info(QString::fromStdString(path));
    const std::string full = info.absoluteFilePath().toStdString();
    auto doc = std::make_unique<document::CSdrDoc>();
    for (const auto& e : entries_)
        if (e->doc->GetPathName() == full) doc->m_bReadOnly = 1;
    CChildFrame* frame = CreateFrame(*doc);
    if (!Hooks().openDocument(*doc, full)) {
        DeleteFrame(frame);
        return nullptr;
    }
    return Add(std::move(doc), frame, info.fileName().toStdString(), full);
}

document::CSdrDoc* DocManager::NewDocumentFrom(const std::function<int(document::CSdrDoc&)>& read) {
    auto doc = std::make_unique<document::CSdrDoc>();
    CChildFrame* frame = CreateFrame(*doc);
    if (!doc->OnNewDocument() || !read(*doc)) {
        DeleteFrame(frame);
        return nullptr;
    }
    // Copied before Add, which takes the document over and, given no path, sets only its title.
    std::string title = doc->GetTitle(), path = doc->GetPathName();
    document::CSdrDoc* raw = Add(std::move(doc), frame, title, {});
    // Add named it by its title: the path it was given comes back, without
    // a word to the recent-file list.
    raw->SetPathName(path);
    // Set after the path, because SetPathName can change the title, as Add relies on.
    raw->SetTitle(title);
    PathNameChanged(*raw);
    return raw;
}

std::vector<document::CSdrDoc*> DocManager::Documents() const {
    std::vector<document::CSdrDoc*> docs;
    for (const auto& e : entries_) docs.push_back(e->doc.get());
    return docs;
}

CChildFrame* DocManager::ActiveFrame() const { return qobject_cast<CChildFrame*>(area_.activeSubWindow()); }

// Goes by the front window, so a drawing made out of sight is not returned even while it is the
// active document elsewhere.
document::CSdrDoc* DocManager::ActiveDocument() const {
    CChildFrame* f = ActiveFrame();
    return f ? &f->Document() : nullptr;
}

CChildFrame* DocManager::FrameOf(const document::CSdrDoc* doc) const {
    Entry* e = FindEntry(doc);
    return e ? e->frame.data() : nullptr;
}

std::string DocManager::Title(const document::CSdrDoc* doc) const {
    Entry* e = FindEntry(doc);
    return e ? e->doc->GetTitle() : std::string();
}

std::string DocManager::PathName(const document::CSdrDoc* doc) const {
    Entry* e = FindEntry(doc);
    return e ? e->doc->GetPathName() : std::string();
}

// Refreshes the entry's copies and the frame's title; Title and PathName read the document itself.
void DocManager::PathNameChanged(document::CSdrDoc& doc) {
    Entry* e = FindEntry(&doc);
    if (!e) return;
    e->title = doc.GetTitle();
    e->path = doc.GetPathName();
    if (e->frame) e->frame->SetTitle(QString::fromStdString(e->title));
}

}  // namespace tw::app
