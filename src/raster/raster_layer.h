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
    int IsEmpty() const { return m_bEmpty; }
    int HasSelection() const { return m_hSelection ? m_bHasSelection : 0; }
    int TestBlank() const;
    void UpdateSelectionFlag();
    // Orders the corners and clamps them to the current image.
    void ClipToImage(double* x1, double* y1, double* x2, double* y2) const;

    // The same answers for a record that may be missing.
    static int IsEmpty(const CRasterLayer* layer) { return layer ? layer->IsEmpty() : 1; }
    static int HasSelection(const CRasterLayer* layer) { return layer ? layer->HasSelection() : 0; }
    static int TestBlank(const CRasterLayer* layer) { return layer ? layer->TestBlank() : 1; }
};

// Live records (the document's layers and the copies undo records keep).
extern int g_nRasterLayerCount;

namespace raster_layer_testing {
// Routes the records' engine commands through fn (null: RasterEdit).
void SetEngineEntry(int (*fn)(std::uint32_t command, void* handle));
}  // namespace raster_layer_testing
