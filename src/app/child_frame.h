// CChildFrame: the window of one drawing in the main frame's MDI area. It
// cascades and places itself for a new drawing, is shown maximised, tells
// the document when it becomes active or stops being active, and keeps the
// view fitted when it changes size.
#pragma once

#include <QMdiSubWindow>

#include "view/view_frame.h"

class QMdiArea;

namespace tw::document {
class CSdrDoc;
}
namespace tw::view {
class CSdrView;
}

namespace tw::app {

class CChildFrame : public QMdiSubWindow, public view::ViewFrame {
    Q_OBJECT
public:
    explicit CChildFrame(document::CSdrDoc& doc, QWidget* parent = nullptr);
    // The view goes first: it may still speak to its drawing as it ends.
    ~CChildFrame() override { delete widget(); }

    document::CSdrDoc& Document() const { return doc_; }
    QWidget* View() const { return widget(); }
    view::CSdrView* SdrView() const;
    // The drawing's title, shown on the frame while it is not maximised (the
    // main frame's own title names the active drawing).
    void SetTitle(const QString& title);
    const QString& Title() const { return title_; }

    // The cascade of a new frame: the n-th open drawing (n counted from 1,
    // in rounds of five) 16 pixels further down and right, sized to 11/12 of
    // the main window with a sheet's landscape proportion, the caption
    // height and 16 pixels allowed for.
    static QRect CascadeRect(int openDocuments, const QRect& mainClient, int captionHeight);
    // The normal place of the count-th placed frame (in rounds of four) in
    // the MDI client area, frameAndCaption pixels per step.
    static QRect PlacementRect(int count, const QRect& mdiClient, int frameAndCaption);

    // The place of the index-th (from 0) of count windows that 重ねて表示
    // cascades in area: step pixels further down and right each, all as
    // large as the area less the offsets of their round; a round holds as
    // many windows as keep half the area's smaller side.
    static QRect CascadeWindowRect(int index, int count, const QRect& area, int step);
    // 重ねて表示: the area's shown windows that are not minimised, cascaded
    // in the order they were made, the active one last and on top.
    static void CascadeWindows(QMdiArea& area);

    // Sizes a new frame by the cascade (before its drawing is made).
    void PreCreateWindow();
    // Places the frame of a new or opened drawing: the next normal place, or
    // hidden at (-1000, -1000)-(1, 1) while the open mode is 1.
    void PlaceNewWindow(int showCommand) override;
    // 0 hidden, 1 normal, 3 maximised; the normal (restored) rectangle.
    int ShowCommand() const { return showCommand_; }
    const QRect& NormalRect() const { return normal_; }
    // Shows the placed frame maximised (unless placed hidden or made while
    // the open mode is 1) and lets the view fit the sheet.
    void InitialUpdateFrame();
    // activate: this frame becomes the active one (true) or stops being it.
    void OnMDIActivate(bool activate, CChildFrame* activated, CChildFrame* deactivated);

signals:
    void closeRequested(CChildFrame* frame, bool* allow);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void OnSize();

    document::CSdrDoc& doc_;
    QString title_;
    int showCommand_ = 1;
    bool neverShown_ = true;
    QRect normal_;
};

}  // namespace tw::app
