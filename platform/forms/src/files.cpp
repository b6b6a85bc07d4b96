// File helpers of the program's code: FileDateTime, FileLen, Kill,
// FileCopy, Shell.
#include <fcntl.h>
#include <forms/error.h>
#include <forms/helpers.h>
#include <sys/stat.h>
#include <unistd.h>
#include <win/shell.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace win::forms {

namespace {

// Carries out file operations with POSIX calls and reports failures as numbered run-time errors.
// Existing files first pass statFile, which refuses empty paths and directories; failed system
// calls hand their errno to raiseErrno, which doesn't return. FileCopy fills a temporary file and
// renames it over the target, while Shell starts a program and gives back a running number.
[[noreturn]] void raiseErrno(int e) {
    switch (e) {
        case ENOENT:
            RaiseError(vbErrFileNotFound);
        case ENOTDIR:
            RaiseError(vbErrPathNotFound);
        case EACCES:
        case EPERM:
        case EROFS:
        case ETXTBSY:
            RaiseError(vbErrPermissionDenied);
        case EISDIR:
            RaiseError(75);
        case ENAMETOOLONG:
            RaiseError(vbErrBadFileName);
        case ENOSPC:
            RaiseError(61);
        default:
            RaiseError(75);
    }
}

struct stat statFile(const std::string& path) {
    if (path.empty()) RaiseError(vbErrBadFileName);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) raiseErrno(errno);
    // A directory counts as file not found, so FileLen, FileDateTime, Kill and the source of
    // FileCopy accept no folders.
    if (S_ISDIR(st.st_mode)) RaiseError(vbErrFileNotFound);
    return st;
}

DateTime localTime(time_t t) {
    struct tm tm {};
    localtime_r(&t, &tm);
    DateTime d;
    // tm_year counts from 1900 and tm_mon from 0: 124 and 0 become year 2024, month 1.
    d.Year = tm.tm_year + 1900;
    d.Month = tm.tm_mon + 1;
    d.Day = tm.tm_mday;
    d.Hour = tm.tm_hour;
    d.Minute = tm.tm_min;
    d.Second = tm.tm_sec;
    return d;
}

// Gives "." for "a.txt", "/" for "/a.txt" and "/x" for "/x/a.txt".
std::string folderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

DateTime FileDateTime(const std::string& path) {
    return localTime(statFile(path).st_mtime);
}

DateTime Now() noexcept {
    return localTime(time(nullptr));
}

int64_t FileLen(const std::string& path) {
    return static_cast<int64_t>(statFile(path).st_size);
}

void Kill(const std::string& path) {
    statFile(path);
    if (::unlink(path.c_str()) != 0) raiseErrno(errno);
}

void FileCopy(const std::string& source, const std::string& target) {
    if (target.empty()) RaiseError(vbErrBadFileName);
    struct stat st = statFile(source);
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) raiseErrno(errno);
    struct stat folder {};
    std::string dir = folderOf(target);
    // Checked here because a missing folder would otherwise surface from mkstemp as ENOENT and be
    // reported as file not found.
    if (::stat(dir.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
        ::close(in);
        RaiseError(vbErrPathNotFound);
    }
    // The temporary lies in the target's folder, so rename needn't cross file systems and replaces
    // the target in one step; until then an existing target keeps its content. mkstemp writes the
    // real name into temp.
    std::string temp = target + ".XXXXXX";
    int out = ::mkstemp(temp.data());
    if (out < 0) {
        // Saved first, because close may change errno.
        int e = errno;
        ::close(in);
        raiseErrno(e);
    }
    char buffer[65536];
    bool ok = true;
    int err = 0;
    for (;;) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            err = errno;
            break;
        }
        // write may take only a part: with n = 1000 and 600 written, the next pass sends 400 bytes
        // from offset 600.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                ok = false;
                err = errno;
                break;
            }
            done += w;
        }
        if (!ok) break;
    }
    ::close(in);
    // mkstemp opens the file to its owner only, so the source's permission bits are set here.
    if (ok) ::fchmod(out, st.st_mode & 07777);
    // close can report a delayed write error; an earlier error keeps its own code.
    if (::close(out) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        raiseErrno(err);
    }
}

long Shell(const std::string& program, const std::vector<std::string>& arguments, int windowStyle) {
    if (program.empty()) RaiseError(vbErrInvalidCall);
    std::vector<LPCSTR> argv;
    argv.reserve(arguments.size());
    // These pointers borrow from arguments, which must stay unchanged until StartProgram returns.
    for (const std::string& a : arguments) argv.push_back(a.c_str());
    DWORD r = StartProgram(program.c_str(), argv.empty() ? nullptr : argv.data(),
                           static_cast<int>(argv.size()), windowStyle);
    if (r == 2) RaiseError(vbErrFileNotFound);
    if (r == 5) RaiseError(vbErrPermissionDenied);
    if (r != 0) RaiseError(vbErrInvalidCall);
    // The result counts successful starts, 1 for the first; it is not a process id.
    static long task = 0;
    return ++task;
}

}  // namespace win::forms
