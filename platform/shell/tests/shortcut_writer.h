// Windows shortcut files made from the published format, for the tests and
// the fuzz seeds.
#ifndef SHELL_TESTS_SHORTCUT_WRITER_H
#define SHELL_TESTS_SHORTCUT_WRITER_H

#include <cstdint>
#include <string>
#include <vector>

namespace shelltest {

struct Shortcut {
    std::string localBasePath{};   // none when empty
    bool unicodeBasePath = false;  // LinkInfo with its 16-bit copy of the path
    std::string name{};            // none when empty
    std::string relativePath{};    // none when empty
    bool unicode = true;           // the string data in 16-bit characters
    size_t idListBytes = 0;        // an item list of this many bytes (none at 0)
};

inline void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
inline void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
inline void set32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// The file's bytes (ASCII text only).
inline std::vector<uint8_t> shortcutBytes(const Shortcut& s) {
    std::vector<uint8_t> out;
    uint32_t flags = 0;
    if (s.idListBytes) flags |= 0x1;
    if (!s.localBasePath.empty()) flags |= 0x2;
    if (!s.name.empty()) flags |= 0x4;
    if (!s.relativePath.empty()) flags |= 0x8;
    if (s.unicode) flags |= 0x80;
    put32(out, 0x4C);
    const uint8_t clsid[16] = {0x01, 0x14, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    out.insert(out.end(), clsid, clsid + 16);
    put32(out, flags);
    put32(out, 0x20);  // attributes: archive
    out.resize(0x4C, 0);
    if (s.idListBytes) {
        put16(out, uint32_t(s.idListBytes));
        out.resize(out.size() + s.idListBytes, 0);
    }
    if (!s.localBasePath.empty()) {
        const size_t at = out.size();
        const uint32_t header = s.unicodeBasePath ? 0x24 : 0x1C;
        put32(out, 0);  // size, set below
        put32(out, header);
        put32(out, 0x1);     // volume id and local base path
        put32(out, header);  // volume id offset
        put32(out, 0);       // local base path offset, set below
        put32(out, 0);       // no network link
        put32(out, 0);       // common path suffix offset, set below
        if (s.unicodeBasePath) {
            put32(out, 0);
            put32(out, 0);
        }
        // Volume id: size, drive type 3 (fixed), serial, label offset, label "".
        put32(out, 0x11);
        put32(out, 3);
        put32(out, 0x1234ABCD);
        put32(out, 0x10);
        out.push_back(0);
        set32(out, at + 16, uint32_t(out.size() - at));
        out.insert(out.end(), s.localBasePath.begin(), s.localBasePath.end());
        out.push_back(0);
        set32(out, at + 24, uint32_t(out.size() - at));
        out.push_back(0);  // empty suffix
        if (s.unicodeBasePath) {
            set32(out, at + 28, uint32_t(out.size() - at));
            for (char c : s.localBasePath) put16(out, uint8_t(c));
            put16(out, 0);
            set32(out, at + 32, uint32_t(out.size() - at));
            put16(out, 0);
        }
        set32(out, at, uint32_t(out.size() - at));
    }
    for (const std::string* text : {&s.name, &s.relativePath}) {
        if (text->empty()) continue;
        put16(out, uint32_t(text->size()));
        for (char c : *text) {
            if (s.unicode)
                put16(out, uint8_t(c));
            else
                out.push_back(uint8_t(c));
        }
    }
    put32(out, 0);  // terminal block
    return out;
}

}  // namespace shelltest

#endif
