// Readers of shortcut files: the Windows shell-link format and freedesktop
// link entries. Every length and offset of a shortcut is checked against
// the bytes at hand.
#include <win/codepage.h>
#include <win/oleauto.h>
#include <win/shelllinkread.h>

#include <cctype>
#include <cstring>
#include <vector>

namespace win {
namespace {

constexpr uint32_t kHeaderSize = 0x4C;
constexpr uint8_t kLinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                    0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
constexpr uint32_t kHasIdList = 0x1;
constexpr uint32_t kHasLinkInfo = 0x2;
constexpr uint32_t kHasName = 0x4;
constexpr uint32_t kHasRelativePath = 0x8;
constexpr uint32_t kIsUnicode = 0x80;
constexpr uint32_t kForceNoLinkInfo = 0x100;
constexpr uint32_t kVolumeIdAndLocalBasePath = 0x1;

// Bounded little-endian reads over the file.
struct Bytes {
    const uint8_t* data;
    size_t size;

    // at is compared with size first, since size - at would wrap for an offset past the end. With
    // size 10, offset 8 is the last that can be read.
    bool u16(size_t at, uint32_t& v) const {
        if (at > size || size - at < 2) return false;
        v = uint32_t(data[at]) | uint32_t(data[at + 1]) << 8;
        return true;
    }
    bool u32(size_t at, uint32_t& v) const {
        if (at > size || size - at < 4) return false;
        // Each byte is widened to uint32_t before the shift, as a byte of 0x80 or more shifted by
        // 24 would not fit an int.
        v = uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
            uint32_t(data[at + 3]) << 24;
        return true;
    }
};

// Text of the code page the shortcut was written in (Windows-1252) into the
// process's ANSI text.
std::string fromWindowsText(const char* text, size_t length) {
    // MultiByteToWideChar treats a length of 0 as an error, so empty text is answered here. Below,
    // the first call only measures and the second fills the buffer.
    if (length == 0) return {};
    const int n = MultiByteToWideChar(1252, 0, text, int(length), nullptr, 0);
    if (n <= 0) return {};
    std::u16string wide(size_t(n), u'\0');
    MultiByteToWideChar(1252, 0, text, int(length), reinterpret_cast<LPWSTR>(wide.data()), n);
    return ansiFromWide(reinterpret_cast<LPCOLESTR>(wide.data()), wide.size());
}

// chars counts 16-bit units, low byte first. The caller must have made sure that 2 * chars bytes
// are there.
std::string fromUtf16(const uint8_t* data, size_t chars) {
    std::u16string wide(chars, u'\0');
    for (size_t i = 0; i < chars; ++i) wide[i] = char16_t(data[2 * i] | data[2 * i + 1] << 8);
    return ansiFromWide(reinterpret_cast<LPCOLESTR>(wide.data()), wide.size());
}

// A zero-terminated string inside [from, end): false when it runs to end.
bool cString(const Bytes& b, size_t from, size_t end, std::string& out) {
    if (from >= end) return false;
    const void* nul = std::memchr(b.data + from, 0, end - from);
    if (nul == nullptr) return false;
    const size_t length = size_t(static_cast<const uint8_t*>(nul) - (b.data + from));
    out = fromWindowsText(reinterpret_cast<const char*>(b.data + from), length);
    return true;
}

bool wideString(const Bytes& b, size_t from, size_t end, std::string& out) {
    if (from >= end) return false;
    // Moves in steps of two from the start, so only a whole zero unit ends the string. In 41 00 00
    // 30 the two zeros belong to different units and are not taken for the end.
    for (size_t at = from; at + 1 < end; at += 2) {
        if (b.data[at] == 0 && b.data[at + 1] == 0) {
            out = fromUtf16(b.data + from, (at - from) / 2);
            return true;
        }
    }
    return false;
}

// The local base path of the LinkInfo block at [at, at + its size).
bool localBasePath(const Bytes& b, size_t at, std::string& out, size_t& next) {
    // Offsets inside the block count from its start: size at 0, header size at 4, flags at 8, base
    // path offset at 16.
    uint32_t infoSize = 0, headerSize = 0, flags = 0, baseOffset = 0;
    if (!b.u32(at, infoSize) || !b.u32(at + 4, headerSize) || !b.u32(at + 8, flags) ||
        !b.u32(at + 16, baseOffset))
        return false;
    // The reads above have shown that at lies within the file, so b.size - at cannot wrap. After
    // this check the block's end is a valid bound for the string searches.
    if (infoSize < 0x1C || headerSize < 0x1C || headerSize > infoSize || infoSize > b.size - at)
        return false;
    // Set before the path is looked for, so a block without a local path still succeeds, with out
    // empty, and the caller can go on behind it.
    next = at + infoSize;
    out.clear();
    if ((flags & kVolumeIdAndLocalBasePath) == 0) return true;
    const size_t end = at + infoSize;
    uint32_t wideOffset = 0;
    // The UTF-16 path's offset at 28 exists only when the header is at least 0x24 (36) bytes long.
    // When given, it is preferred to the path in the code page.
    if (headerSize >= 0x24 && b.u32(at + 28, wideOffset) && wideOffset != 0) {
        if (wideOffset >= infoSize) return false;
        return wideString(b, at + wideOffset, end, out);
    }
    // The string has to start behind the header and inside the block: with a header of 0x1C and a
    // block of 0x40 bytes, from 0x1C to 0x3F.
    if (baseOffset < headerSize || baseOffset >= infoSize) return false;
    return cString(b, at + baseOffset, end, out);
}

// One counted string of the string data at `at`; `next` is the offset past it.
bool countedString(const Bytes& b, size_t at, bool unicode, std::string& out, size_t& next) {
    uint32_t count = 0;
    if (!b.u16(at, count)) return false;
    // The count is in characters: 3 Unicode characters take 6 bytes, so next is at + 8, while 3
    // single-byte ones make it at + 5.
    const size_t bytes = unicode ? size_t(count) * 2 : size_t(count);
    if (b.size - (at + 2) < bytes) return false;
    const uint8_t* chars = b.data + at + 2;
    out = unicode ? fromUtf16(chars, count)
                  : fromWindowsText(reinterpret_cast<const char*>(chars), count);
    next = at + 2 + bytes;
    return true;
}

std::string slashes(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

// "X:\a\b" -> "/a/b"; a path without a drive stays as it is, "\" as "/".
std::string fromDrivePath(std::string_view path) {
    const bool drive = path.size() >= 2 && path[1] == ':' &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    std::string rest = slashes(std::string(drive ? path.substr(2) : path));
    // A drive path is always made absolute: "C:" becomes "/" and "C:a" becomes "/a". The drive
    // letter itself is lost.
    if (drive && (rest.empty() || rest[0] != '/')) rest.insert(rest.begin(), '/');
    return normalPath(rest);
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// A desktop entry's value with its escapes \s \n \t \r \\ undone.
std::string unescapedValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        // A lone backslash at the end has nothing to escape and stays as it is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[++i]) {
            case 's':
                out += ' ';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case '\\':
                out += '\\';
                break;
            default:
                // An unknown escape keeps its backslash, so "\q" stays "\q".
                out += '\\';
                out += value[i];
                break;
        }
    }
    return out;
}

}  // namespace

