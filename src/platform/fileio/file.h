// File objects for the document formats and the raster writers: a file that
// raises FileError on failure, an in-memory file, and little-endian helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace tw {

class FileError : public std::runtime_error {
public:
    enum Kind { Open, Read, Write, Seek, EndOfFile, Close };
    FileError(Kind kind, std::string path, int cause);
    Kind kind() const { return kind_; }
    const std::string& path() const { return path_; }
    int cause() const { return cause_; }  // errno, 0 for a short read

private:
    Kind kind_;
    std::string path_;
    int cause_;
};

// The operations the stream readers and writers use. Read returns the bytes
// actually read (fewer at the end of the file); everything else raises.
class FileObject {
public:
    enum Whence { Begin, Current, End };
    virtual ~FileObject() = default;
    virtual std::size_t Read(void* buffer, std::size_t n) = 0;
    virtual void Write(const void* buffer, std::size_t n) = 0;
    virtual std::int64_t Seek(std::int64_t offset, Whence from) = 0;
    virtual std::int64_t GetPosition() const = 0;
    virtual std::int64_t GetLength() const = 0;
    virtual const std::string& GetFilePath() const = 0;
    // Starts putting what was written so far on the disk, without waiting
    // (a later sync then waits less); advice only.
    virtual void StartWriteBack() {}
    // Puts what was written so far on the disk and waits for it, so that a
    // later sync has little left to do; from another thread than the
    // writer's too. False where that failed: a later sync of the same file
    // need not tell the failure again.
    virtual bool SyncSoFar() { return true; }

    // Reads exactly n bytes or raises FileError(EndOfFile).
    void ReadExact(void* buffer, std::size_t n);
    std::int64_t Remaining() const { return GetLength() - GetPosition(); }
};

// A POSIX file. Closing on destruction never raises.
class PosixFile : public FileObject {
public:
    // ReadOnly opens regular files only: a folder, a FIFO or a device raises
    // FileError(Open) at once, never waiting for a writer.
    enum Mode { ReadOnly, ReadWrite, CreateTruncate };
    PosixFile() = default;
    PosixFile(const std::string& path, Mode mode);  // raises FileError(Open)
    ~PosixFile() override;
    PosixFile(const PosixFile&) = delete;
    PosixFile& operator=(const PosixFile&) = delete;
    PosixFile(PosixFile&& other) noexcept;
    PosixFile& operator=(PosixFile&& other) noexcept;

    // Adopts an open descriptor (the atomic writer's temporary file).
    static PosixFile Adopt(int fd, std::string path);

    bool IsOpen() const { return fd_ >= 0; }
    int Descriptor() const { return fd_; }
    void Sync();   // fsync; raises FileError(Write)
    void StartWriteBack() override;
    bool SyncSoFar() override;  // fdatasync
    void Close();  // raises FileError(Close) when the close reports an error

    std::size_t Read(void* buffer, std::size_t n) override;
    void Write(const void* buffer, std::size_t n) override;
    std::int64_t Seek(std::int64_t offset, Whence from) override;
    std::int64_t GetPosition() const override;
    std::int64_t GetLength() const override;
    const std::string& GetFilePath() const override { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};

// A growable in-memory file: the clipboard's streams and the tests.
class MemoryFile : public FileObject {
public:
    MemoryFile() = default;
    explicit MemoryFile(std::vector<std::uint8_t> bytes) : data_(std::move(bytes)) {}
    std::size_t Read(void* buffer, std::size_t n) override;
    void Write(const void* buffer, std::size_t n) override;
    std::int64_t Seek(std::int64_t offset, Whence from) override;
    std::int64_t GetPosition() const override { return pos_; }
    std::int64_t GetLength() const override { return static_cast<std::int64_t>(data_.size()); }
    const std::string& GetFilePath() const override { return path_; }
    const std::vector<std::uint8_t>& Bytes() const { return data_; }

private:
    std::vector<std::uint8_t> data_;
    std::size_t pos_ = 0;
    std::string path_ = "<memory>";
};

// Little-endian encoding into buffers and through file objects.
inline void PutLE16(std::uint8_t* p, std::uint16_t v) { p[0] = v & 0xFF; p[1] = v >> 8; }
inline void PutLE32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline std::uint16_t GetLE16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t GetLE32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
void PutLEDouble(std::uint8_t* p, double v);
double GetLEDouble(const std::uint8_t* p);

void WriteLE16(FileObject& f, std::uint16_t v);
void WriteLE32(FileObject& f, std::uint32_t v);
void WriteLEDouble(FileObject& f, double v);
std::uint16_t ReadLE16(FileObject& f);  // raise FileError(EndOfFile) when short
std::uint32_t ReadLE32(FileObject& f);
double ReadLEDouble(FileObject& f);

namespace fileio_testing {
// Makes every PosixFile::Write fail with ENOSPC once this many bytes have been
// written in total; a negative value switches the fault off.
void FailWritesAfter(std::int64_t bytes);
// Makes every PosixFile::SyncSoFar fail (as on EIO) while on; how many
// failed since.
void FailSyncsSoFar(bool on);
int SyncsSoFarFailed();
}  // namespace fileio_testing

}  // namespace tw
