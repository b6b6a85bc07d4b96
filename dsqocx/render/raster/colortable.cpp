// Colour tables, the shared standard tables and their maps, nearest indices
// and palettes.
#include "render/raster/colortable.h"

#include <afx/gdiobject.h>
#include <win/dc.h>
#include <win/print.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

#include "core/memblock.h"
#include "render/raster/nearest.h"

namespace dsq {

namespace {

// The shared tables and maps, each built when first needed; all freed when
// the last table goes.
struct SharedTables {
    // All five stay null until a builder fills them, and a table and its map are set together, so
    // a non-null table means its map is there too.
    std::unique_ptr<RgbColor[]> blackWhite;  // 2
    std::unique_ptr<RgbColor[]> sixteen;     // 16
    std::unique_ptr<uint8_t[]> sixteenMap;   // 512
    std::unique_ptr<RgbColor[]> cube;        // 256
    std::unique_ptr<uint8_t[]> cubeMap;      // 4096
};

// Held by a pointer that is never deleted, so a colour table destroyed during static destruction
// can still reach it.
SharedTables& shared() {
    static auto* tables = new SharedTables;  // lives as long as the process
    return *tables;
}

uint32_t living = 0;

void BuildBlackWhiteTable() {
    auto t = std::make_unique<RgbColor[]>(2);
    t[0] = {0, 0, 0};
    t[1] = {255, 255, 255};
    shared().blackWhite = std::move(t);
}

// The sixteen-colour index of a colour whose components are multiples of 32
// (or any colour): the first rule that applies.
uint8_t ClassifySixteenColor(int r, int g, int b) {
    // Greys in steps of 32: 0 and 32 give black, 64 to 128 the middle grey (10), 160 and 192 the
    // light grey (11), 224 white.
    if (r == g && g == b) return r < 64 ? 0 : r < 160 ? 10 : r < 223 ? 11 : 15;
    if (r >= 191) return g < 128 ? (b < 128 ? 12 : 13) : (b < 128 ? 14 : 15);
    if (g >= 191) return r < 128 ? (b < 128 ? 5 : 6) : (b < 128 ? 14 : 15);
    if (b >= 191) return r < 128 ? (g < 128 ? 4 : 6) : (g < 128 ? 13 : 15);
    // From here every component is below 191, so only the dark half of the table and black remain:
    // (96, 32, 0) gives 7, the dark red.
    if (r >= 64) return g < 64 ? (b < 64 ? 7 : 8) : (b < 64 ? 9 : 10);
    if (g >= 64) return b < 64 ? 2 : 3;
    return b < 64 ? 0 : 1;
}

void BuildSixteenColorTable() {
    static constexpr RgbColor kSixteen[16] = {
        {0, 0, 0},     {0, 0, 128},   {0, 128, 0},     {0, 128, 128},
        {0, 0, 255},   {0, 255, 0},   {0, 255, 255},   {128, 0, 0},
        {128, 0, 128}, {128, 128, 0}, {128, 128, 128}, {192, 192, 192},
        {255, 0, 0},   {255, 0, 255}, {255, 255, 0},   {255, 255, 255},
    };
    auto t = std::make_unique<RgbColor[]>(16);
    std::copy(kSixteen, kSixteen + 16, t.get());
    auto map = std::make_unique<uint8_t[]>(512);
    // The map index packs the top three bits of red, green and blue. Index 257 is 4, 0, 1,
    // classified as (128, 0, 32), which gives 7.
    for (int i = 0; i < 512; ++i)
        map[i] = ClassifySixteenColor((i >> 6) * 32, ((i >> 3) & 7) * 32, (i & 7) * 32);
    // Stored only once both are complete: sharedTable tests the table alone, so an allocation that
    // throws must not leave a table without its map.
    shared().sixteen = std::move(t);
    shared().sixteenMap = std::move(map);
}

void BuildColorCube() {
    static constexpr uint8_t kLevels[6] = {0, 51, 102, 153, 204, 255};
    // The multiples of 17 that are not cube levels; the ramps leave out the three darkest (17, 34,
    // 68). The entries add up to 216 + 21 + 10 + 7 + 2 = 256.
    static constexpr uint8_t kRamp[7] = {85, 119, 136, 170, 187, 221, 238};
    static constexpr uint8_t kGreys[10] = {17, 34, 68, 85, 119, 136, 170, 187, 221, 238};
    auto t = std::make_unique<RgbColor[]>(256);
    auto map = std::make_unique<uint8_t[]>(4096);
    int n = 0;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b) t[n++] = {kLevels[r], kLevels[g], kLevels[b]};
    // Each 4-bit cell: the cube colour nearest its levels.
    for (int i = 0; i < 4096; ++i) {
        // Widens four bits to eight (times 17) and rounds to the nearest multiple of 51: 4 is 68,
        // giving level 1 (51); 5 is 85, giving level 2 (102). The weights 36, 6 and 1 below match
        // the loop order that filled the cube.
        const auto level = [](int v4) { return (v4 * 17 + 25) / 51; };
        map[i] =
            static_cast<uint8_t>(36 * level(i >> 8) + 6 * level((i >> 4) & 15) + level(i & 15));
    }
    // The ramps and greys take over the cells of their own levels.
    for (int axis = 0; axis < 3; ++axis) {
        for (uint8_t v : kRamp) {
            RgbColor c{0, 0, 0};
            (axis == 0 ? c.red : axis == 1 ? c.green : c.blue) = v;
            // The shift puts the level into the red, green or blue nibble. Red 85 is level 5, cell
            // 5 << 8 = 1280, which changes from cube entry 72 (red 102) to the exact entry 216.
            map[(v + 8) / 17 << (8 - 4 * axis)] = static_cast<uint8_t>(n);
            t[n++] = c;
        }
    }
    for (uint8_t v : kGreys) {
        const int k = (v + 8) / 17;
        // Equal nibbles address the grey diagonal: 17 is k = 1, cell 273, and gets entry 237.
        map[k << 8 | k << 4 | k] = static_cast<uint8_t>(n);
        t[n++] = {v, v, v};
    }
    // Entries 247 to 253, the dark colours, with the bits of k choosing red, green and blue. No
    // map cell is set to them or to the two light greys after them.
    for (int k = 1; k < 8; ++k) {
        t[n++] = {static_cast<uint8_t>(k & 4 ? 128 : 0), static_cast<uint8_t>(k & 2 ? 128 : 0),
                  static_cast<uint8_t>(k & 1 ? 128 : 0)};
    }
    t[254] = t[255] = {192, 192, 192};
    shared().cube = std::move(t);
    shared().cubeMap = std::move(map);
}

// Builds on demand. The pointer is valid only while some ColorTableC lives, because the last
// destructor frees the arrays; Own has no shared table and gives null.
RgbColor* sharedTable(ColorTableKind kind) {
    SharedTables& s = shared();
    switch (kind) {
        case ColorTableKind::ColorCube:
            if (!s.cube) BuildColorCube();
            return s.cube.get();
        case ColorTableKind::SixteenColors:
            if (!s.sixteen) BuildSixteenColorTable();
            return s.sixteen.get();
        case ColorTableKind::BlackWhite:
            if (!s.blackWhite) BuildBlackWhiteTable();
            return s.blackWhite.get();
        default:
            return nullptr;
    }
}

int32_t bitsOf(ColorTableKind kind) {
    switch (kind) {
        case ColorTableKind::ColorCube:
            return 8;
        case ColorTableKind::SixteenColors:
            return 4;
        case ColorTableKind::BlackWhite:
            return 1;
        default:
            return 0;
    }
}

// Own is the answer for an unsupported depth: SetDepth takes it as a refusal, the depth
// constructor as an empty table.
ColorTableKind kindOfDepth(int32_t bits) {
    switch (bits) {
        case 1:
            return ColorTableKind::BlackWhite;
        case 4:
            return ColorTableKind::SixteenColors;
        case 8:
            return ColorTableKind::ColorCube;
        default:
            return ColorTableKind::Own;
    }
}

// Goes by the byte offset because LOGPALETTE declares a single entry while the block holds as many
// as were allocated.
win::PALETTEENTRY* paletteEntries(win::LOGPALETTE* lp) {
    return reinterpret_cast<win::PALETTEENTRY*>(reinterpret_cast<uint8_t*>(lp) +
                                                offsetof(win::LOGPALETTE, palPalEntry));
}

// The colour cube around the display's static colours (cube: 256 entries).
void layOutCube(const RgbColor* cube, win::PALETTEENTRY* out) {
    using namespace win;
    // Without a display context size and reserved stay 0, so there are no statics to keep and the
    // whole cube is laid out from entry 0.
    PALETTEENTRY system[256] = {};
    int size = 0, reserved = 0;
    if (HDC dc = CreateDCA("DISPLAY", nullptr, nullptr, nullptr)) {
        size = std::clamp(GetDeviceCaps(dc, SIZEPALETTE), 0, 256);
        if (size > 0) GetSystemPaletteEntries(dc, 0, UINT(size), system);
        // No more static colours than the system palette has places.
        reserved = std::clamp(GetDeviceCaps(dc, NUMRESERVED), 0, std::min(20, size));
        DeleteDC(dc);
    }
    const int half = reserved / 2;
    bool used[256] = {};
    bool taken[256] = {};  // palette entries holding a static colour
    int matched = 0;
    for (int i = 0; i < reserved; ++i) {
        // Half the statics sit at the top of the system palette, the rest at the bottom. With 20
        // of 256, i = 0 to 9 gives 255 down to 246, and i = 10 to 19 gives 0 to 9.
        const int p = i < half ? size - 1 - i : i - half;
        const PALETTEENTRY e = system[p];
        out[p] = {e.peRed, e.peGreen, e.peBlue, 0};
        taken[p] = true;
        const int k = nearest::CubeIndex(CubeInverseMap(), e.peRed, e.peGreen, e.peBlue);
        // Only an exact match counts: the static entry then already shows that cube colour, which
        // needs no second place.
        if (cube[k] == RgbColor{e.peRed, e.peGreen, e.peBlue}) {
            ++matched;
            used[k] = true;
        }
    }
    // Cube colours make room for the statics that matched none, in pairs of
    // a dropped colour and the one that stands in for it.
    static constexpr RgbColor kDropped[13] = {
        {187, 187, 187}, {17, 17, 17}, {119, 119, 119}, {136, 136, 136}, {0, 0, 119},
        {0, 119, 0},     {119, 0, 0},  {0, 0, 136},     {0, 136, 0},     {136, 0, 0},
        {0, 0, 85},      {0, 85, 0},   {85, 0, 0},
    };
    // Each unmatched static occupies a place without sparing a cube colour, so one cube colour has
    // to go for each.
    const int unmatched = reserved - matched;
    if (unmatched > 0) {
        // Entry 255 goes first since 254 holds the same grey, hence pairs starts at 1. With 4
        // unmatched, 255 and the first three of kDropped are left out.
        used[255] = true;
        int pairs = 1;
        for (const RgbColor& c : kDropped) {
            if (pairs >= unmatched) break;
            used[nearest::CubeIndex(CubeInverseMap(), c.red, c.green, c.blue)] = true;
            ++pairs;
        }
    }
    // The cube colours left fill the free entries from `half` up; those that
    // find no free entry stay out of the palette.
    int p = half;
    // Goes in cube order, and p only moves forward, past entries that hold a static colour; when
    // places run out, the highest cube indices are the ones lost.
    for (int k = 0; k < 256; ++k) {
        if (used[k]) continue;
        while (p < 256 && taken[p]) ++p;
        if (p == 256) break;
        out[p++] = {cube[k].red, cube[k].green, cube[k].blue, 0};
    }
}

}  // namespace

