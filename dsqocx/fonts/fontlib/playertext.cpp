// The player's own text output: binding a device context, choosing a font
// from a LOGFONT (rotated by the escapement, with synthetic italic and bold
// where the PFR data has no such face), the bit depth of rendered glyphs,
// measuring, and drawing a string through the work bitmaps onto the target
// in one transfer.
#include <win/gdi.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "fonts/fontlib/fontcore.h"
#include "fonts/fontlib/fontplayer.h"

namespace dsq {

using namespace win;

namespace {

// Text calls lock the instance, make sure a core exists, turn bytes into font codes and pass them
// to the core. Binding a device context and setting the bit depth choose the glyph procedures the
// core calls back; selecting a font creates or reuses a core font with the wanted transform.
// Drawing collects glyphs in the mask and image bitmaps, tracks the area they cover in the
// instance, and then transfers that area once. Core positions and advances are 16.16 fixed point,
// while the public calls use whole pixels. A context must be bound before drawing, and a font
// selected before metrics have a scale.
constexpr int32_t kMissingChar = 7;
// The number of created fonts at which one is deleted to make room for the next.
constexpr uint32_t kCreatedLimit = 32;
constexpr int16_t kBoldThickness = 50;
// Sideways shift for each unit of height in a synthetic italic.
constexpr double kOblique = 0.33;

// The instance locked for a call with its resource data and a built core;
// rc holds 1004 or the core's code when the call cannot go on.
class Call {
  public:
    explicit Call(HGLOBAL handle) : handle_(handle) {
        inst_ = static_cast<FontPlayerInstance*>(GlobalLock(handle));
        if (!inst_) {
            rc = kPlayerBadInstance;
            return;
        }
        // The resource data is locked before the core is built and stays locked until the
        // destructor runs, so the core can read it during the whole call.
        FontPlayerLockData(inst_);
        rc = FontPlayerBuildCore(handle, inst_);
    }
    ~Call() {
        // Without an instance nothing was locked. When just the core failed, the locks are held
        // and must still be released.
        if (!inst_) return;
        FontPlayerUnlockData(inst_);
        GlobalUnlock(handle_);
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    FontPlayerInstance* operator->() const { return inst_; }
    FontPlayerInstance* get() const { return inst_; }
    // This is separate from rc: FontPlayerBindDC goes on without a core as long as the instance is
    // locked.
    bool locked() const { return inst_ != nullptr; }
    uint32_t rc = 0;

  private:
    HGLOBAL handle_;
    FontPlayerInstance* inst_ = nullptr;
};

// The bytes of a string as the font's 16-bit codes, in a zero-filled block
// freed at the end of the scope.
class Codes {
  public:
    Codes(FontPlayerInstance* inst, const char* text, int32_t count) {
        // On a null text, an empty string or lack of memory count() stays 0, which is the one
        // thing callers have to test.
        if (count <= 0 || !text) return;
        block_ = GlobalAlloc(GPTR, static_cast<SIZE_T>(count) * 2);
        if (!block_) return;
        codes_ = static_cast<uint16_t*>(GlobalLock(block_));
        uint32_t out = 0;
        // Without a mapping procedure the codes stay 0 from the zero fill, and the count is still
        // that of the string.
        if (inst->mapProc)
            inst->mapProc(text, 1, static_cast<uint32_t>(count), codes_, 0, &out, inst->mapUser);
        count_ = count;
    }
    ~Codes() {
        if (!block_) return;
        GlobalUnlock(block_);
        GlobalFree(block_);
    }
    Codes(const Codes&) = delete;
    Codes& operator=(const Codes&) = delete;
    const uint16_t* data() const { return codes_; }
    int32_t count() const { return count_; }

