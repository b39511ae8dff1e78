// libocrsys.so: the Japanese OCR library the program loads at run time from
// its own folder (dlopen by full path, each function looked up by name). This
// header is the contract between the program and any library that takes that
// place: ours over Tesseract 5 and Leptonica, and the fake of the tests.
//
// Every function takes, after its arguments, the address of an int32 error
// code, which the library may fill and the program does not read. A result of
// 0 means failure unless said otherwise.
//
// Images: YndLoadImage reads a TIFF (its first page) and keeps it as the
// current image. YndSkewImage turns the current image about its centre by the
// step in degrees, positive counter-clockwise as seen on the screen, keeping
// its size and bringing in white at the corners.
//
// Recognition: YndRecog reads the 48-byte parameter record below. PRM_MODE 1,
// 2, 3 choose the Tesseract languages "jpn", "eng", "jpn+eng"; PRM_STYLE 3
// chooses "jpn_vert" with a vertical page mode. Where that single-block mode
// finds nothing (lettering between a table's rules), the image is read again
// with Tesseract's automatic page layout. Character classes of exactly 7
// (symbols, letters, digits) restrict the result to printable ASCII, the
// blank included so that words stay apart. The region is clamped to the
// image; a region that leaves nothing recognises the whole image. The other
// fields are accepted and not used.
//
// Results: YndGetResult hands a handle to a block of 40-byte records (below):
// one record per recognised symbol (its code page 932 code, "？" 0x8148 for a
// character that code page lacks; up to ten alternatives; its box in image
// pixels, in vertical lines cut from the line's ink since Tesseract gives
// none there), a blank record where two words stand apart (0x20 in PRM_MODE
// 2, else the full-width space 0x8140), a record 0x0D0A after every text
// line and a final record 0. What Tesseract reads as blanks alone (a table's
// rules) gives no record; a line whose words a rule or a gap of more than
// three characters parts (a title block's label and value) is handed on as
// one line per piece. The handle and its block stay valid until the
// next YndGetResult, YndFreeResult or YndEnd; callers copy what they keep.
//
// Start failures: YndStartError answers why the last YndInit or YndRecog
// could not start recognition at all (the language data of the run missing
// or unreadable), as a UTF-8 text the program shows the user; "" when it
// started, or failed for another reason.
//
// User dictionary: a text file, code page 932, whose first line is
// kOcrUserDicHeader and every further line one word. YndCheckUsrDic answers 1
// for such a file; YndCreateUsrDic writes a new empty one. While a dictionary
// is loaded (YndLoadUsrWrdDic), YndAppendUsrWord adds a word to its file and
// YndRecog hands its words to Tesseract as user words.
#pragma once

#include <cstddef>
#include <cstdint>

// The first line of a user dictionary file.
#define OCRSYS_USER_DIC_HEADER "#TracewrightOcrUserWords 1"

extern "C" {

// The handle YndGetResult returns.
struct OcrsysResult {
    const void* data;  // size bytes: records of 40 bytes
    std::size_t size;
};

int YndInit(int* err);
int YndEnd(int* err);
// pages (may be null) receives the number of pages of the file.
int YndLoadImage(const char* path, std::uint16_t mode, std::uint16_t* pages, int flags, int* err);
int YndSkewImage(double step, int flags, int* err);
int YndFreeImage(int* err);
// params: the 48-byte parameter record.
int YndRecog(int mode, const void* params, int flags, int* err);
// Null when there is no result.
OcrsysResult* YndGetResult(int kind, int* err);
int YndFreeResult(int* err);
int YndCheckUsrDic(const char* path, int kind, int* err);
int YndCreateUsrDic(const char* path, int kind, int* err);
int YndLoadUsrWrdDic(const char* path, int* err);
// existing (may be null) receives 1 when the word was there already.
int YndAppendUsrWord(const char* word, std::int32_t* existing, int* err);
int YndUnloadUsrWrdDic(int* err);
// Never null; valid until the next call into the library.
const char* YndStartError(int* err);

}  // extern "C"

namespace tw::ocrsys {

// Byte offsets of the parameter record (48 bytes, little-endian, no gaps):
// four int32 region edges, then sixteen uint16 values.
inline constexpr std::size_t kParamsBytes = 48;
inline constexpr std::size_t kRegionLeft = 0, kRegionTop = 4, kRegionRight = 8, kRegionBottom = 12;
inline constexpr std::size_t kMode = 18, kStyle = 20, kCharKind = 28, kCharClasses = 30;

// The result record (40 bytes, little-endian).
inline constexpr std::size_t kRecordBytes = 40;
inline constexpr std::size_t kCodeAt = 0, kAltAt = 2, kAltCount = 10, kBoxAt = 24;

inline constexpr std::uint16_t kLineEnd = 0x0D0A;
inline constexpr std::uint16_t kFullWidthSpace = 0x8140;
inline constexpr std::uint16_t kUnknownChar = 0x8148;  // "？"

}  // namespace tw::ocrsys
