/*
 * Serialises glyph, font and block descriptions into the bytes of a PFR file. The encode functions
 * turn outlines and bitmaps into glyph programs, which GlyphDef carries with their coordinate
 * counts; compound glyphs stay lists of elements until assemblePfr knows where each program lies.
 * assemblePfr then works from the inside out: glyph programs, physical records with their bitmap
 * tables, logical records, and last the header and directory, which need the sizes and maxima of
 * the rest. Multi-byte numbers are big-endian, and flag bits announce which optional or wide
 * fields follow, so a flag and its field have to change together.
 */
#include "fonts/testsupport/pfrassembler.h"

#include <algorithm>
#include <cstring>

namespace dsqtest {

namespace {

using Bytes = std::vector<uint8_t>;

// Keeps only the low 8 bits, as u16 and u24 keep 16 and 24, so a caller has to choose a wide
// enough field beforehand.
void u8(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
}
void u16(Bytes& b, uint32_t v) {
    u8(b, v >> 8);
    u8(b, v);
}
void u24(Bytes& b, uint32_t v) {
    u8(b, v >> 16);
    u8(b, v >> 8);
    u8(b, v);
}
// Overwrites bytes that must already exist; used for the fixed header, whose values are known only
// late.
void put16(Bytes& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}
void put24(Bytes& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v >> 16);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
    b[at + 2] = static_cast<uint8_t>(v);
}
void append(Bytes& b, const Bytes& more) {
    b.insert(b.end(), more.begin(), more.end());
}

}  // namespace

