// The program's side of the built-in recognizer: the training files kept
// open from the main frame's creation to the program's end ("default.icr" of
// the user folder, the file trained on), and the orientation list, narrowed
// to the text angle around each built-in recognition. Everything goes
// through the raster engine's recognizer commands.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tw::recognition {

class CIcrClient {
public:
    static constexpr int kMaxFiles = 360;

    CIcrClient();

    // The stored orientation list into the recognizer.
    bool ApplyOrientations();
    // Copies "default.icr" from the data folder into the user folder when the
    // user has none, then opens the user's copy.
    bool OpenDefault();
    // Opens any training file (also the engine's own kind); on failure shows
    // 50014 and keeps nothing.
    bool OpenFile(const std::string& path);
    // trainOn for file index, or for every open file with index -1.
    void SetTrained(int index, int trainOn);
    bool SaveFile(int index);
    // index -1: saves and closes every file, and answers whether every save
    // succeeded; index >= 0: closes that file without saving.
    bool CloseFiles(int index);
    // Recognition at one angle only (degrees, rounded half up), and the whole
    // list back afterwards.
    bool SetSingleOrientation(double angle);
    bool RestoreOrientations();

    int FileCount() const { return static_cast<int>(m_files.size()); }
    int FileId(int index) const { return m_files[static_cast<std::size_t>(index)].fileID; }
    const std::string& FileName(int index) const { return m_files[static_cast<std::size_t>(index)].name; }
    int Trained(int index) const { return m_files[static_cast<std::size_t>(index)].trained; }
    const std::vector<std::int16_t>& Orientations() const { return m_orientations; }

private:
    struct OpenFileEntry {
        std::int32_t fileID = 0;
        std::string name;
        int trained = 0;
    };
    bool SendOrientations(std::int16_t* list, int count);

    std::vector<OpenFileEntry> m_files;
    std::vector<std::int16_t> m_orientations;
};

// The one client of the run.
CIcrClient& IcrClient();

// Relabels the training references after the user corrected a recognised
// string: for every byte that differs, the first reference at the text's
// angle (degrees, rounded half up) carrying the recognised character takes
// the corrected one. 1 when nothing needed changing or every change went
// through; 0 when the lengths differ or the engine refused.
int RelabelReferences(const std::string& recognised, const std::string& corrected, double angle);

}  // namespace tw::recognition
