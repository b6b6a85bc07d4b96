// Glyph program encoding: simple glyphs from fitted contours and the
// glyph's hint record, compound glyphs from element records. The string is
// built behind the glyph program strings kept in the work area and left
// reserved there; the caller keeps it or gives it back.
#include <algorithm>
#include <cstdlib>

#include "fonts/fontlib/recorder/recorder.h"

namespace dsq {

namespace {

// The two-bit formats of one coordinate. Unchanged takes no argument bytes, an index or a delta
// takes one and an absolute value two. A point packs x into bits 0 and 1 and y into bits 2 and 3.
constexpr int32_t kFormatUnchanged = 3;
constexpr int32_t kFormatAbsolute = 1;
constexpr int32_t kFormatDelta = 2;
constexpr int32_t kFormatIndex = 0;
// This flag marks a curve control point. The low four bits of the same flags hold the curve depth
// that encodeCurve reads.
constexpr uint16_t kControlPoint = 16;

// The string under construction: a cursor that may not pass the high
// cursor.
struct Builder {
    RecorderContext* rc;
    uint8_t* start;
    uint8_t* p;
    // The difference is taken as unsigned, so this relies on p never having passed the high
    // cursor. Callers ask for the worst case before they write.
    bool room(uint32_t n) const { return n <= static_cast<uintptr_t>(rc->high - p); }
};

// Appends v in the first form that fits and makes it the current value. From 100, going to 50 is a
// one-byte delta of -50, while 300 is 200 away and is written absolute. One axis takes two bytes
// at most.
int32_t encodeAxis(int32_t v, int32_t* current, const HintAxis* axis, uint8_t** cursor) {
    uint8_t*& p = *cursor;
    if (v == *current) return kFormatUnchanged;
    int32_t format;
    int32_t index = -1;
    if (axis) {
        for (int32_t i = 0; i < axis->primary; ++i) {
            if (axis->entries[i].coordinate == v) {
                index = i;
                break;
            }
        }
    }
    const int32_t d = v - *current;
    // A match in the primary entries goes before a delta of the same length, because the short
    // line and curve commands are built on indexes.
    if (index >= 0) {
        *p++ = static_cast<uint8_t>(index);
        format = kFormatIndex;
    } else if (d >= -128 && d <= 127) {
        *p++ = static_cast<uint8_t>(d);
        format = kFormatDelta;
    } else {
        p = PfrPutU16(static_cast<uint16_t>(v), p);
        format = kFormatAbsolute;
    }
    *current = v;
    return format;
}

bool encodeControlled(Builder& b, const HintRecord* h, uint8_t* format) {
    const int32_t nx = h ? h->x.primary : 0, ny = h ? h->y.primary : 0;
    if (nx == 0 && ny == 0) return true;
    const int32_t n = nx + ny;
    // The worst case is two count bytes, a mask byte for each eight coordinates and two bytes for
    // each coordinate: 5 coordinates ask for 2 + 1 + 10 = 13.
    if (!b.room(static_cast<uint32_t>(2 + (n + 7) / 8 + 2 * n))) return false;
    // When both counts are below 16 they share a byte with y in the high half, so 3 for x and 2
    // for y give 0x23. Otherwise each count that is not zero gets its own byte and its own format
    // bit.
    if (nx < 16 && ny < 16) {
        *b.p++ = static_cast<uint8_t>(ny << 4 | nx);
        *format |= 4;
    } else {
        if (nx > 0) {
            *b.p++ = static_cast<uint8_t>(nx);
            *format |= 1;
        }
        if (ny > 0) {
            *b.p++ = static_cast<uint8_t>(ny);
            *format |= 2;
        }
    }
    // Not reset between the axes, so the first y coordinate is measured from the last x
    // coordinate.
    int32_t previous = 0;
    uint8_t* mask = nullptr;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t v = i < nx ? h->x.entries[i].coordinate : h->y.entries[i - nx].coordinate;
        // The mask byte stands before its eight coordinates and is completed as they are written.
        // A set bit means two absolute bytes, a clear one a single step of 0 to 255, so a backward
        // step is written absolute.
        if (i % 8 == 0) {
            mask = b.p++;
            *mask = 0;
        }
        const int32_t d = v - previous;
        if (d >= 0 && d <= 255) {
            *b.p++ = static_cast<uint8_t>(d);
        } else {
            b.p = PfrPutU16(static_cast<uint16_t>(v), b.p);
            *mask |= static_cast<uint8_t>(1 << (i % 8));
        }
        previous = v;
    }
    return true;
}

bool hasOffsets(const HintAxis& a) {
    for (int32_t i = 0; i < a.total; ++i)
        if (a.entries[i].lower || a.entries[i].upper) return true;
    return false;
}

// The secondary edge records of one axis; the number of records.
uint8_t* edgeRecords(const HintAxis& a, uint8_t* p, const uint8_t* itemStart, int32_t* records) {
    uint8_t* count = p++;
    int32_t n = 0, previous = 0;
    for (int32_t i = 0; i < a.total; ++i) {
        // The lower offset is negated, so one entry can give two records, the lower edge first.
        // The second then has an index distance of 0.
        const int32_t values[2] = {-static_cast<int32_t>(a.entries[i].lower), a.entries[i].upper};
        for (int32_t v : values) {
            // Zero offsets need no record. The limit keeps the item's size within one byte: a
            // record takes at most 5 bytes, so the item ends no more than 246 bytes from its
            // start, even with the second axis's count.
            if (v == 0 || p - itemStart > 240) continue;
            // Short form: the index distance goes in the high half and the offset in the low one,
            // so a distance of 2 with offset -3 gives 0x2D. These bytes stay below 0x80, apart
            // from the long form's lead bytes.
            if (i - previous < 8 && v >= -8 && v <= 7) {
                *p++ = static_cast<uint8_t>((i - previous) << 4 | (v & 15));
            } else {
                // Long form: the lead byte holds the index plus one, so index 5 gives 0xC6. From
                // 63 on that no longer fits, and 0xC0 announces the index in a byte of its own.
                if (i < 63) {
                    *p++ = static_cast<uint8_t>(0xC0 + i + 1);
                } else {
                    *p++ = 0xC0;
                    *p++ = static_cast<uint8_t>(i);
                }
                // Offsets of zero were skipped above, so a zero byte here can announce a 16-bit
                // offset.
                if (v >= -128 && v <= 127) {
                    *p++ = static_cast<uint8_t>(v);
                } else {
                    *p++ = 0;
                    p = PfrPutU16(static_cast<uint16_t>(v), p);
                }
            }
            previous = i;
            ++n;
        }
    }
    *count = static_cast<uint8_t>(n);
    *records = n;
    return p;
}

// Appends up to two items, type 1 for the secondary coordinates and type 2 for the edge offsets.
// Each starts with a size byte and a type byte, and without any items the format bit stays clear.
bool encodeExtraItems(Builder& b, const HintRecord* h, uint8_t* format) {
    if (!h) return true;
    const bool strokes = h->x.total > h->x.primary || h->y.total > h->y.primary;
    const bool edges = hasOffsets(h->x) || hasOffsets(h->y);
    if (!strokes && !edges) return true;
    if (!b.room(1)) return false;
    *format |= 8;
    *b.p++ = static_cast<uint8_t>(strokes + edges);
    if (strokes) {
        // The entries behind the primary ones are counted in pairs, which is why the counts are
        // halved when written.
        const int32_t sx = h->x.total - h->x.primary, sy = h->y.total - h->y.primary;
        if (!b.room(static_cast<uint32_t>(4 + 2 * (sx + sy)))) return false;
        uint8_t* item = b.p;
        b.p += 2;
        *b.p++ = static_cast<uint8_t>(sx / 2);
        for (int32_t i = h->x.primary; i < h->x.total; ++i)
            b.p = PfrPutU16(static_cast<uint16_t>(h->x.entries[i].coordinate), b.p);
        *b.p++ = static_cast<uint8_t>(sy / 2);
        for (int32_t i = h->y.primary; i < h->y.total; ++i)
            b.p = PfrPutU16(static_cast<uint16_t>(h->y.entries[i].coordinate), b.p);
        // The size leaves out the two header bytes: two x coordinates and no y give 1 + 4 + 1 = 6.
        item[0] = static_cast<uint8_t>(b.p - item - 2);
        item[1] = 1;
    }
    if (edges) {
        // An entry gives at most two records of 5 bytes, so 12 for each covers them; the 4 are the
        // item header and the two axis counts.
        if (!b.room(static_cast<uint32_t>(4 + 12 * (h->x.total + h->y.total)))) return false;
        uint8_t* item = b.p;
        b.p += 2;
        int32_t records = 0;
        b.p = edgeRecords(h->x, b.p, item, &records);
        // The context keeps the largest sum of entries and edge records met so far on each axis.
        if (records + h->x.total > b.rc->maxX)
            b.rc->maxX = static_cast<int16_t>(records + h->x.total);
        b.p = edgeRecords(h->y, b.p, item, &records);
        if (records + h->y.total > b.rc->maxY)
            b.rc->maxY = static_cast<int16_t>(records + h->y.total);
        item[0] = static_cast<uint8_t>(b.p - item - 2);
        item[1] = 2;
    }
    return true;
}

bool encodeLine(Builder& b, const ContourPoint& q, HintRecord* h) {
    if (!b.room(5)) return false;
    uint8_t* command = b.p++;
    uint8_t* args = b.p;
    uint8_t formats = 0;
    b.p = PfrEncodePointArgs(q.x, q.y, b.p, &formats, h);
    // One coordinate is unchanged and the other is an index below 16, so the index moves into the
    // command byte and its argument is dropped: a horizontal line to x entry 5 is the single byte
    // 0x25.
    if ((formats == 0x0C || formats == 0x03) && args[0] < 16) {
        *command = static_cast<uint8_t>((formats == 0x0C ? 0x20 : 0x30) + args[0]);
        b.p = args;
    } else {
        *command = static_cast<uint8_t>(0x10 | formats);
    }
    return true;
}

bool encodeCurve(Builder& b, const ContourPoint& c1, const ContourPoint& c2,
                 const ContourPoint& end, HintRecord* h) {
    // Two command bytes and three points of at most four bytes each.
    if (!b.room(14)) return false;
    // The depth has three bits in the command byte, hence the cap at 7.
    const int32_t depth = std::min(c1.flags & 15, 7);
    uint8_t* command = b.p;
    uint8_t* second = b.p + 1;
    b.p += 2;
    uint8_t f1 = 0, f2 = 0, f3 = 0;
    b.p = PfrEncodePointArgs(c1.x, c1.y, b.p, &f1, h);
    b.p = PfrEncodePointArgs(c2.x, c2.y, b.p, &f2, h);
    b.p = PfrEncodePointArgs(end.x, end.y, b.p, &f3, h);
    const uint8_t f23 = static_cast<uint8_t>(f2 | f3 << 4);
    // Two common shapes have short commands: a curve that leaves horizontally and arrives
    // vertically at an indexed x, and the same with the axes exchanged. The command implies the
    // formats, so the second byte is removed and the arguments move down by one.
    if ((f1 == 0x0E && f23 == 0xB8) || (f1 == 0x0B && f23 == 0xE2)) {
        *command = static_cast<uint8_t>((f1 == 0x0E ? 0x60 : 0x70) + depth);
        for (uint8_t* q = second + 1; q < b.p; ++q) q[-1] = *q;
        --b.p;
    } else {
        *command = static_cast<uint8_t>(0x80 + (depth << 4) + f1);
        *second = f23;
    }
    return true;
}

// 1 written, 0 no room, -1 control points out of pairs.
int32_t encodeContour(Builder& b, const RecContour* c, bool outer, HintRecord* h) {
    const int32_t n = c->pointCount;
    if (n <= 0) return 1;
    int32_t start = outer ? c->outerStart : c->innerStart;
    if (start < 0 || start >= n) start = 0;
    // Equal values of the two lowest flag bits walk the points in stored order, different ones
    // walk them backwards. With 4 points and start 1, backwards visits 0, 3, 2 and 1.
    const bool forward = (c->flags & 1) == ((c->flags >> 1) & 1);
    const ContourPoint* pts = c->points;
    if (!b.room(5)) return 0;
    uint8_t* command = b.p++;
    uint8_t formats = 0;
    b.p = PfrEncodePointArgs(pts[start].x, pts[start].y, b.p, &formats, h);
    *command = static_cast<uint8_t>((outer ? 0x50 : 0x40) | formats);
    const ContourPoint* held[2];
    int32_t controls = 0;
    // The loop runs on to the start point again, because the last curve may end there.
    for (int32_t k = 1; k <= n; ++k) {
        const int32_t i = forward ? (start + k) % n : ((start - k) % n + n) % n;
        const ContourPoint& q = pts[i];
        if (q.flags & kControlPoint) {
            // Control points must come in twos between points on the outline; a third in a row, or
            // a single one, rejects the contour.
            if (controls == 2) return -1;
            held[controls++] = &q;
            continue;
        }
        if (controls == 1) return -1;
        if (controls == 2) {
            if (!encodeCurve(b, *held[0], *held[1], q, h)) return 0;
            controls = 0;
            if (k == n) break;
            continue;
        }
        if (k == n) break;  // back at the start: the closing line is implied
        if (!encodeLine(b, q, h)) return 0;
    }
    if (controls) return -1;
    return 1;
}

// Moving the low cursor past the string is what reserves it. Until then the context still shows
// the old end.
void finish(RecorderContext* rc, Builder& b, GlyphRecord* glyph) {
    glyph->size = static_cast<uint16_t>(b.p - b.start);
    glyph->offset = static_cast<uint32_t>(rc->glyphSectionSize);
    rc->low = b.p;
}

}  // namespace

