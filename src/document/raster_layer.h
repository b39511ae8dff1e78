// CRasterLayer: the program's record of one raster layer. It owns the
// layer's four engine image words between operations and lends them to the
// one raster engine for each operation (swap in, no display, full zoom,
// commands, swap out). The image words are in-memory handles only; they are
// never written to files.
//
// A plain record: the document keeps records in one block, grows it by
// reallocation and initialises each new record with Init (no constructor
// runs). Destroy does what the record's destructor does for the copies undo
// records keep.
#pragma once

#include <cstdint>

#include "platform/rasterkit/rasterkit.h"

namespace tw {
class CElemList;
struct CDrawContext;
}  // namespace tw
namespace tw::gdi {
class Dc;
struct Rect;
}  // namespace tw::gdi
struct reditLinePick;
struct reditArcPick;
struct reditCirclePick;
struct RasterLineData;
struct RasterArcData;
struct RasterCircleData;

struct CRasterLayer {
    TPicture* m_hCurrent;
    TPicture* m_hSelection;
    TPicture* m_hWork1;
    TPicture* m_hWork2;
    std::uint32_t m_bNoDisplay;
    std::int32_t m_nColor;
    std::int32_t m_nVisible;  // bit 0: shown
    char m_szName[41];
    std::int32_t m_bHasSelection;
    std::int32_t m_bEmpty;

    CRasterLayer* Init();
    void SwapIn() const;
    CRasterLayer* SwapOut();
    int SetNoDisplay() const;
    int SetFullZoom() const;
    CRasterLayer* Release();
    // The destructor's steps for a layer copy held by an undo record.
    void Destroy();

    void GetPixelSize(double* width, double* height) const;
    // first = column resolution, second = row resolution.
    void GetResolution(double* first, double* second) const;
    // Whole millimetres: the width with the column (x) resolution, the
    // height with the row (y) resolution; 0 becomes 1.
    struct SizeMM {
        int width;
        int height;
    };
    SizeMM* GetSizeMM(SizeMM* out);
    void GetMMPerPixel(double* x, double* y) const;
    int GetPickImageBounds(double* x1, double* y1, double* x2, double* y2) const;
    // The same narrowed to the picked pixels themselves (first and last
    // black column and row); all four 0 for an empty pick.
    int GetPickPixelBounds(double* x1, double* y1, double* x2, double* y2) const;
    int IsEmpty() const { return m_bEmpty; }
    int HasSelection() const { return m_hSelection ? m_bHasSelection : 0; }
    int TestBlank() const;
    void UpdateSelectionFlag();
    // Orders the corners and clamps them to the current image.
    void ClipToImage(double* x1, double* y1, double* x2, double* y2) const;

    // Display (layer_display.cpp). collect: 1 starts a run collection, -1
    // (Draw, DrawRuns: below 0) stops it, 0 leaves it as it is. Draw uses the
    // context's sheet, dots per unit and band top, and draws nothing in the
    // vector pass after printed raster bands.
    void Draw(const tw::CDrawContext& context, int collect);
    void DrawRuns(tw::gdi::Dc& dc, const gExtents& viewport, const tw::gdi::Rect& canvas, int collect);
    // Black on white; mode 1 leaves only the unselected pixels black, mode 2
    // only the selected ones. Null rectangles: the whole image.
    void DrawToDC(tw::gdi::Dc& dc, const gExtents* source, const tw::gdi::Rect* target, int mode);

    // Selection by shape (shape_select.cpp): 1 when the shape command
    // succeeded; the engine is left in add mode.
    int PickObject(gPoint point, int remove);
    int PickWindow(gPoint corner1, gPoint corner2, int remove);
    int PickCrossing(gPoint corner1, gPoint corner2, int remove);
    int PickTextWindow(gPoint corner1, gPoint corner2, int remove);
    int PickTextLine(gPoint corner1, gPoint corner2, int remove);
    int PickPolygon(int count, const gPoint* vertices, int insideOnly, int remove);
    int PickLine(reditLinePick* line, int remove);
    int PickArc(reditArcPick* arc, int remove);
    int PickCircle(reditCirclePick* circle, int remove);
    int PickAlongSegment(gPoint first, gPoint second, int remove);
    int SelectAll(int remove, int refresh);
    int DeselectAll();
    int SelectWhole(int remove);

