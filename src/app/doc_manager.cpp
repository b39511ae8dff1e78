#include "app/doc_manager.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QMdiArea>
#include <algorithm>

#include "app/shell_hooks.h"
#include "document/sdr_doc.h"
#include "platform/message/message_sink.h"
#include "platform/ui/string_table.h"

namespace tw::app {

std::string CDocTemplate::GetDocString(DocStringIndex index) const {
    const std::string s = ui::StringTable::Program().Get(resourceId_);
    std::size_t start = 0;
    for (int i = 0; i < index; ++i) {
        const std::size_t lf = s.find('\n', start);
        if (lf == std::string::npos) return {};
        start = lf + 1;
    }
    return s.substr(start, s.find('\n', start) - start);
}

ChildFrame::ChildFrame(document::CSdrDoc& doc, QWidget* parent) : QMdiSubWindow(parent), doc_(doc) {
    setAttribute(Qt::WA_DeleteOnClose);
}

void ChildFrame::SetTitle(const QString& title) {
    title_ = title;
    // A maximised sub-window would write its title into the main frame's.
    setWindowTitle(isMaximized() ? QString() : title_);
}

void ChildFrame::changeEvent(QEvent* event) {
    QMdiSubWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) SetTitle(title_);
}

void ChildFrame::closeEvent(QCloseEvent* event) {
    bool allow = true;
    emit closeRequested(this, &allow);
    if (allow) QMdiSubWindow::closeEvent(event);
    else event->ignore();
}

DocManager::DocManager(QMdiArea& area, CDocTemplate docTemplate, QObject* parent)
    : QObject(parent), area_(area), template_(docTemplate) {
    connect(&area_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* w) {
        auto* frame = qobject_cast<ChildFrame*>(w);
        emit activeDocumentChanged(frame ? &frame->Document() : nullptr);
    });
}

DocManager::~DocManager() { CloseAllDocuments(); }

DocManager::Entry* DocManager::FindEntry(const document::CSdrDoc* doc) const {
    for (const auto& e : entries_)
        if (e->doc.get() == doc) return e.get();
    return nullptr;
}

document::CSdrDoc* DocManager::Add(std::unique_ptr<document::CSdrDoc> doc, std::string title, std::string path) {
    auto entry = std::make_unique<Entry>();
    if (path.empty()) doc->SetTitle(title);
    else doc->SetPathName(path);
    entry->title = doc->GetTitle();
    entry->path = std::move(path);
    document::CSdrDoc* raw = doc.get();
    entry->doc = std::move(doc);

    auto* frame = new ChildFrame(*raw);
    frame->setWidget(Hooks().createView(*raw, frame));
    frame->SetTitle(QString::fromStdString(entry->title));
    frame->setObjectName(QStringLiteral("ChildFrame"));
    entry->frame = frame;
    connect(frame, &ChildFrame::closeRequested, this, [this](ChildFrame* f, bool* allow) {
        *allow = closingAll_ || Hooks().saveModified(f->Document());
    });
    connect(frame, &QObject::destroyed, this, [this, raw] { Destroy(raw); });
    entries_.push_back(std::move(entry));

    area_.addSubWindow(frame);
    frame->showMaximized();
    area_.setActiveSubWindow(frame);
    return raw;
}

void DocManager::Destroy(document::CSdrDoc* doc) {
    const auto it = std::find_if(entries_.begin(), entries_.end(), [doc](const auto& e) { return e->doc.get() == doc; });
    if (it == entries_.end()) return;
    std::unique_ptr<Entry> entry = std::move(*it);
    entries_.erase(it);
    if (document::GetActiveSdrDoc() == doc) document::SetActiveSdrDoc(nullptr);
    entry->doc->OnCloseDocument();
    entry.reset();
    if (entries_.empty()) emit activeDocumentChanged(nullptr);
}

document::CSdrDoc* DocManager::OnFileNew() {
    auto doc = std::make_unique<document::CSdrDoc>();
    if (!doc->OnNewDocument()) return nullptr;
    std::string title = template_.GetDocString(CDocTemplate::docName) + std::to_string(++untitledCount_);
    return Add(std::move(doc), std::move(title), {});
}

document::CSdrDoc* DocManager::OpenDocumentFile(const std::string& path) {
    const QFileInfo info(QString::fromStdString(path));
    const std::string full = info.absoluteFilePath().toStdString();
    const QString canonical = info.canonicalFilePath();
    for (const auto& e : entries_) {
        const std::string& openPath = e->doc->GetPathName();
        const QFileInfo open(QString::fromStdString(openPath));
        const bool same = openPath == full || (!canonical.isEmpty() && open.canonicalFilePath() == canonical);
        if (!openPath.empty() && same) {
            if (e->frame) area_.setActiveSubWindow(e->frame);
            return e->doc.get();
        }
    }
    auto doc = std::make_unique<document::CSdrDoc>();
    if (!Hooks().openDocument(*doc, full)) return nullptr;
    document::CSdrDoc* raw = Add(std::move(doc), info.fileName().toStdString(), full);
    emit documentOpened(QString::fromStdString(full));
    return raw;
}

int DocManager::OpenAndReport(const std::string& path) {
    const bool opened = OpenDocumentFile(path) != nullptr;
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
    return e->frame->close();
}

void DocManager::CloseAllDocuments() {
    closingAll_ = true;
    while (!entries_.empty()) {
        Entry* e = entries_.back().get();
        if (e->frame) delete e->frame.data();  // its destruction closes the drawing
        else Destroy(e->doc.get());
    }
    closingAll_ = false;
}

std::vector<document::CSdrDoc*> DocManager::Documents() const {
    std::vector<document::CSdrDoc*> docs;
    for (const auto& e : entries_) docs.push_back(e->doc.get());
    return docs;
}

ChildFrame* DocManager::ActiveFrame() const { return qobject_cast<ChildFrame*>(area_.activeSubWindow()); }

document::CSdrDoc* DocManager::ActiveDocument() const {
    ChildFrame* f = ActiveFrame();
    return f ? &f->Document() : nullptr;
}

ChildFrame* DocManager::FrameOf(const document::CSdrDoc* doc) const {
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

void DocManager::PathNameChanged(document::CSdrDoc& doc) {
    Entry* e = FindEntry(&doc);
    if (!e) return;
    e->title = doc.GetTitle();
    e->path = doc.GetPathName();
    if (e->frame) e->frame->SetTitle(QString::fromStdString(e->title));
}

}  // namespace tw::app
