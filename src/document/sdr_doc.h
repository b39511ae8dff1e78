// CSdrDoc: one open drawing. It owns the layer table (1 to 64 raster layer
// records), the one entity list of every layer, the selection record, the
// sheet and its resolution and scale, the survey coordinate system, the undo
// store and the tool manager. Lengths are millimetres of the sheet, y down,
// unless a name says pixels (dots of the layer images).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/doc_services.h"
#include "document/raster_layer.h"
#include "document/undo_manager.h"
#include "entities/draw_context.h"
#include "entities/elem_list.h"
#include "geometry/point.h"
#include "platform/fileio/file.h"
#include "platform/fileio/file_lock.h"
#include "platform/gdi/types.h"
#include "settings/active_document.h"

struct MonoBitmapInfo;
class MonoRowsSink;

namespace tw::gdi {
class Dc;
}

namespace tw::document {

// Process-wide mode words read when a document is created.
extern int g_nOpenMode;       // 0 normal, 1 conversion, 2 new scan
extern int g_bBackupRunning;  // 1 while backups are saved or restored
// 1 while the Save command runs, and after an open that needs no further
// message (a page choice cancelled, No to opening a file in use, or a
// document reader that failed and said why): the Open and recent-file
// commands then neither report nor forget the file, and reset it after every
// attempt. Every open starts by clearing it.
extern int g_bTiffPageFlag;

// A layer record owned by the table or by an undo record: made by MakeLayer
// (Init), released once when its owner lets it go (Release).
struct LayerRelease {
    void operator()(CRasterLayer* layer) const;
};
using LayerPtr = std::unique_ptr<CRasterLayer, LayerRelease>;
LayerPtr MakeLayer();

inline constexpr int kMaxLayers = 64;

struct IntSize {
    int cx = 0;
    int cy = 0;
};

// Two rectangles carried with a backup copy of the drawing: left, top,
// right, bottom of each.
struct CBackupRectPair {
    std::int32_t first[4] = {0, 0, 0, 0};
    std::int32_t second[4] = {0, 0, 0, 0};
};

// The undo and redo commands.
inline constexpr int kCmdEditUndo = 57643;
inline constexpr int kCmdEditRedo = 57644;

// One point of the correction grid (a grid intersection strictly inside the
// sheet), as the grid correction and its dialogs read it.
struct CGridPoint {
    int number = 0;                   // 1-based, in sheet order
    int correctionWord = 0;           // the grid correction's own
    CDPoint correctionPoint;          // the grid correction's own
    int correctionSurveyX = 0;        // correctionPoint in survey
    int correctionSurveyY = 0;        // coordinates, for the list
    CDPoint survey;                   // in survey axes, mm
    int surveyX = 0, surveyY = 0;     // integer survey coordinates
    CDPoint sheet;                    // sheet mm
    int flag = 0;                     // 1: the point takes part
};

// A grid line clipped to the sheet, in survey axes (mm).
struct CGridLine {
    CDPoint p1, p2;
};

// A grid intersection in survey axes and on the sheet.
struct CGridCrossing {
    int flag = 0;
    CDPoint survey;
    CDPoint sheet;
};

// The survey system: origin in sheet mm, rotation in radians, y mirrored.
struct SurveyXform {
    double x = 0.0;
    double y = 0.0;
    double angle = 0.0;
    int mirror = 0;
};

class CSdrDoc : public settings::ActiveDocument {
public:
    CSdrDoc();
    ~CSdrDoc() override;
    CSdrDoc(const CSdrDoc&) = delete;
    CSdrDoc& operator=(const CSdrDoc&) = delete;

