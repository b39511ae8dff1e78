// The dispatch of the pick, transform, cut and paste, conversion and
// recognizer commands, reached from RasterEdit.
#include "raster/command_handlers.h"

// The command number alone decides which record type handle is cast to, so a caller must pass the
// record that belongs to the command. Apart from the default branch, a handler's result goes back
// to the caller unchanged.
int RasterSelectionDispatch(std::uint32_t command, void* handle) {
    switch (command) {
        case REDIT_MOVE:
            return RasterMove(static_cast<reditMove*>(handle));
        case REDIT_ROTATE:
            return RasterRotate(static_cast<reditRotate*>(handle));
        case REDIT_SCALE:
            return RasterScale(static_cast<reditScale*>(handle));
        case REDIT_MIRROR:
            return RasterMirror(static_cast<reditMirror*>(handle));
        case REDIT_COPY:
            return RasterCopy(static_cast<reditCopy*>(handle));
        case REDIT_RECT_ARRAY:
            return RasterRectArray(static_cast<reditRectArray*>(handle));
        case REDIT_POLAR_ARRAY:
            return RasterPolarArray(static_cast<reditPolarArray*>(handle));
        case REDIT_DESKEW:
            return RasterDeskew(static_cast<reditDeskew*>(handle));
        case REDIT_CROP:
            // Crop takes a bare gExtents, and RasterCrop clamps it in place, so the caller's
            // rectangle may come back smaller.
            return RasterCrop(static_cast<gExtents*>(handle));
        case REDIT_FLIP:
            return RasterFlip(static_cast<reditFlip*>(handle));
        case REDIT_INVERT:
            // Commands without a record, such as this one, do not look at handle, so it may be
            // null for them.
            return RasterInvert();
        case REDIT_RESIZE:
            return RasterResize(static_cast<reditResize*>(handle));
        case REDIT_TURN:
            return RasterTurn(static_cast<reditTurn*>(handle));
        case REDIT_ERASE:
            return RasterErase();
        case REDIT_CUT:
            return RasterCut(static_cast<reditCut*>(handle));
        case REDIT_PASTE:
            return RasterPaste(static_cast<reditPaste*>(handle));
        case REDIT_UNDO:
            return RasterUndo();
        case REDIT_APPLY:
            return RasterApply();
        case REDIT_MERGE:
            return RasterMerge();
        case REDIT_CONVERT:
            return RasterConvert(static_cast<reditConvert*>(handle));
        case REDIT_CONTOUR:
            return RasterContour(static_cast<reditContour*>(handle));
        case REDIT_EDGE:
            return RasterEdge(static_cast<reditEdge*>(handle));
        case REDIT_CONVERT_TEXT:
            return RasterConvertText(static_cast<reditConvertText*>(handle));
        case REDIT_SNAP:
            return RasterSnap(static_cast<reditSnap*>(handle));
        case REDIT_TEXT_ICR_EDIT:
        case REDIT_TEXT_ICR_INIT:
        case REDIT_TEXT_ICR_OPEN:
        case REDIT_TEXT_ICR_TRAIN:
        case REDIT_TEXT_ICR_SAVE:
        case REDIT_TEXT_ICR_CLOSE:
        case REDIT_TEXT_WORD_INIT:
        case REDIT_TEXT_WORD_SAVE:
        case REDIT_TEXT_TOUCH_INIT:
            // These nine commands share one handler, which needs the command number as well
            // because the record type is not chosen here.
            return RasterRecognizerCommand(command, handle);
        default: {
            // A negative result is turned into REDIT_OK, while zero and positive results pass
            // through as they are: -1 comes back as REDIT_OK and 3 stays 3.
            int r = RasterSelectionCommand(command, handle);
            return r < 0 ? REDIT_OK : r;
        }
    }
}