    // Operations (layer_operations.cpp): 1 success, 0 failure.
    int Create(double width, double height, double rowDpi, double columnDpi);
    // page: of a multi-page TIFF file, 0 the first.
    int Load(const char* path, int page = 0);
    int Save(const char* path, double angle, int format);
    int Import(const char* path);
    int Turn(double angle);
    int Invert();
    int Resize(double width, double height, gPoint origin);
    int Undo();
    int ReselectPrevious();
    int CancelPick();
    int Speckle(int on, double width, double height);
    int EraseSelection();
    int CutSelection();
    int CutToFile();
    int CopyToFile();
    int PasteFile(const char* path);
    int PasteFileAt(gPoint* insert, const char* path);
    int PasteLayerFile(gPoint* insert, const char* path);
    int MoveSelection(gPoint from, gPoint to, int preserve);
    int RotateSelection(gPoint centre, double angle, int preserve);
    int ScaleSelection(double xFactor, double yFactor, gPoint point, int preserve);
    int MirrorSelection(int kind, double x, double y, int preserve);
    int MirrorAboutLine(gPoint point, double u, double v, int move);
    int GetSelectionBounds(double* x1, double* y1, double* x2, double* y2);
    int Straighten(gPoint first, gPoint second, int vertical);
    int TransformSelection(gPoint from, gPoint to, gPoint centre, double angle, double xFactor, double yFactor,
                           int move);
    int Warp(const gPoint* source, const gPoint* destination, int count);
    int ErasePolygon(int count, const gPoint* vertices);
    int ArraySelection(gPoint origin, int columns, int rows, double columnPitch, double rowPitch, double xScale,
                       double yScale);

    // Conversion into target (vectorize_commands.cpp): 1 when the command
    // succeeded (VectorizeRaster: and delivered a record), else 0.
    int VectorizeRaster(tw::CElemList* target, int composedSegments);
    int VectorizeAll(tw::CElemList* target, int composedSegments, int pickMode);
    int VectorizeEdges(tw::CElemList* target);
    int VectorizeForExport(tw::CElemList* target, int composedSegments, int pickMode, int useConversionParams);
    // Dots per millimetre of the current image (column, row).
    void GetDotsPerMm(double* x, double* y) const;
    // Lettering recognition (text_icr.cpp, text_ocr.cpp): 1 when text
    // entities were placed in target. The region variants serve the
    // character-recognition tool.
    int VectorizeText(tw::CElemList* target);
    int VectorizeRegionText(tw::CElemList* target);
    int RecognizeTextOcr(tw::CElemList* target);
    int RecognizeRegionOcr(tw::CElemList* target);
    // The OCR library's run over the work file, its dialog and the placement.
    int RecognizeText(tw::CElemList* target, const char* workFile);
    // Undo records put stored raster objects back as entities of target,
    // then erase the pick: 1, or 0 when the list refused the entity.
    int AddLineEntity(tw::CElemList* target, const RasterLineData* data);
    int AddArcEntity(tw::CElemList* target, const RasterArcData* data);
    int AddCircleEntity(tw::CElemList* target, const RasterCircleData* data);

    // The same answers for a record that may be missing.
    static int IsEmpty(const CRasterLayer* layer) { return layer ? layer->IsEmpty() : 1; }
    static int HasSelection(const CRasterLayer* layer) { return layer ? layer->HasSelection() : 0; }
    static int TestBlank(const CRasterLayer* layer) { return layer ? layer->TestBlank() : 1; }
};

// Live records (the document's layers and the copies undo records keep).
extern int g_nRasterLayerCount;

// The engine entry the records use: RasterEdit, or the test entry.
int RasterLayerCommand(std::uint32_t command, void* handle);

namespace raster_layer_testing {
// Routes the records' engine commands through fn (null: RasterEdit).
void SetEngineEntry(int (*fn)(std::uint32_t command, void* handle));
}  // namespace raster_layer_testing
