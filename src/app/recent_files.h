// The recent-file list: up to eight paths, newest first, kept in the
// settings file under "Recent File List" as "File1" ... "File8".
#pragma once

#include <string>
#include <vector>

namespace tw::app {

class RecentFileList {
public:
    static constexpr int kSize = 8;
    static constexpr const char* kSection = "Recent File List";

    void ReadList();
    bool WriteList() const;

    // Puts the path first; an entry of the same path goes.
    void Add(const std::string& path);
    void Remove(int index);
    const std::vector<std::string>& Entries() const { return entries_; }

private:
    std::vector<std::string> entries_;
};

}  // namespace tw::app
