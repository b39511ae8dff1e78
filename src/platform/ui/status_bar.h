// The frame's status bar: the message pane (pane 0, the prompt or "ﾚﾃﾞｨ")
// and indicator panes by command id, each sized by its indicator string.
#pragma once

#include <QStatusBar>
#include <vector>

class QLabel;

namespace tw::ui {

class StringTable;

class StatusBar : public QStatusBar {
    Q_OBJECT
public:
    // Id 59393 (its objectName); pane 0 shows the idle text (string 57345).
    StatusBar(const StringTable& strings, QWidget* parent = nullptr);

    // Pane 0 plus one pane per id, in order; each is as wide as its id's
    // string. A pane's objectName is its id.
    void SetIndicators(const std::vector<unsigned>& ids);

    int PaneCount() const { return static_cast<int>(panes_.size()); }
    // -1 for an id without a pane.
    int CommandToIndex(unsigned id) const;
    void SetPaneText(int index, const QString& text);
    QString PaneText(int index) const;
    // The pane's rectangle in the bar's coordinates; empty for a bad index.
    QRect ItemRect(int index) const;
    // The pane under a point of the bar's coordinates, -1 when none.
    int PaneAt(const QPoint& point) const;
    // The message pane back to its idle text.
    void ShowIdleMessage();
    // Pane 0 shows a note that stays until the next command or mouse click
    // (ReleaseNote): the tools' prompts, rewritten as the pointer moves,
    // would take it away before it is read.
    void ShowNote(const QString& text);
    void ReleaseNote();
    bool HasNote() const { return note_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const StringTable& strings_;
    std::vector<unsigned> ids_;
    std::vector<QLabel*> panes_;
    bool note_ = false;
};

}  // namespace tw::ui