uint32_t LivingColorTables() {
    return living;
}

const uint8_t* CubeInverseMap() {
    return shared().cubeMap.get();
}

const uint8_t* SixteenColorMap() {
    return shared().sixteenMap.get();
}

// The count is worked out from the parameter k because the member kind is declared later and not
// yet set at that point.
ColorTableC::ColorTableC(ColorTableKind k)
    : bits(bitsOf(k)), count(k == ColorTableKind::Own ? 0 : 1 << bits), entries(nullptr), kind(k) {
    ++living;
    entries = sharedTable(kind);
}

ColorTableC::ColorTableC(int32_t depth) : ColorTableC(kindOfDepth(depth)) {
    // bitsOf gave 0 for an own table, so the asked depth is put back: 24 yields bits 24, count 0
    // and no entries.
    if (kind == ColorTableKind::Own) bits = depth;
}

ColorTableC::ColorTableC(int32_t depth, const RgbColor* from, int32_t n)
    : bits(depth),
      count(n < 0 ? (depth >= 0 && depth <= 8 ? 1 << depth : 0) : n),
      entries(nullptr),
      kind(ColorTableKind::Own) {
    ++living;
    // A count of 0 leaves entries null. When given, from must hold at least count colours.
    if (count > 0) {
        entries = static_cast<RgbColor*>(AllocZeroedBlock(uint32_t(count) * sizeof(RgbColor)));
        if (from != nullptr) std::memcpy(entries, from, size_t(count) * sizeof(RgbColor));
    }
}