    // Creation (normal, conversion or backup restore, as g_nOpenMode and
    // g_bBackupRunning say); FALSE leaves no usable document. The very first
    // normal creation of the program only notes that it happened and answers
    // FALSE, so the program starts with no drawing.
    int OnNewDocument();
    // Reads the file at path into this new document, by its extension:
    // ".rvx" and ".rvz", ".rvd" (and a name without extension), any other a
    // raster file (a multi-page TIFF file whole or one page of it). 1 on
    // success, the file then locked; 0 when it could not be read (after the
    // readers' own messages) or the user declined, and the owner then
    // discards the document.
    int OnOpenDocument(const char* path);
    // Writes the drawing to path by its extension: the document formats, or
    // the drawing rendered into a 1-bit raster file. 1 on success; 0 leaves
    // the file on disk, the path name and the modified flag as they were
    // (a file another running copy holds is refused with 50211).
    int OnSaveDocument(const char* path);
    // The close question: 1 to go on closing, 0 to cancel.
    int SaveModified();
    int PromptSaveModified();
    // Save (57603) and Save As (57604).
    void OnFileSave();
    void OnFileSaveAs();
    // Locks the file at path (null or empty: the path name) and, for ".rvd"
    // and a name without extension, its ".rvr", against other running copies.
    // A file another holder keeps makes the document read-only, unlocked.
    void LockFile(const char* path = nullptr);
    // 0 when a file exists at path and may not be written (message 50017
    // when showMessage is set).
    static int CanWriteFile(const char* path, int showMessage);
    // 0 when another running copy (or another drawing of this one) holds a
    // file that a save to path would write (message 50211 when showMessage
    // is set). The document's own locks count: release them first.
    static int CanReplaceFile(const char* path, int showMessage);
    // The path up to its last "/" ("/" for a file of the root).
    static std::string GetFolderOfPath(const std::string& path);
    // A new empty file "TRW*.tif" in this running copy's scratch folder, or
    // "" when none can be made. The caller removes it.
    static std::string MakeTempTiffName();
    // The file the document was read from or last saved as ("" for a new
    // drawing), and the title shown for it.
    const std::string& GetPathName() const { return m_strPathName; }
    void SetPathName(const std::string& path);
    const std::string& GetTitle() const { return m_strTitle; }
    void SetTitle(const std::string& title) { m_strTitle = title; }

    // Releases every layer's raster and the file locks; the owner then
    // destroys the document.
    void OnCloseDocument();

    // 0 not modified, 1 modified, 2 modified with entities that only memory
    // holds (the last save went to a raster file). Marking a modified
    // document 1 keeps 2 while it has entities.
    int IsModified() const { return m_nModified; }
    void SetModifiedFlag(int modified = 1);

    // Layer table.
    int GetLayerCount() const { return static_cast<int>(m_layers.size()); }
    CRasterLayer* GetLayer(int index) const;
    CRasterLayer* GetActiveLayer() const { return GetLayer(m_nCurLayer); }
    int GetCurLayer() const { return m_nCurLayer; }
    void SetActiveLayer(int index, int redraw);
    // name: code page 932 bytes, at most 40 kept; null or empty gives "LAYER<n>".
    int AddLayer(const char* name, int colour, int refreshPicker);
    void DeleteLayer(int index, int refreshPicker);
    void ActivateRaster();
    // The layer-delete undo record moves records out of and into the table.
    LayerPtr TakeLayer(int index);
    void InsertLayer(int index, LayerPtr layer);

    // Views.
    void AddView(DocumentView* view);
    void RemoveView(DocumentView* view);
    const std::vector<DocumentView*>& GetViews() const { return m_views; }
    // The first view that serves tools, null when none does.
    ToolView* FirstToolView() const;
    void UpdateAllViews(DocumentView* sender, long hint = 0, const void* object = nullptr);
    // Sends the view command 33850 (fit the sheet) to every view.
    void RefitViews();

    // Selection.
    int ClearSelection(int redraw);
    int HasSelection(int layer, int withoutGuidelines) const;
    int GetSelectionBounds(CDRect& rect, int layer);
    int GetSelectionCenter(CDPoint& point);
    void SelectEntity(int index);
    int DeselectEntities();
    int DeselectRaster();
    void UpdateGuidelineCount();
    // A child frame of the document stopped being active: the selection is
    // cleared (with the undo store and a redraw when something was selected).
    void OnFrameDeactivate();

    // Tools.
    DocumentTools& Tools() const { return *m_opCmdManager; }
    void SetTools(std::unique_ptr<DocumentTools> tools);
    int GetCurCommandId() const { return m_opCmdManager->GetCurCommandId(); }
    void SelectDefaultTool() { m_opCmdManager->SelectDefaultOperation(); }
    int IsUndoCommandCurrent() const;
    void SetStandardCursor(int systemCursorId);
    void SetCursorResource(int resourceId);
    int ApplyCursor();

