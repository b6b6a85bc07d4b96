// The player core's guarded entry points: each checks the state word, then
// runs the core's own operations.
#include "fonts/fontlib/fontcore.h"

#include <algorithm>
#include <cstring>

namespace dsq {

namespace {

// Guards and drives a font player core through C-style entry points. A state word holds a
// signature plus one flag for a selected font and one for a set output; drawing needs both, in
// either order of setting. FontCoreOpen builds the core, FontCoreSelectFont and FontCoreSetOutput
// raise the flags, and whichever comes second triggers PfrSetupOutput. Strings run through
// runString, which calls the single-character functions and moves the caller's 16.16 pen. The
// glyph cache is keyed by font handle and character code, so changes to how glyphs look must flush
// it.
constexpr uint32_t kNoLogical = 0xFFFFFFFF;
constexpr uint16_t kReady = kPfrSignature | kPfrStateOutput | kPfrStateFont;

// Masks off the top two bits, where the font and output flags sit, so a core passes in any stage
// of setup.
bool isCore(const PfrCore* core) {
    return core != nullptr && (core->state & 0x3FFF) == kPfrSignature;
}
// Leaves bit 0x4000 out of the comparison, so a selected font passes whether or not an output is
// set.
bool hasFont(const PfrCore* core) {
    return core != nullptr && (core->state & 0xBFFF) == (kPfrSignature | kPfrStateFont);
}
bool isReady(const PfrCore* core) {
    return core != nullptr && core->state == kReady;
}

// Adds as unsigned because signed overflow is undefined in C++: 0x7FFFFFFF plus 1 wraps to the
// most negative value.
int32_t addWrap(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

void advance(const PfrCore* core, int32_t escX, int32_t escY, int32_t* penX, int32_t* penY) {
    (void)core;
    *penX = addWrap(*penX, escX);
    *penY = addWrap(*penY, escY);
}

// Moves the pen by a cached glyph's escapement.
void advanceCached(const PfrCore* core, uint32_t o, int32_t* penX, int32_t* penY) {
    // `o` is a byte offset from the start of the cache block, as FontCoreDrawChar uses it to reach
    // the bitmap; 0 stands for "not found" and must not get here.
    const GlyphCache* cache = core->glyphCache;
    advance(core, static_cast<int32_t>(GlyphCacheField(cache, o, offsetof(GlyphCacheEntry, escX))),
            static_cast<int32_t>(GlyphCacheField(cache, o, offsetof(GlyphCacheEntry, escY))), penX,
            penY);
}

bool bitmapMode(const PfrCore* core) {
    return core->output.mode == kPfrOutputBitmap || core->output.mode == kPfrOutputGrey;
}

// Characters of the current font can move the pen vertically.
bool reachesVertically(const PfrCore* core) {
    // A nonzero m[1] turns horizontal movement into vertical. Then a pen above or below the clip
    // range may come back into it, and text cannot be skipped by its y alone.
    return (core->physical.flags & 1) != 0 || core->xf.m[1] != 0;
}

bool cacheServes(const PfrCore* core) {
    return core->cacheInUse && core->glyphCache != nullptr && core->glyphCache->enabled;
}

void cacheFlush(PfrCore* core) {
    GlyphCacheFlush(core);
}

// The global logical font number of `number` for the current source, or
// of all sources; false when none holds it.
bool logicalOf(const PfrCore* core, uint32_t number, uint16_t* source, uint32_t* global) {
    // With a source selected, numbers are local to it: local 3 in a source whose first logical
    // font is 10 becomes global 13.
    if (core->currentSource >= 0) {
        const PfrSourceRecord& r = core->sources[core->currentSource];
        if (number >= r.logicalCount) return false;
        *source = static_cast<uint16_t>(core->currentSource);
        *global = uint32_t{r.firstLogical} + number;
        return true;
    }
    for (uint16_t s = 0; s < core->sourceCount; ++s) {
        const PfrSourceRecord& r = core->sources[s];
        // The first comparison keeps the unsigned subtraction from wrapping. Global 13 fits a
        // source starting at 10 with 5 fonts, since 3 is below 5.
        if (number >= r.firstLogical && number - r.firstLogical < r.logicalCount) {
            *source = s;
            *global = number;
            return true;
        }
    }
    return false;
}

// Renders `code` through a bounds output with matrix `m` and restores the
// output; the bounds and the escapement are left in the core.
int32_t measure(PfrCore* core, uint32_t code, const int32_t m[4], const FontCoreTransform* font) {
    // Both copies are put back even when the setup or the character fails, so callers never see
    // the bounds mode in the output.
    const FontCoreOutputSpec saved = core->output;
    const FontCoreTransform savedTransform = core->transform;
    core->output.mode = kPfrOutputBounds;
    if (m) std::copy(m, m + 4, core->output.matrix);
    if (font) core->transform = *font;
    int32_t rc = PfrSetupOutput(core);
    if (rc == 0) rc = PfrMakeChar(core, code, 0);
    core->output = saved;
    core->transform = savedTransform;
    // Putting the fields back is not enough: what PfrSetupOutput derived from them must be rebuilt
    // as well. This is skipped when no output was ever set.
    const int32_t restore = (core->state & kPfrStateOutput) ? PfrSetupOutput(core) : 0;
    // The character's own failure takes precedence over one from restoring.
    return rc != 0 ? rc : restore;
}

using CharProc = int32_t (*)(PfrCore*, uint32_t, int32_t*, int32_t*);

// A count of 0 means the text ends at a zero code; with a nonzero count, zero codes are passed on
// like others. The first error that substitution does not cure ends the run, with the pen left
// after the characters already done.
int32_t runString(PfrCore* core, uint32_t flags, uint32_t count, const void* codes, int32_t* penX,
                  int32_t* penY, CharProc proc) {
    if (!isCore(core)) return kFontCoreBadState;
    if (codes == nullptr) return 0;
    // Skips the whole string when its line lies outside the vertical clip range and no character
    // can move the pen back into it. The pen then stays where it was.
    if (isReady(core) && bitmapMode(core) && !core->clip.none &&
        (*penY < core->clip.outLow[1] || *penY > core->clip.outHigh[1]) && !reachesVertically(core))
        return 0;
    const auto* bytes = static_cast<const uint8_t*>(codes);
    const auto* wide = static_cast<const uint16_t*>(codes);
    for (uint32_t i = 0; count == 0 || i < count; ++i) {
        const uint32_t code = (flags & kFontCoreWideCodes) ? wide[i] : bytes[i];
        if (count == 0 && code == 0) break;
        int32_t rc = proc(core, code, penX, penY);
        // Tries the substitute once. A substitute that is itself missing is not tried a second
        // time, and its error goes to the caller.
        if (rc == kPfrNoChar && core->substituting && code != core->substitute)
            rc = proc(core, core->substitute, penX, penY);
        if (rc != 0) return rc;
        // Rounds the pen to a whole unit after each character, so the next one starts there:
        // 0x18000 (1.5) becomes 0x20000, 0x17FFF becomes 0x10000.
        if (flags & kFontCoreRoundX)
            *penX = static_cast<int32_t>((static_cast<uint32_t>(*penX) + 0x8000) & 0xFFFF0000u);
        if (flags & kFontCoreRoundY)
            *penY = static_cast<int32_t>((static_cast<uint32_t>(*penY) + 0x8000) & 0xFFFF0000u);
    }
    return 0;
}

}  // namespace

extern "C" {

int32_t FontCoreInitGlyphCache(GlyphCache** cache, void* block, uint32_t size) {
    if (cache == nullptr) return 0;
    *cache = GlyphCacheCreate(block, size);
    return 0;
}

// 0xFFFF picks the default of a parameter; a change of polarity, alignment
// or row order flushes the cache first.
int32_t FontCoreSetCacheParams(PfrCore* core, int32_t on, uint16_t minimumFit, uint16_t polarity,
                               uint16_t alignment, uint16_t bottomUp) {
    if (!isCore(core)) return kFontCoreBadState;
    GlyphCache* cache = core->glyphCache;
    if (cache == nullptr) return 0;
    if (minimumFit == 0xFFFF) minimumFit = 4;
    if (polarity == 0xFFFF) polarity = 1;
    if (alignment == 0xFFFF) alignment = 4;
    if (bottomUp == 0xFFFF) bottomUp = 1;
    // Reduced to 0 or 1 before the comparison, so that passing 2 for a polarity of 1 does not
    // flush the cache for nothing.
    const uint8_t pol = polarity != 0, order = bottomUp != 0;
    const uint16_t align = alignment == 0 ? 1 : alignment;
    // Must come before the new values are stored, because bitmaps already cached were laid out
    // under the old ones. The on switch and the minimum fit cause no flush.
    if (pol != cache->polarity || align != cache->alignment || order != cache->rowOrder)
        GlyphCacheFlush(core);
    GlyphCacheSetParams(cache, on, minimumFit, pol, align, order, cache->depth);
    return 0;
}

// Works in fixed order: scan the headers, work out the memory needs, ask the caller for a block,
// then build the pool and the core in it. `*out` is null from the start and set at the very end,
// so a failure never hands out a half-built core. Nothing here gives the block back, so its
// provider still has to deal with it after a late failure.
int32_t FontCoreOpen(PfrCore** out, GlyphCache* cache, uint32_t sizing, uint16_t count,
                     const PfrSource* sources, FontCoreGrantProc grant, void* user) {
    if (out == nullptr) return kPfrNoMemory;
    *out = nullptr;
    if (grant == nullptr || (count > 0 && sources == nullptr)) return kPfrNoMemory;
    PfrHeaderSummary summary{};
    if (int32_t rc = PfrScanHeaders(sizing, count, sources, &summary, user)) return rc;
    uint32_t minimum = 0, medium = 0, maximum = 0;
    PfrMemoryNeeds(count, sources, &summary, &minimum, &medium, &maximum);
    uint32_t granted = 0;
    void* block = grant(minimum, medium, maximum, &granted, user);
    // `granted` starts at 0, so a callback that returns a block without reporting its size is
    // refused whenever a minimum is needed.
    if (block == nullptr || granted < minimum) return kPfrNoMemory;
    PfrCore* core = nullptr;
    if (PfrPoolInit(&core, block, granted) != 0) return kPfrNoMemory;
    core->user = user;
    if (int32_t rc = PfrCoreInit(core, count, sources, &summary)) return rc;
    core->glyphCache = cache;
    core->flushGlyphCache = cacheFlush;
    core->bitDepth = 1;
    GlyphCacheFlush(core);
    // The bare signature: the core is now valid, but has neither font nor output, so drawing calls
    // still report a bad state.
    core->state = kPfrSignature;
    core->substitute = 0;
    core->substituting = false;
    // -1 means all sources, with logical fonts numbered across them.
    core->currentSource = -1;
    core->currentNumber = kPfrNone16;
    *out = core;
    return 0;
}

int32_t FontCoreOpenSingle(PfrCore** core, GlyphCache* cache, uint32_t sizing, PfrReadProc read,
                           FontCoreGrantProc grant, void* user) {
    PfrSource source{};
    source.kind = 0;
    source.read = read;
    return FontCoreOpen(core, cache, sizing, 1, &source, grant, user);
}

// The substitute takes effect in runString alone; a direct FontCoreDrawChar call still returns
// kPfrNoChar for a missing character.
int32_t FontCoreSetSubstitute(PfrCore* core, uint16_t code) {
    if (!isCore(core)) return kFontCoreBadState;
    core->substitute = code;
    core->substituting = true;
    return 0;
}

int32_t FontCoreClearSubstitute(PfrCore* core) {
    if (!isCore(core)) return kFontCoreBadState;
    core->substituting = false;
    return 0;
}

// Any negative index selects all sources. An index past the end is refused before anything
// changes.
int32_t FontCoreSelectSource(PfrCore* core, int32_t index) {
    if (!isCore(core)) return kFontCoreBadState;
    if (index >= int32_t{core->sourceCount}) return kFontCoreBadSource;
    core->currentSource = index < 0 ? -1 : index;
    // Font numbers mean something else under the new source, so the selection is dropped and a
    // font must be selected again before drawing.
    core->state &= static_cast<uint16_t>(~kPfrStateFont);
    core->currentNumber = kPfrNone16;
    return 0;
}

uint32_t FontCoreGetFontCount(PfrCore* core) {
    if (!isCore(core)) return 0;
    if (core->currentSource >= 0) return core->sources[core->currentSource].logicalCount;
    return core->logicalCount;
}

int32_t FontCoreCreateFont(PfrCore* core, const char* fontId, uint16_t unitsPerEm,
                           const FontCoreTransform* transform, uint16_t* handle) {
    if (!isCore(core)) return kFontCoreBadState;
    if (fontId == nullptr || transform == nullptr || handle == nullptr) return kPfrUnknownId;
    return PfrCreateFont(core, fontId, unitsPerEm, transform, handle);
}

int32_t FontCoreDeleteFont(PfrCore* core, uint16_t handle) {
    if (!isCore(core)) return kFontCoreBadState;
    // Worked out before the deletion, while the handle still names the font. Handles below
    // logicalCount are logical fonts, not created ones.
    const bool current = (core->state & kPfrStateFont) && core->currentNumber == handle &&
                         handle >= core->logicalCount;
    const int32_t rc = PfrDeleteFont(core, handle);
    // Without this the state word would still claim a selected font after that font is gone.
    if (rc == 0 && current) {
        core->state &= static_cast<uint16_t>(~kPfrStateFont);
        core->currentNumber = kPfrNone16;
    }
    return rc;
}

uint32_t FontCoreGetCreatedCount(PfrCore* core) {
    if (!isCore(core)) return 0;
    return core->createdCount;
}

// Numbers of logical fonts count within the current source (or over all
// sources); numbers from the logical font count on are created fonts.
int32_t FontCoreSelectFont(PfrCore* core, uint32_t number) {
    if (!isCore(core)) return kFontCoreBadState;
    uint16_t source = 0;
    uint32_t global = number;
    // Created fonts start at the total over all sources, even while one source is selected.
    const bool created = number >= core->logicalCount;
    if (!created && !logicalOf(core, number, &source, &global)) return kPfrBadHandle;
    // Compares global numbers, so a font reached once by local and once by global number counts as
    // the same and is not loaded again.
    if ((core->state & kPfrStateFont) && core->currentNumber == global) return 0;
    int32_t rc;
    if (created) {
        rc = number < kPfrNone16 ? PfrSelectCreatedFont(core, static_cast<uint16_t>(number))
                                 : kPfrBadHandle;
    } else {
        // Cleared before the load so the earlier font's number cannot pass for the current one;
        // FontCoreGetFontInfo tests for this value.
        core->currentLogical = kNoLogical;
        rc = PfrLoadLogicalFont(core, source, global);
    }
    // A failed selection also loses the font selected before, and the caller has to select one
    // again.
    if (rc != 0) {
        core->state &= static_cast<uint16_t>(~kPfrStateFont);
        core->currentNumber = kPfrNone16;
        return rc;
    }
    core->currentNumber = static_cast<uint16_t>(global);
    core->currentHandle = static_cast<uint16_t>(global);
    core->state |= kPfrStateFont;
    // The output setup depends on the font. If it fails, the error is returned but the new font
    // stays selected.
    if (core->state & kPfrStateOutput) return PfrSetupOutput(core);
    return 0;
}

int32_t FontCoreGetFontInfo(PfrCore* core, uint32_t* number, PfrFontInfo* info,
                            FontCoreTransform* transform) {
    if (!hasFont(core)) return kFontCoreBadState;
    if (number == nullptr || info == nullptr || transform == nullptr) return 0;
    if (core->currentCreated >= 0) {
        if (int32_t rc = PfrGetCreatedFontInfo(core, number, info, transform)) return rc;
    } else {
        if (core->currentLogical == kNoLogical) return kPfrBadHandle;
        // The physical font must be loaded first, because the info is read from it.
        if (int32_t rc = PfrLoadPhysicalFont(core, core->logicalSource, core->logicalPhysicalOffset,
                                             core->logicalPhysicalSize))
            return rc;
        if (int32_t rc = PfrGetFontInfo(core, info)) return rc;
        uint32_t n = core->currentNumber;
        // Turns the global number back into the one FontCoreSelectFont takes under this source: 13
        // becomes 3 when the source starts at 10.
        if (core->currentSource >= 0) n -= core->sources[core->currentSource].firstLogical;
        *number = n;
        *transform = core->transform;
    }
    const FontCoreTransform& t = *transform;
    int32_t factor = 0;
    // Style 1 replaces both stem widths with the thickness, while style 2 adds the thickness to
    // them.
    if (t.style == 1) {
        info->standardVStem = info->standardHStem = t.thickness;
        factor = t.miterLimit;
    } else if (t.style == 2) {
        info->standardVStem = static_cast<int16_t>(info->standardVStem + t.thickness);
        info->standardHStem = static_cast<int16_t>(info->standardHStem + t.thickness);
        factor = 0x40000;
    }
    if (t.style == 1 || t.style == 2) {
        // Half the thickness times (factor + 1), rounded up. With style 2 the factor is 4.0, so
        // thickness 20 gives 50, and 21 gives 52.5, rounded to 53.
        const int64_t growth = (int64_t{t.thickness} * (int64_t{factor} + 0x10000) + 0x1FFFF) >> 17;
        if (growth > 0) {
            for (int i = 0; i < 4; ++i) {
                // The first two edges are the low ones and move down, the other two move up. The
                // sum is held in 64 bits and clamped, so it cannot wrap in the 16-bit box.
                const int64_t v = info->bbox[i] + (i < 2 ? -growth : growth);
                info->bbox[i] = static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767));
            }
        }
        const uint32_t n = std::min<uint32_t>(info->blueCount, core->maxBlue);
        for (uint32_t i = 0; i < n; ++i)
            core->bluesOut[i] = static_cast<int16_t>(info->blues[i] + (i >= 2 ? t.thickness : 0));
        // Points into a buffer owned by the core, which the next call for a font of style 1 or 2
        // overwrites; callers should copy what they keep.
        info->blues = core->bluesOut;
    }
    return 0;
}

int32_t FontCoreListChars(PfrCore* core, PfrCharProc procedure) {
    if (!hasFont(core)) return kFontCoreBadState;
    if (procedure == nullptr) return 0;
    return PfrEnumerateChars(core, procedure);
}

// Escapement and bounding box of a character in font units.
int32_t FontCoreGetCharBox(PfrCore* core, uint32_t code, int16_t box[6]) {
    if (!hasFont(core)) return kFontCoreBadState;
    if (box == nullptr) return 0;
    // Never below 1, so a zero resolution cannot produce an empty matrix.
    const int32_t res = std::max<int32_t>(1, core->physical.outlineResolution);
    // Scales the em to as many pixels as it has units, 1000 pixels for a resolution of 1000, so
    // measured pixels are font units.
    const int32_t m[4] = {res << 16, 0, 0, res << 16};
    FontCoreTransform plain{};
    // An identity matrix with style 0 takes the place of the selected transform, so neither its
    // scale nor its style enters the result.
    plain.matrix[0] = plain.matrix[3] = 0x10000;
    if (int32_t rc = measure(core, code, m, &plain)) return rc;
    const int32_t P = core->xf.P, half = core->xf.halfPixel;
    // The measure leaves the escapement of the plain font at one pixel per
    // unit.
    box[0] = static_cast<int16_t>((int64_t{core->escX} + 0x8000) >> 16);
    box[1] = static_cast<int16_t>((int64_t{core->escY} + 0x8000) >> 16);
    for (int i = 0; i < 4; ++i) box[2 + i] = static_cast<int16_t>((core->bounds[i] + half) >> P);
    return 0;
}

int32_t FontCoreSetOutput(PfrCore* core, const FontCoreOutputSpec* spec) {
    if (!isCore(core)) return kFontCoreBadState;
    if (spec == nullptr) return kPfrBadMode;
    // Checks and changes a copy, so a refused specification leaves the previous output in force.
    FontCoreOutputSpec s = *spec;
    switch (s.mode) {
        case kPfrOutputBitmap:
        case kPfrOutputOutline:
            break;
        case kPfrOutputGrey:
            if (s.bitmap.greyBits < 1 || s.bitmap.greyBits > 8) return kFontCoreBadGreyBits;
            // One grey bit holds no more than on and off, so it is handled as a plain bitmap.
            if (s.bitmap.greyBits == 1) s.mode = kPfrOutputBitmap;
            break;
        default:
            // Bounds mode is refused here as well; measure sets it internally for the length of
            // one character.
            return kPfrBadMode;
    }
    core->output = s;
    core->state |= kPfrStateOutput;
    if (core->state & kPfrStateFont) return PfrSetupOutput(core);
    return 0;
}

// Outlines go straight to PfrMakeChar. For bitmaps the pen is sorted into outside, inside or
// between the clip ranges: outside yields just the escapement, inside may use the cache, and
// between is rendered with clipping. Except for an early vertical skip, a successful bitmap or
// outline call moves the pen.
int32_t FontCoreDrawChar(PfrCore* core, uint32_t code, int32_t* penX, int32_t* penY) {
    if (!isReady(core)) return kFontCoreBadState;
    if (penX == nullptr || penY == nullptr) return 0;
    const uint16_t mode = core->output.mode;
    if (mode == kPfrOutputBounds) return 0;
    if (mode != kPfrOutputBitmap && mode != kPfrOutputGrey) {
        if (int32_t rc = PfrMakeChar(core, code, 0)) return rc;
        advance(core, core->escX, core->escY, penX, penY);
        return 0;
    }
    const PfrClipRanges& c = core->clip;
    const int32_t px = *penX, py = *penY;
    const bool outY = py < c.outLow[1] || py > c.outHigh[1];
    if (outY && !reachesVertically(core)) return 0;
    const bool outside = outY || px < c.outLow[0] || px > c.outHigh[0];
    const bool inside =
        !outside && px >= c.inLow[0] && px <= c.inHigh[0] && py >= c.inLow[1] && py <= c.inHigh[1];
    // Stored before any call that may render, GlyphCacheGet included, since that one can draw the
    // glyph directly.
    core->penX = px;
    core->penY = py;
    // Cache keys are 16 bits wide, so larger codes bypass the cache and cannot collide with a
    // shorter one.
    if (cacheServes(core) && code <= 0xFFFF) {
        GlyphCache* cache = core->glyphCache;
        const uint16_t key = static_cast<uint16_t>(code);
        if (outside) {
            // Nothing will be visible, but the escapement is still due. A miss falls through to
            // PfrMakeChar below rather than filling the cache.
            if (const uint32_t o = GlyphCacheFind(cache, core->currentHandle, key)) {
                advanceCached(core, o, penX, penY);
                return 0;
            }
        } else if (inside) {
            uint32_t o = GlyphCacheFind(cache, core->currentHandle, key);
            if (o != 0) {
                GlyphCacheTouch(cache, o);
            } else {
                int32_t rc = 0;
                core->directFallback = false;
                o = GlyphCacheGet(core, core->currentHandle, key, &rc);
                if (rc != 0) return rc;
                // Offset 0 with no error means there is no entry to read, so the escapement comes
                // from the core.
                if (o == 0) {
                    // Drawn directly: the glyph outgrows the cache.
                    advance(core, core->escX, core->escY, penX, penY);
                    return 0;
                }
            }
            // The fields a draw needs, read one by one (the whole header
            // would be copied as a block).
            const auto field = [&](size_t f) { return GlyphCacheField(cache, o, f); };
            static_assert(offsetof(GlyphCacheEntry, height) ==
                          offsetof(GlyphCacheEntry, width) + 2);
            const uint32_t size = field(offsetof(GlyphCacheEntry, width));  // width | height << 16
            // Glyphs without pixels, such as a space, skip the callback but still advance the pen
            // below.
            if ((size & 0xFFFF) != 0 && (size >> 16) != 0 && core->output.bitmap.drawCached) {
                const auto left = static_cast<int32_t>(field(offsetof(GlyphCacheEntry, left)));
                const auto bottom = static_cast<int32_t>(field(offsetof(GlyphCacheEntry, bottom)));
                // Adds in 64 bits and rounds to the nearest pixel: left 1.25 with the pen at 10.5
                // gives 11.75, drawn at 12.
                const int32_t x = static_cast<int32_t>((int64_t{left} + px + 0x8000) >> 16);
                const int32_t y = static_cast<int32_t>((int64_t{bottom} + py + 0x8000) >> 16);
                // Packs x into the low half and y into the high half as 16-bit two's complement: x
                // -1 and y 2 give 0x0002FFFF.
                const uint32_t position = static_cast<uint16_t>(x) |
                                          (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16);
                core->output.bitmap.drawCached(
                    position, size, reinterpret_cast<const uint8_t*>(cache) + o + kGlyphEntryHeader,
                    core->user);
            }
            advanceCached(core, o, penX, penY);
            return 0;
        }
    }
    // The glyph may cross the clip edge, so it is neither skipped nor taken whole from the cache.
    if (!outside && !inside) PfrClipGlyphBounds(core, px, py);
    const int32_t rc = PfrMakeChar(core, code, outside ? 1 : 0);
    // Reset before the error test, so a failed glyph does not leave its clip box on for the next
    // one.
    core->clipBox = false;
    if (rc != 0) return rc;
    advance(core, core->escX, core->escY, penX, penY);
    return 0;
}

int32_t FontCoreGetCharAdvance(PfrCore* core, uint32_t code, int32_t* penX, int32_t* penY) {
    if (!isReady(core)) return kFontCoreBadState;
    if (penX == nullptr || penY == nullptr) return 0;
    // Takes the escapement from the cache where it can, which saves making the character. Clip
    // ranges play no part here.
    if (bitmapMode(core) && cacheServes(core) && code <= 0xFFFF) {
        const GlyphCache* cache = core->glyphCache;
        if (const uint32_t o =
                GlyphCacheFind(cache, core->currentHandle, static_cast<uint16_t>(code))) {
            advanceCached(core, o, penX, penY);
            return 0;
        }
    }
    if (int32_t rc = PfrMakeChar(core, code, 1)) return rc;
    advance(core, core->escX, core->escY, penX, penY);
    return 0;
}

int32_t FontCoreDrawString(PfrCore* core, uint32_t flags, uint32_t count, const void* codes,
                           int32_t* penX, int32_t* penY) {
    // Checked here because runString reads through both pointers without testing them.
    if (penX == nullptr || penY == nullptr) return isCore(core) ? 0 : kFontCoreBadState;
    return runString(core, flags, count, codes, penX, penY, FontCoreDrawChar);
}

int32_t FontCoreMeasureString(PfrCore* core, uint32_t flags, uint32_t count, const void* codes,
                              int32_t* penX, int32_t* penY) {
    if (penX == nullptr || penY == nullptr) return isCore(core) ? 0 : kFontCoreBadState;
    return runString(core, flags, count, codes, penX, penY, FontCoreGetCharAdvance);
}

int32_t FontCoreIsInvalid(const PfrCore* core) {
    return isCore(core) ? 0 : 1;
}

int32_t FontCoreTransformPoint(PfrCore* core, int32_t x, int32_t y, int32_t* outX, int32_t* outY) {
    if (!isReady(core)) return kFontCoreBadState;
    if (outX == nullptr || outY == nullptr) return 0;
    const int32_t res = std::max<int32_t>(1, core->physical.outlineResolution);
    int32_t t[4];
    for (int i = 0; i < 4; ++i) {
        const int64_t m = core->xf.m[i];
        // Divides by the resolution to the nearest integer, with halves going up for both signs:
        // at 1000, 1500 gives 2 and -1500 gives -1.
        t[i] = static_cast<int32_t>(m >= 0 ? (m + res / 2) / res : -((-m + res / 2 - 1) / res));
    }
    *outX = addWrap(pfrFixedMul(x, t[0]), pfrFixedMul(y, t[2]));
    *outY = addWrap(pfrFixedMul(x, t[1]), pfrFixedMul(y, t[3]));
    return 0;
}

int32_t FontCoreSetTransform(PfrCore* core, const FontCoreTransform* transform) {
    if (!hasFont(core)) return kFontCoreBadState;
    if (transform == nullptr) return kPfrBadStyle;
    // All checks come before the assignment, so a refused transform leaves the old one in place.
    // The line join matters for style 1 alone.
    if (transform->style > 2) return kPfrBadStyle;
    if (transform->style == 1 && (transform->lineJoin < 0 || transform->lineJoin > 2))
        return kPfrBadJoin;
    core->transform = *transform;
    int32_t rc = 0;
    if (core->state & kPfrStateOutput) rc = PfrSetupOutput(core);
    // The transform is not part of the cache key, so old bitmaps would be found for the new look.
    // The flush happens even if the setup failed, because the transform has already changed.
    GlyphCacheFlush(core);
    return rc;
}

int32_t FontCoreGetCharDeviceBox(PfrCore* core, uint32_t code, int32_t box[4]) {
    if (!isReady(core)) return kFontCoreBadState;
    if (box == nullptr) return 0;
    // Null arguments keep the current matrix and transform, so the box is in device pixels,
    // relative to the glyph's origin and not to the pen.
    if (int32_t rc = measure(core, code, nullptr, nullptr)) return rc;
    const int32_t shift = 16 - core->xf.P;
    for (int i = 0; i < 4; ++i)
        box[i] = static_cast<int32_t>(static_cast<uint32_t>(core->bounds[i]) << shift);
    return 0;
}

}  // extern "C"

}  // namespace dsq
