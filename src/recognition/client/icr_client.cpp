/*
 * Keeps a list of open training files by engine ID and drives the recognizer through RasterEdit
 * records, turning each engine result into a plain success flag. OpenFile adds an entry once the
 * engine has accepted the file, and the training, save and close methods then translate a list
 * index into that entry's ID. The orientation methods send either the stored list or a single
 * angle and leave the stored list unchanged. RelabelReferences works through a callback that
 * shares a file-level state with it.
 */
#include "recognition/client/icr_client.h"

#include <sys/stat.h>

#include <vector>

#include "platform/fileio/atomic_file.h"
#include "platform/fileio/file.h"
#include "platform/message/message_sink.h"
#include "raster/edit_records.h"
#include "raster/raster_edit.h"
#include "settings/app_folders.h"

namespace tw::recognition {

namespace {

constexpr const char* kDefaultName = "default.icr";
constexpr std::int32_t kUnreadable = 16 | 32 | 64;

bool Exists(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0;
}

// A failed copy is not reported: the open that follows shows 50014.
void CopyFile(const std::string& from, const std::string& to) {
    // The whole source is read into memory before the target is written, so a failed read leaves
    // the target untouched.
    try {
        PosixFile in(from, PosixFile::ReadOnly);
        std::vector<char> bytes(static_cast<std::size_t>(in.GetLength()));
        in.ReadExact(bytes.data(), bytes.size());
        WriteFileAtomically(to, [&](FileObject& out) { out.Write(bytes.data(), bytes.size()); });
    } catch (const FileError&) {
    }
}

}  // namespace

CIcrClient::CIcrClient() : m_orientations{0, 45, 90, 135, 180, 225, 270, 360} {}

bool CIcrClient::SendOrientations(std::int16_t* list, int count) {
    reditIcrInit init{list, count};
    return RasterEdit(REDIT_TEXT_ICR_INIT, &init) == REDIT_OK;
}

bool CIcrClient::ApplyOrientations() {
    return SendOrientations(m_orientations.data(), static_cast<int>(m_orientations.size()));
}

bool CIcrClient::RestoreOrientations() { return ApplyOrientations(); }

bool CIcrClient::SetSingleOrientation(double angle) {
    // Adding 0.5 before truncation turns 44.5 into 45 and 44.4 into 44. The member list is not
    // modified, which is what lets RestoreOrientations send it again.
    std::int16_t one = static_cast<std::int16_t>(static_cast<int>(angle + 0.5));
    return SendOrientations(&one, 1);
}

bool CIcrClient::OpenDefault() {
    const settings::AppFolders& folders = settings::Folders();
    // The folder and file name are joined directly, so userFolder has to end with its own
    // separator.
    const std::string target = folders.userFolder + kDefaultName;
    if (!Exists(target)) {
        const std::string source = folders.programFolder.empty() ? kDefaultName : folders.programFolder + kDefaultName;
        CopyFile(source, target);
    }
    return OpenFile(target);
}

bool CIcrClient::OpenFile(const std::string& path) {
    reditIcrOpen open{1, path.c_str(), 0, 0, 0};
    // The file count and path length are checked first, so the engine is not asked to open a file
    // that the list could not take. An engine success still counts as a failure when any of the
    // kUnreadable flags is set.
    const bool ok = static_cast<int>(m_files.size()) < kMaxFiles && path.size() <= 260 &&
                    RasterEdit(REDIT_TEXT_ICR_OPEN, &open) == REDIT_OK && (open.flags & kUnreadable) == 0;
    if (!ok) {
        message::CurrentSink().Show({50014, "ICRファイルを読み込むことができません",
                                     message::MB_OK | message::MB_ICONWARNING, {}});
        return false;
    }
    m_files.push_back({open.fileID, path, 0});
    return true;
}

void CIcrClient::SetTrained(int index, int trainOn) {
    auto train = [&](OpenFileEntry& f) {
        reditIcrTrain record{f.fileID, trainOn};
        RasterEdit(REDIT_TEXT_ICR_TRAIN, &record);
        f.trained = 1;
    };
    // Index -1 selects the whole list; any other index outside it is ignored silently.
    if (index == -1) {
        for (OpenFileEntry& f : m_files) train(f);
    } else if (index >= 0 && index < FileCount()) {
        train(m_files[static_cast<std::size_t>(index)]);
    }
}

bool CIcrClient::SaveFile(int index) {
    if (index < 0 || index >= FileCount()) return false;
    OpenFileEntry& f = m_files[static_cast<std::size_t>(index)];
    reditIcrSave save{f.name.c_str(), f.fileID, 0};
    return RasterEdit(REDIT_TEXT_ICR_SAVE, &save) == REDIT_OK;
}

// With -1, a failed save does not stop the loop: that file is closed as well, and the failure
// shows only in the result. The list is cleared after the loop because SaveFile needs the entries.
bool CIcrClient::CloseFiles(int index) {
    if (index == -1) {
        bool saved = true;
        for (int i = 0; i < FileCount(); ++i) {
            if (!SaveFile(i)) saved = false;
            reditIcrClose close{m_files[static_cast<std::size_t>(i)].fileID};
            RasterEdit(REDIT_TEXT_ICR_CLOSE, &close);
        }
        m_files.clear();
        return saved;
    }
    if (index < 0 || index >= FileCount()) return false;
    reditIcrClose close{m_files[static_cast<std::size_t>(index)].fileID};
    RasterEdit(REDIT_TEXT_ICR_CLOSE, &close);
    // Entries after this one move down by one index, while their engine IDs stay the same.
    m_files.erase(m_files.begin() + index);
    return true;
}

CIcrClient& IcrClient() {
    static CIcrClient client;
    return client;
}

// --- relabelling

namespace {

// What the engine's walk over the references hands back to OnRelabelRef.
struct RelabelState {
    std::string corrected;
    std::size_t position = 0;
    int armed = 0;
};
// RelabelReferences sets this state and OnRelabelRef reads it during the engine call, so two
// relabellings must not overlap.
RelabelState g_relabel;

int OnRelabelRef(int, char* id, int, double*, double*, int, IcrDrawFunction, IcrDrawFunction, int* train) {
    // The first reference visited while armed takes the character and disarms the state, so later
    // references of the same walk keep theirs.
    if (g_relabel.position < g_relabel.corrected.size() && g_relabel.armed) {
        id[0] = g_relabel.corrected[g_relabel.position];
        if (train) *train = 1;
        g_relabel.armed = 0;
    }
    return 1;
}

}  // namespace

int RelabelReferences(const std::string& recognised, const std::string& corrected, double angle) {
    if (recognised.size() != corrected.size()) return 0;
    if (recognised == corrected) return 1;
    g_relabel.corrected = corrected;
    g_relabel.position = 0;
    g_relabel.armed = 0;
    std::int16_t orientation = static_cast<std::int16_t>(static_cast<int>(angle + 0.5));
    char label[2] = {0, 0};
    const char* labels[2] = {label, nullptr};
    // The record points at label and orientation, so changing label[0] in the loop is enough to
    // select the next character.
    reditICREdit record{1, &orientation, 1, labels, OnRelabelRef};
    int result = 1;
    for (std::size_t i = 0; i < recognised.size(); ++i) {
        g_relabel.position = i;
        // For "c1t" corrected to "cat" only position 1 reaches the engine, with label "1" and
        // replacement "a".
        if (recognised[i] == corrected[i]) continue;
        g_relabel.armed = 1;
        label[0] = recognised[i];
        if (RasterEdit(REDIT_TEXT_ICR_EDIT, &record) != REDIT_OK) {
            // Positions handled before a refusal keep their new characters; nothing is rolled back
            // here.
            result = 0;
            break;
        }
    }
    // The state can still be armed here when no reference was visited for the last character.
    g_relabel.armed = 0;
    return result;
}

}  // namespace tw::recognition
