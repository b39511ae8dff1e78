// Parameter records of the pick, transform, cut and paste, conversion and
// recognizer commands of RasterEdit (packed like the others: a double may
// start at any multiple of 4 bytes).
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

#include "platform/rasterkit/rast_types.h"

// The path fields of the records hold any path the file system takes, with
// its terminator; a longer one cannot be passed, and the caller refuses it.
inline constexpr std::size_t kReditPathSize = PATH_MAX;

// The recognizer's callbacks. Text: the strings of one orientation (count
// may be 0 with null arrays), their mean heights and origins in raster
// pixels, the orientation in degrees, first 1 on the first call of a
// conversion; the result is not used. Verify: mode (1 may train, 3 not), the
// id buffer and its size 8, size and angle (degrees) in and out, confidence
// 0-100, two preview drawers, the train flag (out); 0 stops, negative drops
// the character, positive accepts it. A drawer paints into a width x height
// area by calling span(x1, x2, y) once per horizontal run.
using IcrSpanFunction = void (*)(int x1, int x2, int y);
using IcrDrawFunction = void (*)(int width, int height, IcrSpanFunction span);
using IcrTextFunction = int (*)(int count, char** strings, double* heights, gPoint* origins, int orientation,
                                int first);
using IcrVerifyFunction = int (*)(int mode, char* id, int idSize, double* size, double* angle, int confidence,
                                  IcrDrawFunction drawContext, IcrDrawFunction drawCharacter, int* train);
// Word verification: the recognised word, the dictionary's candidate and the
// proposal (the candidate, or the word when the similarity is below the low
// limit), the output buffer filled with the proposal and its size 80 (the
// answer is read up to its first zero, at most 80 characters), the strings'
// orientation in degrees, the similarity 0-100, the two preview drawers (the
// raster about the word, a frame around it) and the train flag, 1 on entry
// when a trained dictionary is loaded. 0 ends the check and empties this
// string and all after it, negative drops the word, positive takes the text.
using IcrWordVerifyFunction = int (*)(const char* word, const char* candidate, const char* proposal, char* text,
                                      int textSize, double* orientation, int similarity,
                                      IcrDrawFunction drawContext, IcrDrawFunction drawWord, int* train);

// Receives one vector record of the vectorizers: the record code and its
// payload (32-bit integers, or doubles for the point lists), valid only
// during the call. The return value is not used.
using ReditVectorCallback = int (*)(std::int32_t code, const void* payload);

#pragma pack(push, 4)

// REDIT_POINT and code 85; the width is the rasterize form's.
struct reditPointPick {
    gPoint source;
    std::int32_t width;
};

// REDIT_LINE, REDIT_CIRCLE, REDIT_ARC: the shape given, the fitted shape and
// its width (both written by a pick).
struct reditLinePick {
    gLine source;
    gLine fitted;
    std::int32_t width;
};

struct reditCirclePick {
    gCirc source;
    gCirc fitted;
    std::int32_t width;
};

struct reditArcPick {
    gArc source;
    gArc fitted;
    std::int32_t width;
};

struct reditPlinePick {
    gPline source;
    std::int32_t width;
};

struct reditSpeckle {
    double height;
    double width;
    std::int32_t mode;  // 1 black speckles, 0 white holes
};

// REDIT_TEXTWINDOW and REDIT_TEXTLINE; the sizes are adjusted in place.
struct reditTextWindow {
    gExtents window;
    std::uint32_t charSizeMin;
    std::uint32_t charSizeMax;
};

struct reditTextLine {
    gLine line;
    std::uint32_t charSizeMin;
    std::uint32_t charSizeMax;
};

struct reditMove {
    gPoint point1;
    gPoint point2;
    std::int32_t preserve;
};

struct reditCopy {
    gPoint point1;
    gPoint point2;
};

struct reditRotate {
    double angle;
    gPoint point;
    std::int32_t preserve;
};

struct reditScale {
    double scanline;  // vertical factor
    double pixel;     // horizontal factor
    gPoint point;
    std::int32_t preserve;
};

struct reditMirror {
    double angle;  // direction of the mirror line
    gPoint point;
    std::int32_t preserve;
};

struct reditDeskew {
    double angle;
    gPoint point;
};