    // Coordinates and sizes.
    CDPoint DotsToMm(const CDPoint& dots) const;
    CDRect DotsToMmRect(const CDRect& dots) const;
    CDPoint MmToDots(const CDPoint& mm) const;
    void PointsToPixels(int count, const CDPoint* in, CDPoint* out) const;
    double ApplyUnitFactor(double length) const { return length * m_dDotsPerMmX; }
    double GetScaleRatio() const { return static_cast<double>(m_nScaleNum) / m_nScaleDen; }
    void GetDrawingSize(IntSize& size);
    void GetRasterExtent(CDPoint& extent) const;
    // unit 0-4: mm, cm, m, inch, pixel.
    void GetInputLimits(int unit, double& minimum, double& maximum) const;
    // Survey coordinates are metres.
    void SurveyToDoc(const CDPoint& survey, CDPoint& doc) const;
    void DocToSurvey(const CDPoint& doc, CDPoint& survey) const;
    void DocToSurveyPoint(const CDPoint& doc, int& x, int& y) const;
    void LocalToSurveyPoint(const CDPoint& local, int& x, int& y) const;
    // The sheet the entity copies carry: the active layer's raster in whole mm.
    SheetSize GetSheetSize();

    // Moves (move set) or copies the selection by base point, target point,
    // scale about the target and rotation about the third point; 0 when the
    // undo record could not be opened.
    // angle in radians; the entity transform scales by xScale and is
    // applied when flags is non-zero.
    int TransformSelection(const CDPoint& base, const CDPoint& target, const CDPoint& third, double angle,
                           double xScale, double yScale, int flags, int move);

    // Drawing (doc_draw.cpp). Draw paints the document through ctx: the
    // raster layers, the survey axes and correction grid on the screen, the
    // entities in their unselected and selected passes, a measurement-change
    // tool's direction marks and the current tool's feedback. previewOff: the
    // view's paint, which keeps the transform preview off for its duration.
    // layer: where the view lets the entities be drawn beside the raster.
    void Draw(CDrawContext& ctx, int previewOff, FrameLayer* layer = nullptr);
    // The survey axes symbol and, while a correction grid is held, its
    // labels and lines.
    void DrawCorrectionGrid(CDrawContext& ctx);
    // One layer (raster and entities) fitted into a device rectangle; a
    // negative index draws nothing.
    void DrawLayerPreview(gdi::Dc& dc, const gdi::Rect& device, int layer);
    // The active layer's raster and the selected entities through the
    // preview transform into dc, which the caller prepared (XOR: drawn twice
    // it is gone); every object selected into dc is put back. Drawn for the
    // first view that serves tools; nothing without one.
    void DrawPreview(gdi::Dc* dc);
    // The move-and-resize tool (33389) becomes the current tool: the tool
    // manager's CreateOperation answer.
    int StartOperation();

    // Correction grid (correction_grid.cpp): the grid intersections of the
    // grid interval inside the active layer's sheet, numbered in sheet order.
    void BuildCorrectionGrid();
    // Clips the vertical (or horizontal) line to the quadrilateral corners:
    // its crossings with the four edges whose coordinate along the line lies
    // in [lo, hi]; one crossing is completed by the farther of lo and hi.
    // TRUE when two ends result.
    static int IntersectGridLines(int vertical, double lo, double hi, const CDPoint line[2], const CDPoint corners[4],
                                  CDPoint& p1, CDPoint& p2);
    // Orders crossings by sheet y, then sheet x: true when a comes first.
    static bool CompareGridPoints(const CGridCrossing& a, const CGridCrossing& b);

    // Command routing (doc_commands.cpp): the bar holder's notice, then the
    // tool manager, then the document's own map. code kCmdExecute runs the
    // command (query: only answers whether it would), kCmdUpdate fills
    // state. Non-zero when handled.
    int OnCmdMsg(int id, int code, CmdState* state = nullptr, int query = 0);

