// Fonts the process installs for itself: AddFontResourceA,
// RemoveFontResourceA and the font-resource files of
// CreateScalableFontResourceA.
#include <fcntl.h>
#include <unistd.h>
#include <win/error.h>
#include <win/folders.h>
#include <win/font.h>

#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "fontcatalog.h"
#include "fontface.h"
#include "fontresfile.h"
#include "gdi_internal.h"

namespace win::gdi {

namespace {

// A path as the platform's callers give it: backslashes as separators, a
// leading "C:" for the root folder; relative to the current folder.
std::string nativeFontPath(LPCSTR path) {
    // The drive test needs '/' in third place, so it runs after the conversion: "C:/fonts/a.ttf"
    // becomes "/fonts/a.ttf", while "C:a.ttf" keeps its prefix and is treated as relative.
    std::string p = ToNativePath(path);
    if (p.size() >= 3 && (p[0] == 'C' || p[0] == 'c') && p[1] == ':' && p[2] == '/') p.erase(0, 2);
    // An empty path stays empty, and a relative one stays relative if getcwd fails. The check for
    // a trailing '/' keeps the root folder from giving "//a.ttf".
    if (!p.empty() && p[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd) != nullptr) {
            std::string folder = cwd;
            if (folder.back() != '/') folder += '/';
            p = folder + p;
        }
    }
    return p;
}

// The number of faces of an SFNT font file; 0 (and the last error) when it
// is none.
int sfntFaces(const std::string& file) {
    // Checked before FreeType opens the file, so that a missing or unreadable one reports its own
    // errno; a failure after this point becomes ERROR_BAD_FORMAT.
    if (access(file.c_str(), R_OK) != 0) {
        SetLastErrorFromErrno(errno);
        return 0;
    }
    FT_Face face = nullptr;
    if (ftLibrary() == nullptr || FT_New_Face(ftLibrary(), file.c_str(), 0, &face) != 0) {
        SetLastError(ERROR_BAD_FORMAT);
        return 0;
    }
    // Read before FT_Done_Face frees the face. Opening index 0 is enough, since num_faces counts
    // the whole file: a collection of three fonts gives 3.
    const int faces = FT_IS_SFNT(face) ? int(face->num_faces) : 0;
    FT_Done_Face(face);
    if (faces <= 0) SetLastError(ERROR_BAD_FORMAT);
    return faces;
}

// The start of a file, up to the size of the largest font-resource file and
// a byte more.
std::vector<uint8_t> head(const std::string& file) {
    std::vector<uint8_t> bytes;
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    // The extra byte tells a file that is too long from one of exactly the largest size.
    bytes.resize(kFontResourceHeader + kFontResourceMaxPath + 1);
    size_t got = 0;
    // read may deliver less than asked, so the loop runs until the buffer is full or the file
    // ends. An interrupted read is repeated; another error ends the loop and keeps the bytes got
    // so far.
    while (got < bytes.size()) {
        const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    close(fd);
    bytes.resize(got);
    return bytes;
}

// Repeats write until each byte is out, since one call may take only a part. A result of 0 counts
// as failure, which keeps the loop from spinning; an empty vector succeeds at once.
bool writeAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

}  // namespace

}  // namespace win::gdi

namespace win {

using namespace gdi;

// Works with two paths: key is the file the caller named, fontFile the one that holds the faces.
// They are equal for a plain font and differ when the caller named a font-resource file, whose
// contents then supply the font's path and the hidden flag.
int AddFontResourceA(LPCSTR file) noexcept {
    if (file == nullptr || *file == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return locked(0, [&]() -> int {
        const std::string key = nativeFontPath(file);
        std::string fontFile = key;
        bool hidden = false;
        const std::vector<uint8_t> bytes = head(key);
        if (looksLikeFontResource(bytes.data(), bytes.size())) {
            const std::optional<FontResource> r = readFontResource(bytes.data(), bytes.size());
            if (!r) {
                SetLastError(ERROR_BAD_FORMAT);
                return 0;
            }
            fontFile = r->fontFile;
            hidden = r->hidden;
        }
        // Counts the faces in the font itself, even when the caller named a resource file, because
        // that font may have gone since the resource was written. sfntFaces has already set the
        // last error when it answers 0.
        const int faces = sfntFaces(fontFile);
        if (faces == 0) return 0;
        if (!FontCatalogue::addPrivate(key, fontFile, hidden)) {
            SetLastError(ERROR_BAD_FORMAT);
            return 0;
        }
        return faces;
    });
}

// Builds its key with nativeFontPath just as AddFontResourceA does. A font added through a
// resource file is therefore named here by the resource's path, and a relative name gives the same
// key only while the current folder is unchanged.
BOOL RemoveFontResourceA(LPCSTR file) noexcept {
    if (file == nullptr || *file == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return locked(FALSE, [&]() -> BOOL {
        if (!FontCatalogue::removePrivate(nativeFontPath(file))) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return FALSE;
        }
        return TRUE;
    });
}

BOOL CreateScalableFontResourceA(DWORD hidden, LPCSTR fontResource, LPCSTR fontFile,
                                 LPCSTR currentPath) noexcept {
    if (fontResource == nullptr || *fontResource == '\0' || fontFile == nullptr ||
        *fontFile == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return locked(FALSE, [&]() -> BOOL {
        std::string font = ToNativePath(fontFile);
        // currentPath counts only for a font name with neither a root nor a drive: "a.ttf" with
        // the folder "/fonts" becomes "/fonts/a.ttf".
        if (currentPath != nullptr && *currentPath != '\0' && font[0] != '/' &&
            !(font.size() >= 2 && font[1] == ':')) {
            std::string folder = nativeFontPath(currentPath);
            if (folder.back() != '/') folder += '/';
            font = folder + font;
        }
        // The stored path must be absolute, because AddFontResourceA uses it as read, perhaps
        // under another current folder. The font is also checked before the target is opened, so a
        // bad font leaves no file behind.
        font = nativeFontPath(font.c_str());
        if (sfntFaces(font) == 0) return FALSE;
        const std::vector<uint8_t> bytes = writeFontResource({font, hidden != 0});
        if (bytes.empty()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        const std::string target = nativeFontPath(fontResource);
        // A new file only: never over an existing one, never through a link.
        const int fd =
            open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST)
                SetLastError(ERROR_FILE_EXISTS);
            else
                SetLastErrorFromErrno(errno);
            return FALSE;
        }
        const bool written = writeAll(fd, bytes);
        // close stands first in the condition so that the descriptor is released even after a
        // failed write, and so that an error reported only on closing counts too. Without the
        // unlink, a partial file would make the next attempt fail with ERROR_FILE_EXISTS.
        if (close(fd) != 0 || !written) {
            unlink(target.c_str());
            SetLastError(ERROR_WRITE_FAULT);
            return FALSE;
        }
        return TRUE;
    });
}

}  // namespace win
