// Jobs that become files: written to a hidden temporary file beside the
// target and given the target's name only when the job ends well, so that an
// aborted or failed job leaves nothing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <win/error.h>
#include <win/folders.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>

#include "printjob.h"

namespace win::gdi {

namespace {

// The creation mask of the process, read without changing it.
mode_t creationMask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) return mode_t(std::strtoul(line.c_str() + 6, nullptr, 8));
    }
    return 077;
}

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

class FileSink : public JobSink {
  public:
    enum class Kind {
        Replace,  // the temporary file takes the target's name
        NewName,  // ... the first free name of the document in the folder
        Direct,   // the target itself is written (a device, a pipe)
    };

    ~FileSink() override { discard(); }

    // Opens the temporary file in folder (or, for Direct, the target);
    // false with the last error.
    bool open(Kind kind, const std::string& folder, const std::string& target, mode_t mode) {
        kind_ = kind;
        folder_ = folder;
        target_ = target;
        if (kind == Kind::Direct) {
            fd_ = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        } else {
            temp_ = (folder == "/" ? "" : folder) + "/.qvprint-XXXXXX";
            fd_ = mkostemp(temp_.data(), O_CLOEXEC);
            if (fd_ < 0) temp_.clear();
            if (fd_ >= 0 && fchmod(fd_, mode) != 0) {
                SetLastErrorFromErrno(errno);
                discard();
                return false;
            }
        }
        if (fd_ < 0) SetLastErrorFromErrno(errno);
        return fd_ >= 0;
    }

    bool write(const char* data, size_t size) override {
        while (size > 0) {
            ssize_t n = ::write(fd_, data, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return failWith(n < 0 ? errno : ENOSPC);
            data += n;
            size -= size_t(n);
        }
        return true;
    }

    bool commit() override {
        if (kind_ != Kind::Direct && fsync(fd_) != 0) return failWith(errno);
        const int fd = fd_;
        fd_ = -1;
        if (close(fd) != 0 && errno != EINTR) return failWith(errno);
        if (kind_ == Kind::Replace && rename(temp_.c_str(), target_.c_str()) != 0)
            return failWith(errno);
        if (kind_ == Kind::NewName && !linkToFreeName()) return failWith(errno);
        if (kind_ == Kind::NewName) unlink(temp_.c_str());
        temp_.clear();
        return true;
    }

    void discard() override {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        if (!temp_.empty()) unlink(temp_.c_str());
        temp_.clear();
    }

  private:
    bool failWith(int err) {
        SetLastErrorFromErrno(err);
        discard();
        return false;
    }

    // A hard link never replaces a file, so a name taken meanwhile is
    // skipped.
    bool linkToFreeName() {
        for (int n = 1; n < 10000; ++n) {
            std::string name = folder_ + "/" + documentFileName(target_, n);
            if (link(temp_.c_str(), name.c_str()) == 0) return true;
            if (errno != EEXIST) return false;
        }
        errno = EEXIST;
        return false;
    }

    Kind kind_ = Kind::Replace;
    int fd_ = -1;
    std::string temp_;
    std::string folder_;
    std::string target_;  // the path, or for NewName the document's name
};

}  // namespace

std::unique_ptr<JobSink> openFileSink(const std::string& given) {
    std::string path = ToNativePath(given.c_str());
    struct stat st {};
    // A link stands for what it points at.
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = realpath(path.c_str(), nullptr)) {
            path = real;
            std::free(real);
        }
    }
    auto sink = std::make_unique<FileSink>();
    bool ok;
    if (stat(path.c_str(), &st) == 0) {
        ok = S_ISREG(st.st_mode)
                 ? sink->open(FileSink::Kind::Replace, folderOf(path), path, st.st_mode & 07777)
                 : sink->open(FileSink::Kind::Direct, "", path, 0);
    } else {
        ok = sink->open(FileSink::Kind::Replace, folderOf(path), path, 0666 & ~creationMask());
    }
    return ok ? std::move(sink) : nullptr;
}

std::unique_ptr<JobSink> openFolderSink(const std::string& documentName) {
    const std::string folder = documentsFolder();
    if (!QDir().mkpath(QFile::decodeName(folder.c_str()))) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return nullptr;
    }
    auto sink = std::make_unique<FileSink>();
    if (!sink->open(FileSink::Kind::NewName, folder, documentName, 0666 & ~creationMask()))
        return nullptr;
    return sink;
}

std::string documentsFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty()) folder = QDir::homePath();
    return QFile::encodeName(folder).toStdString();
}

std::string documentFileName(const std::string& documentName, int candidate) {
    std::string name = documentName.substr(documentName.find_last_of("/\\") + 1);
    std::erase_if(name, [](char c) { return (unsigned char)c < 0x20 || c == 0x7F; });
    while (!name.empty() && (name.front() == ' ' || name.front() == '.')) name.erase(0, 1);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (name.size() >= 4 &&
        QString::fromStdString(name.substr(name.size() - 4)).toLower() == ".pdf")
        name.resize(name.size() - 4);
    // Names stay well below NAME_MAX, cut between characters.
    if (name.size() > 200) {
        size_t cut = 200;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    if (name.empty()) name = "Document";
    if (candidate > 1) name += " (" + std::to_string(candidate) + ")";
    return name + ".pdf";
}

}  // namespace win::gdi
