// An edit script applied to a profile text from outside: each write changes
// only what it names. After every write the lines it was not told to change
// are all there in their order, the only other lines are the new entry (and
// header), the written value reads back or the removed one is gone, and
// every other section's keys read as before.
//
// Input: a count byte, then the writes, then the text. A write is a kind
// byte (0 set, 1 remove a key, 2 remove a section), a section name, a key
// name (not for kind 2) and, for kind 0, a value. A name is a byte b: with
// its high bit, the existing section (or key of the section) number b & 0x7F
// of the current text; else b & 0x1F bytes that follow. A value is a length
// byte and that many bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "paths.h"
#include "profile_edit.h"
#include "profile_text.h"

namespace {

using win::detail::equalsIgnoringCase;
using win::detail::profileTrimmed;

void check(bool ok) {
    if (!ok) __builtin_trap();
}

struct Input {
    const uint8_t* data;
    size_t size;
    uint8_t byte() {
        if (size == 0) return 0;
        --size;
        return *data++;
    }
    std::string bytes(size_t n) {
        n = std::min(n, size);
        std::string s(reinterpret_cast<const char*>(data), n);
        data += n;
        size -= n;
        return s;
    }
};

// The lines of a text (CR LF, CR, LF or NUL end a line), without a leading
// byte-order mark.
std::vector<std::string_view> linesOf(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        size_t end = 0;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r' && text[end] != '\0')
            ++end;
        lines.push_back(text.substr(0, end));
        size_t next = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        text.remove_prefix(std::min(next, text.size()));
    }
    return lines;
}

bool header(std::string_view line, std::string_view* name) {
    return win::detail::profileSectionHeader(line, name);
}

// Names of the sections (first occurrence) or of a section's keys.
std::vector<std::string> list(std::string_view text, const char* section) {
    std::vector<char> buffer(text.size() + 16);
    win::DWORD n = win::detail::profileString(text, section, nullptr, "", buffer.data(),
                                              static_cast<win::DWORD>(buffer.size()));
    std::vector<std::string> names;
    for (win::DWORD pos = 0; pos < n;) {
        names.emplace_back(buffer.data() + pos);
        pos += static_cast<win::DWORD>(names.back().size()) + 1;
    }
    return names;
}

std::string name(Input& in, const std::vector<std::string>& existing) {
    uint8_t b = in.byte();
    if ((b & 0x80) != 0 && !existing.empty()) return existing[(b & 0x7F) % existing.size()];
    return in.bytes(b & 0x1F);
}

bool readValue(std::string_view text, std::string_view section, std::string_view key,
               std::string* value) {
    std::string_view v;
    if (!win::detail::profileValue(text, section, key, &v)) return false;
    *value = v;
    return true;
}

// Old lines the write may change: every line of each section named S for a
// removed section, else the entries of the key in the first section S (all
// of them for a removal, the first for a set).
std::vector<bool> touched(const std::vector<std::string_view>& lines, std::string_view section,
                          const char* key, const char* value) {
    std::vector<bool> mark(lines.size(), false);
    bool inside = false, seen = false, done = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view n, k, v;
        if (header(lines[i], &n)) {
            bool same = equalsIgnoringCase(n, section);
            if (key == nullptr) {
                inside = same;
            } else {
                inside = same && !seen;
                seen = seen || same;
            }
        }
        if (!inside) continue;
        if (key == nullptr) {
            mark[i] = true;
        } else if (!done && win::detail::profileEntry(lines[i], &k, &v) &&
                   equalsIgnoringCase(k, profileTrimmed(key))) {
            mark[i] = true;
            done = value != nullptr;
        }
    }
    return mark;
}