std::vector<uint8_t> encodeSimpleGlyph(const SimpleGlyph& g) {
    Bytes out;
    const size_t nx = g.xCtl.size(), ny = g.yCtl.size();
    uint8_t format = 0;
    if (nx || ny) {
        // Two counts below 16 share one byte, y in the high half: four and four give 0x44.
        // Otherwise each nonzero count gets a flag and a byte of its own, so a list holds at most
        // 255 coordinates.
        if (nx < 16 && ny < 16) {
            format |= 4;
        } else {
            if (nx) format |= 1;
            if (ny) format |= 2;
        }
    }
    if (!g.extraItems.empty()) format |= 8;
    u8(out, format);
    if (format & 4) {
        u8(out, static_cast<uint32_t>(ny << 4 | nx));
    } else {
        if (format & 1) u8(out, static_cast<uint32_t>(nx));
        if (format & 2) u8(out, static_cast<uint32_t>(ny));
    }
    // Controlled coordinates as one run with a mask byte per group of 8.
    std::vector<int16_t> all(g.xCtl);
    all.insert(all.end(), g.yCtl.begin(), g.yCtl.end());
    int32_t prev = 0;
    for (size_t i = 0; i < all.size(); i += 8) {
        const size_t maskAt = out.size();
        // The mask is reserved as zero and patched as the group is written, because it comes
        // before the coordinates it describes.
        u8(out, 0);
        for (size_t k = i; k < std::min(all.size(), i + 8); ++k) {
            const int32_t d = all[k] - prev;
            // A step of 0 to 255 is one byte; anything else sets the mask bit and stores the
            // coordinate itself as a word. The run passes from x to y without resetting prev: for
            // x 100, 190, 410, 500 and y 0, 90, 610, 700 the steps to 0 (-500) and to 610 (520)
            // need words, so the mask is 0x50.
            if (d >= 0 && d <= 255) {
                u8(out, static_cast<uint32_t>(d));
            } else {
                out[maskAt] |= static_cast<uint8_t>(1u << (k - i));
                u16(out, static_cast<uint16_t>(all[k]));
            }
            prev = all[k];
        }
    }
    append(out, g.extraItems);

    // The current point starts at the origin and carries over from one contour to the next; the
    // implicit closing edge does not move it.
    int32_t cur[2] = {0, 0};
    const std::vector<int16_t>* ctl[2] = {&g.xCtl, &g.yCtl};
    // One coordinate: its 2-bit format and argument bytes.
    auto coord = [&](int axis, int32_t v, Bytes& args, int* index) -> uint32_t {
        *index = -1;
        // Format 3: the coordinate does not change and takes no argument bytes. The formats are
        // tried in the order 3, 0, 2, 1, and cur moves with every change, whichever format is
        // chosen.
        if (v == cur[axis]) return 3;
        const int32_t d = v - cur[axis];
        cur[axis] = v;
        const auto& c = *ctl[axis];
        // Format 0 names a controlled coordinate by its index and is preferred to a step even when
        // a step would fit. The index is one byte, hence the limit of 256, and the first of equal
        // entries wins.
        for (size_t i = 0; i < c.size() && i < 256; ++i) {
            if (c[i] == v) {
                u8(args, static_cast<uint32_t>(i));
                *index = static_cast<int>(i);
                return 0;
            }
        }
        // Format 2 is a signed byte step from the current point; format 1 below is the absolute
        // coordinate as a word, not a step.
        if (d >= -128 && d <= 127) {
            u8(args, static_cast<uint32_t>(d & 0xFF));
            return 2;
        }
        u16(args, static_cast<uint16_t>(v));
        return 1;
    };
    auto point = [&](Pt p, Bytes& args, int* ix, int* iy) -> uint32_t {
        // x has to be coded before y, since both append to the same argument bytes. The result
        // holds the x format in bits 0 and 1 and the y format in bits 2 and 3.
        const uint32_t fx = coord(0, p.x, args, ix);
        const uint32_t fy = coord(1, p.y, args, iy);
        return fx | fy << 2;
    };
    for (const Contour& c : g.contours) {
        Bytes args;
        int ix, iy;
        const uint32_t f = point(c.start, args, &ix, &iy);
        u8(out, (c.outer ? 0x50 : 0x40) + f);
        append(out, args);
        for (const Segment& s : c.segments) {
            args.clear();
            if (!s.curve) {
                const uint32_t fl = point(s.p, args, &ix, &iy);
                // A vertical or horizontal line to one of the first 16 controlled coordinates fits
                // in the opcode, so the collected index byte is dropped. The left side of a frame,
                // going up to the fourth y coordinate, is the single byte 0x33.
                if (fl == (0 | 3 << 2) && ix >= 0 && ix < 16) {
                    u8(out, 0x20 + static_cast<uint32_t>(ix));
                } else if (fl == (3 | 0 << 2) && iy >= 0 && iy < 16) {
                    u8(out, 0x30 + static_cast<uint32_t>(iy));
                } else {
                    u8(out, 0x10 + fl);
                    append(out, args);
                }
                continue;
            }
            // The three points are coded in path order because each is measured from the one
            // before it.
            const uint32_t f1 = point(s.c1, args, &ix, &iy);
            const uint32_t f2 = point(s.c2, args, &ix, &iy);
            const uint32_t f3 = point(s.p, args, &ix, &iy);
            const uint32_t all3 = f1 | f2 << 4 | f3 << 8;
            const uint32_t depth = static_cast<uint32_t>(s.depth) & 7;
            // Two patterns have one-byte opcodes. In 0xB8E the curve leaves horizontally and
            // arrives vertically, with a controlled x at the second control point; 0xE2B is the
            // same with the axes exchanged. Other steps must fit a byte: a quarter arc of radius
            // 200 has steps of 110, 90 and 110 and qualifies, while radius 330 starts with 182 and
            // does not.
            if (all3 == 0xB8E) {
                u8(out, 0x60 + depth);
            } else if (all3 == 0xE2B) {
                u8(out, 0x70 + depth);
            } else {
                // The general form puts the depth and the first point's formats in one byte and
                // the other two points' formats in the next. The first arc of a circle of radius
                // 330 around (350, 350) at depth 2, with its extremes controlled, gives 0xA7 0xD1.
                u8(out, 0x80 + (depth << 4) + f1);
                u8(out, f2 + (f3 << 4));
            }
            append(out, args);
        }
    }
    // A zero opcode ends the program, so a glyph without coordinates, extra items or contours is
    // two zero bytes.
    u8(out, 0);
    return out;
}

