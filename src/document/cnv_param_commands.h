// The commands that open and save a conversion parameter file through the
// file dialog, with their messages.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace tw::document {

// The file type list and default extension of the parameter file dialogs.
inline constexpr const char* kCnvFileFilter = "CNV ﾌｧｲﾙ(*.cnv)|*.cnv||";
inline constexpr const char* kCnvDefaultExt = ".cnv";

// The file dialog of the two commands below (filter kCnvFileFilter, default
// extension kCnvDefaultExt, read-only hidden, overwrite prompted): the starting name and the
// initial folder (empty for none) in, the chosen path out (empty optional: cancelled).
using CnvFileChooser =
    std::function<std::optional<std::string>(bool save, const std::string& startName, const std::string& folder)>;
void SetCnvFileChooser(CnvFileChooser chooser);

// Lets the user choose a file and reads it: 1 when read, 0 when cancelled or
// unreadable (message 50015, nothing changes).
int OpenCnvParamFile();
// Lets the user name a file and writes the parameters; the file becomes the
// current one only when it was written (else message 50016).
void SaveCnvParamFile();

}  // namespace tw::document
