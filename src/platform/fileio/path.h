// Path text helpers: the folder, file name and extension of a path, with "/"
// as the only separator. An extension is taken from the file name, never from
// a folder name, and compared without regard to ASCII case.
#pragma once

#include <string>
#include <string_view>

namespace tw {

// The path up to its last "/" (exclusive): "/" for a file in the root, "."
// for a bare file name.
std::string FolderOfPath(std::string_view path);
// The text after the last "/".
std::string FileNameOfPath(std::string_view path);
// The file name's text from its last "." on (".rvx"); empty when the name has
// no "." or only a leading one (".profile").
std::string ExtensionOfPath(std::string_view path);
// The path with its extension replaced by extension, or extension appended
// when the file name has none.
std::string ReplaceExtension(std::string_view path, std::string_view extension);
// ASCII letters compared without regard to case; other bytes exactly.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace tw