// Works on the text alone and never asks the file system, so symbolic links in the path are not
// followed. "/a/./b//../c" collects a and b, drops b at "..", adds c and gives "/a/c". The result
// is never empty, which callers rely on when they look at its first character.
std::string normalPath(std::string_view path) {
    const bool absolute = !path.empty() && path[0] == '/';
    std::vector<std::string_view> parts;
    size_t at = 0;
    // at ends one past the size, so a final part without a slash behind it is still handled, and
    // an empty path goes through once.
    while (at <= path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(at, end - at);
        if (part == "..") {
            // A ".." with nothing to remove is dropped at the root, so "/../x" is "/x", but kept
            // in a relative path, so "../../x" stays whole.
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part);
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    std::string out = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += '/';
        out += parts[i];
    }
    if (out.empty()) out = ".";
    return out;
}

// Walks the parts in file order: header, ID list, link info, name, relative path. Each part's
// length gives the start of the next, so parts whose content is not wanted must still be measured.
bool shortcutTarget(const uint8_t* data, size_t size, std::string_view linkFolder,
                    std::string& target) {
    target.clear();
    const Bytes b{data, size};
    uint32_t headerSize = 0, flags = 0;
    // The order of the tests matters: reading the first field proves only 4 bytes, so the full
    // header size is checked before the class ID is compared.
    if (data == nullptr || !b.u32(0, headerSize) || headerSize != kHeaderSize ||
        size < kHeaderSize || std::memcmp(data + 4, kLinkClsid, 16) != 0 || !b.u32(0x14, flags))
        return false;
    size_t at = kHeaderSize;
    if (flags & kHasIdList) {
        uint32_t listSize = 0;
        if (!b.u16(at, listSize) || size - (at + 2) < listSize) return false;
        // The list's size does not count its own two bytes: a list of 20 bytes moves at from 76 to
        // 98.
        at += 2 + listSize;
    }
    std::string base;
    if ((flags & kHasLinkInfo) && !(flags & kForceNoLinkInfo)) {
        size_t next = 0;
        if (!localBasePath(b, at, base, next)) return false;
        at = next;
    } else if (flags & kHasLinkInfo) {
        uint32_t infoSize = 0;
        // The block is present though its path is not to be used, so it is stepped over. Its size
        // includes the size field itself and so cannot be below 4.
        if (!b.u32(at, infoSize) || infoSize < 4 || infoSize > size - at) return false;
        at += infoSize;
    }
    const bool unicode = (flags & kIsUnicode) != 0;
    std::string name, relative;
    // The name is read only to find where the relative path begins.
    if (flags & kHasName) {
        size_t next = 0;
        if (!countedString(b, at, unicode, name, next)) return false;
        at = next;
    }
    if (flags & kHasRelativePath) {
        size_t next = 0;
        if (!countedString(b, at, unicode, relative, next)) return false;
    }
    // Counted strings can hold zeros, and such a path would end early wherever it is used as a C
    // string.
    if (base.find('\0') != std::string::npos || relative.find('\0') != std::string::npos)
        return false;
    if (!base.empty()) {
        // A local base path is absolute: a drive path or one from the root.
        std::string path = fromDrivePath(base);
        if (path[0] != '/') return false;
        target = std::move(path);
        return true;
    }
    if (relative.empty()) return false;
    // A drive or root path stands alone; any other is taken from the link's
    // folder.
    const std::string path = fromDrivePath(relative);
    // With the link in "/home/u", "..\docs\a.txt" is joined to "/home/u/../docs/a.txt" and becomes
    // "/home/docs/a.txt".
    if (path[0] == '/') {
        target = path;
    } else {
        std::string joined(linkFolder.empty() ? "." : linkFolder);
        joined += '/';
        joined += path;
        target = normalPath(joined);
    }
    return true;
}