std::vector<uint8_t> glyphExtraItems(const std::vector<std::pair<int16_t, int16_t>>& xStrokes,
                                     const std::vector<std::pair<int16_t, int16_t>>& yStrokes,
                                     const std::vector<SecondaryEdge>& xEdges,
                                     const std::vector<SecondaryEdge>& yEdges) {
    std::vector<Bytes> items;
    // Once either axis has strokes, both counts are written, with zero for the empty one. The x
    // list has to come first.
    if (!xStrokes.empty() || !yStrokes.empty()) {
        Bytes data;
        for (const auto* list : {&xStrokes, &yStrokes}) {
            u8(data, static_cast<uint32_t>(list->size()));
            for (const auto& [lo, hi] : *list) {
                u16(data, static_cast<uint16_t>(lo));
                u16(data, static_cast<uint16_t>(hi));
            }
        }
        Bytes item;
        // The length covers the data without the length and type bytes. It is one byte, so an item
        // can hold at most 255 bytes of data.
        u8(item, static_cast<uint32_t>(data.size()));
        u8(item, 1);
        append(item, data);
        items.push_back(item);
    }
    if (!xEdges.empty() || !yEdges.empty()) {
        Bytes data;
        for (const auto* list : {&xEdges, &yEdges}) {
            Bytes records;
            int previous = 0;
            for (const SecondaryEdge& e : *list) {
                // The short form packs an index step of 0 to 7 above a signed 4-bit offset. Edges
                // (0, 2) and (3, -1) become 0x02 and 0x3F. A short byte stays below 0x80, which
                // keeps it apart from the long form's 0xC0 and up.
                if (e.index - previous < 8 && e.index - previous >= 0 && e.offset >= -8 &&
                    e.offset <= 7) {
                    u8(records, static_cast<uint32_t>((e.index - previous) << 4 | (e.offset & 15)));
                } else {
                    // The long form holds the index itself, not the step, so it also serves edges
                    // that go backwards. Index 62 gives 0xFF; from 63 on, 0xC0 is followed by the
                    // index in its own byte.
                    if (e.index < 63) {
                        u8(records, static_cast<uint32_t>(0xC0 + e.index + 1));
                    } else {
                        u8(records, 0xC0);
                        u8(records, static_cast<uint32_t>(e.index));
                    }
                    // A zero byte announces a word offset, so an offset of 0 cannot use the byte
                    // form and is written as 0 plus a zero word.
                    if (e.offset >= -128 && e.offset <= 127 && e.offset != 0) {
                        u8(records, static_cast<uint32_t>(e.offset & 0xFF));
                    } else {
                        u8(records, 0);
                        u16(records, static_cast<uint16_t>(e.offset));
                    }
                }
                // Later steps count from this edge, whichever form it took; previous starts again
                // at 0 for the y list.
                previous = e.index;
            }
            u8(data, static_cast<uint32_t>(list->size()));
            append(data, records);
        }
        Bytes item;
        u8(item, static_cast<uint32_t>(data.size()));
        u8(item, 2);
        append(item, data);
        items.push_back(item);
    }
    Bytes out;
    // With four empty lists the result is a single zero byte, not an empty vector, so
    // encodeSimpleGlyph still sets its extra-items bit.
    u8(out, static_cast<uint32_t>(items.size()));
    for (const Bytes& i : items) append(out, i);
    return out;
}

std::vector<uint8_t> encodeBitmapImage(const BitmapGlyph& g, bool inkIsSet, int coding) {
    const size_t h = g.rows.size();
    // The first row gives the width for all; a shorter row would be read past its end.
    const size_t w = h ? g.rows[0].size() : 0;
    // Pixels in stored order: bottom row first, left to right.
    std::vector<bool> ink;
    for (size_t r = 0; r < h; ++r)
        for (size_t x = 0; x < w; ++x) ink.push_back(g.rows[h - 1 - r][x] == '#');
    Bytes out;
    if (coding == 0) {
        // Bits run on from row to row without padding, highest bit first; unused bits at the end
        // of the last byte stay zero. inkIsSet matters only in this coding, as the run codings
        // count ink directly.
        for (size_t i = 0; i < ink.size(); i += 8) {
            uint8_t b = 0;
            for (size_t k = i; k < std::min(ink.size(), i + 8); ++k)
                if (ink[k] == inkIsSet) b |= static_cast<uint8_t>(0x80 >> (k - i));
            out.push_back(b);
        }
        return out;
    }
    // Alternating (clear, set) counts.
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    // Runs cross row ends, and each pair starts with clear pixels. An image that begins with ink
    // has a first pair with clear 0, and one that ends clear has a last pair with set 0.
    for (size_t i = 0; i < ink.size();) {
        uint32_t clear = 0, set = 0;
        while (i < ink.size() && !ink[i]) ++clear, ++i;
        while (i < ink.size() && ink[i]) ++set, ++i;
        pairs.emplace_back(clear, set);
    }
    for (auto [clear, set] : pairs) {
        if (coding == 1) {
            // A run too long for 4 bits is split by filling the other colour with 0: (20, 3)
            // becomes 0xF0 0x53.
            while (clear >= 16) {
                u8(out, 0xF0);
                clear -= 15;
            }
            // The clear count goes out with the first part only: (2, 20) becomes 0x2F 0x05.
            while (set >= 16) {
                u8(out, clear << 4 | 15);
                set -= 15;
                clear = 0;
            }
            u8(out, clear << 4 | set);
        } else {
            // The same splitting with a byte per count: (300, 4) becomes 255, 0, 45, 4.
            while (clear >= 256) {
                u8(out, 255);
                u8(out, 0);
                clear -= 255;
            }
            while (set >= 256) {
                u8(out, clear);
                u8(out, 255);
                set -= 255;
                clear = 0;
            }
            u8(out, clear);
            u8(out, set);
        }
    }
    return out;
}