  private:
    HGLOBAL block_;
    uint16_t* codes_ = nullptr;
    int32_t count_ = 0;
};

// (em / 2 + value x pixels) / em.
uint16_t toPixels(uint32_t value, int32_t pixels, int32_t em) {
    if (em <= 0) return 0;
    // Adding half the em rounds to the nearest pixel: value 1500 at 20 pixels and em 2048 gives
    // 31024 / 2048 = 15, where plain division would give 14.
    return static_cast<uint16_t>((int64_t{em} / 2 + int64_t{value} * pixels) / em);
}

// Values are replaced in place, so this must run once for each set read in font units; a second
// run would scale pixels again.
void convertMetrics(PlayerFontInfo* f, int32_t pixels, int32_t em) {
    for (uint16_t* v : {&f->height, &f->ascent, &f->descent, &f->internalLeading,
                        &f->externalLeading, &f->averageWidth, &f->maximumWidth, &f->overhang})
        *v = toPixels(*v, pixels, em);
}

// 16.16 of a product, truncated.
int32_t fixedOf(double v) {
    const double f = v * 65536.0;
    // The negated tests also catch a value that is not a number, which fails every comparison and
    // becomes INT32_MIN instead of reaching the cast.
    if (!(f > -2147483648.0)) return INT32_MIN;
    if (!(f < 2147483647.0)) return INT32_MAX;
    return static_cast<int32_t>(f);
}

int32_t advanceOf(PfrCore* core, uint16_t code) {
    int32_t x = 0, y = 0;
    // A code the font lacks is measured as code 0, the same substitute the spaced drawing loop
    // uses.
    if (FontCoreGetCharAdvance(core, code, &x, &y) == kMissingChar) {
        x = y = 0;
        FontCoreGetCharAdvance(core, 0, &x, &y);
    }
    return x;
}

bool sameTransform(const FontCoreTransform& a, const FontCoreTransform& b) {
    // Matrices must be equal bit for bit. Thickness matters just when a style is set, so plain
    // fonts match whatever it holds.
    return std::memcmp(a.matrix, b.matrix, sizeof a.matrix) == 0 && a.style == b.style &&
           (a.style == 0 || a.thickness == b.thickness);
}

// A created font of this face, weight, italic flag, transform and style.
bool findCreated(FontPlayerInstance* inst, const LOGFONTA& lf, const FontCoreTransform& t,
                 uint16_t* handle) {
    PfrCore* core = inst->core;
    for (int32_t slot = 0; slot < kPfrCreatedSlots; ++slot) {
        const PfrCreatedFont& c = core->created[slot];
        // The transform is compared first because it needs no font selection, unlike the test of
        // the face.
        if (c.handle == kPfrNone16 || !sameTransform(c.transform, t)) continue;
        // Reading the face requires selecting the font, so this search changes the current font of
        // the core. The caller selects the final one afterwards.
        if (FontCoreSelectFont(core, c.handle) != 0) continue;
        PlayerFontInfo info;
        FontPlayerReadFontInfo(inst, &info);
        if (std::strncmp(info.faceName, lf.lfFaceName, sizeof info.faceName) == 0 &&
            info.weight == lf.lfWeight && (info.italic != 0) == (lf.lfItalic != 0)) {
            *handle = c.handle;
            return true;
        }
    }
    return false;
}

// The resource holding logical font `number` (counted over all sources).
int32_t sourceOf(const PfrCore* core, uint32_t number) {
    for (uint16_t s = 0; s < core->sourceCount; ++s) {
        const PfrSourceRecord& r = core->sources[s];
        // The first test keeps the unsigned subtraction from wrapping. If one source starts at 0
        // with 3 fonts and the next at 3 with 2, number 4 gives 4 - 3 = 1 < 2 and belongs to the
        // second.
        if (number >= r.firstLogical && number - r.firstLogical < r.logicalCount) return s;
    }
    return -1;
}

uint32_t selectFont(FontPlayerInstance* inst, LOGFONTA* lf) {
    PfrCore* core = inst->core;
    // A negative width counts as its size and is written back to the caller's LOGFONT. INT32_MIN
    // has no positive counterpart, so it becomes INT32_MAX.
    if (lf->lfWidth < 0) lf->lfWidth = lf->lfWidth == INT32_MIN ? INT32_MAX : -lf->lfWidth;
    // Font numbers then run over all sources, which is the numbering sourceOf expects.
    FontCoreSelectSource(core, -1);

    // The face's fonts: an exact weight and italic match ends the walk; a
    // font of the right weight is kept over one of another.
    const uint32_t total = FontCoreGetFontCount(core);
    int64_t chosen = -1;
    bool weightOk = false, exact = false;
    PlayerFontInfo info{}, chosenInfo{};
    for (uint32_t n = 0; n < total && !exact; ++n) {
        if (FontCoreSelectFont(core, n) != 0) continue;
        FontPlayerReadFontInfo(inst, &info);
        if (std::strncmp(info.faceName, lf->lfFaceName, sizeof info.faceName) != 0) continue;
        const bool w = info.weight == lf->lfWeight;
        exact = w && (info.italic != 0) == (lf->lfItalic != 0);
        // Until a weight fits, a later font replaces an earlier one. Asking for 700 italic from
        // 400, 700 and 700 italic takes the first for want of a better one, the second for its
        // weight and the third as exact.
        if (exact || !weightOk || w) {
            chosen = n;
            chosenInfo = info;
            weightOk = weightOk || w;
        }
    }
    if (chosen < 0) {
        // Nothing changes: the font chosen last stays current.
        if (inst->hasCreated) FontCoreSelectFont(core, inst->createdFont);
        return 0;
    }
    const uint32_t number = static_cast<uint32_t>(chosen);
    // The source number of the core serves as the index into the resource table, so both lists
    // have to keep the same order.
    if (const int32_t s = sourceOf(core, number); s >= 0 && s < inst->resourceCount) {
        auto* table = static_cast<HGLOBAL*>(GlobalLock(inst->resourceTable));
        if (auto* res = static_cast<FontPlayerResource*>(GlobalLock(table[s]))) {
            inst->mapProc = res->mapProc;
            inst->mapUser = res->mapUser;
            GlobalUnlock(table[s]);
        }
        GlobalUnlock(inst->resourceTable);
    }
    // The walk may have left a different font selected, so the chosen one is selected again before
    // its data is read.
    int32_t rc = FontCoreSelectFont(core, number);
    uint32_t fontNumber = 0;
    PfrFontInfo pfr{};
    FontCoreTransform own{};
    if (rc == 0) rc = FontCoreGetFontInfo(core, &fontNumber, &pfr, &own);
    if (rc != 0) return static_cast<uint32_t>(rc);
    // The resolution is a divisor below, so 0 is replaced by 1.
    const int32_t em = pfr.outlineResolution ? pfr.outlineResolution : 1;

    // Pixel size: a negative height is the character height, a positive one
    // the cell height.
    int64_t pixels = 0;
    if (lf->lfHeight < 0) {
        pixels = -int64_t{lf->lfHeight};
    } else if (chosenInfo.height > 0) {
        // The internal leading is taken out of the cell. With height 1200, leading 200 and
        // lfHeight 24 the size is 1000 x 24 / 1200 = 20 pixels.
        pixels = (int64_t{chosenInfo.height} - chosenInfo.internalLeading) * lf->lfHeight /
                 chosenInfo.height;
    }
    // The size is later stored in 16 signed bits, so it is limited here, before the matrix is made
    // from it.
    pixels = std::clamp<int64_t>(pixels, 0, 0x7FFF);
    int64_t horizontal = pixels;
    if (lf->lfWidth != 0) {
        // This is the average width in pixels at the unstretched size. With 500 units, em 1000 and
        // 20 pixels it is 10, so lfWidth 5 gives a horizontal size of 5 x 20 / 10 = 10.
        const int64_t w = (em / 2 + pixels * chosenInfo.averageWidth) / em;
        if (w > 0) horizontal = std::min<int64_t>(int64_t{lf->lfWidth} * pixels / w, 0x7FFF);
    }

    FontCoreTransform t{};
    double oblique = 0;
    if (!exact) {
        if (lf->lfItalic && !chosenInfo.italic) oblique = kOblique;
        // Bold is added when the request lies above 500 and the font found does not, so a font
        // that is already heavy is not thickened again.
        if (lf->lfWeight > 500 && chosenInfo.weight <= 500) {
            t.style = 2;
            t.thickness = kBoldThickness;
        }
    }
    // The escapement is in tenths of a degree, so 1800 is half a turn.
    const double angle = lf->lfEscapement * 3.1415926536 / 1800.0;
    const double c = std::cos(angle), s = std::sin(angle);
    const double hs = static_cast<double>(horizontal), ps = static_cast<double>(pixels);
    // The matrix joins size, slant and rotation. At 20 pixels without angle or slant it is 20, 0,
    // 0, -20 in 16.16; slanted, the third value becomes 6.6. An escapement of 900 gives about 0,
    // -20, -20, 0. The negative last value turns upward font coordinates into the downward ones of
    // the device.
    t.matrix[0] = fixedOf(hs * c);
    t.matrix[1] = fixedOf(-hs * s);
    t.matrix[2] = fixedOf(ps * (oblique * c - s));
    t.matrix[3] = fixedOf(-ps * (c + oblique * s));

    uint16_t created = 0;
    if (!findCreated(inst, *lf, t, &created)) {
        // Room is made just when a new font is really needed, so selecting an existing one never
        // deletes another.
        if (FontCoreGetCreatedCount(core) >= kCreatedLimit) {
            const uint16_t last = inst->createdFont;
            FontPlayerDropCreatedFont(core, inst->hasCreated ? &last : nullptr);
        }
        char id[256];
        // The identifier is cut to 255 characters so that its terminator fits; a null one becomes
        // an empty string.
        const size_t n = pfr.fontId ? strnlen(pfr.fontId, sizeof id - 1) : 0;
        std::memcpy(id, pfr.fontId ? pfr.fontId : "", n);
        id[n] = 0;
        rc = FontCoreCreateFont(core, id, static_cast<uint16_t>(em), &t, &created);
        if (rc != 0) return static_cast<uint32_t>(rc);
    }
    // Reached for a found font and for a new one, since neither the search nor the creation is
    // relied on to leave it selected.
    rc = FontCoreSelectFont(core, created);
    if (rc != 0) return static_cast<uint32_t>(rc);

    // The default mapping takes the charset of the face as its user value, replacing the one
    // copied from the resource. A caller's own procedure keeps its value.
    if (inst->mapProc == FontPlayerDefaultCharMap) inst->mapUser = chosenInfo.charset;
    inst->pixelSize = static_cast<int16_t>(pixels);
    inst->unitsPerEm = static_cast<int16_t>(std::min(em, 0x7FFF));
    // The metrics stay in font units until here because the size and width calculations above need
    // them so.
    convertMetrics(&chosenInfo, static_cast<int32_t>(pixels), em);
    inst->fontInfo = inst->selectedInfo = chosenInfo;
    // The font is recorded after it was selected successfully, so an earlier error leaves the
    // previous handle in place.
    inst->createdFont = created;
    inst->hasCreated = 1;
    return 0;
}

// A string of bytes drawn with the options given, or (null) with the
// opaque option when the target's background mode is OPAQUE.
uint32_t drawText(HGLOBAL handle, int32_t x, int32_t y, const uint32_t* options, const RECT* rect,
                  const char* text, int32_t count, const int32_t* spacing) {
    Call call(handle);
    if (!call.locked()) return kPlayerBadInstance;
    // An empty string succeeds even when the core could not be built, because this test comes
    // before the one of rc.
    if (count <= 0) return 0;
    if (call.rc != 0) return call.rc;
    if (!call->target) return 0;
    const Codes codes(call.get(), text, count);
    // Null text and lack of memory for the codes both end here as success with nothing drawn.
    if (codes.count() == 0) return 0;
    const uint32_t drawOptions = options                             ? *options
                                 : GetBkMode(call->target) == OPAQUE ? ETO_OPAQUE
                                                                     : 0;
    return FontPlayerDrawCodes(call.get(), x, y, drawOptions, rect, codes.data(), codes.count(),
                               spacing);
}

}  // namespace

void FontPlayerDropCreatedFont(PfrCore* core, const uint16_t* preferred) {
    if (FontCoreGetCreatedCount(core) < kCreatedLimit) return;
    // If the preferred font cannot be deleted, the search below picks another one.
    if (preferred && FontCoreDeleteFont(core, *preferred) == 0) return;
    // Free slots hold kPfrNone16, which is also the starting value, so the result stays kPfrNone16
    // when no slot is in use. Otherwise the lowest handle goes: of 40 and 37 it is 37.
    uint32_t lowest = kPfrNone16;
    for (int32_t slot = 0; slot < kPfrCreatedSlots; ++slot)
        lowest = std::min<uint32_t>(lowest, core->created[slot].handle);
    if (lowest != kPfrNone16) FontCoreDeleteFont(core, static_cast<uint16_t>(lowest));
}

uint32_t FontPlayerSetupGlyphOutput(HGLOBAL handle, FontPlayerInstance* inst) {
    uint32_t rc = FontPlayerBuildCore(handle, inst);
    if (rc != 0) return rc;
    const bool grey = inst->bitDepth == 4 || inst->bitDepth == 8;
    // Depths 4 and 8 are grey; anything else is drawn as one-bit glyphs.
    if (grey) {
        FontCoreSetCacheParams(inst->core, 1, 2, 1, 4, 1);
    } else {
        FontCoreSetCacheParams(inst->core, 1, 2, 0, 2, 0);
    }
    FontCoreOutputSpec spec{};
    spec.mode = grey ? kPfrOutputGrey : kPfrOutputBitmap;
    // 0x10000 is 1.0 in 16.16, so the output matrix is the identity and scaling is left to the
    // font's transform.
    spec.matrix[0] = spec.matrix[3] = 0x10000;
    // The core takes 16-bit clip values; a plain cast could turn a large right edge into a
    // negative one.
    for (int i = 0; i < 4; ++i)
        spec.bitmap.clip[i] = static_cast<int16_t>(std::clamp(inst->clip[i], -32768, 32767));
    // Cached glyphs arrive as complete bitmaps, while other glyphs announce their area and then
    // come as runs or grey rows.
    spec.bitmap.drawCached = grey ? FontPlayerGreyGlyphProc : FontPlayerMonoGlyphProc;
    spec.bitmap.beginBitmap = FontPlayerGlyphAreaProc;
    spec.bitmap.rowRun = FontPlayerSpanProc;
    spec.bitmap.endBitmap = nullptr;
    if (grey) {
        spec.bitmap.greyRow = FontPlayerGreyRowProc;
        spec.bitmap.greyBits = inst->bitDepth;
    }
    rc = static_cast<uint32_t>(FontCoreSetOutput(inst->core, &spec));
    // A success stores 0 and so clears an earlier error. A core that could not be built returns
    // above and leaves the old value.
    inst->lastError = rc;
    return rc;
}

uint32_t FontPlayerDrawCodes(FontPlayerInstance* inst, int32_t x, int32_t y, uint32_t options,
                             const RECT* rect, const uint16_t* codes, int32_t count,
                             const int32_t* spacing) {
    // Clearing these makes the glyph procedures rebuild colours and work bitmaps at the first
    // glyph that needs them, so each string uses the current colours, options and clip.
    inst->glyphDrawn = inst->tablesValid = inst->workReady = 0;
    inst->options = options;
    const HDC target = inst->target;
    // The span procedure draws uncached glyphs with LineTo, which uses the selected pen, so the
    // pen must have the text colour.
    inst->textPen = CreatePen(PS_SOLID, 0, GetTextColor(target));
    const HGDIOBJ oldImagePen =
        inst->imageDc ? SelectObject(inst->imageDc, inst->textPen) : nullptr;
    const HGDIOBJ oldTargetPen = SelectObject(target, inst->textPen);

    const UINT align = GetTextAlign(target);
    const PlayerFontInfo& f = inst->selectedInfo;
    int64_t baseline = y;
    // TA_BASELINE contains the bit of TA_BOTTOM, so it is compared as a whole and first. For y =
    // 100, ascent 15 and descent 4, top alignment gives baseline 115 and bottom alignment gives
    // 96.
    if ((align & TA_BASELINE) == TA_BASELINE) {
    } else if (align & TA_BOTTOM) {
        baseline -= f.descent;
    } else {
        baseline += f.ascent;
    }
    y = static_cast<int32_t>(std::clamp<int64_t>(baseline, INT32_MIN, INT32_MAX));
    // The shift is done unsigned because shifting a large or negative signed value could overflow.
    // Just the low 16 bits of the coordinate survive.
    int32_t penX = static_cast<int32_t>(static_cast<uint32_t>(x) << 16);
    int32_t penY = static_cast<int32_t>(static_cast<uint32_t>(y) << 16);
    // The left edge starts at the largest value so that the first glyph lowers it. Top and bottom
    // start as the full text line, so an opaque background covers its height even under small
    // letters.
    inst->drawnLeft = 0x7FFF;
    inst->drawnRight = 0;
    inst->drawnTop = static_cast<int16_t>(int64_t{y} - f.ascent);
    inst->drawnBottom = static_cast<int16_t>(inst->drawnTop + f.height);

    int32_t rc = 0;
    if (!spacing) {
        rc = FontCoreDrawString(inst->core, kFontCoreWideCodes | kFontCoreRoundX,
                                static_cast<uint32_t>(count), codes, &penX, &penY);
    } else {
        for (int32_t i = 0; i < count && rc == 0; ++i) {
            // The character moves copies of the pen, so its own advance is ignored and the spacing
            // array alone decides where the next one starts.
            int32_t cx = penX, cy = penY;
            rc = FontCoreDrawChar(inst->core, codes[i], &cx, &cy);
            if (rc == kMissingChar) {
                // The copies are reset before the substitute is drawn, in case the failed call has
                // moved them.
                cx = penX, cy = penY;
                rc = FontCoreDrawChar(inst->core, 0, &cx, &cy);
            }
            // The entry of the last character is not read, so the pen stays at that character's
            // start.
            if (i + 1 < count)
                penX = static_cast<int32_t>(static_cast<uint32_t>(penX) +
                                            (static_cast<uint32_t>(spacing[i]) << 16));
        }
    }
    // The pen may end to the right of the last ink, for example after a space, and an opaque
    // background has to reach that far.
    inst->drawnRight = std::max<int16_t>(inst->drawnRight, static_cast<int16_t>(penX >> 16));

    // The flag is set by the cached glyph procedures; spans and grey rows are already on the
    // target and need no transfer.
    if (inst->glyphDrawn) {
        // Horizontal alignment moves the transferred text.
        int32_t shift = 0;
        const int32_t width = inst->drawnRight - inst->drawnLeft;
        // TA_CENTER contains the bit of TA_RIGHT, so it is tested first. An area from 100 to 160
        // that is centred moves by 30 and lands at 70 to 130.
        if ((align & TA_CENTER) == TA_CENTER) {
            shift = width / 2;
        } else if (align & TA_RIGHT) {
            shift = width;
        }
        RECT area{inst->drawnLeft - shift, inst->drawnTop, inst->drawnRight - shift,
                  inst->drawnBottom};
        // The caller's rectangle replaces the bound clip when ETO_CLIPPED is given; the two are
        // not intersected.
        const RECT bound = (options & ETO_CLIPPED) && rect
                               ? *rect
                               : RECT{inst->clip[0], inst->clip[1], inst->clip[2], inst->clip[3]};
        area.left = std::max(area.left, bound.left);
        area.top = std::max(area.top, bound.top);
        area.right = std::min(area.right, bound.right);
        area.bottom = std::min(area.bottom, bound.bottom);
        const int32_t w = area.right - area.left, h = area.bottom - area.top;
        if (w > 0 && h > 0) {
            // The shift is added back because the glyphs lie unshifted in the work bitmaps.
            // Working from the clipped left edge keeps source and target in step.
            const int32_t sx = area.left + shift;
            if (options & ETO_OPAQUE) {
                BitBlt(target, area.left, area.top, w, h, inst->imageDc, sx, area.top, SRCCOPY);
            } else {
                // The order matters: OR with the mask turns text pixels white and keeps the rest,
                // then AND with the image puts the text colour on the white pixels, while its
                // white background changes nothing elsewhere.
                BitBlt(target, area.left, area.top, w, h, inst->maskDc, sx, area.top, SRCPAINT);
                BitBlt(target, area.left, area.top, w, h, inst->imageDc, sx, area.top, SRCAND);
            }
        }
    }

    // The old pens go back first, since a pen must not be deleted while a device context has it
    // selected.
    if (inst->imageDc) SelectObject(inst->imageDc, oldImagePen);
    SelectObject(target, oldTargetPen);
    DeleteObject(inst->textPen);
    inst->textPen = nullptr;
    // A missing character is not an error for the caller; the other codes of the core are passed
    // on.
    return rc == kMissingChar ? 0 : static_cast<uint32_t>(rc);
}

extern "C" {

uint32_t FontPlayerBindDC(HGLOBAL handle, HDC dc, const RECT* clip) {
    Call call(handle);
    if (!call.locked()) return kPlayerBadInstance;
    FontPlayerInstance* inst = call.get();
    // The target and clip are stored even when the core could not be built, so a later call can
    // set up the output from them.
    inst->target = dc;
    const RECT r = clip ? *clip : RECT{0, 0, 0, 0};
    inst->clip[0] = r.left;
    inst->clip[1] = r.top;
    inst->clip[2] = r.right;
    inst->clip[3] = r.bottom;
    // The size is kept in 16 bits, and the work bitmaps are made to these dimensions.
    inst->horzRes = static_cast<int16_t>(std::clamp(GetDeviceCaps(dc, HORZRES), 0, 0x7FFF));
    inst->vertRes = static_cast<int16_t>(std::clamp(GetDeviceCaps(dc, VERTRES), 0, 0x7FFF));
    // The memory contexts are made at the first bind and reused by later ones until
    // FontPlayerFreeDrawing deletes them.
    for (HDC* m : {&inst->imageDc, &inst->maskDc, &inst->glyphDc})
        if (!*m) *m = CreateCompatibleDC(dc);
    if (call.rc == 0) FontPlayerSetupGlyphOutput(handle, inst);
    return 0;
}

uint32_t FontPlayerSelectFont(HGLOBAL handle, LOGFONTA* font) {
    Call call(handle);
    if (!call.locked()) return kPlayerBadInstance;
    if (call.rc != 0) return call.rc;
    if (!font) return 0;
    const uint32_t rc = selectFont(call.get(), font);
    // A success leaves an earlier error in place.
    if (rc != 0) call->lastError = rc;
    return rc;
}

int32_t FontPlayerSetBitDepth(HGLOBAL handle, int16_t depth) {
    auto* inst = static_cast<FontPlayerInstance*>(GlobalLock(handle));
    if (!inst) return static_cast<int32_t>(kPlayerBadInstance);
    int32_t rc = 0;
    if (depth != 1 && depth != 4 && depth != 8) {
        rc = -1;
    } else if (depth != inst->bitDepth) {
        // The depth is stored first because FontPlayerSetupGlyphOutput reads it to choose the
        // glyph procedures. Its result is kept in lastError and does not change the return value.
        inst->bitDepth = depth;
        FontPlayerLockData(inst);
        FontPlayerSetupGlyphOutput(handle, inst);
        FontPlayerUnlockData(inst);
    }
    GlobalUnlock(handle);
    return rc;
}

uint32_t FontPlayerGetTextExtent(HGLOBAL handle, const char* text, int32_t count, SIZE* size) {
    Call call(handle);
    if (!call.locked()) return kPlayerBadInstance;
    if (call.rc != 0) return call.rc;
    const Codes codes(call.get(), text, count);
    int32_t x = 0, y = 0;
    // For an empty string the width stays 0, while the height is still that of the selected font.
    if (codes.count() > 0)
        FontCoreMeasureString(call->core, kFontCoreWideCodes | kFontCoreRoundX,
                              static_cast<uint32_t>(codes.count()), codes.data(), &x, &y);
    if (size) {
        // The 16.16 width is cut to whole pixels.
        size->cx = x >> 16;
        size->cy = call->selectedInfo.height;
    }
    return 0;
}

uint32_t FontPlayerGetTextMetrics(HGLOBAL handle, PlayerFontInfo* info) {
    Call call(handle);
    if (!call.locked()) return kPlayerBadInstance;
    if (call.rc != 0) return call.rc;
    if (!info) return 0;
    FontPlayerReadFontInfo(call.get(), info);
    // Before a font is selected there is no scale: the metrics are 0.
    convertMetrics(info, call->pixelSize, call->unitsPerEm);
    return 0;
}

uint32_t FontPlayerGetCharWidths(HGLOBAL handle, uint32_t first, uint32_t last, int32_t* widths) {
    Call call(handle);
    if (!call.locked()) return kPlayerBadInstance;
    if (call.rc != 0) return call.rc;
    if (!widths) return 0;
    // The limit of 0xFF ends the loop for any larger last value, so b cannot wrap around. If first
    // exceeds last, nothing is written.
    for (uint32_t b = first; b <= last && b <= 0xFF; ++b) {
        const char byte = static_cast<char>(b);
        uint16_t code = 0;
        uint32_t out = 0;
        if (call->mapProc) call->mapProc(&byte, 1, 1, &code, 0, &out, call->mapUser);
        // The array starts at first, not at 0. Adding 0x8000 rounds to the nearest pixel: 10.5 is
        // 0xA8000 and becomes 11.
        widths[b - first] = (advanceOf(call->core, code) + 0x8000) >> 16;
    }
    return 0;
}

uint32_t FontPlayerExtTextOut(HGLOBAL handle, int32_t x, int32_t y, uint32_t options,
                              const RECT* rect, const char* text, int32_t count,
                              const int32_t* spacing) {
    // Passing the address, even of 0, means the options were given, so the background mode of the
    // target is not consulted.
    return drawText(handle, x, y, &options, rect, text, count, spacing);
}

uint32_t FontPlayerTextOut(HGLOBAL handle, int32_t x, int32_t y, const char* text, int32_t count) {
    // Null options let the background mode decide, and null spacing lets the core place the whole
    // string by its own advances.
    return drawText(handle, x, y, nullptr, nullptr, text, count, nullptr);
}

}  // extern "C"

}  // namespace dsq
