// The TrueType builder over outside PFR data: a core opened over the bytes
// in memory, the first fonts built into a memory file (the input's last
// byte chooses the encoding option and whether a mapping procedure is
// given). Whatever the builder answers, the directory it wrote must name
// tables inside the written bytes; FreeType then loads every glyph it can
// of the result, hinted and unhinted.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "fonts/fontlib/fontcore.h"
#include "fonts/fontlib/ttfbuild.h"
#include "fonts/tests/ttfcheck.h"

namespace {

using namespace dsq;

struct Grant {
    std::unique_ptr<uint8_t[]> block;
};

void* grant(uint32_t, uint32_t, uint32_t maximum, uint32_t* granted, void* user) {
    if (maximum > (1u << 20)) return nullptr;
    Grant* g = static_cast<Grant*>(user);
    g->block.reset(new uint8_t[maximum]);
    *granted = maximum;
    return g->block.get();
}

FT_Library library() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        FT_Init_FreeType(&l);
        return l;
    }();
    return lib;
}

void checkDirectory(const std::vector<uint8_t>& b) {
    if (b.size() < 220) return;
    for (const dsqtest::TableEntry& e : dsqtest::tableDirectory(b))
        if (uint64_t{e.offset} + e.length > b.size()) std::abort();
}

void loadAll(const std::vector<uint8_t>& b) {
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library(), b.data(), static_cast<FT_Long>(b.size()), 0, &face) != 0)
        return;
    const FT_Long n = std::min<FT_Long>(face->num_glyphs, 300);
    if (FT_Set_Pixel_Sizes(face, 0, 16) == 0)
        for (FT_Long g = 0; g < n; ++g) {
            FT_Load_Glyph(face, static_cast<FT_UInt>(g), FT_LOAD_DEFAULT);
            FT_Load_Glyph(face, static_cast<FT_UInt>(g), FT_LOAD_NO_HINTING);
        }
    FT_Done_Face(face);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const std::vector<uint8_t> bytes(data, data + size);
    Grant g;
    PfrSource source{};
    source.kind = 2;
    source.data = bytes.data();
    source.context = static_cast<uint32_t>(bytes.size());
    PfrCore* core = nullptr;
    if (FontCoreOpen(&core, nullptr, 200, 1, &source, grant, &g) != 0) return 0;
    const uint8_t last = size ? data[size - 1] : 0;
    for (uint32_t font = 0; font < FontCoreGetFontCount(core) && font < 2; ++font) {
        if (FontCoreSelectFont(core, font) != 0) continue;
        dsqtest::MemoryFile& f = dsqtest::memoryFile();
        f = dsqtest::MemoryFile{};
        if (TtfBuildPrepare(core, dsqtest::memoryWrite, dsqtest::memorySeek, dsqtest::memoryTell,
                            nullptr, (last & 4) ? dsqtest::asciiMap : nullptr, 0, last % 3,
                            0xFFFF) == 0)
            TtfBuildFont(core, "Fuzz", (last & 8) ? "Family" : nullptr);
        TtfBuildRelease();
        const std::vector<uint8_t> out = f.bytes;
        checkDirectory(out);
        loadAll(out);
    }
    return 0;
}