// With hints, the current point is read and then replaced, so calls must follow the drawing order.
// Without them both axes start from 0 and no index can occur.
uint8_t* PfrEncodePointArgs(int32_t x, int32_t y, uint8_t* cursor, uint8_t* formats,
                            HintRecord* hints) {
    int32_t cx = hints ? hints->currentX : 0, cy = hints ? hints->currentY : 0;
    const int32_t fx = encodeAxis(x, &cx, hints ? &hints->x : nullptr, &cursor);
    const int32_t fy = encodeAxis(y, &cy, hints ? &hints->y : nullptr, &cursor);
    *formats = static_cast<uint8_t>(fx | fy << 2);
    if (hints) {
        hints->currentX = static_cast<int16_t>(x);
        hints->currentY = static_cast<int16_t>(y);
    }
    return cursor;
}

// Answers 1 with the string reserved, or 0 with the low cursor where it was, either for lack of
// room or because a contour's control points do not pair up.
int32_t PfrEncodeSimpleGlyph(RecorderContext* rc, RecContour* contours, int32_t firstOnly,
                             HintRecord* hints, GlyphRecord* glyph) {
    uint8_t* mark = rc->low;
    Builder b{rc, mark, mark};
    if (!b.room(1)) return 0;
    uint8_t* format = b.p++;
    *format = 0;
    bool ok = encodeControlled(b, hints, format) && encodeExtraItems(b, hints, format);
    // Without hints this empty record still carries the current point, so deltas work while no
    // coordinate can match an index.
    HintRecord none{};
    HintRecord* h = hints ? hints : &none;
    h->currentX = h->currentY = 0;
    for (const RecContour* outer = contours; ok && outer; outer = outer->next) {
        int32_t r = encodeContour(b, outer, true, h);
        for (const RecContour* in = outer->inner; r == 1 && in; in = in->next)
            r = encodeContour(b, in, false, h);
        ok = r == 1;
        // Stops after the first outer contour, whose inner contours have been written by then.
        if (firstOnly) break;
    }
    if (ok && b.room(1)) {
        *b.p++ = 0;
        finish(rc, b, glyph);
        return 1;
    }
    rc->low = mark;
    return 0;
}

