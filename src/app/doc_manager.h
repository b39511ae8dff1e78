// The document template (resource 101) and the open drawings: each a
// CSdrDoc in a child frame of the main frame's MDI area with its view.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMdiArea;
class QMdiSubWindow;

namespace tw::document {
class CSdrDoc;
}

namespace tw::app {

class CChildFrame;

class CDocTemplate {
public:
    enum DocStringIndex { windowTitle, docName, fileNewName, filterName, filterExt, regFileTypeId, regFileTypeName };
    explicit CDocTemplate(unsigned resourceId = 101) : resourceId_(resourceId) {}
    unsigned ResourceId() const { return resourceId_; }
    // The part of the template string (its seven parts split at line feeds).
    std::string GetDocString(DocStringIndex index) const;

private:
    unsigned resourceId_;
};

class DocManager : public QObject {
    Q_OBJECT
public:
    DocManager(QMdiArea& area, CDocTemplate docTemplate, QObject* parent = nullptr);
    ~DocManager() override;

    const CDocTemplate& Template() const { return template_; }

    // The new-file command: a new drawing, or null when the document
    // declined (the program's first new drawing does, so it starts with none).
    document::CSdrDoc* OnFileNew();
    // Opens a file, or activates the drawing that already shows it; null when
    // the document could not read it (it has said why).
    document::CSdrDoc* OpenDocumentFile(const std::string& path);

    // OpenDocumentFile as the commands run it: 1 opened; 0 failed, with
    // message 50015; -1 ended without a message (a page choice cancelled).
    // The open-failure mark is reset after every attempt.
    int OpenAndReport(const std::string& path);

    // Asks every modified drawing to be saved; false when the user cancelled.
    bool SaveAllModified();
    // Closes one drawing after its save question; false when cancelled.
    bool CloseDocument(document::CSdrDoc* doc);
    // Closes every drawing without asking.
    void CloseAllDocuments();
    // Close all as the command runs it: each drawing in turn after its save
    // question; false at the first one cancelled (those before it are closed).
    bool CloseAllAsking();
    // Closes one drawing without asking.
    void CloseWithoutAsking(document::CSdrDoc* doc);
    // A drawing of its own read from path into a hidden window, even when the
    // file is open already (read-only then, without locks); null when it
    // could not be read.
    document::CSdrDoc* OpenHiddenCopy(const std::string& path);
    // A new drawing made in backup mode and filled by read (which answers
    // 1 when it could); shown under the title it ends with. Null when the
    // drawing or its window could not be made.
    document::CSdrDoc* NewDocumentFrom(const std::function<int(document::CSdrDoc&)>& read);

    std::vector<document::CSdrDoc*> Documents() const;
    document::CSdrDoc* ActiveDocument() const;
    CChildFrame* FrameOf(const document::CSdrDoc* doc) const;
    CChildFrame* ActiveFrame() const;
    // "TraceWrt<n>" for a new drawing, the file name for an opened one.
    std::string Title(const document::CSdrDoc* doc) const;
    std::string PathName(const document::CSdrDoc* doc) const;
    // A drawing was saved under another name: its frame shows the new title.
    void PathNameChanged(document::CSdrDoc& doc);

signals:
    void activeDocumentChanged(document::CSdrDoc* doc);
    void documentOpened(const QString& path);

private:
    struct Entry {
        std::unique_ptr<document::CSdrDoc> doc;
        QPointer<CChildFrame> frame;
        std::string title;
        std::string path;
    };
    Entry* FindEntry(const document::CSdrDoc* doc) const;
    // The frame and view of a drawing about to be made or read, as the
    // template makes them before the document's own creation runs.
    CChildFrame* CreateFrame(document::CSdrDoc& doc);
    document::CSdrDoc* Add(std::unique_ptr<document::CSdrDoc> doc, CChildFrame* frame, std::string title,
                           std::string path);
    // Deletes a frame, and so closes its drawing, without changing the window in front.
    void DeleteFrame(CChildFrame* frame);
    // The active drawing's tool shows its prompts again.
    void RefreshFrontPrompt();
    void Destroy(document::CSdrDoc* doc);
    void OnSubWindowActivated(QMdiSubWindow* window);

    QMdiArea& area_;
    CDocTemplate template_;
    std::vector<std::unique_ptr<Entry>> entries_;
    int untitledCount_ = 0;
    bool closingAll_ = false;
    // A sub-window, not the frame: it may be past the frame's destructor
    // when the area activates another.
    QPointer<QMdiSubWindow> activeFrame_;
    // The conversion's drawing while it is the active one without a window.
    const document::CSdrDoc* activeOutOfSight_ = nullptr;
};

}  // namespace tw::app
