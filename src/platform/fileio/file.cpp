// POSIX and in-memory file objects.
#include "platform/fileio/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace tw {

namespace {
std::int64_t g_failAfter = -1;
std::int64_t g_written = 0;
std::atomic<bool> g_failSyncs{false};
std::atomic<int> g_syncsFailed{0};

const char* KindText(FileError::Kind k) {
    switch (k) {
    case FileError::Open: return "cannot open";
    case FileError::Read: return "cannot read";
    case FileError::Write: return "cannot write";
    case FileError::Seek: return "cannot seek in";
    case FileError::EndOfFile: return "unexpected end of";
    case FileError::Close: return "cannot close";
    }
    return "error in";
}

std::string Describe(FileError::Kind k, const std::string& path, int cause) {
    std::string s = std::string(KindText(k)) + " " + path;
    if (cause != 0) s += ": " + std::string(std::strerror(cause));
    return s;
}
}  // namespace

FileError::FileError(Kind kind, std::string path, int cause)
    : std::runtime_error(Describe(kind, path, cause)), kind_(kind), path_(std::move(path)), cause_(cause) {}

void FileObject::ReadExact(void* buffer, std::size_t n) {
    if (Read(buffer, n) != n) throw FileError(FileError::EndOfFile, GetFilePath(), 0);
}

namespace {
// Why a file cannot be read as a document: 0 for a regular file.
int NotARegularFile(const struct stat& st) {
    if (S_ISREG(st.st_mode)) return 0;
    return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
}
}  // namespace

PosixFile::PosixFile(const std::string& path, Mode mode) : path_(path) {
    int flags = O_CLOEXEC;
    switch (mode) {
    case ReadOnly: flags |= O_RDONLY | O_NONBLOCK; break;
    case ReadWrite: flags |= O_RDWR; break;
    case CreateTruncate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    }
    if (mode == ReadOnly) {
        // A FIFO or a device is refused before it is opened (opening one can
        // wait for a writer, or act on the device); the non-blocking open and
        // the check of what was opened cover a name swapped in between.
        struct stat st;
        if (::stat(path.c_str(), &st) != 0) throw FileError(FileError::Open, path, errno);
        if (int cause = NotARegularFile(st)) throw FileError(FileError::Open, path, cause);
    }
    fd_ = ::open(path.c_str(), flags, 0666);
    if (fd_ < 0) throw FileError(FileError::Open, path, errno);
    if (mode == ReadOnly) {
        struct stat st;
        int cause = ::fstat(fd_, &st) != 0 ? errno : NotARegularFile(st);
        if (cause == 0) {
            int fl = ::fcntl(fd_, F_GETFL);
            if (fl >= 0) ::fcntl(fd_, F_SETFL, fl & ~O_NONBLOCK);
        } else {
            ::close(fd_);
            fd_ = -1;
            throw FileError(FileError::Open, path, cause);
        }
    }
}

PosixFile::~PosixFile() {
    if (fd_ >= 0) ::close(fd_);
}

PosixFile::PosixFile(PosixFile&& o) noexcept : fd_(o.fd_), path_(std::move(o.path_)) { o.fd_ = -1; }

PosixFile& PosixFile::operator=(PosixFile&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = o.fd_;
        path_ = std::move(o.path_);
        o.fd_ = -1;
    }
    return *this;
}

PosixFile PosixFile::Adopt(int fd, std::string path) {
    PosixFile f;
    f.fd_ = fd;
    f.path_ = std::move(path);
    return f;
}

void PosixFile::Sync() {
    if (::fsync(fd_) != 0) throw FileError(FileError::Write, path_, errno);
}

void PosixFile::StartWriteBack() {
#ifdef SYNC_FILE_RANGE_WRITE
    if (fd_ >= 0) ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

bool PosixFile::SyncSoFar() {
    if (g_failSyncs.load()) {
        ++g_syncsFailed;
        return false;
    }
    return fd_ >= 0 && ::fdatasync(fd_) == 0;
}

void PosixFile::Close() {
    if (fd_ < 0) return;
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) throw FileError(FileError::Close, path_, errno);
}

