// The file-system layer of paths: existence, access, size, free space,
// creation time, removal, renaming, temporary names, and the stored form.
#include "core/filepath.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <win/error.h>
#include <win/files.h>
#include <win/folders.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "core/datetime.h"
#include "core/files.h"
#include "core/filespec.h"
#include "core/memblock.h"

namespace dsq {

namespace {

constexpr int32_t kMaxCount = 0x7FFFFFFF;
constexpr int32_t kUncFreeSpace = 104857600;

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

bool isCDrive(const std::string& text) {
    return text.size() >= 2 && text[1] == ':' && (text[0] == 'C' || text[0] == 'c');
}

// Whether a text can name something on this system: not a UNC text, and no
// drive but "C:" followed by a separator.
bool namesHere(const std::string& text) {
    if (text.empty()) return false;
    if (text.size() >= 2 && text[0] == '\\' && text[1] == '\\') return false;
    if (text.size() >= 2 && text[1] == ':')
        return isCDrive(text) && text.size() >= 3 && isSeparator(text[2]);
    return true;
}

std::string nativeOf(const std::string& text) {
    return win::ToNativePath(text.c_str());
}

// A name that some file or folder already has (in any form, relative too).
bool nameTaken(const std::string& text) {
    if (!namesHere(text)) return false;
    if (win::GetFileAttributesA(text.c_str()) != win::INVALID_FILE_ATTRIBUTES) return true;
    win::DWORD error = win::GetLastError();
    return error != win::ERROR_FILE_NOT_FOUND && error != win::ERROR_PATH_NOT_FOUND;
}

constexpr int32_t kPathNotFound = static_cast<int32_t>(win::ERROR_PATH_NOT_FOUND);

// Runs a change of the file system; false when it raised, with the cause of
// a file failure (generic for any other) in *error, or in a record of its
// own when none is given. The cause is none on success.
template <typename Change>
bool reportingCause(CFileException* error, Change change) {
    CFileException local;
    CFileException& record = error != nullptr ? *error : local;
    record = CFileException(CFileException::none, 0);
    try {
        change();
        return true;
    } catch (const CFileException& e) {
        record = e;
    } catch (...) {
        record = CFileException(CFileException::genericException, 0);
    }
    return false;
}

int32_t clampCount(uint64_t value) {
    return value > static_cast<uint64_t>(kMaxCount) ? kMaxCount : static_cast<int32_t>(value);
}

// The free bytes of the file system that holds the path: asked of the path,
// or of the nearest folder above it that exists.
int32_t freeSpaceAt(std::string probe) {
    for (;;) {
        win::DWORD sectors = 0, bytes = 0, clusters = 0;
        if (win::GetDiskFreeSpaceA(probe.c_str(), &sectors, &bytes, &clusters, nullptr)) {
            return clampCount(static_cast<uint64_t>(sectors) * bytes * clusters);
        }
        size_t at = probe.find_last_of("\\/");
        if (at == std::string::npos) {
            if (probe == ".") return 0;
            probe = ".";
            continue;
        }
        bool root = at == 0 || (at == 2 && probe[1] == ':');
        std::string up = probe.substr(0, root ? at + 1 : at);
        if (up == probe) return 0;
        probe = up;
    }
}

bool makeFolder(const std::string& path) {
    return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

// Opens a folder without following a link; -1 when it is not the user's own
// folder or others may write to it.
int openOwnFolder(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 022) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The folder of temporary names: $XDG_CACHE_HOME/quorvane/tmp (XDG_CACHE_HOME
// when absolute, else ~/.cache), made with mode 0700; "" when it, or the
// "quorvane" folder above it, is a symbolic link, not a folder, not the
// user's own, or open to others' writes.
std::string tempFolder() {
    std::string cache;
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        cache = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/') {
            const passwd* pw = getpwuid(geteuid());
            home = pw != nullptr ? pw->pw_dir : nullptr;
        }
        if (home == nullptr || home[0] != '/') return {};
        cache = std::string(home) + "/.cache";
    }
    for (size_t at = cache.find('/', 1); at != std::string::npos; at = cache.find('/', at + 1)) {
        makeFolder(cache.substr(0, at));
    }
    std::string own = cache + "/quorvane";
    std::string folder = own + "/tmp";
    if (!makeFolder(cache) || !makeFolder(own)) return {};
    int fd = openOwnFolder(own);
    if (fd < 0) return {};
    close(fd);
    if (!makeFolder(folder)) return {};
    fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st {};
    bool safe = fstat(fd, &st) == 0 && st.st_uid == geteuid();
    if (safe && (st.st_mode & 07777) != 0700) safe = fchmod(fd, 0700) == 0;
    close(fd);
    return safe ? folder : std::string();
}

// A new empty file with an exclusive name in the folder; "" on failure.
std::string exclusiveName(const std::string& folder) {
    char name[win::MAX_PATH];
    if (win::GetTempFileNameA(folder.c_str(), "tmp", 0, name) == 0) return {};
    return name;
}

bool sameFileSystem(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

}  // namespace

// The stored form.

void FilePathI::Read(InputStreamI& stream) {
    FileSpecC spec;
    spec.Read(stream);
    SetFromSpec(spec);
}

void FilePathI::Write(OutputStreamI& stream) {
    FileSpecC spec(*this);
    spec.Write(stream);
}

void FilePathC::SetFromSpec(const FileSpecC& spec) {
    std::string s;
    if (!spec.folderSpec.empty()) s += spec.folderSpec + ":";
    if (!spec.subFolderSpec.empty()) s += spec.subFolderSpec + ":";
    s += spec.fileName;
    s = ReplaceChar(s, ':', '\\');
    if (!spec.server.empty() && !spec.volume.empty()) {
        text_ = "\\\\" + spec.server + "\\" + spec.volume + "\\" + s;
    } else if (!spec.volume.empty()) {
        text_ = spec.volume + ":\\" + s;
    } else {
        text_ = s;
    }
}

void FilePathC::SetFromSpec(const FileSpecC* spec) {
    if (spec != nullptr) SetFromSpec(*spec);
}

bool FilePathC::CopyTo(char* buffer, size_t bufferSize) const {
    return CopyText(buffer, bufferSize, text_.c_str());
}

// Queries.

bool FilePathC::Exists() const {
    bool rooted = !text_.empty() && text_[0] == '/';
    bool cRoot = isCDrive(text_) && text_.size() >= 3 && text_[2] == '\\';
    if (!rooted && !cRoot) return false;
    win::FileStatus status{};
    return DiskFileC::GetStatus(text_.c_str(), status);
}

bool FilePathC::DirectoryExists() const {
    if (text_.empty() || !IsAbsolute() || !namesHere(text_)) return false;
    std::string folder = GetDirectory();
    if (isCDrive(folder) && folder.size() == 3) return true;
    if (!folder.empty() && isSeparator(folder.back())) folder.pop_back();
    if (folder.empty()) return true;
    win::DWORD attributes = win::GetFileAttributesA(folder.c_str());
    return attributes != win::INVALID_FILE_ATTRIBUTES &&
           (attributes & win::FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool FilePathC::CanOpen(bool readOnly) const {
    if (!Exists()) return false;
    DiskFileC file;
    if (!file.Open(text_.c_str(), readOnly ? DiskFileC::modeRead : DiskFileC::modeReadWrite,
                   nullptr)) {
        return false;
    }
    try {
        file.Close();
    } catch (const CFileException&) {
    }
    return true;
}

bool FilePathC::CanCreate() const {
    if (Exists() || !namesHere(text_)) return false;
    // Made exclusively: a file of that name that Exists does not see (a
    // relative name) is never emptied or deleted.
    std::string native = nativeOf(text_);
    int fd = open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    close(fd);
    unlink(native.c_str());
    return true;
}

bool FilePathC::IsReadOnly() const {
    if (!Exists()) return false;
    win::DWORD attributes = win::GetFileAttributesA(text_.c_str());
    return attributes != win::INVALID_FILE_ATTRIBUTES &&
           (attributes & win::FILE_ATTRIBUTE_READONLY) != 0;
}

int32_t FilePathC::GetFileSize() const {
    if (!namesHere(text_)) return -1;
    win::FileStatus status{};
    if (!DiskFileC::GetStatus(text_.c_str(), status)) return -1;
    return clampCount(status.size);
}

int32_t FilePathC::GetFreeSpace() const {
    if (text_.empty()) {
        std::string folder = tempFolder();
        return folder.empty() ? 0 : freeSpaceAt(folder);
    }
    if (text_.size() >= 2 && text_[0] == '\\' && text_[1] == '\\') return kUncFreeSpace;
    if (!namesHere(text_)) return 0;
    return freeSpaceAt(text_);
}

std::time_t FilePathC::GetCreationTime() const {
    if (!namesHere(text_)) return 0;
    struct statx sx {};
    if (statx(AT_FDCWD, nativeOf(text_).c_str(), 0, STATX_BTIME | STATX_MTIME, &sx) != 0) return 0;
    if ((sx.stx_mask & STATX_BTIME) != 0) return static_cast<std::time_t>(sx.stx_btime.tv_sec);
    return static_cast<std::time_t>(sx.stx_mtime.tv_sec);
}

void FilePathC::GetCreationStamp(DateTimeStampC& stamp) const {
    stamp.text.clear();
    stamp.AppendTime(GetCreationTime());
}

// Changes.

bool FilePathC::Remove(CFileException* error) {
    return reportingCause(error, [&] {
        if (!namesHere(text_)) throw CFileException(CFileException::badPath, kPathNotFound);
        DiskFileC::Remove(text_.c_str());
    });
}

bool FilePathC::DeleteFile() {
    return Remove(nullptr);
}

bool FilePathC::Rename(const FilePathI& target, CFileException* error) {
    return reportingCause(error, [&] {
        if (text_.empty() || !Exists() || target.Exists()) {
            throw CFileException(CFileException::genericException, 0);
        }
        if (!namesHere(target.GetText())) {
            throw CFileException(CFileException::badPath, kPathNotFound);
        }
        DiskFileC::Rename(text_.c_str(), target.GetText().c_str());
    });
}

// Temporary names.

bool FilePathC::MakeTempName(int32_t minFree) {
    text_.clear();
    std::string folder = tempFolder();
    if (folder.empty()) return false;
    text_ = exclusiveName(folder);
    if (text_.empty()) return false;
    if (minFree < 1 || GetFreeSpace() > minFree) return true;
    win::DeleteFileA(text_.c_str());
    text_.clear();
    // The one other place: the private temporary folder, when it lies on
    // another file system.
    char other[win::MAX_PATH];
    win::DWORD n = win::GetTempPathA(sizeof other, other);
    if (n == 0 || n >= sizeof other || sameFileSystem(folder, other)) return false;
    if (freeSpaceAt(other) < minFree) return false;
    text_ = exclusiveName(other);
    return !text_.empty();
}

bool FilePathC::MakeSiblingTempName() {
    bool removable = text_.size() >= 2 && text_[1] == ':' &&
                     (text_[0] == 'A' || text_[0] == 'a' || text_[0] == 'B' || text_[0] == 'b');
    if (text_.empty() || removable) {
        MakeTempName(0);
        return false;
    }
    // Beside the file, joined with the separator the path has there.
    std::string base = GetDirectory() + GetBaseName() + ".~";
    for (uint32_t n = 1; n != 0; ++n) {
        std::string candidate = base + std::to_string(n);
        if (!nameTaken(candidate)) {
            text_ = candidate;
            return true;
        }
    }
    return false;
}

}  // namespace dsq
