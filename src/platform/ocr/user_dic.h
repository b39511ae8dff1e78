// The user dictionary file of ocrsys.h: a header line, then one code page 932
// word a line.
#pragma once

#include <string>
#include <vector>

namespace tw::ocrsys {

// False for a missing or unreadable file, a wrong header, or a line that is
// not a word; words (may be null) receives the words.
bool ReadUserDic(const std::string& path, std::vector<std::string>* words);
// A new file holding the header alone, replacing any file of that name.
bool CreateUserDic(const std::string& path);
bool AppendUserWord(const std::string& path, const std::string& word);
// A word: 1 to 64 bytes of code page 932 with no control character.
bool IsUserWord(const std::string& word);

}  // namespace tw::ocrsys
