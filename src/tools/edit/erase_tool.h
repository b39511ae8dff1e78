// The freehand raster erase (33388): strokes drawn with the mouse erase the
// active layer's black pixels under an eraser of the document's eraser size,
// while the zoomed pixel editor (325) stays open beside the drawing.
#pragma once

#include <memory>
#include <vector>

#include "dialogs/bitmap_eraser_dialog.h"
#include "tools/operate.h"

struct RastGC;

namespace tw::tools {

inline constexpr int kCmdErase = 33388;

// The press that may still turn into a click: one for the program, since
// mouse input comes one event at a time. A timer of half the double-click
// interval clears it.
class PendingClick {
public:
    static PendingClick& Get();
    void Start();
    void Kill();
    bool Pending() const { return pending_; }
    // Tests: as if the timer had fired.
    void Expire() { Kill(); }

private:
    bool pending_ = false;
    int generation_ = 0;
};

class COpErase : public VCZOperate {
public:
    COpErase();
    ~COpErase() override;

    std::string GetToolName() const override { return "消去"; }
    std::string GetStepCaption() const override { return "消去実行"; }
    std::string GetStepPrompt() const override { return "ラスタ図形上をドラッグしてください。"; }
    int Begin(document::CSdrDoc* doc, int commandId) override;
    void End() override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnLButtonDblClk(unsigned flags, gdi::Point mouse, ToolView* view) override;
    int OnLButtonDown(unsigned flags, gdi::Point mouse, ToolView* view) override;
    int OnHover(unsigned flags, gdi::Point mouse, ToolView* view) override;
    int OnLButtonUp(unsigned flags, gdi::Point mouse, ToolView* view) override;
    int GetPointKind() override { return 5; }

    dialogs::CDlgBitmapEraser& Editor() { return *m_editor; }

    std::vector<gdi::Point> m_points;  // client points of the stroke
    int m_bStroke = 0;

private:
    void EraseStroke();
    void KeepEditorPlace();

    std::unique_ptr<dialogs::CDlgBitmapEraser> m_editor;
    RastGC* m_hGC = nullptr;
};

namespace erase_testing {
// Forgets a pending click.
void ResetPendingClick();
}  // namespace erase_testing

}  // namespace tw::tools