std::size_t PosixFile::Read(void* buffer, std::size_t n) {
    auto* p = static_cast<char*>(buffer);
    std::size_t got = 0;
    while (got < n) {
        ssize_t r = ::read(fd_, p + got, n - got);
        if (r < 0) {
            if (errno == EINTR) continue;
            throw FileError(FileError::Read, path_, errno);
        }
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    return got;
}

void PosixFile::Write(const void* buffer, std::size_t n) {
    const auto* p = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < n) {
        std::size_t chunk = n - done;
        if (g_failAfter >= 0) {
            if (g_written >= g_failAfter) throw FileError(FileError::Write, path_, ENOSPC);
            chunk = std::min<std::size_t>(chunk, static_cast<std::size_t>(g_failAfter - g_written));
        }
        ssize_t w = ::write(fd_, p + done, chunk);
        if (w < 0) {
            if (errno == EINTR) continue;
            throw FileError(FileError::Write, path_, errno);
        }
        done += static_cast<std::size_t>(w);
        g_written += w;
    }
}

std::int64_t PosixFile::Seek(std::int64_t offset, Whence from) {
    int w = from == Begin ? SEEK_SET : from == Current ? SEEK_CUR : SEEK_END;
    off_t r = ::lseek(fd_, offset, w);
    if (r < 0) throw FileError(FileError::Seek, path_, errno);
    return r;
}

std::int64_t PosixFile::GetPosition() const {
    off_t r = ::lseek(fd_, 0, SEEK_CUR);
    if (r < 0) throw FileError(FileError::Seek, path_, errno);
    return r;
}

std::int64_t PosixFile::GetLength() const {
    struct stat st;
    if (::fstat(fd_, &st) != 0) throw FileError(FileError::Seek, path_, errno);
    return st.st_size;
}

std::size_t MemoryFile::Read(void* buffer, std::size_t n) {
    std::size_t avail = pos_ < data_.size() ? data_.size() - pos_ : 0;
    std::size_t k = std::min(n, avail);
    if (k) std::memcpy(buffer, data_.data() + pos_, k);
    pos_ += k;
    return k;
}

void MemoryFile::Write(const void* buffer, std::size_t n) {
    if (pos_ + n > data_.size()) data_.resize(pos_ + n);
    if (n) std::memcpy(data_.data() + pos_, buffer, n);
    pos_ += n;
}

std::int64_t MemoryFile::Seek(std::int64_t offset, Whence from) {
    std::int64_t base = from == Begin ? 0 : from == Current ? static_cast<std::int64_t>(pos_) : GetLength();
    std::int64_t p = base + offset;
    if (p < 0) throw FileError(FileError::Seek, path_, EINVAL);
    pos_ = static_cast<std::size_t>(p);
    return p;
}

void PutLEDouble(std::uint8_t* p, double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

double GetLEDouble(const std::uint8_t* p) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= std::uint64_t(p[i]) << (8 * i);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

void WriteLE16(FileObject& f, std::uint16_t v) { std::uint8_t b[2]; PutLE16(b, v); f.Write(b, 2); }
void WriteLE32(FileObject& f, std::uint32_t v) { std::uint8_t b[4]; PutLE32(b, v); f.Write(b, 4); }
void WriteLEDouble(FileObject& f, double v) { std::uint8_t b[8]; PutLEDouble(b, v); f.Write(b, 8); }
std::uint16_t ReadLE16(FileObject& f) { std::uint8_t b[2]; f.ReadExact(b, 2); return GetLE16(b); }
std::uint32_t ReadLE32(FileObject& f) { std::uint8_t b[4]; f.ReadExact(b, 4); return GetLE32(b); }
double ReadLEDouble(FileObject& f) { std::uint8_t b[8]; f.ReadExact(b, 8); return GetLEDouble(b); }

namespace fileio_testing {
void FailWritesAfter(std::int64_t bytes) {
    g_failAfter = bytes;
    g_written = 0;
}
void FailSyncsSoFar(bool on) {
    g_failSyncs = on;
    g_syncsFailed = 0;
}
int SyncsSoFarFailed() { return g_syncsFailed.load(); }
}  // namespace fileio_testing

}  // namespace tw
