// The file types of the open and save dialogs, by filter index from 1, and
// the name rules that go with them. Extensions are taken from the file name
// only and compared without regard to case.
#pragma once

#include <string>
#include <string_view>

namespace tw::document {

// The 18 types of the type table: 1 ".tif", 2 ".tiff", 3 ".rvx", 4 ".rvz",
// 5 ".rvd", 6 ".cg4" ... 17 ".cit", 18 ".bmp". The open dialogs look at the
// first 17, the save dialog at all 18.
inline constexpr int kFileTypeCount = 18;
inline constexpr int kOpenTypeCount = 17;
inline constexpr int kTypeTif = 1;
inline constexpr int kTypeRvx = 3;
inline constexpr int kTypeCals = 6;
inline constexpr int kTypePcx = 14;
inline constexpr int kTypeLast = 18;  // ".bmp" when saving, all files when opening

// The extension of a type (".tif"), or "" outside 1 to 18.
const char* FileTypeExtension(int index);

// The dialogs' text of a type ("CALS G4 ﾌｧｲﾙ (*.cg4)"; 18 is the save
// dialog's "Bitmap ﾌｧｲﾙ (*.bmp)"), or "" outside 1 to 18.
const char* FileTypeText(int index);
// Whether files of a type are opened / saved here: the drawing formats,
// TIFF, CALS G4, G3, G4 and PCX both ways, BMP saved only. The others of
// the table have no reader or writer on this platform and are not offered.
bool FileTypeOpens(int index);
bool FileTypeSaves(int index);

// A name has the form of a known extension when its file name has a "."
// followed by at most three characters, or ends in ".tiff".
bool HasExtensionForm(std::string_view path);

// The type among the first `count` whose extension ends path; 0 when none.
int FindFileType(std::string_view path, int count = kFileTypeCount);

// The type a file's header names among TIFF (kTypeTif), CALS G4
// (kTypeCals) and PCX (kTypePcx), which open as that format whatever the
// file is named; 0 for other content and for a file that cannot be read.
int HeaderFileType(const std::string& path);

// Save As: the chosen name as it will be written. A name whose form is a
// known extension and that ends with one of the 18 is kept; any other gets
// the extension of the chosen type appended ("drawing" -> "drawing.rvx",
// "drawing.data" -> "drawing.data.rvx" for type 3).
std::string WithTypeExtension(const std::string& path, int filterIndex);

// The extension of the file name in lower case ("" without one).
std::string LowerExtension(std::string_view path);

}  // namespace tw::document