std::vector<uint8_t> encodeBitmapGlyph(const BitmapGlyph& g, bool inkIsSet) {
    const uint32_t h = static_cast<uint32_t>(g.rows.size());
    const uint32_t w = h ? static_cast<uint32_t>(g.rows[0].size()) : 0;
    int coding = g.coding;
    Bytes image;
    // A negative coding means the smallest of the three; on equal sizes the lower number wins
    // because the comparison is strict.
    if (coding < 0) {
        for (int c = 0; c < 3; ++c) {
            Bytes b = encodeBitmapImage(g, inkIsSet, c);
            if (coding < 0 || b.size() < image.size()) {
                coding = c;
                image = b;
            }
        }
    } else {
        image = encodeBitmapImage(g, inkIsSet, coding);
    }
    Bytes out;
    // The format byte collects four fields as the arguments are written: position in bits 0 and 1,
    // size in 2 and 3, escapement in 4 and 5, coding in 6 and 7. The arguments must follow in the
    // order position, size, escapement.
    uint32_t format = static_cast<uint32_t>(coding) << 6;
    Bytes args;
    if (g.x >= -8 && g.x <= 7 && g.y >= -8 && g.y <= 7) {
        u8(args, static_cast<uint32_t>((g.x & 15) << 4 | (g.y & 15)));
    } else if (g.x >= -128 && g.x <= 127 && g.y >= -128 && g.y <= 127) {
        format |= 1;
        u8(args, static_cast<uint32_t>(g.x & 0xFF));
        u8(args, static_cast<uint32_t>(g.y & 0xFF));
    } else {
        format |= 2;
        u16(args, static_cast<uint16_t>(g.x * 256));
        u16(args, static_cast<uint16_t>(g.y * 256));
    }
    // An empty image leaves the size bits at 0 and writes no dimensions.
    if (w == 0 || h == 0) {
    } else if (w < 16 && h < 16) {
        format |= 1 << 2;
        u8(args, w << 4 | h);
    } else if (w < 256 && h < 256) {
        format |= 2 << 2;
        u8(args, w);
        u8(args, h);
    } else {
        format |= 3 << 2;
        u16(args, w);
        u16(args, h);
    }
    if (g.escapement) {
        if (*g.escapement >= -128 && *g.escapement <= 127) {
            format |= 1 << 4;
            u8(args, static_cast<uint32_t>(*g.escapement & 0xFF));
        } else {
            format |= 2 << 4;
            u16(args, static_cast<uint16_t>(*g.escapement * 256));
        }
    }
    u8(out, format);
    append(out, args);
    append(out, image);
    return out;
}

// The counts include the coordinates that extra items add, which the caller supplies in extraX and
// extraY; assemblePfr uses them only for the header maxima.
GlyphDef GlyphDef::simple(const SimpleGlyph& g) {
    GlyphDef d;
    d.bytes = encodeSimpleGlyph(g);
    d.xCount = static_cast<int>(g.xCtl.size()) + g.extraX;
    d.yCount = static_cast<int>(g.yCtl.size()) + g.extraY;
    return d;
}

// Takes a finished program as it is; the caller answers for the counts, since nothing derives them
// from the bytes.
GlyphDef GlyphDef::raw(std::vector<uint8_t> bytes, int xCount, int yCount) {
    GlyphDef d;
    d.bytes = std::move(bytes);
    d.xCount = xCount;
    d.yCount = yCount;
    return d;
}

// Leaves the bytes empty. assemblePfr recognises a compound by its non-empty elements and writes
// the program once it has sizes and offsets.
GlyphDef GlyphDef::compound(std::vector<Element> elements) {
    GlyphDef d;
    d.elements = std::move(elements);
    return d;
}

