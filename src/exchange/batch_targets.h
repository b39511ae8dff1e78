// The plain parts of a batch conversion: the target each input is written
// to, the test of the output folder, and the targets a run would overwrite.
#pragma once

#include <string>
#include <vector>

namespace tw::exchange {

// The extension of an output type (0 R14 DXF, 1 R14 DWG, 2 R12J DXF,
// 3 R12J DWG, 4 ".qvd"); a type outside 0-4 counts as 0.
int BatchOutputType(int outType);
const char* BatchExtension(int outType);

// DWG (types 1 and 3) is offered, as parameter files name it, but not
// written here: no DWG writer runs on this system. A choice of it is
// refused at once with kDwgNotWritten, before anything is written.
bool IsDwgOutput(int outType);
inline constexpr char kDwgNotWritten[] =
    "このシステムではDWGファイルは出力できません。\nDXFファイル(R14 DXF、R12J DXF)を選んでください。";

// folder + "/" (unless it ends with one) + the source's file name cut at
// its last "." + the type's extension.
std::string BatchTargetPath(const std::string& folder, const std::string& source, int outType);

// Whether a new file can be made in folder: one is created (prefix "CHK")
// and removed again. False for an empty text, a missing folder or a file.
bool FolderTakesFiles(const std::string& folder);

// The targets that exist already or that two inputs share, each once, in
// the order of targets.
std::vector<std::string> TargetsOverwritten(const std::vector<std::string>& targets);

}  // namespace tw::exchange
