#include "app/recent_files.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "settings/settings.h"

namespace tw::app {

void RecentFileList::ReadList() {
    entries_.clear();
    for (int i = 1; i <= kSize; ++i) {
        const std::string path = settings::ReadSetting(kSection, ("File" + std::to_string(i)).c_str());
        if (!path.empty()) entries_.push_back(path);
    }
}

bool RecentFileList::WriteList() const {
    std::vector<std::pair<std::string, std::string>> keys;
    for (std::size_t i = 0; i < entries_.size(); ++i) keys.emplace_back("File" + std::to_string(i + 1), entries_[i]);
    return settings::WriteSection(kSection, keys);
}

void RecentFileList::Add(const std::string& path) {
    entries_.erase(std::remove(entries_.begin(), entries_.end(), path), entries_.end());
    entries_.insert(entries_.begin(), path);
    if (entries_.size() > static_cast<std::size_t>(kSize)) entries_.resize(kSize);
}

void RecentFileList::Remove(int index) {
    if (index >= 0 && index < static_cast<int>(entries_.size())) entries_.erase(entries_.begin() + index);
}

}  // namespace tw::app