ColorTableC::ColorTableC(const ColorTableC& other)
    : bits(other.bits), count(other.count), entries(other.entries), kind(other.kind) {
    ++living;
    // Own entries need a separate block because each destructor frees its own; standard kinds go
    // on sharing the pointer copied above.
    if (kind == ColorTableKind::Own && count > 0) {
        entries = static_cast<RgbColor*>(AllocBlock(uint32_t(count) * sizeof(RgbColor)));
        std::memcpy(entries, other.entries, size_t(count) * sizeof(RgbColor));
    }
}

ColorTableC::~ColorTableC() {
    if (kind == ColorTableKind::Own) FreeBlock(entries);
    // Tables of own entries count too, so the shared arrays can outlast the last standard table. A
    // standard table made afterwards builds its arrays again.
    if (--living == 0) shared() = SharedTables{};
}

void ColorTableC::SetDepth(int32_t depth) {
    const ColorTableKind k = kindOfDepth(depth);
    if (k == ColorTableKind::Own) return;
    // Must come before kind changes, as kind alone tells whether entries is this table's block or
    // a shared array that must not be freed.
    if (kind == ColorTableKind::Own) FreeBlock(entries);
    kind = k;
    bits = depth;
    count = 1 << depth;
    entries = sharedTable(kind);
}