bool desktopLinkTarget(std::string_view text, std::string& target) {
    target.clear();
    bool inEntry = false, isLink = false, sawEntry = false;
    std::string url;
    bool haveUrl = false;
    while (!text.empty()) {
        size_t end = text.find('\n');
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = trimmed(text.substr(0, end));
        // The last line may lack a newline; then only what is left is removed, as end + 1 would go
        // past the text.
        text.remove_prefix(end == text.size() ? end : end + 1);
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            if (sawEntry && inEntry) break;  // only the first [Desktop Entry] group
            inEntry = line == "[Desktop Entry]";
            sawEntry = sawEntry || inEntry;
            continue;
        }
        if (!inEntry) continue;
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = trimmed(line.substr(0, eq));
        const std::string_view value = trimmed(line.substr(eq + 1));
        if (key == "Type") {
            // Each Type line replaces the answer of the one before, while for URL the first line
            // counts.
            isLink = value == "Link";
        } else if (key == "URL" && !haveUrl) {
            url = unescapedValue(value);
            haveUrl = true;
        }
    }
    if (!isLink || !haveUrl) return false;
    std::string_view rest(url);
    constexpr std::string_view scheme = "file://";
    if (rest.size() < scheme.size()) return false;
    for (size_t i = 0; i < scheme.size(); ++i)
        if (char(std::tolower(static_cast<unsigned char>(rest[i]))) != scheme[i]) return false;
    rest.remove_prefix(scheme.size());
    // Removes 9 of the 10 characters and leaves the slash that begins the path. Any other host
    // name then fails the test for that slash.
    if (rest.starts_with("localhost/")) rest.remove_prefix(9);
    if (rest.empty() || rest[0] != '/') return false;
    std::string path;
    path.reserve(rest.size());
    for (size_t i = 0; i < rest.size(); ++i) {
        // Tested on the raw text, so a query or fragment ends the path, while "%3F" and "%23" put
        // a real "?" or "#" into it.
        if (rest[i] == '?' || rest[i] == '#') break;
        if (rest[i] == '\0') return false;
        if (rest[i] != '%') {
            path += rest[i];
            continue;
        }
        if (i + 2 >= rest.size()) return false;
        const int hi = hexValue(rest[i + 1]), lo = hexValue(rest[i + 2]);
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return false;
        // "%41" gives 4 << 4 | 1 = 65, the letter A. Decoding is finished before normalPath runs,
        // so an escaped dot or slash counts like a plain one there.
        path += char(hi << 4 | lo);
        i += 2;
    }
    target = normalPath(path);
    return true;
}

}  // namespace win
