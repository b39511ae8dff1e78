// The store of open training files and the commands that set the
// orientations and open, mark, save, close and walk training files.
#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "recognition/icr/icr_internal.h"
#include "recognition/icr/icr_state.h"
#include "recognition/icr/recognizer.h"
#include "recognition/icr/training_file.h"

using namespace icr;

namespace {

IcrFileEntry* FindFile(int fileId) {
    for (IcrFileEntry& f : Icr().files)
        if (f.fileID == fileId) return &f;
    return nullptr;
}

// The smallest positive id no open file uses up to the largest handed out,
// else the next one.
int NextFileId() {
    IcrState& s = Icr();
    // With no file open the numbering starts again at 1. Otherwise gaps are filled first: with 1
    // and 3 open and 3 the largest, the next id is 2.
    if (s.files.empty()) s.largestFileID = 0;
    for (int id = 1; id <= s.largestFileID; ++id)
        if (!FindFile(id)) return id;
    return s.largestFileID + 1;
}

bool Listed(std::int16_t orient, const reditICREdit& r) {
    // A missing or empty list means no filter, so every orientation passes.
    if (r.numOfOrients <= 0 || !r.orientations) return true;
    return std::find(r.orientations, r.orientations + r.numOfOrients, orient) != r.orientations + r.numOfOrients;
}

bool Labelled(const char* id, const reditICREdit& r) {
    if (r.numOfLabels <= 0 || !r.labels || !r.labels[0] || !r.labels[0][0]) return true;
    // The first null or empty label ends the list, whatever numOfLabels says. At most kIdLength
    // characters are compared, so a longer label matches on its beginning.
    for (int i = 0; i < r.numOfLabels && r.labels[i] && r.labels[i][0]; ++i)
        if (std::strncmp(id, r.labels[i], kIdLength) == 0) return true;
    return false;
}

void DrawNothing(int, int, IcrSpanFunction) {}

// The reference under the walk: every ink cell as a square of side cells.
void DrawReference(int width, int height, IcrSpanFunction span) {
    // The reference is set only while icrEditReferences is inside the callback; a call at another
    // time draws nothing.
    const IcrRef* r = Icr().preview.ref;
    if (!r || !span) return;
    // The cell side is a whole number of pixels, at most 5. A 100 x 60 area gives 60 / 20.5 = 2.9,
    // so 2; an area under 20.5 pixels gives 0, and then no span is drawn.
    const int side = std::min(5, static_cast<int>(std::min(width, height) / 20.5));
    for (int x = 0; x < kGrid; ++x)
        for (int y = 0; y < kGrid; ++y) {
            // Only the value 255 counts as ink; every other value is left blank.
            if (r->grid[x][y] != 255) continue;
            // Puts column 10 at the middle: with width 200 and side 5, column 0 starts at 50 and
            // column 10 at 100.
            const int X = width / 2 + side * x - 10 * side;
            const int Y = height / 2 + side * y - 10 * side;
            for (int row = 0; row < side; ++row) span(X, X + side, Y + row);
        }
}

}  // namespace