    // The editing commands of the map (doc_commands.cpp).
    void OnEditCut();
    void OnEditCopy();
    void OnEditPaste();
    void OnEditDelete();
    // OnEditDelete without its record or redraw: in vector mode the selected
    // entities leave the list (into *taken when given, else destroyed, as
    // nothing else holds them), in raster mode the pick of layer is erased.
    int RemoveSelection(int layer, std::vector<std::unique_ptr<CElement>>* taken = nullptr);
    void OnChangeLineType();
    // Restyles the selected line-capable entities under one record (kind 29);
    // which is passed on to each entity's line-style call (1 type, 2 width).
    void SetSelectionLineStyle(int type, int width, int which);
    void OnGroup(int ungroup);
    void OnArrayCopy();
    // columns x rows copies, dx to the right and dy upwards, in mm.
    void ArrayCopy(int columns, int rows, double dx, double dy);
    void OnScalePick();
    void OnSelectAll();
    void OnSelectNone();
    void OnEscape();
    void OnPickAction(int action);
    // The raster pick of the view's area command (33480): corners in raster pixels.
    void SelectRasterInRect(const CDPoint& a, const CDPoint& b);
    // The picked raster of the active layer vectorized under one record of
    // kind 5 (the pick action "選択時ベクタ化"); whenBegun: only when the
    // record opened. Answers the vectorization's result.
    int VectorizePick(int whenBegun);
    // The selection filter (the speckle filter of raster mode): started
    // again with the settings' size after it changed, or ended (another
    // document's filter switched on, the frame deactivated).
    void RestartFilter();
    void EndFilter();
    // Another document switched its filter: in raster mode the pick goes
    // (with its undo step and a redraw), and the filter ends when it is on.
    void EndPickFilter();
    // ClearSelection without redraw; when it removed something the undo
    // store is cleared and, with redraw, the views updated. Answers it.
    int ClearSelectionAndStore(int redraw);
    // The line-capable selected entities: all but lists, texts and guidelines.
    int LineCapableCount() const;

    // The raster image and vectorize commands (raster_commands.cpp).
    void OnVectorizeFigure();                // 33732
    void OnVectorizePickNoUndo();            // 33741
    void OnVectorizeAll();                   // 33733
    void OnVectorizeText();                  // 33753
    void OnEdgeEdit();                       // 33387
    void OnRasterize();                      // 33386
    void OnSmoothing();                      // 33762
    void OnInvertImage(int waitCursor);      // 33735, 33764
    void OnRotateFlipSelection(int id);      // 33378-33383
    void OnRotateImage(int id);              // 33421, 33424, 33423
    void OnResizeAll();                      // 33740
    // The edge edit's mode word from the settings: 1 without vectorizing the
    // outline, else 2 (CAD) or 4 (MAP); 0x10 with the erase setting.
    static int EdgeEditMode();
    // The selected entities drawn black into the active layer's raster and
    // removed; FALSE after message 50012 or 50027.
    int RasterizeSelection();
    // Turns every layer by angle (radians: pi/2, pi or 3pi/2) with the survey
    // system kept in place on the turned sheet, under one record of kind 4.
    void RotateImages(double angle);
    // Resizes every layer to the dialog's choice (ResizeAllValues of
    // raster_commands.h) under one record of kind 1.
    void ResizeAll(const ResizeAllValues& values);
    // The raster of the layers merged into one TIFF file beside a CAD export
    // (its path with the extension ".tif"); 0 without an active document or
    // when the file could not be written.
    int WriteMergedTiff(const char* exportPath);

    // The CAD export (cad_export.cpp). Writes the drawing to path by its
    // extension: ".dxf"/".dwg" through the DXF writer and the converter
    // program, else the maker's format. TRUE when the target was written;
    // FALSE after message 50016 (or without one when the user declined to
    // overwrite the merged TIFF); the old target then stays as it was.
    int ExportCad(const char* path);
    // Command 33306: the single-file conversion, and its update rule.
    void OnFileConvert();
    int CanFileConvert() const;
    // The path the export's merged TIFF must never overwrite (the drawing
    // the temporary document of the conversion was made from).
    std::string m_strExportSource;
    // Dialog 311 for the circle and arc tools: centre (sheet mm, y down) and
    // radius in and out; TRUE when the user changed either.
    int DoRadiusCenterDialog(CDPoint& centre, double& radius);

    // Undo and redo commands (57643, 57644) and their enabling.
    void OnEditUndo();
    void OnEditRedo();
    int CanUndo() const;
    int CanRedo() const;

    void UnlockFile();