namespace {

// The program of a compound glyph for the given element sizes and offsets.
Bytes compoundBytes(const GlyphDef& g, const std::vector<uint32_t>& sizes,
                    const std::vector<uint32_t>& offsets) {
    Bytes out;
    u8(out, 0x80 + static_cast<uint32_t>(g.elements.size()));
    for (const Element& e : g.elements) {
        uint32_t flags = 0;
        Bytes args;
        if (e.xScale != 4096) flags |= 16;
        if (e.yScale != 4096) flags |= 32;
        // A forced format wins over the automatic choice. Formats 0 and 3 write no offset bytes,
        // so a nonzero offset forced to either of them is not stored.
        auto offsetFormat = [](int32_t v, int forced) {
            if (forced >= 0) return static_cast<uint32_t>(forced);
            if (v == 0) return 3u;
            if (v >= -128 && v <= 127) return 2u;
            return 1u;
        };
        const uint32_t fx = offsetFormat(e.xOffset, e.xFormat);
        const uint32_t fy = offsetFormat(e.yOffset, e.yFormat);
        // With no format forced, scales of 2048 and offsets of 600 and -3 give 16 + 32 + 1 + 8 =
        // 0x39 before the size and offset bits.
        flags |= fx | fy << 2;
        // An element index outside the block's glyphs throws from at() instead of producing a bad
        // reference.
        const uint32_t size = sizes.at(static_cast<size_t>(e.glyph));
        const uint32_t offset = offsets.at(static_cast<size_t>(e.glyph));
        if (size >= 256) flags |= 64;
        if (offset >= 65536) flags |= 128;
        u8(out, flags);
        if (flags & 16) u16(out, static_cast<uint32_t>(e.xScale));
        if (flags & 32) u16(out, static_cast<uint32_t>(e.yScale));
        for (auto [f, v] : {std::pair{fx, e.xOffset}, std::pair{fy, e.yOffset}}) {
            if (f == 1) u16(out, static_cast<uint16_t>(v));
            if (f == 2) u8(out, static_cast<uint32_t>(v & 0xFF));
        }
        if (flags & 64) {
            u16(out, size);
        } else {
            u8(out, size);
        }
        if (flags & 128) {
            u24(out, offset);
        } else {
            u16(out, offset);
        }
    }
    return out;
}

// Rounds a value with 16 fraction bits to 8 and keeps the low 24 bits: 0x4000 becomes 0x40 and
// -0x10000 becomes 0xFFFF00. The 64-bit sum keeps the rounding term from overflowing near the top
// of the range.
uint32_t matrixEntry(int32_t v) {
    return static_cast<uint32_t>((static_cast<int64_t>(v) + 128) >> 8) & 0xFFFFFF;
}

}  // namespace

