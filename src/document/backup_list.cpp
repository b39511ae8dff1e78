// The backup index "Backup.dat" and the backup set of the open drawings.
#include "document/backup_list.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <set>

#include "document/sdr_doc.h"
#include "platform/fileio/atomic_file.h"
#include "platform/fileio/path.h"

namespace tw::document {

namespace {

constexpr std::size_t kLayerFieldsSize = 8;  // active layer, layer count

// Copies no terminator: the field must be zeroed beforehand, and the text must be shorter than it.
// A field of 260 bytes takes at most 259. An embedded NUL is refused because GetText would stop
// there and lose the rest.
bool PutText(std::uint8_t* field, std::size_t size, const std::string& text) {
    if (text.size() >= size || text.find('\0') != std::string::npos) return false;
    std::memcpy(field, text.data(), text.size());
    return true;
}

// The text of a field; false when no terminator ends it inside the field.
bool GetText(const std::uint8_t* field, std::size_t size, std::string& text) {
    const void* end = std::memchr(field, 0, size);
    if (!end) return false;
    text.assign(reinterpret_cast<const char*>(field), static_cast<const std::uint8_t*>(end) - field);
    return true;
}

// True for anything stat can reach, directories included; false also when the path cannot be
// examined.
bool FileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

// Returns the new number of flags, not the index of the one added.
int CBackupEntry::AddLayerFlag(std::int32_t flag) {
    m_layerFlags.push_back(flag);
    return static_cast<int>(m_layerFlags.size());
}

int CBackupEntry::AddRectPair(const CBackupRectPair& pair) {
    m_rectPairs.push_back(pair);
    return static_cast<int>(m_rectPairs.size());
}

void CBackupEntry::FreeLists() {
    m_layerFlags.clear();
    m_rectPairs.clear();
}

// Record layout: texts at 0, 260 and 520, the active layer at 776, the layer count at 780, then
// one 4-byte flag per layer and two closing fields. With 3 layers the flags start at 784, the
// guideline setting is at 796 and the modified flag at 800. A text or layer count that does not
// fit returns 0 before anything reaches the file. The rect pairs are not part of the record.
int CBackupEntry::Write(FileObject& file) const {
    const std::size_t n = m_layerFlags.size();
    // The zero fill supplies the terminators and padding that PutText leaves out.
    std::vector<std::uint8_t> b(kBackupRecordSize + 4 * n, 0);
    std::uint8_t* p = b.data();
    if (!PutText(p, kBackupTextSize, m_strBackupPath) || !PutText(p + 260, kBackupTextSize, m_strPathName) ||
        !PutText(p + 520, kBackupTitleSize, m_strTitle) || n > static_cast<std::size_t>(kMaxLayers))
        return 0;
    p += 776;
    PutLE32(p, static_cast<std::uint32_t>(m_nActiveLayer));
    PutLE32(p + 4, static_cast<std::uint32_t>(n));
    p += kLayerFieldsSize;
    for (std::int32_t flag : m_layerFlags) {
        PutLE32(p, static_cast<std::uint32_t>(flag));
        p += 4;
    }
    PutLE32(p, static_cast<std::uint32_t>(m_nShowGuideline));
    PutLE32(p + 4, static_cast<std::uint32_t>(m_nModified));
    file.Write(b.data(), b.size());
    return 1;
}

int CBackupEntry::Read(FileObject& file) {
    std::uint8_t head[776 + kLayerFieldsSize];
    file.ReadExact(head, sizeof head);
    std::string backup, path, title;
    if (!GetText(head, kBackupTextSize, backup) || !GetText(head + 260, kBackupTextSize, path) ||
        !GetText(head + 520, kBackupTitleSize, title))
        return 0;
    const auto active = static_cast<std::int32_t>(GetLE32(head + 776));
    const auto count = static_cast<std::int32_t>(GetLE32(head + 780));
    // The count comes from the file, so it is checked before it sizes a buffer. The 8 bytes are
    // the two fields after the flags; a count of 3 needs 20 bytes still to be there.
    if (count < 0 || count > kMaxLayers || file.Remaining() < 4 * static_cast<std::int64_t>(count) + 8) return 0;
    std::vector<std::uint8_t> rest(4 * static_cast<std::size_t>(count) + 8);
    file.ReadExact(rest.data(), rest.size());
    // Members change only from here on, after both reads and all checks have passed, so a refused
    // record leaves the entry as it was.
    m_strBackupPath = std::move(backup);
    m_strPathName = std::move(path);
    m_strTitle = std::move(title);
    m_nActiveLayer = active;
    // Also drops any rect pairs, which the record cannot supply.
    FreeLists();
    for (std::int32_t i = 0; i < count; ++i)
        AddLayerFlag(static_cast<std::int32_t>(GetLE32(&rest[4 * static_cast<std::size_t>(i)])));
    m_nShowGuideline = static_cast<std::int32_t>(GetLE32(&rest[4 * static_cast<std::size_t>(count)]));
    m_nModified = static_cast<std::int32_t>(GetLE32(&rest[4 * static_cast<std::size_t>(count) + 4]));
    return 1;
}

int CBackupList::Add(std::unique_ptr<CBackupEntry> entry) {
    m_entries.push_back(std::move(entry));
    return GetCount();
}

int CBackupList::Save(const std::string& path) const {
    return WriteFileAtomically(path, [this](FileObject& f) {
        std::uint8_t head[kBackupMagicSize + 4];
        std::memcpy(head, kBackupMagic, kBackupMagicSize);
        PutLE32(head + kBackupMagicSize, static_cast<std::uint32_t>(m_entries.size()));
        f.Write(head, sizeof head);
        // An entry that refuses to write throws to leave the callback at once. Going on would
        // produce an index whose count includes a record that is not there.
        for (const auto& e : m_entries)
            if (!e->Write(f)) throw FileError(FileError::Write, f.GetFilePath(), 0);
    }) ? 1 : 0;
}

// Returns 1 only when all the records were read. The list is emptied first and again after a
// failure partway, so a 0 leaves no partial set behind.
int CBackupList::Load(const std::string& path) {
    RemoveAll();
    try {
        PosixFile f(path, PosixFile::ReadOnly);
        std::uint8_t head[kBackupMagicSize + 4];
        if (f.Read(head, sizeof head) != sizeof head || std::memcmp(head, kBackupMagic, kBackupMagicSize) != 0)
            return 0;
        // Read as signed, so a top bit that is set shows as a negative count. The size check
        // multiplies in 64 bits, where a large count cannot overflow.
        const auto count = static_cast<std::int32_t>(GetLE32(head + kBackupMagicSize));
        // Every record needs its fixed part: a larger count is damage.
        if (count < 0 || static_cast<std::int64_t>(count) * static_cast<std::int64_t>(kBackupRecordSize) > f.Remaining())
            return 0;
        for (std::int32_t i = 0; i < count; ++i) {
            auto entry = std::make_unique<CBackupEntry>();
            if (!entry->Read(f)) {
                RemoveAll();
                return 0;
            }
            Add(std::move(entry));
        }
    } catch (const FileError&) {
        RemoveAll();
        return 0;
    }
    return 1;
}

// Takes down the state of the drawing at the moment of the call. Only bit 0 of each layer's
// m_nVisible is kept, which is also the only bit ApplyBackupEntry puts back.
std::unique_ptr<CBackupEntry> MakeBackupEntry(const CSdrDoc& doc, const std::string& backupPath) {
    auto e = std::make_unique<CBackupEntry>();
    e->m_strBackupPath = backupPath;
    e->m_strTitle = doc.GetTitle();
    e->m_strPathName = doc.GetPathName();
    e->m_nActiveLayer = doc.GetCurLayer();
    for (int i = 0; i < doc.GetLayerCount(); ++i) e->AddLayerFlag(doc.GetLayer(i)->m_nVisible & 1);
    e->m_nShowGuideline = doc.m_elemList.GetShowGuideline();
    for (const CBackupRectPair& pair : doc.m_rectPairs) e->AddRectPair(pair);
    e->m_nModified = doc.IsModified();
    return e;
}

// Gives a drawing its own identity and view state back from an entry, in place of those of the
// backup copy.
void ApplyBackupEntry(CSdrDoc& doc, const CBackupEntry& e) {
    // A drawing without a path has only its title to go by, so that takes the place of the path,
    // and no file is locked for it below.
    doc.SetPathName(e.m_strPathName.empty() ? e.m_strTitle : e.m_strPathName);
    doc.SetTitle(e.m_strTitle);
    // The locks belong on the drawing's own file, never on the copy.
    doc.UnlockFile();
    if (!e.m_strPathName.empty()) doc.LockFile(e.m_strPathName.c_str());
    // The index may name a layer this drawing does not have; the current layer then stays active.
    if (e.m_nActiveLayer >= 0 && e.m_nActiveLayer < doc.GetLayerCount()) doc.SetActiveLayer(e.m_nActiveLayer, 0);
    // The two counts can differ; layers without a stored flag keep their visibility.
    const int n = std::min(doc.GetLayerCount(), static_cast<int>(e.m_layerFlags.size()));
    for (int i = 0; i < n; ++i) {
        CRasterLayer* layer = doc.GetLayer(i);
        // Replaces bit 0 and leaves the other bits alone: 6 with a flag set becomes 7, and 7 with
        // a zero flag becomes 6.
        layer->m_nVisible = (layer->m_nVisible & ~1) | (e.m_layerFlags[static_cast<std::size_t>(i)] ? 1 : 0);
    }
    doc.m_elemList.SetShowGuideline(e.m_nShowGuideline);
    doc.m_rectPairs = e.m_rectPairs;
    // Set last, so that none of the changes above decides the modified state.
    doc.SetModifiedFlag(e.m_nModified);
}

std::string BackupCopyPath(const std::string& folder, int k) {
    return folder + "/Backup" + std::to_string(k) + ".rvx";
}

// Accepts exactly the names BackupCopyPath builds for numbers from 0 up. For the folder /b,
// /b/Backup12.rvx passes, while /b/Backup.rvx has no digits and /b/x/Backup1.rvx lies deeper. The
// folder is compared as text, so it must be spelled the same way and without a closing slash.
bool IsBackupCopyPath(const std::string& path, const std::string& folder) {
    // The length test comes first, so there is a character at folder.size() to look at.
    if (path.size() <= folder.size() + 1 || path.compare(0, folder.size(), folder) != 0 || path[folder.size()] != '/')
        return false;
    const std::string name = path.substr(folder.size() + 1);
    constexpr std::string_view prefix = "Backup", suffix = ".rvx";
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    for (std::size_t i = prefix.size(); i < name.size() - suffix.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

// Writes a copy of each drawing under an unused name, then the index, and only then removes the
// copies the new index no longer names. At each point an index on disk should find its files.
BackupSetResult SaveBackupSet(const std::vector<CSdrDoc*>& docs, const std::string& folder,
                              const std::string& indexPath) {
    BackupSetResult result;
    CBackupList previous;
    std::set<std::string> previousCopies;
    // An index that does not load contributes no names, so nothing is skipped here or deleted at
    // the end.
    if (previous.Load(indexPath))
        for (int i = 0; i < previous.GetCount(); ++i) previousCopies.insert(previous.GetAt(i).m_strBackupPath);

    // New copies never overwrite the earlier set's: until the new index is
    // in place the earlier one must still find its files.
    CBackupList list;
    g_bBackupRunning = 1;
    int number = 0;
    for (CSdrDoc* doc : docs) {
        // If the earlier set holds numbers 0 and 1, two drawings get 2 and 3, and the next save is
        // back at 0 and 1. After a failed write the number is not advanced, so the next drawing
        // tries the same name.
        std::string copy = BackupCopyPath(folder, number);
        while (previousCopies.count(copy)) copy = BackupCopyPath(folder, ++number);
        // Made before the write, so it records the state the user sees even if writing changes the
        // active layer.
        std::unique_ptr<CBackupEntry> entry = MakeBackupEntry(*doc, copy);
        const int active = doc->GetCurLayer();
        doc->UnlockFile();
        // Names too long for the record count as a failure of this one drawing, and no copy is
        // written. Left until Save, they would make the whole index fail.
        const int written = entry->m_strPathName.size() < kBackupTextSize &&
                                    entry->m_strTitle.size() < kBackupTitleSize && doc->WriteRvx(copy.c_str());
        // The locks come back whatever the write gave: the drawing is still open.
        if (!doc->GetPathName().empty()) doc->LockFile();
        if (doc->GetCurLayer() != active) doc->SetActiveLayer(active, 0);
        if (!written) {
            ++result.failed;
            continue;
        }
        list.Add(std::move(entry));
        ++result.written;
        ++number;
    }
    // If drawings were given but none could be written, the earlier index stays. With no drawings
    // at all an empty index is saved, and the clean-up below then removes the earlier copies.
    if (result.written > 0 || docs.empty()) result.indexSaved = list.Save(indexPath) != 0;
    g_bBackupRunning = 0;
    if (!result.indexSaved) {
        // The earlier set stays whole; what this save wrote goes.
        for (int i = 0; i < list.GetCount(); ++i) ::unlink(list.GetAt(i).m_strBackupPath.c_str());
        return result;
    }
    // Reached only with the new index saved, since from then on the earlier copies are no longer
    // needed.
    std::set<std::string> named;
    for (int i = 0; i < list.GetCount(); ++i) named.insert(list.GetAt(i).m_strBackupPath);
    // Only our own copies: a damaged or edited index may name any file.
    for (const std::string& old : previousCopies)
        if (!named.count(old) && IsBackupCopyPath(old, folder) && FileExists(old)) ::unlink(old.c_str());
    return result;
}

}  // namespace tw::document
