// Recorder characters: the outline character taken in through the caller's
// glyph procedure (retried after freeing room), its set width from the
// final move, the font's escapement direction and box, and the bitmap
// glyphs of every strike in use.
#include <cstring>

#include "fonts/fontlib/recorder/recorder.h"

namespace dsq {

namespace {

// RecorderOpen puts the signature into the state as its last step and RecorderClose zeroes the
// state, so a null, half-opened or closed context fails here.
bool isOpen(const RecorderContext* rc) {
    return rc && (rc->state & kRecSignatureMask) == kRecSignature;
}

// Walks the search tree by code. It also works after a spill has turned the tree into a list,
// because an ascending list linked through `higher` is still a valid search tree.
RecorderCharacter* findChar(RecorderCharacter* c, uint32_t code) {
    while (c && c->code != code) c = code < c->code ? c->lower : c->higher;
    return c;
}

// Converts metrics units to outline units, rounding the magnitude so that v and -v give mirrored
// results. With ro 1000 and rm 2048, 3 gives (3000 + 1024) / 2048 = 1 and -3 gives -1. The value
// of rm must not be 0, which checkDescription sees to.
int32_t scaleToOutline(int32_t v, int32_t ro, int32_t rm) {
    return v >= 0 ? (ro * v + rm / 2) / rm : -((rm / 2 - ro * v) / rm);
}

// Claims again, from the high mark down, the glyph records filed for the
// character, so that they stay.
void keepGlyphItems(RecorderContext* rc) {
    RecHighRelease(rc);
    if (rc->glyphItems > 0)
        RecHighAlloc(rc, static_cast<uint32_t>(rc->glyphItems) * sizeof(PfrGlyphRecord));
    rc->glyphItems = 0;
    rc->glyphWork = nullptr;
}

}  // namespace

extern "C" int32_t RecorderAddOutlineCharacter(RecorderContext* rc, uint32_t code, void* glyph,
                                               uint32_t asciiIn) {
    const uint8_t ascii = asciiIn < 128 ? static_cast<uint8_t>(asciiIn) : 0;
    // A code already in the font is not taken in again. The answer then depends only on whether
    // the ASCII value agrees, and the stored character stays as it was.
    if (RecorderCharacter* c = findChar(rc->current->chars, code))
        return c->ascii == ascii ? kRecOk : kRecAsciiDiffers;
    int32_t ex = 0, ey = 0;
    uint16_t size = 0;
    uint32_t offset = 0;
    for (;;) {
        const uint32_t sizes[] = {sizeof(RecorderCharacter),
                                  kRecGlyphItems * sizeof(PfrGlyphRecord)};
        // Each RecorderMakeRoom call raises the spill mode or fails, so this loop and the retries
        // below come to an end. The character record is counted here although it is claimed only
        // after the glyph is built.
        while (!RecRoomCheck(rc, sizes, 2)) {
            if (int32_t failed = RecorderMakeRoom(rc)) return failed;
        }
        RecHighMark(rc);
        rc->glyphWork = RecHighAlloc(rc, kRecGlyphItems * sizeof(PfrGlyphRecord));
        rc->glyphItems = 0;
        IntakeRecord intake;
        IntakeStartGlyph(rc, &intake);
        // The outline flag makes the entry points refuse calls from inside the glyph procedure.
        // The sound flag starts set, and finding it cleared afterwards means the glyph was not
        // taken in whole and has to be drawn again.
        rc->state |= kRecOutlineGlyph | kRecGlyphSound;
        rc->edgeCounter = 0;
        rc->hintOptions = 0;
        const int32_t answer = rc->glyphProc ? rc->glyphProc(rc, glyph, rc->user) : kRecGlyphFailed;
        rc->state &= static_cast<uint16_t>(~kRecOutlineGlyph);
        const int32_t pending = IntakePendingPoints(rc);
        // A complete outline leaves exactly one point pending, the final move, and its coordinates
        // are the escapement. They are copied out now because the next attempt reuses the buffer.
        if (pending == 1) {
            ex = rc->pointBuffer[0].x;
            ey = rc->pointBuffer[0].y;
        }
        // The intake record lives on this stack frame, so the context must not go on pointing at
        // it.
        rc->intake = nullptr;
        if (!rc->beforeFirstContour) RecLowRelease(rc);
        if (!(rc->state & kRecGlyphSound)) {
            keepGlyphItems(rc);
            rc->contours = nullptr;
            if (int32_t failed = RecorderMakeRoom(rc)) return failed;
            continue;
        }
        rc->state &= static_cast<uint16_t>(~kRecGlyphSound);
        if (answer != 0 || pending != 1) {
            keepGlyphItems(rc);
            rc->contours = nullptr;
            return answer != 0 ? kRecGlyphFailed : kRecNoMove;
        }
        const int32_t built = PfrBuildGlyph(rc, &size, &offset);
        keepGlyphItems(rc);
        rc->contours = nullptr;
        // Running out of room while building is handled like an unsound glyph: make room, then
        // call the glyph procedure again from the start, since the contours have been given up.
        if (built == kRecNoRoom) {
            if (int32_t failed = RecorderMakeRoom(rc)) return failed;
            continue;
        }
        if (built) return built;
        break;
    }
    PhysicalFont* f = rc->current;
    int32_t setWidth = 0;
    // The low two state bits hold the escapement direction. While they are 0, the first character
    // with a nonzero move settles the direction and the standard set width, and later characters
    // may move along that axis only.
    switch (f->state & 3) {
        case 0:
            if (ex == 0 && ey == 0) break;
            if (ey == 0) {
                f->state |= kPhysHorizontal;
                f->standardSetWidth = static_cast<int16_t>(ex);
                setWidth = ex;
            } else if (ex == 0) {
                f->state |= kPhysVerticalEsc;
                f->standardSetWidth = static_cast<int16_t>(ey);
                setWidth = ey;
            } else {
                return kRecBothEscapements;
            }
            break;
        case kPhysHorizontal:
            if (ey != 0) return kRecBothEscapements;
            setWidth = ex;
            break;
        default:
            if (ex != 0) return kRecBothEscapements;
            setWidth = ey;
            break;
    }
    // One width unlike the standard is enough: with a standard of 600, a character of 250 marks
    // the font proportional, and later characters of 600 do not undo it.
    if (setWidth != f->standardSetWidth) f->state |= kPhysProportional;
    if (code > 255) f->state |= kPhysTwoByteCodes;
    if (ascii) f->state |= kPhysAsciiPresent;
    // Applies to one-byte codes only. Code 65 with ASCII 65 leaves the flag alone, while code 200
    // sets it, because an ASCII value of 128 or more was reduced to 0 above.
    if (!(code > 255 || ascii == code)) f->state |= kPhysAsciiDiffers;
    f->state |= kPhysChanged;
    const int32_t ro = f->outlineResolution, rm = f->metricsResolution;
    const int32_t bx = scaleToOutline(ex, ro, rm), by = scaleToOutline(ey, ro, rm);
    // The end point of the escapement belongs to the box too. Without a valid box both corners
    // start at this point, otherwise the box only grows. The order is least x, least y, greatest
    // x, greatest y.
    if (!(f->state & kPhysBoxValid)) {
        f->bbox[0] = f->bbox[2] = static_cast<int16_t>(bx);
        f->bbox[1] = f->bbox[3] = static_cast<int16_t>(by);
        f->state |= kPhysBoxValid;
    } else {
        if (bx < f->bbox[0]) f->bbox[0] = static_cast<int16_t>(bx);
        if (by < f->bbox[1]) f->bbox[1] = static_cast<int16_t>(by);
        if (bx > f->bbox[2]) f->bbox[2] = static_cast<int16_t>(bx);
        if (by > f->bbox[3]) f->bbox[3] = static_cast<int16_t>(by);
    }
    RecorderCharacter* c;
    for (;;) {
        c = static_cast<RecorderCharacter*>(RecHighAlloc(rc, sizeof(RecorderCharacter)));
        if (c) break;
        if (int32_t failed = RecorderMakeRoom(rc)) return failed;
    }
    // Making room may have rebuilt the physical fonts at other addresses, so the font pointer from
    // before the loop cannot be used any more.
    f = rc->current;
    std::memset(c, 0, sizeof *c);
    c->code = static_cast<uint16_t>(code);
    c->ascii = ascii;
    c->setWidth = static_cast<int16_t>(setWidth);
    c->stringSize = size;
    c->stringOffset = offset;
    RecorderCharacter** at = &f->chars;
    while (*at) at = code < (*at)->code ? &(*at)->lower : &(*at)->higher;
    *at = c;
    ++f->charCount;
    // Set once more because saving or loading a region clears the flag, and the character just
    // linked in would otherwise not be written out with its region.
    f->state |= kPhysChanged;
    return kRecOk;
}

// Asks for the character in the strikes that are in use and lack it. If a callback caused a spill,
// the strikes have moved, so the scan starts over from rc->current; strikes that already got the
// character are then skipped.
extern "C" int32_t RecorderAddBitmapGlyphs(RecorderContext* rc, uint32_t code, void* glyph) {
    for (bool again = true; again;) {
        again = false;
        PhysicalFont* f = rc->current;
        if (!f || !f->bitmaps) return kRecOk;
        for (Strike* s = f->bitmaps->strikes; s; s = s->next) {
            if (!s->inUse) continue;
            BitmapCharacter* b = s->chars;
            while (b && b->code != code) b = code < b->code ? b->lower : b->higher;
            if (b) continue;
            const uint8_t mode = rc->memoryMode & kRecSpillModeMask;
            rc->bitmapCode = static_cast<uint16_t>(code);
            rc->strikeKey = s->key;
            rc->state |= kRecBitmapGlyph;
            const int32_t answer =
                f->bitmaps->bitmapGlyph(rc, glyph, s->key & 0xFFFF, s->key >> 16, rc->user);
            rc->state &= static_cast<uint16_t>(~kRecBitmapGlyph);
            if (answer) return kRecBitmapFailed;
            if ((rc->memoryMode & kRecSpillModeMask) != mode) {
                again = true;
                break;
            }
        }
    }
    return kRecOk;
}

// Must follow a successful RecorderBeginFont and must not be called from a glyph callback. A
// character whose outline is already present still goes on to the bitmap step, since another
// logical font may have put new strikes in use.
extern "C" int32_t RecorderAddCharacter(RecorderContext* rc, uint32_t code, void* glyph,
                                        uint32_t ascii) {
    if (!isOpen(rc) || (rc->state & (kRecOutlineGlyph | kRecBitmapGlyph)) ||
        !(rc->state & kRecFontBegun))
        return kRecBadState;
    if (int32_t failed = RecorderAddOutlineCharacter(rc, code, glyph, ascii)) return failed;
    return RecorderAddBitmapGlyphs(rc, code, glyph);
}

}  // namespace dsq
