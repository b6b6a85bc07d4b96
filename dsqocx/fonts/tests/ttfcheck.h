// Helpers of the TrueType builder's tests, benchmark and fuzz target: a
// memory writer with the player's buffered-file semantics (the first write
// after a seek lands at the sought position, later writes go on at the
// end), the fixture PFR font and a build of a PFR block into memory.
#ifndef DSQ_FONTS_TESTS_TTFCHECK_H
#define DSQ_FONTS_TESTS_TTFCHECK_H

#include <win/memory.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fonts/fontlib/fontcore.h"
#include "fonts/fontlib/ttfbuild.h"
#include "fonts/testsupport/dejavu.h"
#include "fonts/testsupport/fontcanvas.h"

namespace dsqtest {

struct MemoryFile {
    std::vector<uint8_t> bytes;
    bool sought = false;
    uint32_t seekPosition = 0;
    int64_t writes = 0, seeks = 0;
    int64_t failWrite = -1;  // the write (counted from 0) that fails
    bool failSeek = false;
    std::vector<std::pair<uint32_t, uint32_t>> log;  // position and length of each write
};

inline MemoryFile& memoryFile() {
    static MemoryFile f;
    return f;
}

inline int32_t memoryWrite(const void* data, uint32_t length) {
    MemoryFile& f = memoryFile();
    if (f.writes++ == f.failWrite) return -1;
    const uint32_t at = f.sought ? f.seekPosition : static_cast<uint32_t>(f.bytes.size());
    f.sought = false;
    if (at + length > f.bytes.size()) f.bytes.resize(at + length);
    std::memcpy(f.bytes.data() + at, data, length);
    f.log.emplace_back(at, length);
    return 0;
}

inline int32_t memorySeek(uint32_t position) {
    MemoryFile& f = memoryFile();
    ++f.seeks;
    if (f.failSeek) return -1;
    f.sought = true;
    f.seekPosition = position;
    return 0;
}

inline uint32_t memoryTell() {
    MemoryFile& f = memoryFile();
    return f.sought ? f.seekPosition : static_cast<uint32_t>(f.bytes.size());
}

inline void putBe16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(static_cast<uint8_t>(x >> 8));
    v.push_back(static_cast<uint8_t>(x));
}

// One auxiliary data item: length (head included), type, body.
inline std::vector<uint8_t> auxItem(uint16_t type, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> v;
    putBe16(v, static_cast<uint32_t>(body.size() + 4));
    putBe16(v, type);
    v.insert(v.end(), body.begin(), body.end());
    return v;
}

inline std::vector<uint8_t> nameItem(const std::string& name) {
    std::vector<uint8_t> body(name.begin(), name.end());
    body.push_back(0);
    return auxItem(1, body);
}

struct FontItemDef {
    uint16_t ascent = 1901, descent = 483, externalLeading = 0, averageWidth = 1038;
    uint16_t weight = 400;
    uint8_t italic = 0, charset = 0;
};

// The font-information item: 36 bytes, ten reserved after the head, then
// the fields from offset 14.
inline std::vector<uint8_t> fontItem(const FontItemDef& d) {
    std::vector<uint8_t> body(10, 0);
    for (uint16_t w : {d.ascent, d.descent, uint16_t(d.ascent + d.descent), uint16_t(0),
                       d.externalLeading, d.averageWidth, uint16_t(2000), d.weight})
        putBe16(body, w);
    body.push_back(d.italic);
    body.push_back(d.charset);
    body.push_back(0x22);
    body.push_back(' ');
    putBe16(body, 0);
    return auxItem(2, body);
}

