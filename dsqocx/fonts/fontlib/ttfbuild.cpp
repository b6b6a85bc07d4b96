// The TrueType builder's entry points: preparation, the build of the
// selected font (a 2048-unit copy of it, then the tables in file order),
// the directory image and the output helpers the table writers share.
#include "fonts/fontlib/ttfbuild.h"

#include <algorithm>
#include <cstring>

#include "fonts/fontlib/fontcore.h"

namespace dsq {

// Builds a TrueType file in one pass over shared module state, so one build runs at a time.
// TtfBuildPrepare must succeed first: it points the core's outline output at the glyph callbacks
// and stores the write, seek and tell procedures. TtfBuildFont then makes and selects a 2048-unit
// copy of the current font and has buildTables run the table writers. Each writer notes its offset
// and length in the directory image, which goes out once as a placeholder and again, filled in,
// after seeking back to 0. Errors collect in gTtf.error, and the buffers of a build are freed
// before it returns.
TtfState gTtf{};

namespace {

// The order must match the TtfTable enum, since a table's enum value is its index here and its
// slot in the directory. It is also ascending byte order, so the uppercase tag comes first.
constexpr char kTags[13][5] = {"OS/2", "cmap", "cvt ", "fpgm", "glyf", "head", "hhea",
                               "hmtx", "loca", "maxp", "name", "post", "prep"};

// Fills the fixed part of the 220-byte image (12 + 13 * 16). The search fields follow from 13
// tables: the largest power of two not above 13 is 8, giving 8 * 16 = 128, log2 of 8 = 3, and 13 *
// 16 - 128 = 80. Changing the table count means changing all of these and the array size.
void fillOffsetTable() {
    uint8_t* d = gTtf.directory;
    std::memset(d, 0, sizeof gTtf.directory);
    TtfPutU32(d, 0x00010000);
    TtfPutU16(d + 4, 13);
    TtfPutU16(d + 6, 128);
    TtfPutU16(d + 8, 3);
    TtfPutU16(d + 10, 80);
    for (int i = 0; i < 13; ++i) std::memcpy(d + 12 + 16 * i, kTags[i], 4);
}

uint16_t readU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

// Accepts null, so the cleanup paths can run over arrays that were never allocated.
void freeBlock(void* block) {
    if (block) PfrGlobalFree(block);
}

// Takes the pointer by reference and clears it, which makes a second release of the same field
// harmless.
template <typename T>
void release(T*& p) {
    freeBlock(p);
    p = nullptr;
}

void freeGlyphArrays() {
    release(gTtf.offsets);
    release(gTtf.hmtx);
    release(gTtf.pfrCodes);
    release(gTtf.mapCodes);
    release(gTtf.byteCodes);
    gTtf.capacity = 0;
}

// The per-glyph arrays for the character count, four synthetic glyphs and
// the end entry.
bool allocGlyphArrays(uint32_t chars) {
    // For 100 characters this is 105 entries: 420 bytes each for offsets and hmtx, 210 for each
    // code array.
    const uint32_t n = chars + 5;
    gTtf.offsets = static_cast<uint32_t*>(PfrGlobalAlloc(n * 4));
    gTtf.hmtx = static_cast<uint8_t*>(PfrGlobalAlloc(n * 4));
    gTtf.pfrCodes = static_cast<uint16_t*>(PfrGlobalAlloc(n * 2));
    gTtf.mapCodes = static_cast<uint16_t*>(PfrGlobalAlloc(n * 2));
    gTtf.byteCodes = static_cast<uint16_t*>(PfrGlobalAlloc(n * 2));
    // One failed allocation gives up the whole set, so the arrays are either all present or all
    // null with capacity 0.
    if (!gTtf.offsets || !gTtf.hmtx || !gTtf.pfrCodes || !gTtf.mapCodes || !gTtf.byteCodes) {
        freeGlyphArrays();
        return false;
    }
    gTtf.capacity = n;
    return true;
}

// Returns string literals, so gTtf.style never needs freeing. A weight of 0, as left by a
// truncated item, counts as below 500.
const char* styleOf(const TtfFontItem& item) {
    if (item.weight < 500) return item.italic ? "Italic" : "Regular";
    return item.italic ? "BoldItalic" : "Bold";
}

void freeWorking() {
    release(gTtf.px);
    release(gTtf.py);
    release(gTtf.pflags);
    release(gTtf.contourStarts);
    release(gTtf.xStems);
    release(gTtf.yStems);
    release(gTtf.ops);
    release(gTtf.args);
    release(gTtf.program);
    release(gTtf.scratch);
    // The capacities have to drop to 0 together with their pointers; TtfGrow would otherwise start
    // the next allocation from the old size.
    gTtf.pointCapacity = gTtf.contourCapacity = gTtf.xStemCapacity = gTtf.yStemCapacity = 0;
    gTtf.opCapacity = gTtf.argCapacity = gTtf.scratchCapacity = 0;
    gTtf.programLength = gTtf.programCapacity = 0;
    TtfReleaseHintLists();
}

// Settles the names and flags, makes the hinting programs, runs the writers and frees the build's
// memory on success and failure alike. The family name has three sources, each replacing the one
// before: the numbered default, the auxiliary face name, the caller's override.
int32_t buildTables(const char* familyOverride) {
    gTtf.synthetic = 0;
    std::memcpy(gTtf.family, "Vodazi0000", 11);
    // Only the last two decimal digits of the font number are used: 37 stores '3' and '7', and so
    // does 137.
    gTtf.family[6] = static_cast<char>('0' + gTtf.fontNumber / 10 % 10);
    gTtf.family[7] = static_cast<char>('0' + gTtf.fontNumber % 10);
    gTtf.style = "Regular";
    gTtf.hasItem = false;
    gTtf.symbol = false;

    TtfAuxItems aux;
    TtfReadAuxItems(gTtf.info.aux, gTtf.info.auxSize, &aux);
    if (aux.faceName[0]) std::memcpy(gTtf.family, aux.faceName, sizeof gTtf.family);
    if (aux.hasInfo) {
        gTtf.hasItem = true;
        gTtf.item = aux.info;
        gTtf.style = styleOf(aux.info);
        const uint8_t cs = aux.info.charset;
        if (cs == 0) {
            gTtf.symbol = false;
        } else if (cs == 2) {
            // For charset 2 the caller's encoding decides: with encoding 1 the font is not marked
            // as symbol and mapUser is cleared, which lasts until the next TtfBuildPrepare. The
            // flag selects the Windows encoding ID (0 or 1) in TtfWriteCmap.
            gTtf.symbol = gTtf.encoding != 1;
            if (gTtf.encoding == 1) gTtf.mapUser = 0;
        } else {
            gTtf.symbol = true;
        }
    }
    if (familyOverride) {
        const size_t n = strnlen(familyOverride, sizeof gTtf.family - 1);
        std::memcpy(gTtf.family, familyOverride, n);
        gTtf.family[n] = 0;
    }

    if (!allocGlyphArrays(gTtf.info.charCount)) return kTtfNoMemory;
    gTtf.maxStack = 0;
    gTtf.maxInstructions = 0;
    gTtf.cvtSize = static_cast<uint32_t>(gTtf.blueCount) + 6;

    int32_t failure = 0;
    if (TtfMakeFpgm() || TtfMakePrep()) failure = kTtfNoMemory;
    if (failure == 0) {
        // Valid only after TtfMakePrep has run, as prepLength is the starting value for the
        // instruction maximum.
        gTtf.maxInstructions = gTtf.prepLength;
        gTtf.maxStack = std::max<uint32_t>(gTtf.pushSize, 4);
        // The glyph writer leads because later writers use what the glyph pass gathers;
        // TtfWriteCmap, for one, reads glyphCount and the code arrays. The rest follow in tag
        // order.
        int32_t (*const writers[])() = {TtfWriteGlyphs, TtfWriteOs2,  TtfWriteCmap, TtfWriteCvt,
                                        TtfWriteFpgm,   TtfWriteHead, TtfWriteHhea, TtfWriteHmtx,
                                        TtfWriteLoca,   TtfWriteMaxp, TtfWriteName, TtfWritePost,
                                        TtfWritePrep};
        // Reserves the first 220 bytes so that tell() gives true file offsets to the writers. The
        // entries are not final yet.
        if (TtfPut(gTtf.directory, sizeof gTtf.directory) != 0) failure = -1;
        for (auto* w : writers) {
            if (failure) break;
            failure = w();
            // Catches an error that was recorded in the state while the writer itself answered 0.
            if (failure == 0 && gTtf.error) failure = gTtf.error;
        }
    }
    // The seek is tried after a failure too; its own failure stands only
    // when nothing failed before.
    if (gTtf.seek(0) != 0) {
        if (failure == 0) failure = kTtfSeekFailed;
    } else if (failure == 0 && TtfPut(gTtf.directory, sizeof gTtf.directory) != 0) {
        failure = -1;
    }
    freeGlyphArrays();
    release(gTtf.fpgm);
    release(gTtf.prep);
    gTtf.fpgmLength = gTtf.prepLength = 0;
    freeWorking();
    // Inside the build -1 means a failed write; it becomes the public code here, while other codes
    // pass through unchanged.
    if (failure == -1) return kTtfWriteFailed;
    if (failure) return failure;
    return gTtf.error;
}

}  // namespace

// Converts from the font's outline resolution to the 2048 grid, rounding halves away from zero and
// clamping to 16 bits. With resolution 1000, 333 gives (681984 + 500) / 1000 = 682, and -333 gives
// -682. A resolution below 1 is taken as 1 to avoid dividing by zero.
int16_t TtfScale(int32_t v) {
    const int64_t r = std::max<int32_t>(1, gTtf.info.outlineResolution);
    const int64_t p = int64_t{v} * 2048;
    const int64_t q = v >= 1 ? (p + r / 2) / r : (p - r / 2) / r;
    return static_cast<int16_t>(std::clamp<int64_t>(q, -32768, 32767));
}

// A zero length succeeds without calling the caller's procedure, which TtfPad relies on for tables
// that are already aligned.
int32_t TtfPut(const void* bytes, uint32_t length) {
    if (length == 0) return 0;
    return gTtf.write(bytes, length) == 0 ? 0 : -1;
}

int32_t TtfPad(uint32_t length) {
    static constexpr uint8_t zeros[4] = {};
    // Length 5 writes 3 bytes, length 8 writes none; the outer remainder turns 4 into 0.
    return TtfPut(zeros, (4 - length % 4) % 4);
}

void TtfSetEntry(int32_t table, uint32_t offset, uint32_t length) {
    uint8_t* e = gTtf.directory + 12 + 16 * table;
    TtfPutU32(e + 8, offset);
    TtfPutU32(e + 12, length);
}

int32_t TtfWriteTable(int32_t table, const uint8_t* bytes, uint32_t length) {
    // The position must be read before the bytes go out. The entry keeps the unpadded length.
    const uint32_t offset = gTtf.tell();
    if (TtfPut(bytes, length) != 0) return -1;
    TtfSetEntry(table, offset, length);
    return TtfPad(length);
}

// Every caller shares this one block: a new call clears it and may move it, so an earlier pointer
// must not be kept. The clearing lets writers such as TtfWriteCmap skip fields that are 0.
uint8_t* TtfScratch(uint32_t bytes) {
    if (!TtfGrow(reinterpret_cast<void**>(&gTtf.scratch), &gTtf.scratchCapacity, bytes, 1)) {
        gTtf.error = kTtfNoMemory;
        return nullptr;
    }
    std::memset(gTtf.scratch, 0, bytes);
    return gTtf.scratch;
}

bool TtfGrow(void** block, uint32_t* capacity, uint32_t needed, uint32_t elementSize) {
    if (needed <= *capacity && *block) return true;
    // Capacity counts elements and grows in steps of 256, jumping ahead when far short. From 0, a
    // need of 300 gives 512; a need of 1000 goes 256, 512, then straight to 1024.
    uint32_t cap = std::max<uint32_t>(*capacity, 256);
    while (cap < needed) {
        if (cap > (1u << 26)) return false;
        cap += 256;
        if (cap < needed && needed - cap > 256) cap = (needed + 255) / 256 * 256;
    }
    const uint64_t bytes = uint64_t{cap} * elementSize;
    if (bytes > (1u << 28)) return false;
    void* p = *block ? PfrGlobalReAlloc(*block, static_cast<uint32_t>(bytes))
                     : PfrGlobalAlloc(static_cast<uint32_t>(bytes));
    // Block and capacity are updated only after success, so the old array stays usable on failure.
    if (!p) return false;
    *block = p;
    *capacity = cap;
    return true;
}

void TtfReadAuxItems(const uint8_t* aux, uint32_t size, TtfAuxItems* out) {
    std::memset(out, 0, sizeof *out);
    if (aux == nullptr) return;
    uint32_t pos = 0;
    // Testing size first keeps size - 4 from wrapping below zero.
    while (size >= 4 && pos <= size - 4) {
        const uint32_t length = readU16(aux + pos);
        const uint16_t type = readU16(aux + pos + 2);
        // The length includes the 4-byte head, so a smaller value would stall the walk or misread
        // the next item.
        if (length < 4 || length > size - pos) break;
        const uint8_t* item = aux + pos;
        if (type == 1) {
            // The name ends at a zero byte, the item's end or 255 characters, whichever comes
            // first. If a type occurs twice, the later item replaces the earlier.
            uint32_t n = 0;
            while (n + 4 < length && n < sizeof out->faceName - 1 && item[4 + n]) ++n;
            std::memcpy(out->faceName, item + 4, n);
            out->faceName[n] = 0;
        } else if (type == 2) {
            // After the head, ten reserved bytes, then the fields (36 bytes
            // in all, as the recorder writes them); those beyond the item's
            // end stay 0.
            uint8_t b[36] = {};
            std::memcpy(b, item, std::min<uint32_t>(length, 36));
            TtfFontItem& f = out->info;
            uint16_t* words[8] = {&f.ascent,          &f.descent,         &f.height,
                                  &f.internalLeading, &f.externalLeading, &f.averageWidth,
                                  &f.maximumWidth,    &f.weight};
            // Words start at 14, after the 4-byte head and ten reserved bytes. An item of length
            // 20 thus supplies ascent, descent and height only.
            for (int i = 0; i < 8; ++i) *words[i] = readU16(b + 14 + 2 * i);
            f.italic = b[30];
            f.charset = b[31];
            f.pitchFamily = b[32];
            f.breakChar = b[33];
            f.overhang = readU16(b + 34);
            out->hasInfo = true;
        }
        pos += length;
    }
}

extern "C" {

int32_t TtfBuildPrepare(PfrCore* core, TtfWriteProc write, TtfSeekProc seek, TtfTellProc tell,
                        const void* /*transform*/, FontPlayerCharMapProc map, uint32_t mapUser,
                        uint16_t encoding, uint16_t option2) {
    gTtf.error = 0;
    gTtf.core = core;
    gTtf.map = map;
    gTtf.mapUser = mapUser;
    gTtf.encoding = encoding;
    gTtf.option2 = option2;
    // The procedures stay null until everything has succeeded; TtfBuildFont takes a null write as
    // a sign that no build may start.
    gTtf.write = nullptr;
    gTtf.seek = nullptr;
    gTtf.tell = nullptr;
    fillOffsetTable();
    FontCoreOutputSpec spec{};
    spec.mode = kPfrOutputOutline;
    spec.matrix[0] = spec.matrix[3] = 2048 << 16;
    spec.outline.options = nullptr;
    spec.outline.xStem = TtfXStemProc;
    spec.outline.yStem = TtfYStemProc;
    spec.outline.moveTo = TtfMoveToProc;
    spec.outline.lineTo = TtfLineToProc;
    spec.outline.curveTo = TtfCurveToProc;
    spec.outline.close = TtfCloseContourProc;
    if (int32_t rc = FontCoreSetOutput(core, &spec)) {
        gTtf.error = rc;
        return rc;
    }
    if (write == nullptr || seek == nullptr || tell == nullptr) {
        gTtf.error = kTtfWriteFailed;
        return gTtf.error;
    }
    gTtf.write = write;
    gTtf.seek = seek;
    gTtf.tell = tell;
    return 0;
}

int32_t TtfBuildFont(PfrCore* core, const char* /*faceName*/, const char* familyOverride) {
    if (gTtf.write == nullptr) return gTtf.error ? gTtf.error : kTtfWriteFailed;
    gTtf.core = core;
    gTtf.error = 0;
    // Keeps the number of the font the caller selected; the default family name is made from it.
    int32_t rc = FontCoreGetFontInfo(core, &gTtf.fontNumber, &gTtf.info, &gTtf.transform);
    if (rc == 0) {
        FontCoreTransform t = gTtf.transform;
        if (t.style == 1 && t.thickness < 6) t.thickness = 6;
        // The copy is made from the selected font's own font ID (the face
        // name may differ from it).
        const char* id = gTtf.info.fontId;
        uint16_t handle = 0;
        if (id == nullptr || id[0] == 0) {
            rc = kPfrUnknownId;
        } else {
            char copy[256];
            // IDs longer than 255 bytes are cut to fit the buffer with its terminator.
            const size_t n = strnlen(id, sizeof copy - 1);
            std::memcpy(copy, id, n);
            copy[n] = 0;
            rc = FontCoreCreateFont(core, copy, 2048, &t, &handle);
        }
        if (rc == 0) rc = FontCoreSelectFont(core, handle);
        // The copy's own number goes into a local and is dropped, while info and transform are
        // replaced by the copy's, since the tables must describe the 2048-unit font.
        uint32_t number = 0;
        if (rc == 0) rc = FontCoreGetFontInfo(core, &number, &gTtf.info, &gTtf.transform);
    }
    if (rc) {
        gTtf.error = rc;
        return rc;
    }
    // Blue values live in the core; keep a copy of the pairs.
    const uint32_t blues = std::min<uint32_t>(gTtf.info.blueCount, 256);
    if (gTtf.info.blues) std::copy(gTtf.info.blues, gTtf.info.blues + blues, gTtf.blues);
    // Clearing the low bit drops an unpaired value: 7 becomes 6. Without a blue array the count is
    // 0, so stale values in gTtf.blues are ignored.
    gTtf.blueCount = static_cast<int32_t>(gTtf.info.blues ? blues & ~1u : 0);
    gTtf.error = buildTables(familyOverride);
    return gTtf.error;
}

int32_t TtfBuildGetError() {
    return gTtf.error;
}

// Can be called repeatedly, as the released pointers are null afterwards. The stored procedures
// and error remain.
void TtfBuildRelease() {
    freeWorking();
}

}  // extern "C"

}  // namespace dsq