void checkWrite(std::string_view before, std::string_view after, const std::string& section,
                const char* key, const char* value) {
    const std::string_view s = profileTrimmed(section);
    const std::string k = key != nullptr ? std::string(profileTrimmed(key)) : std::string();
    // Lines: the untouched ones, in order, and the new ones.
    const std::vector<std::string_view> old = linesOf(before), now = linesOf(after);
    const std::vector<bool> change = touched(old, s, key, value);
    std::map<std::string_view, int> extra;
    for (std::string_view line : now) ++extra[line];
    size_t at = 0;
    for (size_t i = 0; i < old.size(); ++i) {
        if (change[i]) continue;
        while (at < now.size() && now[at] != old[i]) ++at;
        check(at < now.size());
        ++at;
        --extra[old[i]];
    }
    std::erase_if(extra, [](const auto& e) { return e.second == 0; });
    const std::string entry = value != nullptr ? k + "=" + value : std::string();
    const std::string head = "[" + std::string(s) + "]";
    std::map<std::string_view, int> added;
    if (value != nullptr) {
        ++added[entry];
        bool sectionThere = false;
        for (std::string_view line : old) {
            std::string_view n;
            if (header(line, &n) && equalsIgnoringCase(n, s)) sectionThere = true;
        }
        if (!sectionThere) ++added[head];
    }
    check(extra == added);
    // Values.
    std::string got;
    if (key == nullptr) {
        for (const std::string& n : list(after, nullptr)) check(!equalsIgnoringCase(n, s));
    } else if (value == nullptr) {
        check(!readValue(after, s, k, &got));
    } else {
        std::string alone;
        readValue("[s]\n" + entry, "s", k, &alone);
        check(readValue(after, s, k, &got) && got == alone);
    }
    const std::vector<std::string> sections = list(before, nullptr);
    for (size_t i = 0; i < sections.size() && i < 8; ++i) {
        const std::string& x = sections[i];
        if (key == nullptr && equalsIgnoringCase(x, s)) continue;
        const std::vector<std::string> keys = list(before, x.c_str());
        for (size_t j = 0; j < keys.size() && j < 8; ++j) {
            if (key != nullptr && equalsIgnoringCase(x, s) && equalsIgnoringCase(keys[j], k)) {
                continue;
            }
            std::string was, is;
            check(readValue(before, x, keys[j], &was));
            check(readValue(after, x, keys[j], &is) && is == was);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{data, size};
    int count = in.byte() % 8 + 1;
    // The script comes before the text: its bytes are taken first, its names
    // decoded against the text as it stands when each write runs.
    std::vector<std::string> script;
    for (int i = 0; i < count && in.size > 0; ++i) {
        uint8_t kind = in.byte() % 3;
        std::string op(1, static_cast<char>(kind));
        for (int part = 0; part < (kind == 0 ? 3 : kind == 1 ? 2 : 1); ++part) {
            uint8_t b = in.byte();
            op += static_cast<char>(b);
            size_t n = part == 2 ? b : (b & 0x80) != 0 ? 0 : (b & 0x1F);
            op += in.bytes(n);
        }
        script.push_back(op);
    }
    std::string text = in.bytes(in.size);
    for (const std::string& op : script) {
        Input o{reinterpret_cast<const uint8_t*>(op.data()), op.size()};
        int kind = o.byte();
        const std::string section = name(o, list(text, nullptr));
        std::string key, value;
        if (kind != 2) key = name(o, list(text, section.c_str()));
        if (kind == 0) value = o.bytes(o.byte());
        // As the call receives them: C strings.
        const std::string s(section.c_str()), k(key.c_str()), v(value.c_str());
        const char* keyArg = kind == 2 ? nullptr : k.c_str();
        const char* valueArg = kind == 0 ? v.c_str() : nullptr;
        if (!win::detail::profileWriteValid(s.c_str(), keyArg, valueArg)) continue;
        std::string edited;
        if (!win::detail::editProfile(text, s, keyArg, valueArg, &edited)) edited = text;
        checkWrite(text, edited, s, keyArg, valueArg);
        text = std::move(edited);
    }
    return 0;
}
