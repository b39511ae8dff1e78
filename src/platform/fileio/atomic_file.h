// Writing a file safely: a temporary file in the target folder, renamed over
// the target only when everything was written; unique scratch names.
#pragma once

#include <functional>
#include <string>

#include "platform/fileio/file.h"

namespace tw {

// The temporary file is named ".tracewright.<8 hex digits of the target's
// name>.XXXXXX", short enough beside any name the folder can hold. Its writer
// holds it locked until the rename; one that a crash left behind is removed
// by the next save of the same target, from this or another running copy.
class AtomicFile {
public:
    // Creates the temporary file beside target; raises FileError(Open). A
    // symbolic link is followed to the file it names, which is then written in
    // its own folder and the link kept. A target without write permission
    // raises FileError(Write), whoever runs the program.
    explicit AtomicFile(std::string target);
    ~AtomicFile();  // removes the temporary file unless committed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    FileObject& File() { return file_; }
    const std::string& TempPath() const { return temp_; }
    const std::string& Target() const { return target_; }  // links followed
    // Flushes, syncs and renames over the target; raises FileError. On failure
    // the temporary file is removed and the target stays as it was.
    void Commit();
    void Abandon();

private:
    friend void CommitBoth(AtomicFile& first, AtomicFile& second);
    // Syncs and closes the temporary file; raises FileError (then abandoned).
    void Finish();
    void DropLock();

    std::string target_;
    std::string temp_;
    PosixFile file_;
    int lock_ = -1;  // the temporary's lock, held until it is renamed or removed
    bool done_ = false;
};

// Commits two files that belong together (a document and its companion),
// first then second. Raises FileError; on any failure both targets stay as
// they were (the first's earlier file is put back when the second rename
// fails; a first target that did not exist is removed again) and both
// temporary files are removed.
void CommitBoth(AtomicFile& first, AtomicFile& second);

// Runs body on a fresh temporary file and commits it. Returns false (with the
// reason in *error when given) on any FileError, leaving the target untouched.
bool WriteFileAtomically(const std::string& target, const std::function<void(FileObject&)>& body,
                         std::string* error = nullptr);

// Creates a new, empty file with a unique name "<dir>/<prefix>XXXXXX<suffix>"
// and returns its path; raises FileError(Open).
std::string MakeUniqueFile(const std::string& dir, const std::string& prefix, const std::string& suffix = "");

// Creates a new unique folder "<dir>/<prefix>XXXXXX"; raises FileError(Open).
std::string MakeUniqueFolder(const std::string& dir, const std::string& prefix);

namespace fileio_testing {
// Makes the renames of the next count commits fail with EIO, as a full or
// failing file system would, once after renames have succeeded; 0 switches
// the fault off.
void FailRenames(int count, int after = 0);
void FailNextRename();
}  // namespace fileio_testing

}  // namespace tw