// DejaVu codes 32 to 126 with their extremes as stems, two blue zones,
// standard stems and the items 1 and 2 ("Test Sans PFR", weight 400,
// character set 0); font ID as the recorder names fonts.
inline PfrBlockDef ttfFixtureDef(const DejaVuFace& face) {
    DejaVuBlockOptions o;
    o.first = 32;
    o.last = 126;
    o.fontId = "Test Sans PFR_400_0";
    o.control = extremes;
    PfrBlockDef def = dejavuBlock(face, o);
    PhysicalFontDef& p = def.physical[0];
    p.blues = {-29, 0, 1120, 1147};
    p.blueFuzz = 1;
    p.blueScale = 12;
    p.stdVStem = 184;
    p.stdHStem = 166;
    p.aux = nameItem("Test Sans PFR");
    const std::vector<uint8_t> info = fontItem({});
    p.aux.insert(p.aux.end(), info.begin(), info.end());
    return def;
}

// Codes 32 to 126 to their own bytes, others to 0.
inline int32_t asciiMap(const void* source, int32_t sourceWidth, uint32_t count, void* destination,
                        int32_t destinationWidth, uint32_t* outCount, uint32_t) {
    if (sourceWidth != 0 || destinationWidth != 1) return 1;
    const uint16_t* s = static_cast<const uint16_t*>(source);
    uint8_t* d = static_cast<uint8_t*>(destination);
    for (uint32_t i = 0; i < count; ++i)
        d[i] = s[i] >= 32 && s[i] <= 126 ? static_cast<uint8_t>(s[i]) : 0;
    *outCount = count;
    return 0;
}

struct TtfBuildOptions {
    uint32_t font = 0;
    dsq::FontPlayerCharMapProc map = nullptr;
    uint16_t encoding = 0;
    const char* family = nullptr;
    int64_t failWrite = -1;
    bool failSeek = false;
};

// Builds font `font` of the block into the memory file; the builder's
// answer.
inline int32_t buildTtf(const std::vector<uint8_t>& pfr, const TtfBuildOptions& o = {}) {
    MemoryFile& f = memoryFile();
    f = MemoryFile{};
    f.failWrite = o.failWrite;
    f.failSeek = o.failSeek;
    FontCoreHandle h;
    if (int32_t rc = openFontCore(pfr, 200, false, 0, nullptr, h)) return rc;
    if (int32_t rc = dsq::FontCoreSelectFont(h.core, o.font)) return rc;
    if (int32_t rc = dsq::TtfBuildPrepare(h.core, memoryWrite, memorySeek, memoryTell, nullptr,
                                          o.map, 0, o.encoding, 0xFFFF))
        return rc;
    const int32_t rc = dsq::TtfBuildFont(h.core, "Test Sans PFR", o.family);
    dsq::TtfBuildRelease();
    return rc;
}

struct TableEntry {
    std::string tag;
    uint32_t checksum, offset, length;
};

inline uint32_t be16(const std::vector<uint8_t>& b, size_t at) {
    return at + 2 <= b.size() ? uint32_t(b[at] << 8 | b[at + 1]) : 0;
}
inline uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
    return be16(b, at) << 16 | be16(b, at + 2);
}

inline std::vector<TableEntry> tableDirectory(const std::vector<uint8_t>& b) {
    std::vector<TableEntry> t;
    const uint32_t n = be16(b, 4);
    for (uint32_t i = 0; i < n && 12 + 16 * i + 16 <= b.size(); ++i) {
        const size_t at = 12 + 16 * i;
        t.push_back({std::string(b.begin() + at, b.begin() + at + 4), be32(b, at + 4),
                     be32(b, at + 8), be32(b, at + 12)});
    }
    return t;
}

inline const TableEntry* findTable(const std::vector<TableEntry>& t, const char* tag) {
    for (const auto& e : t)
        if (e.tag == tag) return &e;
    return nullptr;
}

// A copy of bytes in a movable global block (the caller frees it).
inline win::HGLOBAL movableCopy(const std::vector<uint8_t>& bytes) {
    win::HGLOBAL mem = win::GlobalAlloc(win::GMEM_MOVEABLE, bytes.size());
    if (mem) {
        std::memcpy(win::GlobalLock(mem), bytes.data(), bytes.size());
        win::GlobalUnlock(mem);
    }
    return mem;
}

}  // namespace dsqtest

#endif