struct reditRectArray {
    std::int32_t ncols;
    std::int32_t nrows;
    double xtran;
    double ytran;
};

struct reditPolarArray {
    std::int32_t nitems;
    gPoint basePoint;
    gPoint dataPoint;
    double angle;  // per item
    std::int32_t rotate;
};

struct reditFlip {
    std::int32_t type;  // 1 upside down, 2 left to right
};

struct reditResize {
    double width;
    double height;
    gPoint origin;  // offset given to the content
};

struct reditTurn {
    double angle;
};

struct reditCut {
    char fn[kReditPathSize];  // a path or "PasteBuffer"
    gExtents window;
    std::int32_t fmt;
};

struct reditPaste {
    char fn[kReditPathSize];  // a path or "PasteBuffer"
    gPoint insert;  // lower left corner
    std::int32_t fmt;
    double columnDpi;
    double rowDpi;
};

struct reditConvert {
    double orthoTolerance;
    std::int32_t orthoUseWidth;
    double gridTolerance;
    std::int32_t gridUseWidth;
    std::int32_t composedSegments;
    ReditVectorCallback function;
    std::int32_t promoteAlignments;
    std::int32_t triangles;
    std::int32_t dashedLines;
    std::int32_t spacingFromData;
    std::int32_t erase;
    std::int32_t spatialGap;  // low 16 bits used
    gPgon rectifyInfo;
};

struct reditContour {
    double lineWidthMax;
    double* widths;  // eight line-width classes
    double smoothing;
    double textOption;
    std::int32_t composeSegments;
    std::int32_t layerFill;
    std::int32_t textString;
    ReditVectorCallback function;
    std::int32_t erase;
    std::int32_t spare;
    char units;  // 'I', 'M' or 'P'
};

struct reditEdge {
    std::int32_t mode;  // 1 keep the outline, 2 CAD, 3 MAP
    void* handle;       // reditConvert (2) or reditContour (3)
};

struct reditConvertText {
    double charAlignment;
    double spaceSize;
    double recogThresh;
    const char** ambiguous;
    std::int32_t numAmbiguous;
    IcrTextFunction callback;
    std::int32_t icrflag;
    std::int32_t delraster;
    std::int32_t maxSpaces;
    std::int32_t minCharSize;
    std::int32_t maxCharSize;
    IcrVerifyFunction ptrVerifyFunction;
    std::int32_t wordflag;
    std::int32_t wordlowsim;
    std::int32_t wordhighsim;
    IcrWordVerifyFunction ptrWordVerifyFunction;
    std::int32_t touchflag;
};

struct reditSnap {
    gPoint source;
    std::uint32_t mode;  // bits 1, 2, 4, 8
    double aperture;     // half the side of the search square, pixels
    double tolerance;
    gPoint result;       // written
    std::uint32_t type;  // written: 1, 2, 4 or 8
};

struct reditIcrInit {
    std::int16_t* orientations;  // degrees
    std::int32_t numOfOrients;
};

struct reditIcrOpen {
    std::int32_t loadAnyFile;
    const char* fileName;
    std::int32_t fileID;      // written
    std::int32_t numOfChars;  // written
    std::int32_t flags;       // written
};

struct reditIcrTrain {
    std::int32_t fileID;
    std::int32_t trainOn;
};

struct reditIcrSave {
    const char* fileName;
    std::int32_t fileID;
    std::int32_t numOfChars;  // written
};

struct reditIcrClose {
    std::int32_t fileID;  // written -1
};

struct reditWordInit {
    std::int32_t dictCount;
    const char** dictNameList;
    std::int32_t* errorFlagList;
    std::int32_t trainIndex;
    const char* simFileName;
};

struct reditWordSave {
    std::int32_t numOfWords;
};

struct reditTouchInit {
    const char* cfgFileName;
    const char* refFileName;
};

// REDIT_TEXT_ICR_EDIT: the references of the trainable training files, as
// far as they pass the filters (an empty list does not filter), go to the
// callback one by one.
struct reditICREdit {
    std::int32_t numOfOrients;
    std::int16_t* orientations;  // degrees
    std::int32_t numOfLabels;
    const char** labels;  // also ends at the first null or empty entry
    IcrVerifyFunction callback;
};

#pragma pack(pop)
