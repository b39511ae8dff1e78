// The raster engine's process-wide state (one owner object, reset for tests)
// and the steps its handlers share.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "raster/convert_hooks.h"
#include "raster/raster_edit.h"

namespace tw::raster {

inline constexpr int kModeNone = 1, kModeAdd = 25, kModeRemove = 31;

// An entry of the engine's own layer table.
struct EngineLayer {
    TPicture* image = nullptr;
    RastGC* gc = nullptr;
    double rowDpi = 0, columnDpi = 0;
    int colour = 0, hilite = 0;
    int visible = 0;
    double insertX = 0, insertY = 0;
    double inchesPerUnit = 0;
    int canvasOffsetX = 0, canvasOffsetY = 0, canvasRows = 0, canvasColumns = 0;
    gExtents viewport{};
    RastFileInfo* info = nullptr;
};

struct EngineState {
    // The four image slots, in the order of a layer record's words.
    TPicture* images[4] = {nullptr, nullptr, nullptr, nullptr};
    TPicture*& current() { return images[0]; }
    TPicture*& selection() { return images[1]; }
    TPicture*& workA() { return images[2]; }
    TPicture*& workB() { return images[3]; }

    // Pick phase.
    bool phaseOpen = false;
    int pickMode = kModeNone;
    int pickCount = 0;
    std::uint32_t lastPickCommand = 1;
    int lastPickMode = kModeNone;
    bool unpicked = false;
    bool cutPhase = false;
    bool entityPick = false;
    bool showEntity = false;
    bool wholePrevious = false;

    // Speckle filter.
    bool speckleOn = false;
    int speckleMode = 0;
    int speckleHeight = 0, speckleWidth = 0;

    // Display.
    int foreground = 0, background = 0, highlight = 0;
    RasterColourFn colourFn = nullptr;
    reditZoom zoom{};
    reditFunction function{};
    bool displayEnabled = true;
    int drawColour = 0, drawSecond = 0;

    // Rasterize and scaled selection: the shape codes outside a pick phase
    // draw into the selection image, or into A scaled while a scaled
    // selection is being built.
    bool rasterizeBlack = true;
    double rasterizeScale = 1.0;
    double rasterizeX0 = 0, rasterizeY0 = 0;
    bool scaledSelection = false;
    double scaledWidth = 0, scaledHeight = 0;
    bool quarterTurn = false;
    double scaledAngle = 0;

    // Other state.
    RastGC* gc = nullptr;
    double defaultRowDpi = 200, defaultColumnDpi = 200;
    TPicture* pasteBuffer = nullptr;
    double pasteUnits = 1.0;
    RastReaderCallback reader = nullptr;
    RastFileInfo* info = nullptr;
    std::vector<std::unique_ptr<EngineLayer>> layers;  // null entries are empty slots
    int currentLayer = -1;
    bool disabled = false;

    // The call trace stops looking once RASTTRACE was found unset.
    bool traceOff = false;
    // A text-size pick's vectorizer results in pixels, the last one first.
    struct VectorResult {
        int type;
        std::int32_t v[8];
    };
    std::list<VectorResult> textSizeResults;

    // What the wiring installed; an engine reset keeps it.
    RasterConvertHooks convertHooks;
    RasterRecognizerHooks recognizerHooks;
};

EngineState& Engine();
// Frees everything the engine holds and starts afresh (tests).
void ResetEngine();

EngineLayer* CurrentLayer();

// Shared steps of the handlers.
void FreeEverything();
bool AllocateCompanions();
void FreeCompanions();
int Disable();  // command 53
void SetDrawingColours(int colour, int second);
// Draws image slot index (0..3) in colour: the colour callback with
// (colour, foreground), then the display callbacks.
void DrawImage(int slot, int colour);
void SetPickColour();

}  // namespace tw::raster

// Handlers (one file per group).
int RasterLoad(reditLoad* r);
int RasterCreate(reditCreate* r);
int RasterSave(reditSave* r);
int RasterClose();
int RasterStatus(reditStatus* r);
int RasterBounds(reditBounds* r);
int RasterGetDefaults(reditDefaults* r);
int RasterSetDefaults(reditDefaults* r);
int RasterLineWidth(reditPointQuery* r);
int RasterSegmentSize(reditPointQuery* r);
int RasterReadRow(reditRow* r);
int RasterWriteRow(reditRow* r);
int RasterSetCurrentLayer(reditLayerNumber* r);
int RasterSetLayerVisible(reditLayerVisible* r);
int RasterSetColorByLayer(reditLayerColor* r);
int RasterSetInsertByLayer(reditLayerInsert* r);
int RasterLayerToggle();
int RasterLayerStatus(reditLayerStatus* r);
int RasterZoom(reditZoom* r);
int RasterLayerZoom(reditLayerZoom* r);
int RasterColor(reditColor* r, bool disabled);
int RasterFunction(reditFunction* r);
int RasterRedraw();
int RasterDrawSelection();
int RasterDrawCurrent();
int RasterZoomSelection(reditZoomSelection* r);