std::vector<uint8_t> assemblePfr(const PfrBlockDef& def, PfrLayout* layoutOut) {
    PfrLayout layout;

    // Glyph section: programs in order, compounds sized from their elements
    // (two rounds settle the widths of element offsets).
    const size_t ng = def.glyphs.size();
    std::vector<Bytes> programs(ng);
    std::vector<uint32_t> sizes(ng), offsets(ng);
    for (size_t i = 0; i < ng; ++i) programs[i] = def.glyphs[i].bytes;
    // A compound's length depends on how wide its elements' sizes and offsets are, and its length
    // in turn moves the programs after it. In the first round an element later in the list still
    // has size and offset 0; the following rounds use the values found before. An element that
    // comes earlier has its values from the same round.
    for (int round = 0; round < 3; ++round) {
        uint32_t at = 0;
        for (size_t i = 0; i < ng; ++i) {
            if (!def.glyphs[i].elements.empty())
                programs[i] = compoundBytes(def.glyphs[i], sizes, offsets);
            offsets[i] = at;
            sizes[i] = static_cast<uint32_t>(programs[i].size());
            at += sizes[i];
        }
    }
    Bytes glyphSection;
    for (const Bytes& p : programs) append(glyphSection, p);
    uint32_t maxGlyph = 0;
    int maxX = 0, maxY = 0;
    for (size_t i = 0; i < ng; ++i) {
        // A compound counts its own program plus those of its direct elements, an element used
        // twice counting twice.
        uint32_t total = sizes[i];
        for (const Element& e : def.glyphs[i].elements)
            total += sizes.at(static_cast<size_t>(e.glyph));
        maxGlyph = std::max(maxGlyph, total);
        maxX = std::max(maxX, def.glyphs[i].xCount);
        maxY = std::max(maxY, def.glyphs[i].yCount);
    }
    layout.glyphOffsets = offsets;
    layout.glyphSizes = sizes;

    // Physical font records, each followed by its bitmap tables.
    Bytes physicalSection;
    std::vector<uint32_t> physOffsets, physSizes;
    uint32_t maxPhys = 0, maxTable = 0, maxSet = 0, maxPhysSet = 0, maxBlue = 0;
    for (size_t pi = 0; pi < def.physical.size(); ++pi) {
        const PhysicalFontDef& p = def.physical[pi];
        // Bitmap tables.
        std::vector<StrikeDef> strikes = p.strikes;
        // Sorts a copy by vertical, then horizontal size. Tables, their flags and the strike list
        // below share this order and are matched by index.
        std::sort(strikes.begin(), strikes.end(), [](const StrikeDef& a, const StrikeDef& b) {
            return std::pair(a.yppm, a.xppm) < std::pair(b.yppm, b.xppm);
        });
        std::vector<Bytes> tables;
        std::vector<uint8_t> strikeFlags;
        for (const StrikeDef& s : strikes) {
            // One wide code, size or offset widens that column for the whole table, so the flags
            // are settled in a first pass before any entry is written. With no flag set an entry
            // takes 4 bytes, so 52 letters take 208.
            uint8_t f = 0;
            for (auto [code, glyph] : s.chars) {
                if (code > 255) f |= 1;
                if (sizes.at(static_cast<size_t>(glyph)) >= 256) f |= 2;
                if (offsets.at(static_cast<size_t>(glyph)) >= 65536) f |= 4;
            }
            Bytes t;
            for (auto [code, glyph] : s.chars) {
                if (f & 1) {
                    u16(t, code);
                } else {
                    u8(t, code);
                }
                const uint32_t size = sizes.at(static_cast<size_t>(glyph));
                const uint32_t offset = offsets.at(static_cast<size_t>(glyph));
                if (f & 2) {
                    u16(t, size);
                } else {
                    u8(t, size);
                }
                if (f & 4) {
                    u24(t, offset);
                } else {
                    u16(t, offset);
                }
            }
            tables.push_back(t);
            strikeFlags.push_back(f);
        }
        uint32_t setSize = 0;
        for (const Bytes& t : tables) setSize += static_cast<uint32_t>(t.size());

        Bytes rec;
        u16(rec, static_cast<uint32_t>(pi));
        u16(rec, p.outlineResolution);
        u16(rec, p.metricsResolution);
        for (int16_t v : p.bbox) u16(rec, static_cast<uint16_t>(v));
        uint8_t flags = 128;
        if (p.vertical) flags |= 1;
        bool wideCodes = false, proportional = false, ascii = false, wideSizes = false,
             wideOffsets = false;
        // As with the bitmap tables, one character that needs a wide field decides for the whole
        // font. The width is stored per character as soon as one differs from the first.
        for (const CharDef& c : p.chars) {
            wideCodes |= c.code > 255;
            proportional |= c.setWidth != p.chars.front().setWidth;
            ascii |= c.ascii >= 0;
            wideSizes |= sizes.at(static_cast<size_t>(c.glyph)) >= 256;
            wideOffsets |= offsets.at(static_cast<size_t>(c.glyph)) >= 65536;
        }
        if (wideCodes) flags |= 2;
        if (proportional) flags |= 4;
        if (ascii) {
            flags |= 8;
        } else {
            flags |= 64;
        }
        if (wideSizes) flags |= 16;
        if (wideOffsets) flags |= 32;
        u8(rec, flags);
        // A common width is stored once here; a font without characters stores 0.
        if (!proportional) u16(rec, p.chars.empty() ? 0 : p.chars.front().setWidth);
        std::vector<Bytes> items;
        if (!strikes.empty()) {
            // These bits widen fields in every strike entry at once. Offsets depend on the total
            // of the set, not on a single table, since they count from the start of the set.
            uint8_t list = 0;
            for (size_t s = 0; s < strikes.size(); ++s) {
                if (strikes[s].xppm > 255) list |= 1;
                if (strikes[s].yppm > 255) list |= 2;
                if (tables[s].size() >= 65536) list |= 4;
                if (strikes[s].chars.size() > 255) list |= 16;
            }
            if (setSize >= 65536) list |= 8;
            Bytes data;
            u24(data, setSize);
            u8(data, list);
            u8(data, static_cast<uint32_t>(strikes.size()));
            // Table offsets are running sums, relative to the end of this physical record, where
            // the tables are appended in the same order. Two tables of 208 bytes get offsets 0 and
            // 208.
            uint32_t tableAt = 0;
            for (size_t s = 0; s < strikes.size(); ++s) {
                if (list & 1) {
                    u16(data, strikes[s].xppm);
                } else {
                    u8(data, strikes[s].xppm);
                }
                if (list & 2) {
                    u16(data, strikes[s].yppm);
                } else {
                    u8(data, strikes[s].yppm);
                }
                u8(data, strikeFlags[s]);
                const uint32_t ts = static_cast<uint32_t>(tables[s].size());
                if (list & 4) {
                    u24(data, ts);
                } else {
                    u16(data, ts);
                }
                if (list & 8) {
                    u24(data, tableAt);
                } else {
                    u16(data, tableAt);
                }
                const uint32_t n = static_cast<uint32_t>(strikes[s].chars.size());
                if (list & 16) {
                    u16(data, n);
                } else {
                    u8(data, n);
                }
                tableAt += ts;
            }
            Bytes item;
            u8(item, static_cast<uint32_t>(data.size()));
            u8(item, 1);
            append(item, data);
            items.push_back(item);
        }
        if (p.fontId) {
            Bytes item;
            // The length includes the closing zero byte, so a name of 9 characters gives 10.
            u8(item, static_cast<uint32_t>(p.fontId->size() + 1));
            u8(item, 2);
            item.insert(item.end(), p.fontId->begin(), p.fontId->end());
            u8(item, 0);
            items.push_back(item);
        }
        for (const auto& [type, data] : p.otherItems) {
            Bytes item;
            u8(item, static_cast<uint32_t>(data.size()));
            u8(item, type);
            append(item, data);
            items.push_back(item);
        }
        u8(rec, static_cast<uint32_t>(items.size()));
        for (const Bytes& i : items) append(rec, i);
        u24(rec, static_cast<uint32_t>(p.aux.size()));
        append(rec, p.aux);
        u8(rec, static_cast<uint32_t>(p.blues.size()));
        for (int16_t v : p.blues) u16(rec, static_cast<uint16_t>(v));
        u8(rec, p.blueFuzz);
        u8(rec, p.blueScale);
        u16(rec, static_cast<uint16_t>(p.stdVStem));
        u16(rec, static_cast<uint16_t>(p.stdHStem));
        u16(rec, static_cast<uint32_t>(p.chars.size()));
        for (const CharDef& c : p.chars) {
            if (wideCodes) {
                u16(rec, c.code);
            } else {
                u8(rec, c.code);
            }
            if (proportional) u16(rec, c.setWidth);
            // Once one character has an ascii value, each of them needs the field; those without
            // fall back to their code.
            if (ascii) u8(rec, static_cast<uint32_t>(c.ascii >= 0 ? c.ascii : c.code));
            const uint32_t size = sizes.at(static_cast<size_t>(c.glyph));
            const uint32_t offset = offsets.at(static_cast<size_t>(c.glyph));
            if (wideSizes) {
                u16(rec, size);
            } else {
                u8(rec, size);
            }
            if (wideOffsets) {
                u24(rec, offset);
            } else {
                u16(rec, offset);
            }
        }
        // Offsets are kept relative to the physical section for now, as its place depends on the
        // logical records. The recorded size excludes the bitmap tables that follow the record.
        physOffsets.push_back(static_cast<uint32_t>(physicalSection.size()));
        physSizes.push_back(static_cast<uint32_t>(rec.size()));
        append(physicalSection, rec);
        for (const Bytes& t : tables) {
            append(physicalSection, t);
            maxTable = std::max(maxTable, static_cast<uint32_t>(t.size()));
        }
        maxPhys = std::max(maxPhys, static_cast<uint32_t>(rec.size()));
        maxSet = std::max(maxSet, setSize);
        // The largest sum of a record and its own tables, which may belong to another font than
        // maxPhys or maxSet, so it cannot be derived from those two.
        maxPhysSet = std::max(maxPhysSet, static_cast<uint32_t>(rec.size()) + setSize);
        maxBlue = std::max(maxBlue, static_cast<uint32_t>(p.blues.size()));
    }

    // Logical font records (the physical offsets are filled in below).
    std::vector<Bytes> logical;
    std::vector<size_t> physAt;
    uint32_t maxLogical = 0;
    for (const LogicalFontDef& l : def.logical) {
        Bytes rec;
        for (int32_t v : l.matrix) u24(rec, matrixEntry(v));
        uint8_t flags = 0;
        Bytes args;
        // Style 1 writes thickness and line join, style 2 only thickness; other values write
        // neither. The miter limit is present only for join 0, so the join bits also tell how long
        // the record is.
        if (l.style == 1) {
            flags |= 4 | (l.lineJoin & 3);
            if (l.thickness > 255) {
                flags |= 8;
                u16(args, l.thickness);
            } else {
                u8(args, l.thickness);
            }
            if (l.lineJoin == 0) {
                // Zero or less selects 0x20000; other values are limited to 0x10000 through
                // 0xFFFFFF, the most that fits 24 bits.
                int32_t m = l.miterLimit;
                if (m <= 0) {
                    m = 0x20000;
                } else if (m < 0x10000) {
                    m = 0x10000;
                } else if (m >= 0x1000000) {
                    m = 0xFFFFFF;
                }
                u24(args, static_cast<uint32_t>(m));
            }
        } else if (l.style == 2) {
            flags |= 16;
            if (l.thickness > 255) {
                flags |= 32;
                u16(args, l.thickness);
            } else {
                u8(args, l.thickness);
            }
        }
        if (!l.extraItems.empty()) flags |= 64;
        u8(rec, flags);
        append(rec, args);
        append(rec, l.extraItems);
        const uint32_t ps = physSizes.at(static_cast<size_t>(l.physical));
        // The physical record's size is split around its offset: the low 16 bits here, the high
        // byte after it.
        u16(rec, ps & 0xFFFF);
        physAt.push_back(rec.size());
        // Reserves the offset, which can be known only when all logical records have been sized.
        // Its fixed width means that filling it in later changes no length.
        u24(rec, 0);
        u8(rec, ps >> 16);
        maxLogical = std::max(maxLogical, static_cast<uint32_t>(rec.size()));
        logical.push_back(rec);
    }
    uint32_t logicalSize = 0;
    for (const Bytes& l : logical) logicalSize += static_cast<uint32_t>(l.size());

    // The directory is a 2-byte count and 5 bytes per logical font, directly after the 54-byte
    // header. Three logical fonts take 17 bytes, so their records start at 71.
    const uint32_t dirSize = 2 + 5 * static_cast<uint32_t>(def.logical.size());
    const uint32_t logicalOffset = 54 + dirSize;
    const uint32_t physicalOffset = logicalOffset + logicalSize;
    const uint32_t glyphOffset = physicalOffset + static_cast<uint32_t>(physicalSection.size());

    Bytes out(54, 0);
    std::memcpy(out.data(), "PFR0", 4);
    put16(out, 4, def.version);
    out[6] = 13;
    out[7] = 10;
    put16(out, 8, 54);
    put16(out, 10, dirSize);
    put16(out, 12, 54);
    put16(out, 14, maxLogical);
    put24(out, 16, logicalSize);
    put24(out, 19, logicalOffset);
    // Only the low 16 bits fit here; byte 41 holds the rest. A size of 70000 (0x11170) is stored
    // as 0x1170 and 1.
    put16(out, 22, maxPhys & 0xFFFF);
    put24(out, 24, static_cast<uint32_t>(physicalSection.size()));
    put24(out, 27, physicalOffset);
    put16(out, 30, maxGlyph);
    put24(out, 32, static_cast<uint32_t>(glyphSection.size()));
    put24(out, 35, glyphOffset);
    out[38] = static_cast<uint8_t>(maxBlue);
    out[39] = static_cast<uint8_t>(maxX);
    out[40] = static_cast<uint8_t>(maxY);
    out[41] = static_cast<uint8_t>(maxPhys >> 16);
    out[42] = def.colourFlags;
    put24(out, 43, maxTable);
    put24(out, 46, maxSet);
    put24(out, 49, maxPhysSet);
    put16(out, 52, static_cast<uint32_t>(def.physical.size()));

    layout.directory = 54;
    u16(out, static_cast<uint32_t>(def.logical.size()));
    // Directory entries hold offsets from the start of the file, in the order in which the records
    // are appended below.
    uint32_t at = logicalOffset;
    for (const Bytes& l : logical) {
        u16(out, static_cast<uint32_t>(l.size()));
        u24(out, at);
        layout.logicalOffsets.push_back(at);
        layout.logicalSizes.push_back(static_cast<uint32_t>(l.size()));
        at += static_cast<uint32_t>(l.size());
    }
    for (size_t i = 0; i < logical.size(); ++i) {
        // Patches a copy of the record with the file offset of its physical font, for which the
        // section offset is now known.
        Bytes l = logical[i];
        put24(l, physAt[i],
              physicalOffset + physOffsets.at(static_cast<size_t>(def.logical[i].physical)));
        append(out, l);
    }
    append(out, physicalSection);
    append(out, glyphSection);
    // The total counts the trailer itself: three bytes for this number and five for the closing
    // mark.
    const uint32_t total = static_cast<uint32_t>(out.size()) + 8;
    u24(out, total);
    for (char c : std::string("$PFR$")) u8(out, static_cast<uint8_t>(c));

    layout.logicalSection = logicalOffset;
    layout.physicalSection = physicalOffset;
    layout.glyphSection = glyphOffset;
    for (size_t i = 0; i < physOffsets.size(); ++i) {
        // Physical and logical offsets in the layout count from the start of the file, whereas
        // glyphOffsets stay relative to glyphSection; a caller has to add the two to find a
        // program.
        layout.physicalOffsets.push_back(physicalOffset + physOffsets[i]);
        layout.physicalSizes.push_back(physSizes[i]);
    }
    if (layoutOut) *layoutOut = layout;
    return out;
}

}  // namespace dsqtest
