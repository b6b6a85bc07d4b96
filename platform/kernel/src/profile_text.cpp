// Reading profile (INI) text: sections, entries, lists and truncation.
#include "profile_text.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "paths.h"

namespace win::detail {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view unquoted(std::string_view s) {
    // One matching pair goes and no more; the size test keeps a lone quote from counting as both
    // ends.
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front()) {
        return s.substr(1, s.size() - 2);
    }
    return s;
}

// Calls f(line) for every line; lines end at CR, LF or NUL. f answers false
// to stop.
template <class F>
void forEachLine(std::string_view text, F&& f) {
    // A UTF-8 byte-order mark is not part of the first line.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    while (!text.empty()) {
        size_t end = 0;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r' && text[end] != '\0')
            ++end;
        if (!f(text.substr(0, end))) return;
        // A last line without an end has nothing to skip, hence the min. CR LF ends a line at the
        // CR and yields an empty line for the LF, which is neither header nor entry.
        text.remove_prefix(std::min(end + 1, text.size()));
    }
}

// Text after the "]" is ignored: "[ a ] x" names "a". A line with "[" but no "]" is no header, and
// entry() refuses it as well.
bool sectionHeader(std::string_view line, std::string_view* name) {
    line = trimmed(line);
    if (line.empty() || line.front() != '[') return false;
    size_t close = line.find(']');
    if (close == std::string_view::npos) return false;
    *name = trimmed(line.substr(1, close - 1));
    return true;
}

bool entry(std::string_view line, std::string_view* key, std::string_view* value) {
    line = trimmed(line);
    if (line.empty() || line.front() == ';' || line.front() == '[') return false;
    // The first "=" splits the line, so "a=b=c" has the value "b=c".
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    *key = trimmed(line.substr(0, eq));
    *value = unquoted(trimmed(line.substr(eq + 1)));
    return !key->empty();
}

// Calls f(key, value) for each entry of the first section named section;
// false when there is no such section.
template <class F>
bool forEachEntry(std::string_view text, std::string_view section, F&& f) {
    bool found = false, inside = false;
    forEachLine(text, [&](std::string_view line) {
        std::string_view name, key, value;
        if (sectionHeader(line, &name)) {
            // Stopping before the assignment below keeps found true when the next header ends the
            // section. Later sections of the same name are not read.
            if (inside) return false;
            inside = found = equalsIgnoringCase(name, section);
            return true;
        }
        if (inside && entry(line, &key, &value)) return f(key, value);
        return true;
    });
    return found;
}

// The first spelling and the order of first appearance are kept.
void addUnique(std::vector<std::string_view>* names, std::string_view name) {
    for (std::string_view n : *names) {
        if (equalsIgnoringCase(n, name)) return;
    }
    names->push_back(name);
}

DWORD copyValue(std::string_view value, LPSTR buffer, DWORD size) {
    // size must be at least 1, which profileString ensures, or size - 1 would wrap. "hello" with a
    // size of 4 gives "hel" and 3.
    size_t n = std::min<size_t>(value.size(), size - 1);
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    return static_cast<DWORD>(n);
}

// Each name with its terminator, then a second terminator; cut within the
// last name that does not fit.
DWORD copyList(const std::vector<std::string_view>& names, LPSTR buffer, DWORD size) {
    if (size < 2) {
        buffer[0] = '\0';
        return 0;
    }
    size_t pos = 0;
    for (std::string_view name : names) {
        // The 2 stands for the name's own terminator and the one that ends the list. With "ab",
        // "cd" and a size of 6, "ab" fits and pos is 3; 3 + 2 + 2 exceeds 6, so one byte of "cd"
        // is copied, two terminators follow and the answer is 4.
        if (pos + name.size() + 2 > size) {
            // pos can already be size - 1, after a name that just fitted; without the min the
            // count in the next line would wrap.
            size_t start = std::min<size_t>(pos, size - 2);
            std::memcpy(buffer + start, name.data(), size - 2 - start);
            buffer[size - 2] = buffer[size - 1] = '\0';
            return size - 2;
        }
        std::memcpy(buffer + pos, name.data(), name.size());
        pos += name.size();
        buffer[pos++] = '\0';
    }
    buffer[pos] = '\0';
    // An empty list still gets both terminators; the check at the top guarantees the room.
    if (pos == 0) buffer[1] = '\0';
    // The count takes in each name's terminator but not the final one: "ab" and "cd" give 6.
    return static_cast<DWORD>(pos);
}

}  // namespace

