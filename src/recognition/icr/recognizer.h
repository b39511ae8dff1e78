// The built-in trainable recognizer as the raster engine reaches it: the
// entries of REDIT_CONVERT_TEXT, REDIT_TEXT_ICR_EDIT to _CLOSE,
// REDIT_TEXT_WORD_INIT, _WORD_SAVE and _TOUCH_INIT, and the function that
// installs them into the engine. Results follow the engine's hook contract
// (convert_hooks.h): 1/0 for convertText, init, train and close, a status
// code for the others, which the engine maps.
#pragma once

#include <cstdint>

#include "platform/rasterkit/rasterkit.h"
#include "raster/edit_records.h"

// Recognises the characters of image (the engine's copy of the pick, which
// extraction clears) and hands the strings of each orientation to callback.
int icrConvertText(TPicture* image, int charAlignment, double spaceSize, IcrTextFunction callback, int recogThresh,
                   int icrflag, int maxSpaces, int minCharSize, int maxCharSize, const char** ambiguous,
                   int numAmbiguous, IcrVerifyFunction verify, int wordflag, int wordlowsim, int wordhighsim,
                   IcrWordVerifyFunction wordVerify, int touchflag);
// Walks the references of the trainable files through the record's callback.
int icrEditReferences(const reditICREdit* record);
// Replaces the orientation list and rebuilds the rotation tables. 0 without
// memory.
int icrInit(std::int16_t* orientations, int count);
// 0; 19 with *flags 16 (no name, unreadable, kind refused), 32 (a record cut
// short) or 64 (a short or wrong header); 27 without memory.
int icrOpen(int loadAnyFile, const char* fileName, std::int32_t* fileId, std::int32_t* numOfChars,
            std::int32_t* flags);
// trainOn 1 makes the file the only trainable one; any other value makes it
// not trainable. Always 1.
int icrTrain(int fileId, int trainOn);
// 0 (also for an unknown id or a file without references: nothing written),
// 19 or 6 (training_file.h).
int icrSave(const char* fileName, int fileId, std::int32_t* numOfChars);
// 1 and *fileId -1, or 0 for an id that is not open.
int icrClose(std::int32_t* fileId);

// Loads the dictionaries and the similarity file; dictCount 0 (or less)
// unloads every dictionary. 0; 1 when a dictionary could not be opened
// (errorFlags[i] 1, the others 0); 2 without memory.
int icrWordInit(int dictCount, const char** dictNames, std::int32_t* errorFlags, int trainIndex,
                const char* simFileName);
// Rewrites the trained dictionary's file, one word per line. 0 (also when
// there is none or its file cannot be created); 6 when writing failed, the
// old file then unchanged.
int icrWordSave(reditWordSave* record);
// Loads the touching-character configuration and reference patterns. 0; 1
// when the reference file cannot be opened or holds no usable pattern, or
// for an empty name (the patterns are then released); 2 without memory.
int icrTouchInit(const char* cfgFileName, const char* refFileName);

// Fills the engine's recognizer hooks with the entries above.
void InstallBuiltInRecognizer();
