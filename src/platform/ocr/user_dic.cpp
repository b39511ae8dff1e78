#include "platform/ocr/user_dic.h"

#include <fstream>
#include <sstream>

#include "platform/ocr/ocrsys.h"

namespace tw::ocrsys {

bool IsUserWord(const std::string& word) {
    if (word.empty() || word.size() > 64) return false;
    for (unsigned char c : word)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

bool ReadUserDic(const std::string& path, std::vector<std::string>* words) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string line;
    if (!std::getline(in, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line != OCRSYS_USER_DIC_HEADER) return false;
    std::vector<std::string> found;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (!IsUserWord(line)) return false;
        found.push_back(line);
    }
    if (in.bad()) return false;
    if (words) *words = std::move(found);
    return true;
}

bool CreateUserDic(const std::string& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << OCRSYS_USER_DIC_HEADER << "\n";
    out.close();
    return static_cast<bool>(out);
}

bool AppendUserWord(const std::string& path, const std::string& word) {
    if (!IsUserWord(word)) return false;
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << word << "\n";
    out.close();
    return static_cast<bool>(out);
}

}  // namespace tw::ocrsys