    // Document files (doc_formats.cpp): ".rvx" (version 20031125), ".rvz"
    // (19990901) and ".rvd" (19980918) with its raster companion ".rvr". Each
    // answers 1, or 0 after its message; a target on disk is replaced only by
    // a complete file. The readers fill a document being opened and decide by
    // the version stored, not by the extension.
    int WriteRvx(const char* path);
    int ReadRvx(const char* path);
    int WriteRvz(const char* path);
    int ReadRvz(const char* path);
    int WriteRvd(const char* path);
    int WriteRvr(const char* path);
    int ReadRvd(const char* path);
    // A bottom-up 1-bit bitmap of the active layer's size (layer_dib.cpp).
    // content: 4 raster, 1 entities, 2 selected entities; invert 1 puts black
    // first in the palette and draws only the text entities; all: every
    // visible layer rather than the active one. 0 when it cannot be made.
    int CreateLayerDib(MonoBitmapInfo* info, std::vector<std::uint8_t>* bits, int content, int invert, int all);
    // That bitmap of content with the texts of textContent burnt in a pass of
    // their own (the palette exchanged) and merged in: the picture a raster
    // file is given of the drawing.
    // sink, where given, is told of the rows as they are final.
    int CreateLayerDibWithTexts(MonoBitmapInfo& info, std::vector<std::uint8_t>& bits, int content, int textContent,
                                int all, MonoRowsSink* sink = nullptr);
    // Every page of a TIFF file into its own layer (at most 64), resized to
    // the largest page with each image centred; colours[k] for page k, or
    // null. 0 when the file has no page that loads; *failed (when given)
    // counts the pages that did not load and were left empty.
    int ReadTiffPages(const char* path, const int* colours, int* failed = nullptr);
    // Appends layers 2 to n as further pages to the TIFF file at path, which
    // is replaced only when every page was added.
    int WriteTiffPages(const char* path);

    // The active-document interface below the document.
    double Resolution() const override { return m_dDpiX; }
    void GetScale(int& num, int& den) const override {
        num = m_nScaleNum;
        den = m_nScaleDen;
    }
    void SetScale(int num, int den) override;
    void GetSurveyOrigin(int& x, int& y) const override {
        x = m_ptSurveyOrigin.cx;
        y = m_ptSurveyOrigin.cy;
    }
    void SetSurveyOrigin(int x, int y) override { m_ptSurveyOrigin = {x, y}; }
    void GetCoordOrigin(double& x, double& y, double& third, int& mode) const override;
    void SetCoordOrigin(double x, double y, double third, int mode) override;
    void GetGridInterval(int& x, int& y) const override {
        x = m_nGridX;
        y = m_nGridY;
    }
    void SetGridInterval(int x, int y) override {
        m_nGridX = x;
        m_nGridY = y;
    }
    void GetInputLimits(double& smallest, double& largest) const override { GetInputLimits(0, smallest, largest); }
    tools::VCZOperate* ActiveOperation() const override { return m_opCmdManager->GetCurOperation(); }
    int VectorMode() const override { return m_bVectorMode; }
    int CurrentLayer() const override { return m_nCurLayer; }
    int LayerCount() const override { return GetLayerCount(); }
    bool LayerVisible(int layer) const override;
    int LayerColor(int layer) const override;

    // Members, in the documented order.
    int m_bSaveOnClose = 0;
    ToolCursor m_hToolCursor;
    int m_nSnapResult = 0;
    int m_nMainContourLayer = -1;
    int m_nIndexContourLayer = -1;
    CElemList m_elemList;
    CElemSelection m_selection;
    int m_bPickRemove = 0;
    int m_bVectorMode = 0;
    int m_bPickFilter = 0;
    int m_nPickAction = 0;
    int m_nPaperIndex = 4;
    IntSize m_sizeUserPaper;
    int m_bLandscape = 1;
    double m_dMargin[4] = {0.0, 0.0, 0.0, 0.0};
    IntSize m_sizePaper;
    double m_dDpiX = 200.0;
    double m_dDpiY = 200.0;
    double m_dDotsPerMmX = 0.0;
    double m_dDotsPerMmY = 0.0;
    double m_dScreenFactor = 0.0;
    int m_bDocumentSource = 0;
    int m_nScaleNum = 1;
    int m_nScaleDen = 1;
    IntSize m_ptSurveyOrigin;
    SurveyXform m_surveyXform;
    int m_nGridX = 100;
    int m_nGridY = 100;
    int m_bGridShown = 0;
    std::vector<CGridPoint> m_gridPoints;
    std::vector<CGridLine> m_gridLines;
    std::vector<CGridCrossing> m_gridCrossings;
    std::vector<CDPoint> m_gridSource;
    std::vector<CDPoint> m_gridTarget;
    int m_bGridCorrecting = 0;
    int m_nExportSource = 0;
    int m_bReadOnly = 0;
    double m_dEraserX = 16.0;
    double m_dEraserY = 16.0;
    int m_nEraserWidth = 8;
    int m_nEraserMode = 1;
    int m_nEraserState = 0;
    CUndoManager m_undo;
    CDPoint m_ptLast;
    std::vector<CBackupRectPair> m_rectPairs;
    std::unique_ptr<FileLock> m_fileLock;
    std::unique_ptr<FileLock> m_fileLockRaster;
    // The page chosen when the file was opened (-1: the whole file).
    int m_nTiffPage = -1;

private:
    // Opening and saving (doc_open.cpp, doc_save.cpp).
    int ReadRasterFile(const char* path, bool allPages, int page);
    void FinishOpen();
    int SaveFile(const std::string& path);
    int SaveRaster(const std::string& path, const std::string& ext);
    int RenderForSave(bool keepLayers, MonoBitmapInfo& info, std::vector<std::uint8_t>& bits,
                      MonoRowsSink* sink = nullptr);
    int WriteLayeredTiff(const std::string& path, const MonoBitmapInfo& info, const std::vector<std::uint8_t>& bits);
    int UpdateTiffPage(const std::string& path, const MonoBitmapInfo& info, const std::vector<std::uint8_t>& bits);
    int ExportThroughKit(const std::string& path, int format, const MonoBitmapInfo& info,
                         const std::vector<std::uint8_t>& bits);

