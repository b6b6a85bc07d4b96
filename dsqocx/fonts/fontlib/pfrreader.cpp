// The PFR reader: header scan, memory plans, the pool, the core layout with
// its memory modes, sections, logical and physical font records, bitmap
// strikes and glyph program fetch. Every count, size and offset of a source
// is checked before use; a block that does not hold together gives 4.
#include <algorithm>
#include <cstring>

#include "fonts/fontlib/pfrcore.h"
#include "fonts/fontlib/pfrformat.h"
#include "fonts/fontlib/pfrpool.h"

namespace dsq {

namespace {

constexpr uint32_t kReadPiece = 32767;
constexpr uint32_t kNoLogical = 0xFFFFFFFF;

uint32_t addSat(uint32_t a, uint64_t b) {
    const uint64_t s = uint64_t{a} + b;
    return s > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(s);
}

// The header bytes a source has (43, 52 or 54), checked.
int32_t readHeader(const PfrSource* src, uint8_t* h, uint16_t* version, void* user) {
    std::memset(h, 0, kPfrHeaderV3);
    if (int32_t rc = PfrReadSource(src, h, kPfrHeaderBase, 0, user)) return rc;
    if (h[0] != 'P' || h[1] != 'F' || h[2] != 'R' || h[3] != '0') return kPfrBadData;
    if (h[kPfrSignature2] != 13 || h[kPfrSignature2 + 1] != 10) return kPfrBadData;
    if (PfrGetU16(h + kPfrHeaderSize) < kPfrHeaderBase) return kPfrBadData;
    const uint32_t v = std::min<uint32_t>(PfrGetU16(h + kPfrVersion), 3);
    *version = static_cast<uint16_t>(v);
    if (v >= 2) {
        const uint32_t more = (v == 2 ? kPfrHeaderV2 : kPfrHeaderV3) - kPfrHeaderBase;
        if (int32_t rc = PfrReadSource(src, h + kPfrHeaderBase, more, kPfrHeaderBase, user))
            return rc;
    }
    const uint32_t dir = PfrGetU16(h + kPfrDirectorySize);
    if (dir < 2 || (dir - 2) % 5 != 0) return kPfrBadData;
    return 0;
}

uint32_t maxPhysicalOf(const uint8_t* h) {
    return PfrGetU16(h + kPfrMaxPhysicalLow) | (uint32_t{h[kPfrMaxPhysicalHigh]} << 16);
}

// The source record's header fields.
void fillRecord(PfrSourceRecord* r, const uint8_t* h, uint16_t version) {
    r->version = version;
    r->colourFlags = h[kPfrColourFlags];
    r->physicalCount = version >= 3 ? static_cast<uint16_t>(PfrGetU16(h + kPfrPhysicalCount)) : 0;
    r->logicalOffset = PfrGetU24(h + kPfrLogicalOffset);
    r->logicalSize = PfrGetU24(h + kPfrLogicalSize);
    r->physicalOffset = PfrGetU24(h + kPfrPhysicalOffset);
    r->physicalSize = PfrGetU24(h + kPfrPhysicalSize);
    r->glyphOffset = PfrGetU24(h + kPfrGlyphOffset);
    r->glyphSize = PfrGetU24(h + kPfrGlyphSize);
    r->maxLogical = static_cast<uint16_t>(PfrGetU16(h + kPfrMaxLogical));
    r->maxPhysical = maxPhysicalOf(h);
    r->maxGlyph = static_cast<uint16_t>(std::min(PfrGetU16(h + kPfrMaxGlyph), r->glyphSize));
    r->maxBitmapTable = version >= 2 ? PfrGetU24(h + kPfrMaxBitmapTable) : 0;
    r->maxPhysicalSet = version >= 2 ? PfrGetU24(h + kPfrMaxPhysicalSet) : r->maxPhysical;
    r->maxBlue = h[kPfrMaxBlue];
    r->maxX = h[kPfrMaxX];
    r->maxY = h[kPfrMaxY];
}

// A record of `size` bytes at absolute `offset` inside a section: read into
// `buffer` when the section is read on demand, else addressed in place.
int32_t locateRecord(PfrCore* core, const PfrSourceRecord& r, uint32_t secOffset, uint32_t secSize,
                     const uint8_t* section, bool onDemand, uint8_t* buffer, uint32_t capacity,
                     uint32_t offset, uint32_t size, const uint8_t** out) {
    if (offset < secOffset || offset - secOffset > secSize || size > secSize - (offset - secOffset))
        return kPfrBadData;
    if (onDemand && r.source.kind != 2) {
        if (size > capacity) return kPfrBadData;
        if (int32_t rc = PfrReadSource(&r.source, buffer, size, offset, core->user)) return rc;
        *out = buffer;
    } else {
        *out = section + (offset - secOffset);
    }
    return 0;
}

// Places one kind of section of every source: in memory (copied into
// `buffer`, or in place for kind 2) or pointing at the shared buffer.
int32_t placeSections(PfrCore* core, int kind, bool inMemory, uint8_t* buffer, uint32_t capacity) {
    uint32_t pos = 0;
    for (uint16_t i = 0; i < core->sourceCount; ++i) {
        PfrSourceRecord& r = core->sources[i];
        uint32_t off = kind == 0 ? r.logicalOffset : kind == 1 ? r.physicalOffset : r.glyphOffset;
        uint32_t size = kind == 0 ? r.logicalSize : kind == 1 ? r.physicalSize : r.glyphSize;
        const uint8_t* p = buffer;
        if (r.source.kind == 2) {
            if (off > r.source.context || size > r.source.context - off) return kPfrBadData;
            p = r.source.data + off;
        } else if (inMemory) {
            if (size > capacity - pos) return kPfrBadData;
            if (int32_t rc = PfrReadSource(&r.source, buffer + pos, size, off, core->user))
                return rc;
            p = buffer + pos;
            pos += size;
        }
        (kind == 0 ? r.logical : kind == 1 ? r.physical : r.glyph) = p;
    }
    return 0;
}

}  // namespace

extern "C" {

// Reads count bytes at offset of a source: kinds 0 and 1 through their
// procedure in pieces of at most 32767 bytes (a failing piece gives 3),
// kind 2 from its memory (beyond its length: 4); another kind answers its
// own number.
int32_t PfrReadSource(const PfrSource* source, void* buffer, uint32_t count, uint32_t offset,
                      void* user) {
    auto* out = static_cast<uint8_t*>(buffer);
    switch (source->kind) {
        case 0:
        case 1:
            if (source->read == nullptr) return kPfrReadFailed;
            for (uint32_t done = 0; done < count;) {
                const uint32_t n = std::min(count - done, kReadPiece);
                const int32_t rc =
                    source->kind == 0
                        ? source->read(out + done, n, offset + done, user)
                        : source->readContext(out + done, n, offset + done, source->context, user);
                if (rc != 0) return kPfrReadFailed;
                done += n;
            }
            return 0;
        case 2:
            if (offset > source->context || count > source->context - offset) return kPfrBadData;
            if (count > 0) std::memcpy(out, source->data + offset, count);
            return 0;
        default:
            return source->kind;
    }
}

// Checks every source's header and gathers the sizes that plan the core's
// memory. 0, the failed read's code, or 4 for a bad header.
int32_t PfrScanHeaders(uint32_t sizeHint, uint16_t count, const PfrSource* sources,
                       PfrHeaderSummary* summary, void* user) {
    PfrHeaderSummary s{};
    s.crossingEstimate = sizeHint == 0 ? 3600 : std::min<uint32_t>(sizeHint, 32767 / 6 + 1) * 6;
    s.crossingEstimate = std::min<uint32_t>(s.crossingEstimate, 32767);
    for (uint16_t i = 0; i < count; ++i) {
        uint8_t h[kPfrHeaderV3];
        uint16_t version = 0;
        if (int32_t rc = readHeader(&sources[i], h, &version, user)) return rc;
        PfrSourceRecord r{};
        fillRecord(&r, h, version);
        s.directoryBytes = addSat(s.directoryBytes, PfrGetU16(h + kPfrDirectorySize) - 2);
        if (sources[i].kind != 2) {
            s.maxLogical = std::max(s.maxLogical, r.maxLogical);
            s.logicalBytes = addSat(s.logicalBytes, r.logicalSize);
            s.maxPhysical = std::max(s.maxPhysical, r.maxPhysical);
            s.maxBitmapTable = std::max(s.maxBitmapTable, r.maxBitmapTable);
            if (version >= 2)
                s.maxBitmapSet = std::max(s.maxBitmapSet, PfrGetU24(h + kPfrMaxBitmapSet));
            s.maxPhysicalSet = std::max(s.maxPhysicalSet, r.maxPhysicalSet);
            s.physicalBytes = addSat(s.physicalBytes, r.physicalSize);
            s.maxGlyph = std::max<uint16_t>(s.maxGlyph, PfrGetU16(h + kPfrMaxGlyph));
            s.glyphBytes = addSat(s.glyphBytes, r.glyphSize);
        }
        s.maxBlue = std::max(s.maxBlue, r.maxBlue);
        s.maxX = std::max(s.maxX, r.maxX);
        s.maxY = std::max(s.maxY, r.maxY);
        s.colourFlags = r.colourFlags;
        s.physicalCount = addSat(s.physicalCount, r.physicalCount);
        if (h[kPfrMaxPhysicalHigh] != 0) s.widePhysicalSize = 1;
    }
    s.maxGlyph = static_cast<uint16_t>(std::min<uint32_t>(s.maxGlyph, s.glyphBytes));
    *summary = s;
    return 0;
}

// The block sizes for the three plans: minimum (everything on demand),
// medium (glyph programs on demand) and maximum (everything in memory).
void PfrMemoryNeeds(uint16_t count, const PfrSource* sources, const PfrHeaderSummary* summary,
                    uint32_t* minimum, uint32_t* medium, uint32_t* maximum) {
    (void)sources;
    const PfrHeaderSummary& s = *summary;
    const uint64_t f = pfrFixedBytes(count, s) + pfrIdTableReserve(s.physicalCount) +
                       uint64_t{5} * s.crossingEstimate + 7;
    auto clamp = [](uint64_t v) {
        return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
    };
    *minimum = clamp(f + s.maxLogical + s.maxGlyph + s.maxPhysical + s.maxBitmapTable);
    *medium = clamp(f + s.maxGlyph + s.logicalBytes + s.physicalBytes);
    *maximum = clamp(f + s.glyphBytes + s.logicalBytes + s.physicalBytes);
}

// Lays the core record at the start of the block (aligned for its
// pointers); the pool takes the rest. 2 when nothing is left.
int32_t PfrPoolInit(PfrCore** core, void* block, uint32_t size) {
    *core = nullptr;
    if (block == nullptr) return kPfrNoMemory;
    auto* base = static_cast<uint8_t*>(block);
    const uintptr_t start = (reinterpret_cast<uintptr_t>(base) + kPfrAlign - 1) & ~(kPfrAlign - 1);
    const uint64_t skip = start - reinterpret_cast<uintptr_t>(base);
    const uint64_t record = pfrAligned(sizeof(PfrCore));
    if (skip + record >= size) return kPfrNoMemory;
    auto* c = reinterpret_cast<PfrCore*>(start);
    std::memset(static_cast<void*>(c), 0, sizeof(PfrCore));
    c->poolStart = reinterpret_cast<uint8_t*>(start) + record;
    c->poolNext = c->poolStart;
    c->poolEnd = base + size;
    *core = c;
    return 0;
}

void* PfrPoolAlloc(PfrCore* core, uint32_t bytes) {
    return pfrPoolTake(core, bytes);
}

uint32_t PfrPoolFree(const PfrCore* core) {
    return static_cast<uint32_t>(core->poolEnd - core->poolNext);
}

// Lays out the core over its sources: source records, the logical font
// directory, the hinting tables, the memory mode, the sections, the font-ID
// table and the crossing buffers. 0, 2 when the pool is too small, 3 for a
// failed read, 4 for a block that does not hold together.
int32_t PfrCoreInit(PfrCore* core, uint16_t count, const PfrSource* sources,
                    const PfrHeaderSummary* summary) {
    const PfrHeaderSummary& s = *summary;
    core->currentLogical = kNoLogical;
    core->currentCreated = -1;
    core->physical.valid = false;
    core->strike = PfrStrike{};
    core->sourceCount = count;
    core->maxBlue = s.maxBlue;
    core->maxX = s.maxX;
    core->maxY = s.maxY;

    // Source records.
    core->sources = static_cast<PfrSourceRecord*>(
        PfrPoolAlloc(core, static_cast<uint32_t>(sizeof(PfrSourceRecord) * count)));
    if (core->sources == nullptr && count > 0) return kPfrNoMemory;
    uint32_t physicals = 0;
    uint32_t logicals = 0;
    uint8_t headers[kPfrHeaderV3];
    for (uint16_t i = 0; i < count; ++i) {
        PfrSourceRecord& r = core->sources[i];
        r.source = sources[i];
        uint16_t version = 0;
        if (int32_t rc = readHeader(&r.source, headers, &version, core->user)) return rc;
        fillRecord(&r, headers, version);
        // The plan was made from the summary: every source must keep to it.
        if (r.maxBlue > s.maxBlue || r.maxX > s.maxX || r.maxY > s.maxY) return kPfrBadData;
        if (r.source.kind != 2 && (r.maxLogical > s.maxLogical || r.maxPhysical > s.maxPhysical ||
                                   r.maxGlyph > s.maxGlyph || r.maxBitmapTable > s.maxBitmapTable ||
                                   r.maxPhysicalSet > s.maxPhysicalSet))
            return kPfrBadData;
        r.firstPhysical = physicals;
        physicals += r.physicalCount;
        // The directory's font count.
        const uint32_t dirOffset = PfrGetU16(headers + kPfrDirectoryOffset);
        uint8_t n[2];
        if (int32_t rc = PfrReadSource(&r.source, n, 2, dirOffset, core->user)) return rc;
        const uint32_t fonts = PfrGetU16(n);
        if (PfrGetU16(headers + kPfrDirectorySize) != 2 + 5 * fonts) return kPfrBadData;
        r.firstLogical = static_cast<uint16_t>(logicals);
        r.logicalCount = static_cast<uint16_t>(fonts);
        logicals += fonts;
        if (logicals >= kPfrNone16) return kPfrBadData;
    }
    if (physicals != s.physicalCount || uint64_t{5} * logicals != s.directoryBytes)
        return kPfrBadData;
    core->physicalCount = physicals;
    core->logicalCount = logicals;

    core->directory = static_cast<uint8_t*>(PfrPoolAlloc(core, 5 * logicals));
    if (core->directory == nullptr) return kPfrNoMemory;
    for (uint16_t i = 0; i < count; ++i) {
        PfrSourceRecord& r = core->sources[i];
        uint8_t d[4];
        if (int32_t rc = PfrReadSource(&r.source, d, 4, kPfrDirectorySize, core->user)) return rc;
        const uint32_t bytes = PfrGetU16(d) - 2;
        if (bytes != 5u * r.logicalCount) return kPfrBadData;
        if (int32_t rc = PfrReadSource(&r.source, core->directory + 5 * r.firstLogical, bytes,
                                       PfrGetU16(d + 2) + 2, core->user))
            return rc;
    }

    // Per-font and per-glyph work tables.
    if (!pfrAllocTables(core, s)) return kPfrNoMemory;

    // Memory mode.
    const int64_t a = int64_t{PfrPoolFree(core)} - pfrIdTableReserve(s.physicalCount);
    const int64_t t0 = int64_t{s.logicalBytes} + s.physicalBytes + s.glyphBytes +
                       int64_t{5} * s.crossingEstimate + 6;
    const int64_t t1 = t0 + s.maxGlyph - s.glyphBytes;
    const int64_t t2 = t1 + s.maxPhysicalSet - s.physicalBytes;
    const int64_t t3 = t2 + s.maxPhysical + s.maxBitmapTable - s.maxPhysicalSet;
    const int64_t t4 = t3 + s.maxLogical - s.logicalBytes;
    if (a >= t0) {
        core->mode = 0;
    } else if (a >= t1) {
        core->mode = kPfrModeGlyphOnDemand;
    } else if (a >= t2) {
        core->mode = kPfrModeGlyphOnDemand | kPfrModePhysicalOnDemand;
    } else if (a >= t3) {
        core->mode = kPfrModeGlyphOnDemand | kPfrModePhysicalOnDemand | kPfrModeBitmapSeparate;
    } else if (a >= t4) {
        core->mode = kPfrModeGlyphOnDemand | kPfrModePhysicalOnDemand | kPfrModeBitmapSeparate |
                     kPfrModeLogicalOnDemand;
    } else {
        return kPfrNoMemory;
    }
    if (s.widePhysicalSize) core->mode |= kPfrModeWidePhysicalSize;

    // Sections: logical, physical, glyph programs.
    const bool logicalInMemory = !(core->mode & kPfrModeLogicalOnDemand);
    const bool physicalInMemory = !(core->mode & kPfrModePhysicalOnDemand);
    const bool glyphInMemory = !(core->mode & kPfrModeGlyphOnDemand);
    core->logicalBufferSize = logicalInMemory ? s.logicalBytes : s.maxLogical;
    core->physicalBufferSize = physicalInMemory ? s.physicalBytes
                               : (core->mode & kPfrModeBitmapSeparate)
                                   ? addSat(s.maxPhysical, s.maxBitmapTable)
                                   : s.maxPhysicalSet;
    core->glyphBufferSize = glyphInMemory ? s.glyphBytes : s.maxGlyph;
    core->logicalBuffer = static_cast<uint8_t*>(pfrPoolTake(core, core->logicalBufferSize, false));
    if (core->logicalBuffer == nullptr) return kPfrNoMemory;
    if (int32_t rc =
            placeSections(core, 0, logicalInMemory, core->logicalBuffer, core->logicalBufferSize))
        return rc;
    core->physicalBuffer =
        static_cast<uint8_t*>(pfrPoolTake(core, core->physicalBufferSize, false));
    if (core->physicalBuffer == nullptr) return kPfrNoMemory;
    if (int32_t rc = placeSections(core, 1, physicalInMemory, core->physicalBuffer,
                                   core->physicalBufferSize))
        return rc;
    core->glyphBuffer = static_cast<uint8_t*>(pfrPoolTake(core, core->glyphBufferSize, false));
    if (core->glyphBuffer == nullptr) return kPfrNoMemory;
    if (int32_t rc =
            placeSections(core, 2, glyphInMemory, core->glyphBuffer, core->glyphBufferSize))
        return rc;

    if (int32_t rc = PfrBuildFontIdTable(core)) return rc;

    // Crossing buffers: the rest of the pool, at most 32767 entries.
    const uint32_t left = PfrPoolFree(core);
    const uint32_t n = std::min<uint32_t>(
        left > 3 * (kPfrAlign + kPfrRedZone) ? (left - 3 * (kPfrAlign + kPfrRedZone)) / 5 : 0,
        32767);
    if (n < kPfrMinCrossings) return kPfrNoMemory;
    core->crossX = static_cast<int16_t*>(pfrPoolTake(core, 2 * n, false));
    core->crossY = static_cast<int16_t*>(pfrPoolTake(core, 2 * n, false));
    core->crossFlags = static_cast<uint8_t*>(pfrPoolTake(core, n, false));
    if (core->crossX == nullptr || core->crossY == nullptr || core->crossFlags == nullptr)
        return kPfrNoMemory;
    core->crossCapacity = static_cast<int32_t>(n);
    return 0;
}

// Loads logical font `number` (counted over all sources) of `source`: its
// transform and its physical font. 5 for a number outside the source.
int32_t PfrLoadLogicalFont(PfrCore* core, uint16_t source, uint32_t number) {
    if (source >= core->sourceCount) return kPfrBadHandle;
    const PfrSourceRecord& r = core->sources[source];
    if (number < r.firstLogical || number - r.firstLogical >= r.logicalCount) return kPfrBadHandle;
    if (number == core->currentLogical && core->logicalSource == source)
        return PfrLoadPhysicalFont(core, source, core->logicalPhysicalOffset,
                                   core->logicalPhysicalSize);
    const uint8_t* entry = core->directory + 5 * number;
    const uint32_t size = PfrGetU16(entry);
    const uint32_t offset = PfrGetU24(entry + 2);
    if (size > r.maxLogical) return kPfrBadData;
    const uint8_t* p = nullptr;
    if (int32_t rc = locateRecord(core, r, r.logicalOffset, r.logicalSize, r.logical,
                                  core->mode & kPfrModeLogicalOnDemand, core->logicalBuffer,
                                  core->logicalBufferSize, offset, size, &p))
        return rc;
    PfrCursor c{p, p + size};
    FontCoreTransform t{};
    for (int i = 0; i < 4; ++i) t.matrix[i] = c.s24() * 256;
    const uint32_t flags = c.u8();
    if (flags & kPfrLogicalStroke) {
        t.style = 1;
        t.thickness = static_cast<int16_t>(c.u8or16(flags & kPfrLogicalStrokeWide));
        t.lineJoin = static_cast<int16_t>(flags & kPfrLogicalJoinMask);
        t.miterLimit = t.lineJoin == 0 ? static_cast<int32_t>(c.u24()) : 0;
    } else if (flags & kPfrLogicalBold) {
        t.style = 2;
        t.thickness = static_cast<int16_t>(c.u8or16(flags & kPfrLogicalBoldWide));
    }
    if (flags & kPfrLogicalExtra) c.skipItems();
    uint32_t physicalSize = c.u16();
    const uint32_t physicalOffset = c.u24();
    if (core->mode & kPfrModeWidePhysicalSize) physicalSize |= c.u8() << 16;
    if (c.bad) return kPfrBadData;
    core->transform = t;
    core->currentCreated = -1;
    if (int32_t rc = PfrLoadPhysicalFont(core, source, physicalOffset, physicalSize)) {
        core->currentLogical = kNoLogical;
        return rc;
    }
    core->currentLogical = number;
    core->logicalSource = source;
    core->logicalPhysicalOffset = physicalOffset;
    core->logicalPhysicalSize = physicalSize;
    return 0;
}

// Makes the physical font record at `offset` of `source` current (nothing
// to do when it already is). 4 for a record that does not hold together,
// or the failed read's code.
int32_t PfrLoadPhysicalFont(PfrCore* core, uint16_t source, uint32_t offset, uint32_t size) {
    PfrPhysicalFont& cur = core->physical;
    if (cur.valid && cur.source == source && cur.offset == offset) return 0;
    if (source >= core->sourceCount) return kPfrBadData;
    const PfrSourceRecord& r = core->sources[source];
    if (size > r.maxPhysical) return kPfrBadData;
    const bool onDemand = (core->mode & kPfrModePhysicalOnDemand) && r.source.kind != 2;
    // The buffer is overwritten from here on.
    if (onDemand) cur.valid = false;
    const uint8_t* p = nullptr;
    if (int32_t rc = locateRecord(core, r, r.physicalOffset, r.physicalSize, r.physical, onDemand,
                                  core->physicalBuffer, core->physicalBufferSize, offset, size, &p))
        return rc;
    PfrCursor c{p, p + size};
    PfrPhysicalFont f{};
    f.source = source;
    f.offset = offset;
    f.size = size;
    f.reference = static_cast<uint16_t>(c.u16());
    f.outlineResolution = static_cast<uint16_t>(c.u16());
    f.metricsResolution = static_cast<uint16_t>(c.u16());
    for (int i = 0; i < 4; ++i) f.bbox[i] = static_cast<int16_t>(c.s16());
    f.flags = static_cast<uint8_t>(c.u8());
    if (!(f.flags & kPfrPhysProportional)) f.standardSetWidth = static_cast<uint16_t>(c.u16());
    if (f.flags & kPfrPhysExtra) {
        const uint32_t items = c.u8();
        for (uint32_t i = 0; i < items && !c.bad; ++i) {
            const uint32_t itemSize = c.u8();
            const uint32_t type = c.u8();
            const uint8_t* data = c.p;
            if (!c.take(itemSize)) break;
            if (type == kPfrItemBitmapInfo && f.bitmapInfo == nullptr) {
                f.bitmapInfo = data;
                f.bitmapInfoSize = itemSize;
            } else if (type == kPfrItemFontId) {
                const uint32_t n = static_cast<uint32_t>(
                    std::find(data, data + std::min<uint32_t>(itemSize, 255), 0) - data);
                std::memcpy(f.fontId, data, n);
                f.fontId[n] = 0;
                f.hasFontId = true;
            }
        }
    }
    f.auxSize = c.u24();
    f.aux = c.p;
    c.take(f.auxSize);
    f.blueCount = static_cast<uint8_t>(c.u8());
    if (f.blueCount > r.maxBlue) return kPfrBadData;
    int16_t blues[255];
    for (uint32_t i = 0; i < f.blueCount; ++i) blues[i] = static_cast<int16_t>(c.s16());
    f.blueFuzz = static_cast<uint8_t>(c.u8());
    f.blueScale = static_cast<uint8_t>(c.u8());
    f.standardVStem = static_cast<int16_t>(c.u16());
    f.standardHStem = static_cast<int16_t>(c.u16());
    f.charCount = static_cast<uint16_t>(c.u16());
    f.charRecordSize =
        4 + ((f.flags & kPfrPhysTwoByteCodes) ? 1 : 0) +
        ((f.flags & kPfrPhysProportional) ? 2 : 0) + ((f.flags & kPfrPhysAsciiCode) ? 1 : 0) +
        ((f.flags & kPfrPhysTwoByteSizes) ? 1 : 0) + ((f.flags & kPfrPhysThreeByteOffsets) ? 1 : 0);
    f.chars = c.p;
    c.take(f.charCount * f.charRecordSize);
    if (c.bad || f.outlineResolution == 0 || f.metricsResolution == 0) return kPfrBadData;
    f.blueDerived = static_cast<uint16_t>((f.outlineResolution * 459u + 32768u) >> 16);
    // Physical fonts on demand with their whole bitmap set: the set follows
    // the record in the same buffer.
    if (f.bitmapInfo != nullptr && onDemand && !(core->mode & kPfrModeBitmapSeparate)) {
        if (f.bitmapInfoSize < 3) return kPfrBadData;
        const uint32_t set = PfrGetU24(f.bitmapInfo);
        const uint32_t end = offset + size - r.physicalOffset;  // inside the section
        if (uint64_t{size} + set > r.maxPhysicalSet || set > r.physicalSize - end)
            return kPfrBadData;
        if (int32_t rc = PfrReadSource(&r.source, core->physicalBuffer + size, set, offset + size,
                                       core->user))
            return rc;
    }
    f.valid = true;
    cur = f;
    std::copy(blues, blues + f.blueCount, core->blues);
    core->strike = PfrStrike{};
    return 0;
}

// Chooses the bitmap strike of the current physical font for the current
// transform: only an exact match of the pixels per em in x and y counts.
// 0 (with or without a strike), 4 for strike data that does not hold
// together, or a failed read's code.
int32_t PfrSelectStrike(PfrCore* core) {
    PfrStrike& st = core->strike;
    const PfrPhysicalFont& f = core->physical;
    const PfrTransformState& xf = core->xf;
    if (!f.valid || f.bitmapInfo == nullptr || xf.mapX > 1 || xf.mapY > 1) {
        st.active = false;
        return 0;
    }
    const int64_t half = xf.S > 0 ? int64_t{1} << (xf.S - 1) : 0;
    const int64_t x = (f.outlineResolution * xf.xScale + half) >> xf.S;
    const int64_t y = (f.outlineResolution * xf.yScale + half) >> xf.S;
    if (x > 0xFFFF || y > 0xFFFF) {
        st.active = false;
        return 0;
    }
    const uint32_t key = static_cast<uint32_t>(y << 16 | x);
    if (st.table != nullptr && st.key == key) {
        st.active = true;
        return 0;
    }
    st = PfrStrike{};
    PfrCursor c{f.bitmapInfo, f.bitmapInfo + f.bitmapInfoSize};
    const uint32_t set = c.u24();
    const uint32_t list = c.u8();
    const uint32_t strikes = c.u8();
    for (uint32_t i = 0; i < strikes && !c.bad; ++i) {
        const uint32_t sx = c.u8or16(list & kPfrStrikeListWideX);
        const uint32_t sy = c.u8or16(list & kPfrStrikeListWideY);
        const uint32_t flags = c.u8();
        const uint32_t tableSize = c.u16or24(list & kPfrStrikeListWideTable);
        const uint32_t tableOffset = c.u16or24(list & kPfrStrikeListWideOffset);
        const uint32_t count = c.u8or16(list & kPfrStrikeListWideCount);
        if (c.bad) break;
        const uint32_t k = sy << 16 | sx;
        if (k < key) continue;
        if (k > key) return 0;
        const uint32_t recordSize = 4 + (flags & 1) + ((flags >> 1) & 1) + ((flags >> 2) & 1);
        const PfrSourceRecord& r = core->sources[f.source];
        const uint64_t at = uint64_t{f.offset} + f.size + tableOffset;  // absolute
        if (uint64_t{tableOffset} + tableSize > set ||
            at + tableSize > uint64_t{r.physicalOffset} + r.physicalSize ||
            uint64_t{count} * recordSize > tableSize)
            return kPfrBadData;
        const bool onDemand = (core->mode & kPfrModePhysicalOnDemand) && r.source.kind != 2;
        const uint8_t* table = nullptr;
        if (onDemand && (core->mode & kPfrModeBitmapSeparate)) {
            if (tableSize > r.maxBitmapTable) return kPfrBadData;
            if (int32_t rc = PfrReadSource(&r.source, core->physicalBuffer + f.size, tableSize,
                                           static_cast<uint32_t>(at), core->user))
                return rc;
            table = core->physicalBuffer + f.size;
        } else if (onDemand) {
            table = core->physicalBuffer + f.size + tableOffset;
        } else {
            table = r.physical + (at - r.physicalOffset);
        }
        st.active = true;
        st.key = key;
        st.count = count;
        st.table = table;
        st.flags = static_cast<uint8_t>(flags);
        st.recordSize = recordSize;
        return 0;
    }
    return c.bad ? kPfrBadData : 0;
}

// The glyph program of `size` bytes at `offset` of the current physical
// font's glyph section: read into the glyph buffer when programs are read on
// demand, else in place. Null when it lies outside the section, exceeds the
// header's maximum or cannot be read.
const uint8_t* PfrGetGlyphProgram(PfrCore* core, uint32_t size, uint32_t offset) {
    core->glyphLoaded = 0;
    return PfrAppendGlyphProgram(core, size, offset, 0);
}

// The same for a program placed at `position` of the glyph buffer, behind
// the programs already fetched for this character.
const uint8_t* PfrAppendGlyphProgram(PfrCore* core, uint32_t size, uint32_t offset,
                                     uint32_t position) {
    const PfrSourceRecord& r = core->sources[core->physical.source];
    if (size == 0 || size > r.maxGlyph || offset > r.glyphSize || size > r.glyphSize - offset)
        return nullptr;
    if (!(core->mode & kPfrModeGlyphOnDemand) || r.source.kind == 2) return r.glyph + offset;
    if (position > core->glyphBufferSize || size > core->glyphBufferSize - position) return nullptr;
    if (position + size > core->glyphLoaded) {
        if (PfrReadSource(&r.source, core->glyphBuffer + position, size, r.glyphOffset + offset,
                          core->user) != 0)
            return nullptr;
        core->glyphLoaded = position + size;
    }
    return core->glyphBuffer + position;
}

// The character record of `code` in the current physical font (the bytes
// behind its code), or null.
const uint8_t* PfrFindChar(const PfrCore* core, uint32_t code) {
    const PfrPhysicalFont& f = core->physical;
    if (!f.valid) return nullptr;
    const bool wide = f.flags & kPfrPhysTwoByteCodes;
    uint32_t lo = 0, hi = f.charCount;
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        const uint8_t* rec = f.chars + mid * f.charRecordSize;
        const uint32_t c = wide ? PfrGetU16(rec) : rec[0];
        if (c == code) return rec + (wide ? 2 : 1);
        if (c < code) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return nullptr;
}

// 16.16 product of the magnitudes, truncated toward zero, signed after.
int32_t PfrFixedMul(int32_t a, int32_t b) {
    return pfrFixedMul(a, b);
}

}  // extern "C"

}  // namespace dsq