namespace icr {

int TruncInt(double v) {
    if (!(v == v)) return 0;
    if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// The newest pattern goes to the front of the list. Without a trainable file it is dropped
// silently.
void LearnReference(IcrRef pattern) {
    if (IcrFileEntry* f = TrainableFile()) f->refs.push_front(pattern);
}

}  // namespace icr

int icrInit(std::int16_t* orientations, int count) {
    IcrState& s = Icr();
    try {
        std::vector<std::int16_t> list;
        if (orientations && count > 0) list.assign(orientations, orientations + count);
        std::vector<IcrRotTable> tables;
        tables.reserve(list.size());
        for (std::int16_t o : list) tables.push_back(MakeRotTable(o));
        EnsureTables();
        // Both lists are built aside and moved in last, so running out of memory while building
        // them leaves the old orientations with their old tables. Entry i of one list belongs to
        // entry i of the other.
        s.orientations = std::move(list);
        s.rotTables = std::move(tables);
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int icrOpen(int loadAnyFile, const char* fileName, std::int32_t* fileId, std::int32_t* numOfChars,
            std::int32_t* flags) {
    try {
        IcrFileEntry entry;
        int errorFlags = 0;
        const int status = ReadTrainingFile(fileName, loadAnyFile, &entry.refs, &errorFlags);
        // The flags are handed out before the status is tested, so the caller gets them on a
        // failed read too.
        if (flags) *flags = errorFlags;
        if (status != 0) return status;
        entry.fileID = NextFileId();
        // Taken before the entry is moved into the store, since its list must not be relied on
        // afterwards.
        const int count = static_cast<int>(entry.refs.size());
        IcrState& s = Icr();
        s.files.push_front(std::move(entry));
        // A reused id can be lower than the largest one, which must not shrink while other files
        // are open.
        s.largestFileID = std::max(s.largestFileID, s.files.front().fileID);
        if (fileId) *fileId = s.files.front().fileID;
        if (numOfChars) *numOfChars = count;
        return 0;
    } catch (const std::bad_alloc&) {
        return 27;
    }
}

int icrTrain(int fileId, int trainOn) {
    for (IcrFileEntry& f : Icr().files) {
        // Switching on is exclusive: all other files become untrainable, and an unknown id leaves
        // none trainable. Any other trainOn value clears only the named file.
        if (trainOn == 1)
            f.trainable = f.fileID == fileId ? 1 : 0;
        else if (f.fileID == fileId)
            f.trainable = 0;
    }
    return 1;
}

int icrSave(const char* fileName, int fileId, std::int32_t* numOfChars) {
    int count = 0;
    int status = 0;
    const IcrFileEntry* f = FindFile(fileId);
    // An unknown id or a file without references writes nothing and returns 0 with a count of 0;
    // an existing target keeps its content.
    if (f && !f->refs.empty()) status = WriteTrainingFile(fileName, f->refs, Icr().reservedWords, &count);
    if (numOfChars) *numOfChars = count;
    return status;
}

// On success the caller's id becomes -1. Ids handed out start at 1, so closing again through the
// same variable finds no file and returns 0.
int icrClose(std::int32_t* fileId) {
    if (!fileId) return 0;
    auto& files = Icr().files;
    auto it = std::find_if(files.begin(), files.end(), [&](const IcrFileEntry& f) { return f.fileID == *fileId; });
    if (it == files.end()) return 0;
    files.erase(it);
    *fileId = -1;
    return 1;
}

int icrEditReferences(const reditICREdit* record) {
    if (!record || !record->callback) return 1;
    // Works on a copy, so a callback that changes the caller's record does not alter the walk. The
    // label and orientation arrays are still the caller's and must outlive it.
    const reditICREdit r = *record;
    IcrState& s = Icr();
    for (IcrFileEntry& f : s.files) {
        if (!f.trainable) continue;
        int train = 0;  // the caller's to use; never reset here
        for (auto it = f.refs.begin(); it != f.refs.end();) {
            if (!Listed(it->orient, r) || !Labelled(it->id, r)) {
                ++it;
                continue;
            }
            // One byte longer than the id and zeroed, so the callback gets a terminated string
            // even when the id fills all kIdLength bytes.
            char id[kIdLength + 1] = {};
            std::memcpy(id, it->id, kIdLength);
            double size = it->size, angle = it->orient;
            // DrawReference reads this pointer during the callback. It is cleared right after,
            // before the reference can be erased.
            s.preview.ref = &*it;
            const int result = r.callback(3, id, kIdLength, &size, &angle, 100, DrawNothing, DrawReference, &train);
            s.preview.ref = nullptr;
            // Ends the walk of this file; changes already made to earlier references stay.
            if (result == 0) break;
            if (result < 0) {
                // A negative result deletes the reference. erase returns the next one, so the
                // iterator must not be advanced again.
                it = f.refs.erase(it);
                continue;
            }
            std::memcpy(it->id, id, kIdLength);
            it->size = static_cast<std::int16_t>(TruncInt(size));
            it->orient = static_cast<std::int16_t>(TruncInt(angle));
            ++it;
        }
    }
    return 1;
}
