// Profile (INI) writes: one edit of the text, and the file replaced whole
// (temporary file, fsync, rename) under a lock on its folder.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <win/error.h>
#include <win/files.h>
#include <win/profile.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fileio.h"
#include "folders_internal.h"
#include "paths.h"
#include "profile_edit.h"
#include "profile_text.h"

namespace win {

namespace detail {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A line as the reader splits them, with its end kept: CR LF, LF, CR, NUL,
// or nothing at the end of the text.
struct Line {
    std::string_view mark;  // a byte-order mark before the first line
    std::string_view content;
    std::string_view end;
};

std::vector<Line> splitLines(std::string_view text) {
    std::vector<Line> lines;
    std::string_view mark;
    if (text.substr(0, 3) == kByteOrderMark) {
        mark = text.substr(0, 3);
        text.remove_prefix(3);
    }
    while (!text.empty() || !mark.empty()) {
        size_t end = 0;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r' && text[end] != '\0')
            ++end;
        size_t next = end;
        if (next < text.size()) next += text.compare(next, 2, "\r\n") == 0 ? 2 : 1;
        lines.push_back({mark, text.substr(0, end), text.substr(end, next - end)});
        mark = {};
        text.remove_prefix(next);
    }
    return lines;
}

// Appends a line. An empty line ended by LF that now follows a line ended by
// CR alone would join it as one CR LF end: the CR line gets an LF too.
void append(std::string* out, const Line& line) {
    if (line.content.empty() && line.end == "\n" && !out->empty() && out->back() == '\r') {
        *out += '\n';
    }
    *out += line.mark;
    *out += line.content;
    *out += line.end;
}

// The line end of the text's first line, CR LF when none has one.
std::string_view lineEndOf(std::string_view text) {
    size_t at = text.find_first_of("\r\n");
    if (at == std::string_view::npos) return "\r\n";
    if (text.compare(at, 2, "\r\n") == 0) return "\r\n";
    return text[at] == '\r' ? "\r" : "\n";
}

bool holdsLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

bool profileWriteValid(LPCSTR section, LPCSTR key, LPCSTR value) noexcept {
    if (section == nullptr || holdsLineBreak(section) ||
        std::string_view(section).find(']') != std::string_view::npos) {
        return false;
    }
    if (key != nullptr) {
        std::string_view k = profileTrimmed(key);
        if (k.empty() || holdsLineBreak(k) || k.find('=') != std::string_view::npos ||
            k.front() == ';' || k.front() == '[') {
            return false;
        }
    }
    return value == nullptr || !holdsLineBreak(value);
}

bool editProfile(std::string_view text, std::string_view section, const char* key,
                 const char* value, std::string* out) {
    section = profileTrimmed(section);
    const std::vector<Line> lines = splitLines(text);
    std::string result;
    result.reserve(text.size() + section.size() + 16 + (value != nullptr ? std::strlen(value) : 0));
    if (key == nullptr) {
        bool removing = false, changed = false;
        for (const Line& line : lines) {
            std::string_view name;
            if (profileSectionHeader(line.content, &name)) {
                removing = equalsIgnoringCase(name, section);
            }
            if (removing) {
                result += line.mark;
                changed = true;
                continue;
            }
            append(&result, line);
        }
        if (changed) *out = std::move(result);
        return changed;
    }
    const std::string_view wanted = profileTrimmed(key);
    // The first section of the name: where it starts, its last entry, the
    // entries of the key.
    enum { Before, Inside, After } state = Before;
    size_t lastEntry = 0;
    std::vector<size_t> keyLines;
    for (size_t i = 0; i < lines.size() && state != After; ++i) {
        std::string_view name, k, v;
        if (profileSectionHeader(lines[i].content, &name)) {
            if (state == Inside) {
                state = After;
            } else if (equalsIgnoringCase(name, section)) {
                state = Inside;
                lastEntry = i;
            }
        } else if (state == Inside && profileEntry(lines[i].content, &k, &v)) {
            lastEntry = i;
            if (equalsIgnoringCase(k, wanted)) keyLines.push_back(i);
        }
    }
    const bool found = state != Before;
    if (value == nullptr) {
        if (keyLines.empty()) return false;
        for (size_t i = 0, next = 0; i < lines.size(); ++i) {
            if (next < keyLines.size() && keyLines[next] == i) {
                result += lines[i].mark;
                ++next;
                continue;
            }
            append(&result, lines[i]);
        }
        *out = std::move(result);
        return true;
    }
    const std::string_view eol = lineEndOf(text);
    std::string entry = std::string(wanted) + "=" + value;
    if (!keyLines.empty()) {
        const Line& old = lines[keyLines[0]];
        if (old.content == entry) return false;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        if (!keyLines.empty() && i == keyLines[0]) {
            append(&result, Line{line.mark, entry, line.end});
            continue;
        }
        append(&result, line);
        if (found && keyLines.empty() && i == lastEntry) {
            if (line.end.empty()) result += eol;
            result += entry;
            result += eol;
        }
    }
    if (!found) {
        // (A text of a byte-order mark alone has an empty last line.)
        if (!lines.empty() && lines.back().end.empty() && !lines.back().content.empty()) {
            result += eol;
        }
        result += "[";
        result += section;
        result += "]";
        result += eol;
        result += entry;
        result += eol;
    }
    *out = std::move(result);
    return true;
}

std::string profileFilePath(LPCSTR fileName, bool forWriting) {
    if (fileName == nullptr || fileName[0] == '\0') return {};
    std::string path = nativePath(fileName);
    if (path.find('/') != std::string::npos) return path;
    std::string folder = windowsFolder();
    if (folder.empty()) return {};
    std::string found = findIgnoringCase(folder, path, true);
    if (found.empty() && forWriting) return joinPath(folder, path);
    return found;
}

}  // namespace detail

namespace {

// Replaces the file with text, through a temporary file in its folder that
// is synced and renamed over it; the folder's lock is held by the caller.
// mode: the permissions of the file replaced, or -1 for a new one.
bool replaceFile(int folderFd, const std::string& name, const std::string& text, int mode) {
    const std::string temp = "." + name + ".~write";
    // A temporary file left by a writer that died: no live writer has one
    // while the lock is ours.
    unlinkat(folderFd, temp.c_str(), 0);
    int fd = openat(folderFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    mode < 0 ? 0666 : 0600);
    if (fd < 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    bool ok = (mode < 0 || fchmod(fd, static_cast<mode_t>(mode)) == 0) &&
              detail::writeFully(fd, text.data(), text.size()) && fsync(fd) == 0;
    int err = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && renameat(folderFd, temp.c_str(), folderFd, name.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        unlinkat(folderFd, temp.c_str(), 0);
        SetLastErrorFromErrno(err);
        return false;
    }
    fsync(folderFd);
    return true;
}

bool writeProfile(std::string path, LPCSTR section, LPCSTR key, LPCSTR value) {
    struct stat st {};
    // A link stands for the file it points at.
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = realpath(path.c_str(), nullptr)) {
            path = real;
            std::free(real);
        }
    }
    std::string folder = detail::folderOf(path);
    std::string name = path.substr(path.rfind('/') + 1);
    int folderFd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        detail::setLastErrorForPath(errno, path);
        return false;
    }
    bool ok = false;
    int lock;
    do lock = flock(folderFd, LOCK_EX);
    while (lock != 0 && errno == EINTR);
    if (lock != 0) {
        SetLastErrorFromErrno(errno);
    } else {
        std::string text;
        int mode = -1;
        int fd = openat(folderFd, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        bool readable = true;
        if (fd >= 0) {
            if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
                detail::fileAttributes(path, st) != FILE_ATTRIBUTE_NORMAL) {
                SetLastError(ERROR_ACCESS_DENIED);
                readable = false;
            } else if (!detail::readWhole(fd, &text)) {
                SetLastErrorFromErrno(errno);
                readable = false;
            }
            mode = static_cast<int>(st.st_mode & 07777);
            close(fd);
        } else if (errno != ENOENT) {
            SetLastErrorFromErrno(errno);
            readable = false;
        }
        std::string edited;
        if (readable) {
            ok = !detail::editProfile(text, section, key, value, &edited) ||
                 replaceFile(folderFd, name, edited, mode);
        }
    }
    close(folderFd);  // releases the lock
    return ok;
}

}  // namespace

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value,
                                LPCSTR fileName) noexcept {
    // Nothing is cached, so there is nothing to flush.
    if (section == nullptr && key == nullptr && value == nullptr) return TRUE;
    if (!detail::profileWriteValid(section, key, value)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    try {
        std::string path = detail::profileFilePath(fileName, true);
        if (path.empty()) {
            SetLastError(fileName == nullptr || fileName[0] == '\0' ? ERROR_INVALID_PARAMETER
                                                                    : ERROR_PATH_NOT_FOUND);
            return FALSE;
        }
        return writeProfile(std::move(path), section, key, value) ? TRUE : FALSE;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

}  // namespace win
