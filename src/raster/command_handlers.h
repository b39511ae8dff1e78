// Handlers of the pick, transform, cut and paste, conversion and text-size
// commands, and the dispatch that reaches them from RasterEdit.
#pragma once

#include <cstdint>

#include "raster/edit_records.h"
#include "raster/engine_state.h"

// Runs one of the commands below; every other code answers 0.
int RasterSelectionDispatch(std::uint32_t command, void* handle);
// The commands that open, steer and end a pick phase and the pick steps;
// -1 for any other code.
int RasterSelectionCommand(std::uint32_t command, void* handle);

namespace tw::raster {

// Pick steps (the search window is the zoom viewport clamped to the image).
int PickTextWindow(reditTextWindow* r, const gExtents& search);
int PickTextLine(reditTextLine* r, const gExtents& search);

}  // namespace tw::raster

// Transforms.
int RasterMove(reditMove* r);
int RasterRotate(reditRotate* r);
int RasterScale(reditScale* r);
int RasterMirror(reditMirror* r);
int RasterCopy(reditCopy* r);
int RasterRectArray(reditRectArray* r);
int RasterPolarArray(reditPolarArray* r);
int RasterDeskew(reditDeskew* r);
int RasterCrop(gExtents* r);
int RasterFlip(reditFlip* r);
int RasterInvert();
int RasterResize(reditResize* r);
int RasterTurn(reditTurn* r);

// Cut, paste, erase, undo and merge.
int RasterErase();
int RasterCut(reditCut* r);
int RasterPaste(reditPaste* r);
int RasterUndo();
int RasterApply();
int RasterMerge();

// Conversions, snap and the recognizer's pass-through.
int RasterConvert(reditConvert* r);
int RasterContour(reditContour* r);
int RasterEdge(reditEdge* r);
int RasterConvertText(reditConvertText* r);
int RasterSnap(reditSnap* r);
int RasterRecognizerCommand(std::uint32_t command, void* handle);

// The outline of image into outline (cleared first): its black pixels with
// a white neighbour left, right, above or below; neighbours outside the
// image count as black. 0 when a tile cannot be allocated.
int OutlineImage(const TPicture* image, TPicture* outline);
