#include "tinyfont.h"

#include <cstring>
#include <fstream>
#include <map>
#include <string>

namespace fonttest {

namespace {

// Big-endian bytes.
struct Bytes {
    std::vector<uint8_t> b;
    Bytes& u8(uint32_t v) {
        b.push_back(uint8_t(v));
        return *this;
    }
    Bytes& u16(uint32_t v) { return u8(v >> 8).u8(v); }
    Bytes& u32(uint32_t v) { return u16(v >> 16).u16(v); }
    Bytes& zeros(size_t n) {
        b.insert(b.end(), n, 0);
        return *this;
    }
    Bytes& bytes(const std::vector<uint8_t>& more) {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
};

// A filled box from (x0, 0) to (x1, top) as a one-contour glyph.
std::vector<uint8_t> box(int x0, int x1, int top) {
    Bytes g;
    g.u16(1).u16(uint16_t(x0)).u16(0).u16(uint16_t(x1)).u16(uint16_t(top));  // contours, bbox
    g.u16(3);                                // last point of contour 0
    g.u16(0);                                // no instructions
    for (int i = 0; i < 4; ++i) g.u8(0x01);  // on-curve, long coords
    // x deltas, then y deltas (counter-clockwise points: clockwise in y up)
    const int xs[4] = {x0, x0, x1, x1}, ys[4] = {0, top, top, 0};
    int px = 0, py = 0;
    for (int x : xs) {
        g.u16(uint16_t(x - px));
        px = x;
    }
    for (int y : ys) {
        g.u16(uint16_t(y - py));
        py = y;
    }
    if (g.b.size() % 2) g.u8(0);
    return g.b;
}

std::vector<uint8_t> nameTable(const std::string& family) {
    // Names 1 (family), 2 (style), 4 (full name), Windows Unicode English.
    const std::pair<uint16_t, std::string> names[] = {{1, family}, {2, "Regular"}, {4, family}};
    Bytes strings;
    Bytes records;
    for (const auto& [id, text] : names) {
        const size_t offset = strings.b.size();
        for (char c : text) strings.u16(uint8_t(c));
        records.u16(3)
            .u16(1)
            .u16(0x409)
            .u16(id)
            .u16(uint16_t(text.size() * 2))
            .u16(uint16_t(offset));
    }
    Bytes t;
    t.u16(0).u16(3).u16(uint16_t(6 + records.b.size())).bytes(records.b).bytes(strings.b);
    return t.b;
}

}  // namespace

std::vector<uint8_t> symbolFont(const std::string& family) {
    // Glyphs: 0 missing, 1 a wide box (for 0xF041), 2 a narrow box (the
    // other codes of 0xF020 .. 0xF0FF).
    const std::vector<uint8_t> glyphs[3] = {{}, box(50, 650, 700), box(50, 250, 500)};
    const int advances[3] = {500, 700, 300};

    std::map<std::string, std::vector<uint8_t>> tables;
    Bytes glyf, loca;
    for (const auto& g : glyphs) {
        loca.u16(uint16_t(glyf.b.size() / 2));
        glyf.bytes(g);
    }
    loca.u16(uint16_t(glyf.b.size() / 2));
    tables["glyf"] = glyf.b;
    tables["loca"] = loca.b;
    Bytes head;
    head.u32(0x00010000).u32(0x00010000).u32(0).u32(0x5F0F3CF5).u16(0).u16(1000);
    head.zeros(16).u16(0).u16(0).u16(650).u16(700).u16(0).u16(8).u16(2).u16(0).u16(0);
    tables["head"] = head.b;
    Bytes hhea;
    hhea.u32(0x00010000).u16(800).u16(uint16_t(-200)).u16(0).u16(700).u16(0).u16(0).u16(650);
    hhea.u16(1).u16(0).u16(0).zeros(8).u16(0).u16(3);
    tables["hhea"] = hhea.b;
    Bytes maxp;
    maxp.u32(0x00010000).u16(3).u16(4).u16(1).u16(0).u16(0).u16(2).zeros(16);
    tables["maxp"] = maxp.b;
    Bytes hmtx;
    for (int a : advances) hmtx.u16(uint16_t(a)).u16(50);
    tables["hmtx"] = hmtx.b;
    // cmap: one (3, 0) format-4 subtable: 0xF020 .. 0xF040 and 0xF042 ..
    // 0xF0FF to glyph 2 (through the glyph index array), 0xF041 to glyph 1.
    Bytes sub;
    const uint16_t starts[] = {0xF020, 0xF041, 0xF042, 0xFFFF};
    const uint16_t ends[] = {0xF040, 0xF041, 0xF0FF, 0xFFFF};
    // The first and third segments go through the glyph index array, the
    // other two by their delta.
    const uint16_t deltas[] = {0, uint16_t(1 - 0xF041), 0, 1};
    const int segments = 4;
    Bytes body;
    body.u16(segments * 2).u16(8).u16(2).u16(0);
    for (uint16_t e : ends) body.u16(e);
    body.u16(0);
    for (uint16_t s : starts) body.u16(s);
    for (uint16_t d : deltas) body.u16(d);
    // idRangeOffset: from its own place to the glyph index array.
    const int array0 = 0, array2 = 0xF040 - 0xF020 + 1;
    body.u16(uint16_t((segments - 0 + array0) * 2))
        .u16(0)
        .u16(uint16_t((segments - 2 + array2) * 2))
        .u16(0);
    for (int c = 0xF020; c <= 0xF040; ++c) body.u16(2);
    for (int c = 0xF042; c <= 0xF0FF; ++c) body.u16(2);
    sub.u16(4).u16(uint16_t(6 + body.b.size())).u16(0).bytes(body.b);
    Bytes cmap;
    cmap.u16(0).u16(1).u16(3).u16(0).u32(12).bytes(sub.b);
    tables["cmap"] = cmap.b;
    tables["name"] = nameTable(family);
    Bytes post;
    post.u32(0x00030000).u32(0).u16(uint16_t(-100)).u16(50).u32(0).zeros(16);
    tables["post"] = post.b;
    Bytes os2;
    os2.u16(1).u16(400).u16(400).u16(5).u16(0).zeros(16).u16(50).u16(250).u16(0);
    os2.zeros(10).zeros(16).zeros(4).u16(0x40).u16(0xF020).u16(0xF0FF);
    os2.u16(800).u16(uint16_t(-200)).u16(0).u16(800).u16(200).u32(0x80000000u).u32(0);
    tables["OS/2"] = os2.b;

    Bytes font;
    const uint16_t n = uint16_t(tables.size());
    font.u32(0x00010000).u16(n).u16(128).u16(3).u16(n * 16 - 128);
    size_t offset = 12 + 16 * tables.size();
    Bytes data;
    for (const auto& [tag, bytes] : tables) {
        uint32_t sum = 0;
        std::vector<uint8_t> padded = bytes;
        padded.resize((padded.size() + 3) & ~size_t(3), 0);
        for (size_t i = 0; i < padded.size(); i += 4)
            sum += uint32_t(padded[i]) << 24 | padded[i + 1] << 16 | padded[i + 2] << 8 |
                   padded[i + 3];
        for (char c : tag) font.u8(uint8_t(c));
        font.u32(sum).u32(uint32_t(offset + data.b.size())).u32(uint32_t(bytes.size()));
        data.bytes(padded);
    }
    font.bytes(data.b);
    return font.b;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

}  // namespace fonttest
