// Steps shared by the handlers that end a pick phase and work on the
// selection: finishing the phase, putting the selection back, erasing it,
// window clamping and the kit-error mapping. Slots are those of
// EngineState: images[0] the source of a pick step, images[1] its
// destination (exchanged in remove mode).
#pragma once

#include "raster/engine_state.h"

namespace tw::raster {

// 27 when the kit's last failure was out of memory, else the given code.
int MemoryOr(int otherwise);

// Orders the corners, then limits x to 0 .. width - 1 and y to
// 0 .. height - 1 of the image (a value below 0 or not a number takes 0).
void ClampWindow(gExtents* window, const TPicture* image);

// Clears an image when there is one (a null slot is left alone).
void Clear(TPicture* image);

// The real current and selection images whatever the pick mode.
TPicture* RealCurrent();
TPicture* RealSelection();

// A pending "pick everything" moves every pixel from the image that was
// the source of that step into its destination.
void CompletePendingAll();

// Before a command that acts on the selection: undo recording of both
// images off, a pending "pick everything" completed, and the slots put back
// in their own places (deskew instead wants the selection in the first
// slot: exchanged when the mode is add).
void FinishPickPhase(bool selectionFirst = false);

// The selection returns into the current image and stays in the selection
// image (for "previous selection"); A keeps the pixels of the selection
// that were black in the current image too. 0 or 27.
int PutBack();

// Removes the selection from the raster (recorded for REDIT_UNDO). 0.
int EraseSelection();

// A new blank work image like the current image in slot 2 (A) or 3 (B);
// command 53 when it cannot be had. 0 or 1.
int ReallocateWork(int slot);

}  // namespace tw::raster
