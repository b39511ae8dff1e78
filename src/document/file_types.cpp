/*
 * Maps the 1-based filter index of the file dialogs to parallel tables, and matches file names and
 * headers back to such an index. Index 0 stands for no type: failed lookups return it, and the
 * table readers answer it with an empty string or false. Save As uses both directions, looking for
 * a known extension in the name and otherwise appending that of the chosen type.
 */
#include "document/file_types.h"

#include <cctype>

#include "platform/fileio/file.h"
#include "platform/fileio/path.h"
#include "platform/rasterkit/rast_file.h"

namespace tw::document {

namespace {

// Entry i describes type i + 1 here, in kTexts and in kBuilt, so the three must keep the same
// order, which the kType constants also rely on.
constexpr const char* kExtensions[kFileTypeCount] = {".tif", ".tiff", ".rvx", ".rvz", ".rvd", ".cg4",
                                                     ".g3",  ".g4",   ".b4",  ".rnl", ".dsi", ".c4",
                                                     ".img", ".pcx",  ".rlc", ".mmr", ".cit", ".bmp"};

constexpr const char* kTexts[kFileTypeCount] = {
    "TIFF ﾌｧｲﾙ(*.tif)",          "TIFF ﾌｧｲﾙ(*.tiff)",       "TracewrightV4 ﾌｧｲﾙ (*.rvx)",
    "TracewrightV3 ﾌｧｲﾙ (*.rvz)", "TracewrightV2 ﾌｧｲﾙ (*.rvd)", "CALS G4 ﾌｧｲﾙ (*.cg4)",
    "G3 ﾌｧｲﾙ(*.g3)",              "G4 ﾌｧｲﾙ (*.g4)",          "BoeingBedmics ﾌｧｲﾙ (*.B4)",
    "RunLenght G4 ﾌｧｲﾙ (*.rnl)",  "CImageCorp ﾌｧｲﾙ(*.dsi)",  "JEDMICS Tiled G4 ﾌｧｲﾙ (*.c4)",
    "FileET ﾌｧｲﾙ (*.img)",        "PC Paint ﾌｧｲﾙ(*.pcx)",    "Image Systems RunLenght ﾌｧｲﾙ (*.rlc)",
    "Fuji/Xerox MMR ﾌｧｲﾙ (*.mmr)", "InterGraph ﾌｧｲﾙ(*.cit)", "Bitmap ﾌｧｲﾙ (*.bmp)"};

// Types 1 to 8 and 14 (".pcx") are read and written; 18 (".bmp") written.
constexpr bool kBuilt[kFileTypeCount] = {true,  true,  true,  true,  true, true, true,  true,  false,
                                         false, false, false, false, true, false, false, false, true};

bool EndsWithIgnoreCase(std::string_view s, std::string_view end) {
    return s.size() >= end.size() && EqualsIgnoreCase(s.substr(s.size() - end.size()), end);
}

}  // namespace

const char* FileTypeExtension(int index) {
    return index >= 1 && index <= kFileTypeCount ? kExtensions[index - 1] : "";
}

const char* FileTypeText(int index) { return index >= 1 && index <= kFileTypeCount ? kTexts[index - 1] : ""; }

// Type 18 is marked in kBuilt for saving; the bound of 17 keeps it from opening.
bool FileTypeOpens(int index) { return index >= 1 && index <= kOpenTypeCount && kBuilt[index - 1]; }

bool FileTypeSaves(int index) { return index >= 1 && index <= kFileTypeCount && kBuilt[index - 1]; }

bool HasExtensionForm(std::string_view path) {
    const std::string name = FileNameOfPath(path);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    return EndsWithIgnoreCase(name, ".tiff") || name.size() - dot - 1 <= 3;
}

int FindFileType(std::string_view path, int count) {
    const std::string name = FileNameOfPath(path);
    // The name must be longer than the extension, so a file called just ".tif" has no type. Each
    // extension includes its dot, so "a.tiff" fails on ".tif" and gives 2.
    for (int i = 1; i <= count && i <= kFileTypeCount; ++i)
        if (name.size() > std::string_view(kExtensions[i - 1]).size() && EndsWithIgnoreCase(name, kExtensions[i - 1]))
            return i;
    return 0;
}

int HeaderFileType(const std::string& path) {
    try {
        PosixFile file = rastOpenImageFile(path);
        switch (rastHeaderFormat(file)) {
            case RAST_FMT_TIFF: return kTypeTif;
            case RAST_FMT_CALS_G4: return kTypeCals;
            case RAST_FMT_PCX: return kTypePcx;
            default: return 0;
        }
    } catch (const FileError&) {
        return 0;
    }
}

std::string WithTypeExtension(const std::string& path, int filterIndex) {
    if (HasExtensionForm(path) && FindFileType(path)) return path;
    // An index outside 1 to 18 appends nothing.
    return path + FileTypeExtension(filterIndex);
}

std::string LowerExtension(std::string_view path) {
    std::string ext = ExtensionOfPath(path);
    // Without the cast, bytes above 127 could reach tolower as negative values, which is undefined
    // behaviour.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace tw::document
