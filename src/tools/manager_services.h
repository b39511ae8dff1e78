// What the tool manager reaches beyond the document: the main window (its
// context menus, posted commands, the other open drawings), the dialogs of
// the correction and scale commands, and the document's transformed
// selection preview. The application installs its host at start-up; the
// defaults serve a program without those parts (the dialogs answer cancel).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/types.h"

namespace tw::gdi {
class Dc;
}
namespace tw {
class CElement;
}
namespace tw::document {
class CSdrDoc;
class ToolView;
}

namespace tw::tools {

using document::ToolView;

// The coordinate-management dialog's record: the scale, the unit (the
// dialog takes no part in it), the survey origin values and the coordinate
// origin, in the dialog's order.
struct CoordValues {
    int scaleDen = 1;
    int scaleNum = 1;
    int unit = 2;
    int originX = 0, originY = 0;
    double coordX = 0.0, coordY = 0.0;  // sheet mm
    double coordThird = 0.0;
    int coordMode = 0;
};
// The record of doc's own values, as the dialog starts from them.
CoordValues CoordValuesOf(const document::CSdrDoc& doc);

// Results of the coordinate-management dialog (346).
inline constexpr int kCoordManageOk = 0;
inline constexpr int kCoordManageCancel = 2;
inline constexpr int kCoordManageMeasure = 3;
inline constexpr int kCoordManagePick = 4;
inline constexpr int kCoordManageThreePoints = 5;

class ManagerHost {
public:
    virtual ~ManagerHost() = default;

    // Opens context menu menuId (103-106) at a screen point, owned by the
    // main window; a command chosen arrives later as an ordinary command.
    // False when there is no main window.
    virtual bool ShowContextMenu(int menuId, const gdi::Point& screen) {
        (void)menuId;
        (void)screen;
        return false;
    }
    // Queues a command to the main window: it runs once the caller has
    // returned to the event loop.
    virtual void PostCommand(int id) { (void)id; }
    // Ends the pick filter of every open drawing but doc.
    virtual void ClearOtherSelections(document::CSdrDoc& doc) { (void)doc; }

    // The active view keeps its zoom and centre to go back to later.
    virtual void SaveActiveViewZoom() {}

    // The coordinate-management dialog (346) on the document showing values;
    // one of the kCoordManage results, values holding the dialog's fields.
    virtual int RunCoordManageDialog(document::CSdrDoc& doc, CoordValues& values) {
        (void)doc;
        (void)values;
        return kCoordManageCancel;
    }
    // The grid-interval dialog (324); true on OK (the intervals are set).
    virtual bool RunGridIntervalDialog(document::CSdrDoc& doc) {
        (void)doc;
        return false;
    }
    // The grid-correction dialog (384) with the grid intervals; true on OK.
    virtual bool RunGridCorrectDialog(document::CSdrDoc& doc, int gridX, int gridY) {
        (void)doc;
        (void)gridX;
        (void)gridY;
        return false;
    }
    // The scale dialog (344); true when its measure button closed it.
    // proposal, when given, is the fraction (numerator, denominator) a
    // measurement found, shown in place of the drawing's scale.
    virtual bool RunScaleDialog(document::CSdrDoc& doc, const double* proposal) {
        (void)doc;
        (void)proposal;
        return false;
    }

    // The layer dialogs of the layer commands. Add (305): name (code page
    // 932 bytes) and swatch in and out; true on OK.
    virtual bool RunLayerAddDialog(std::string& name, int& swatch) {
        (void)name;
        (void)swatch;
        return false;
    }
    // Choice (381) under a caption (UTF-8): the chosen layer index, -1 on cancel.
    virtual int RunLayerSelectDialog(document::CSdrDoc& doc, const char* caption) {
        (void)doc;
        (void)caption;
        return -1;
    }
    // Settings (342) with the active layer's 1-based number in and out; true
    // on OK (the layer records are written then).
    virtual bool RunLayerSetDialog(document::CSdrDoc& doc, int& activeNumber) {
        (void)doc;
        (void)activeNumber;
        return false;
    }
    // The object panel "オブジェクトパネル" on the entities with their list
    // indices, the first-selected one leading; the panel applies its edits
    // under its own record. Answers the dialog's result (2: not shown).
    virtual int RunObjectPanel(document::CSdrDoc& doc, const std::vector<CElement*>& entities,
                               const std::vector<int>& indices, ToolView* view) {
        (void)doc;
        (void)entities;
        (void)indices;
        (void)view;
        return 2;
    }

    // The document draws its selection, transformed as the current tool
    // says, in XOR through dc: drawn twice it is gone.
    virtual void DrawSelectionPreview(document::CSdrDoc& doc, gdi::Dc* dc, ToolView* view) {
        (void)doc;
        (void)dc;
        (void)view;
    }
};

// Installs host (null: the defaults); the caller keeps ownership.
void InstallManagerHost(ManagerHost* host);
ManagerHost& GetManagerHost();

}  // namespace tw::tools
