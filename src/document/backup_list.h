// The backup set of the open drawings: the index "Backup.dat" (CBackupList of
// CBackupEntry records) and the state a ".rvx" copy does not hold, taken from
// a drawing and given back to it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/fileio/file.h"

namespace tw::document {

class CSdrDoc;
struct CBackupRectPair;

inline constexpr char kBackupMagic[] = "QX_BACKUP_FILE_V40";
inline constexpr std::size_t kBackupMagicSize = 18;
inline constexpr std::size_t kBackupTextSize = 260;
inline constexpr std::size_t kBackupTitleSize = 256;
// The record without its visibility flags.
inline constexpr std::size_t kBackupRecordSize = 792;

class CBackupEntry {
public:
    // Texts are the path bytes as the file system holds them; each at most
    // one byte less than its field.
    std::string m_strBackupPath;
    std::string m_strPathName;
    std::string m_strTitle;
    std::int32_t m_nActiveLayer = 0;
    std::vector<std::int32_t> m_layerFlags;  // 1 shown, 0 hidden, in layer order
    std::int32_t m_nShowGuideline = 0;
    // Kept in memory only: the index record has no room for them.
    std::vector<CBackupRectPair> m_rectPairs;
    std::int32_t m_nModified = 0;

    int AddLayerFlag(std::int32_t flag);
    int AddRectPair(const CBackupRectPair& pair);
    void FreeLists();

    // Writes the record; raises FileError. 0 (nothing written) when a text
    // does not fit its field.
    int Write(FileObject& file) const;
    // Reads a record; raises FileError on a short file. 0 for a record no
    // backup can hold (more than 64 layers, more flags than the file has, a
    // text without its terminator), checked before anything is allocated.
    int Read(FileObject& file);
};

class CBackupList {
public:
    int GetCount() const { return static_cast<int>(m_entries.size()); }
    CBackupEntry& GetAt(int i) { return *m_entries[static_cast<std::size_t>(i)]; }
    const CBackupEntry& GetAt(int i) const { return *m_entries[static_cast<std::size_t>(i)]; }
    int Add(std::unique_ptr<CBackupEntry> entry);
    void RemoveAll() { m_entries.clear(); }

    // Replaces the file through a temporary file: 1, or 0 when it cannot be
    // written (the old file then stays).
    int Save(const std::string& path) const;
    // Reads into an empty list: 0 when the file cannot be opened, does not
    // start with the magic, or is damaged (the list is then left empty).
    int Load(const std::string& path);

private:
    std::vector<std::unique_ptr<CBackupEntry>> m_entries;
};

// An entry of the drawing's state: paths, title, active layer, one
// visibility flag per layer, guideline display, rectangle pairs, modified flag.
std::unique_ptr<CBackupEntry> MakeBackupEntry(const CSdrDoc& doc, const std::string& backupPath);
// Gives a drawing just read from its copy the entry's state: title, path
// name (the title when the entry has none, without locks then), locks,
// active layer, visibility, guideline display, rectangle pairs and last the
// modified flag.
void ApplyBackupEntry(CSdrDoc& doc, const CBackupEntry& entry);

// "Backup<k>.rvx" in folder (no final "/").
std::string BackupCopyPath(const std::string& folder, int k);
// Whether path is a copy of ours: "Backup<digits>.rvx" directly inside folder.
bool IsBackupCopyPath(const std::string& path, const std::string& folder);

// Saves the set: a copy of every drawing into folder, numbered from 0 past
// the numbers the index at indexPath names, then the index, then the earlier
// copies no longer named are removed. A copy that cannot be written gets no
// entry; when no copy could be written the earlier set stays as it was.
struct BackupSetResult {
    int written = 0;
    int failed = 0;
    bool indexSaved = false;
};
BackupSetResult SaveBackupSet(const std::vector<CSdrDoc*>& docs, const std::string& folder,
                              const std::string& indexPath);

}  // namespace tw::document