RgbColor ColorTableC::GetColor(int32_t index) const {
    if (index < 0 || index >= count) return {0, 0, 0};
    return entries[index];
}

int32_t ColorTableC::NearestIndex(const RgbColor& colour) const {
    return NearestIndex(colour.red, colour.green, colour.blue);
}

// The standard kinds use their maps or a direct rule, without a search; an own table is searched
// entry by entry.
int32_t ColorTableC::NearestIndex(uint8_t red, uint8_t green, uint8_t blue) const {
    switch (kind) {
        case ColorTableKind::ColorCube:
            return nearest::CubeIndex(CubeInverseMap(), red, green, blue);
        case ColorTableKind::SixteenColors:
            return nearest::SixteenIndex(SixteenColorMap(), red, green, blue);
        case ColorTableKind::BlackWhite:
            return nearest::BlackWhiteIndex(red, green, blue);
        default: {
            // Own entries: the nearest by squared distance, the first of equals.
            int32_t best = 0;
            // Distances reach at most 3 x 255 x 255 = 195075, so the first entry always beats this
            // start value. An empty table answers 0.
            int32_t bestDistance = INT32_MAX;
            for (int32_t i = 0; i < count; ++i) {
                const int dr = entries[i].red - red, dg = entries[i].green - green,
                          db = entries[i].blue - blue;
                const int32_t d = dr * dr + dg * dg + db * db;
                if (d < bestDistance) {
                    bestDistance = d;
                    best = i;
                }
            }
            return best;
        }
    }
}

win::LOGPALETTE* ColorTableC::BuildLogPalette() const {
    const int32_t n = std::max(count, 0);
    // Room for at least one entry keeps the block no smaller than the declared structure, even
    // when palNumEntries is 0.
    const size_t bytes = offsetof(win::LOGPALETTE, palPalEntry) +
                         sizeof(win::PALETTEENTRY) * static_cast<size_t>(std::max(n, 1));
    auto* lp = static_cast<win::LOGPALETTE*>(AllocZeroedBlock(static_cast<uint32_t>(bytes)));
    lp->palVersion = 0x300;
    lp->palNumEntries = static_cast<win::WORD>(n);
    win::PALETTEENTRY* out = paletteEntries(lp);
    // layOutCube reads and writes 256 entries, so any other count takes the plain copy.
    if (kind == ColorTableKind::ColorCube && count == 256) {
        layOutCube(entries, out);
    } else {
        for (int32_t i = 0; i < n; ++i)
            out[i] = {entries[i].red, entries[i].green, entries[i].blue, 0};
    }
    return lp;
}

// The palette is cached and does not follow later changes to the entries; ReleasePalette makes the
// next call build a new one.
afx::Palette* ColorTableC::GetPalette() {
    if (palette != nullptr) return palette;
    win::LOGPALETTE* lp = BuildLogPalette();
    auto made = std::make_unique<afx::Palette>();
    // On failure the wrapper is deleted and palette stays null, so the next call tries again. GDI
    // copies the description, so the block is freed either way.
    if (made->CreatePalette(lp)) palette = made.release();
    FreeBlock(lp);
    return palette;
}

void ColorTableC::ReleasePalette() {
    delete palette;
    palette = nullptr;
}

}  // namespace dsq