int32_t PfrEncodeCompoundGlyph(RecorderContext* rc, const CompoundElement* elements, int32_t count,
                               GlyphRecord* glyph) {
    uint8_t* mark = rc->low;
    Builder b{rc, mark, mark};
    if (!b.room(1)) return 0;
    *b.p++ = static_cast<uint8_t>(0x80 + (count & 63));
    for (int32_t i = 0; i < count; ++i) {
        const CompoundElement& e = elements[i];
        // The most one element can take: a format byte, 4 bytes of scales, 4 of position, 2 of
        // size and 3 of offset.
        if (!b.room(14)) {
            rc->low = mark;
            return 0;
        }
        uint8_t* format = b.p++;
        *format = 0;
        // A scale of 1.0 is left out. Others drop from 16 to 12 fraction bits, so 0.5 goes from
        // 0x8000 to 0x0800.
        if (e.xScale != 0x10000) {
            *format |= 16;
            b.p = PfrPutU16(static_cast<uint32_t>(e.xScale >> 4), b.p);
        }
        if (e.yScale != 0x10000) {
            *format |= 32;
            b.p = PfrPutU16(static_cast<uint32_t>(e.yScale >> 4), b.p);
        }
        // Rounds 16.16 to the nearest whole unit with halves going up: 2.5 gives 3 and -2.5 gives
        // -2. The 64-bit sum cannot overflow near the top of the range.
        const int32_t x = static_cast<int32_t>((int64_t{e.xPosition} + 0x8000) >> 16);
        const int32_t y = static_cast<int32_t>((int64_t{e.yPosition} + 0x8000) >> 16);
        uint8_t positions = 0;
        // Encoded without hints, so each element's position stands by itself and does not depend
        // on the element before it.
        b.p = PfrEncodePointArgs(x, y, b.p, &positions, nullptr);
        *format |= positions;
        if (e.size < 256) {
            *b.p++ = static_cast<uint8_t>(e.size);
        } else {
            *format |= 64;
            b.p = PfrPutU16(e.size, b.p);
        }
        if (e.offset < 65536) {
            b.p = PfrPutU16(e.offset, b.p);
        } else {
            *format |= 128;
            b.p = PfrPutU24(e.offset, b.p);
        }
    }
    finish(rc, b, glyph);
    return 1;
}

}  // namespace dsq