    struct FileHeader;
    int ReadDocumentFile(FileObject& file, const char* path, int version);
    int WriteRvxFile(const char* path, int version);
    bool LayersFromFileFit(const FileHeader& header, const char* path);
    int ApplyRaster(const FileHeader& header, const char* path);
    void ApplyNames(const FileHeader& header);
    // Reported: the page writer showed its own message.
    enum class PageWrite { Ok, RenderFailed, Reported, ImportFailed, ExportFailed };
    PageWrite WriteCompanion(FileObject& file);
    PageWrite AppendLayerPages(FileObject& file);
    // 1 for Ok, else 0 after the result's message.
    int ReportCompanion(PageWrite result);
    // merge: bits holds a bitmap of the layer's size, and the drawing is OR-ed
    // into it; -1 when the surface cannot (bits then as they were).
    // textContent >= 0: the text pass of CreateLayerDibWithTexts drawn in
    // the same bands where it can, *textsDrawn then set; sink, where given,
    // is then told of the rows as they are final.
    int CreateLayerDibFor(int index, MonoBitmapInfo* info, std::vector<std::uint8_t>* bits, int content, int invert,
                          int all, bool merge = false, int textContent = -1, bool* textsDrawn = nullptr,
                          MonoRowsSink* sink = nullptr);
    void ReplaceLayers(std::vector<LayerPtr> layers);
    void PlaceSheet();
    void ComputeDotsPerMm();
    void TakeNewDocumentDefaults();
    // The table becomes n fresh records of width x height pixels at the
    // document's resolution; layer 0 active. Answers how many rasters were made.
    int BuildLayers(int n, double width, double height);
    int NewFromActiveDocument();
    int NewNormal();
    void ResetSurvey();
    void ForwardRotation(double x, double y, double& X, double& Y) const;
    void InverseRotation(double X, double Y, double& x, double& y) const;

    std::vector<LayerPtr> m_layers;
    int m_nCurLayer = 0;
    int m_nModified = 0;
    std::unique_ptr<DocumentTools> m_opCmdManager;
    std::vector<DocumentView*> m_views;
    std::string m_strPathName;
    std::string m_strTitle;
};

// The conversion's path completed with the extension of file type 1-6 when
// its file name does not end with one of the six types' extensions.
std::string CompleteConvertPath(const std::string& path, int type);

// The program's start-up makes the new-document request that the first
// OnNewDocument swallows only when it starts without a file; a start that
// makes none says so here, so that the user's first new drawing is made.
void StartupMakesNoNewDocument();

// The ".rvr" companion of a ".rvd" path: its extension replaced, or ".rvr"
// appended when the file name has none.
std::string RvrCompanionPath(const std::string& path);

// 1 when the TIFF file at path has a second image file directory (every
// offset checked against the file), else 0.
int IsMultiPageTiff(const char* path);

// The layers ReadTiffPages makes of path, as the file states them: how many
// pages it reads and the largest width and height among the pages the raster
// kit would import (0 when none). Nothing is decoded.
struct TiffPageLayout {
    int pages = 0;
    double width = 0;
    double height = 0;
};
TiffPageLayout GetTiffPageLayout(const char* path);

// Whether count layers of width x height pixels, a size a file gives, may be
// made together: within the raster kit's pixel limit and, all together, its
// memory budget of import.
bool LayersFit(int count, double width, double height);

namespace document_testing {
// Forgets that the program's first new-document call happened (or notes it).
void SetFirstNewDocumentDone(bool done);
}  // namespace document_testing

}  // namespace tw::document