bool profileValue(std::string_view text, std::string_view section, std::string_view key,
                  std::string_view* value) noexcept {
    bool found = false;
    forEachEntry(text, section, [&](std::string_view k, std::string_view v) {
        if (!equalsIgnoringCase(k, key)) return true;
        *value = v;
        found = true;
        return false;
    });
    return found;
}

DWORD profileString(std::string_view text, LPCSTR section, LPCSTR key, LPCSTR defaultValue,
                    LPSTR buffer, DWORD size) noexcept {
    // The copy helpers below rely on a buffer of at least one byte.
    if (buffer == nullptr || size == 0) return 0;
    try {
        // A null section lists the sections whatever the key is; a null key alone lists the keys
        // of that section.
        if (section == nullptr || key == nullptr) {
            std::vector<std::string_view> names;
            if (section == nullptr) {
                forEachLine(text, [&](std::string_view line) {
                    std::string_view name;
                    if (sectionHeader(line, &name)) addUnique(&names, name);
                    return true;
                });
            } else {
                forEachEntry(text, section, [&](std::string_view k, std::string_view) {
                    addUnique(&names, k);
                    return true;
                });
            }
            return copyList(names, buffer, size);
        }
    } catch (...) {
        buffer[0] = '\0';
        return 0;
    }
    std::string_view value;
    if (!profileValue(text, section, key, &value)) {
        // The default is used when the key is missing, not when its value is empty. It loses its
        // trailing blanks but keeps the leading ones.
        value = defaultValue != nullptr ? defaultValue : "";
        while (!value.empty() && isBlank(value.back())) value.remove_suffix(1);
    }
    return copyValue(value, buffer, size);
}

std::string sectionLines(std::string_view text, std::string_view section) {
    std::string lines;
    bool inside = false;
    forEachLine(text, [&](std::string_view line) {
        std::string_view name;
        if (sectionHeader(line, &name)) {
            if (inside) return false;
            inside = equalsIgnoringCase(name, section);
            return true;
        }
        if (inside) {
            // Comments and empty lines are copied too, and "a=1" ended by CR LF becomes "a=1" and
            // an empty line. Reading the result again finds the same entries.
            lines.append(line);
            lines += '\n';
        }
        return true;
    });
    return lines;
}

int32_t profileNumber(std::string_view value) noexcept {
    size_t i = 0;
    while (i < value.size() && isBlank(value[i])) ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
    int64_t n = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        // Capping at each step keeps n * 10 from overflowing on long digit runs. The cap is one
        // above INT32_MAX so that -2147483648 can still be reached; a positive 2147483648 is
        // brought down to 2147483647 by the clamp.
        n = std::min<int64_t>(n * 10 + (value[i] - '0'), int64_t{INT32_MAX} + 1);
    }
    if (negative) n = -n;
    return static_cast<int32_t>(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX));
}

// This and the two functions after it hand the reader's own rules to editProfile, so that a write
// finds the same headers and entries as a read; a change to the helpers changes both.
std::string_view profileTrimmed(std::string_view s) noexcept {
    return trimmed(s);
}

bool profileSectionHeader(std::string_view line, std::string_view* name) noexcept {
    return sectionHeader(line, name);
}

bool profileEntry(std::string_view line, std::string_view* key, std::string_view* value) noexcept {
    return entry(line, key, value);
}

}  // namespace win::detail
