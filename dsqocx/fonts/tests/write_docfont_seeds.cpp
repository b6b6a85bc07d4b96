// Writes the seed corpus of the dsq_fonts fuzz target into a folder:
// documents (the two headers, a font block, a resource block and a
// used-character set, as the harness takes them) and runs of selector bytes
// and records, all written by the viewer's own classes.
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "core/bitset.h"
#include "core/objects/graphicstate/fills.h"
#include "core/objects/graphicstate/pens.h"
#include "core/streams.h"
#include "core/testsupport/bytebuilder.h"
#include "fonts/docfontlist.h"
#include "fonts/fontstate.h"
#include "fonts/textstyle.h"

using namespace dsq;
using Bytes = std::vector<uint8_t>;
using testsupport::ByteBuilder;
using testsupport::SaveSeed;
using testsupport::Written;

namespace {

// The seed faces differ in name, weight and slant alone; the other descriptor fields stay fixed
// for all of them.
FontDescriptorC face(const char* name, int16_t weight, bool italic) {
    return FontDescriptorC(name, weight, italic, false, false, kCharSetAnsi, 2, 1, 5,
                           40 * kFixedOne);
}

// Builds a state that carries a font number instead of a description of its own: the descriptor
// stays default-constructed, and fontId is set afterwards because the constructor call takes no
// number.
FontStateC boundState(uint16_t fontId, Fixed size, Fixed angle) {
    FontStateC s(FontDescriptorC(), size, 0, angle, kFixedOne);
    s.fontId = fontId;
    return s;
}

// A count comes first, then each descriptor with a 16-bit word after it. The count is written by
// hand, so adding a face means raising the 3 as well. The long form changes the last word alone,
// from 2 to 0x8000.
Bytes fontBlock(bool longHeaders) {
    ByteBuilder b;
    b.u16(3);
    FontDescriptorC played = face("Test Sans PFR", 400, false);
    b.bytes(Written(played)).u16(1);
    FontDescriptorC bold = face("DejaVu Sans Bold", 700, false);
    b.bytes(Written(bold)).u16(0xFFFF);
    FontDescriptorC italic = face("Futura Medium Italic", 500, true);
    b.bytes(Written(italic)).u16(longHeaders ? 0x8000 : 2);
    return b.data();
}

Bytes resourceBlock() {
    ByteBuilder b;
    FontStateC first = boundState(0, 10 * kFixedOne, 0);
    FontStateC second = boundState(1, 12 * kFixedOne, 90 * kFixedOne);
    FontStateC third = boundState(2, 8 * kFixedOne, 0);
    FontStateC own(face("Liberation Sans", 400, false), 9 * kFixedOne, kFixedOne, 45 * kFixedOne,
                   kFixedOne / 2);
    PenResourceC pen(kPenDash, kFixedOne / 2, {10, 20, 30});
    FillResourceC fill;
    StyledPenResourceC styled;
    // The first state stands in the list twice, so seven objects give eight records and the block
    // holds a repeated one. The count comes from the array and follows any change to it.
    GraphicStateI* objects[] = {&first, &second, &third, &own, &pen, &fill, &styled, &first};
    b.u16(static_cast<uint16_t>(std::size(objects)));
    for (GraphicStateI* o : objects) b.u16(o->classTag).bytes(Written(*o));
    return b.data();
}

Bytes document(bool longHeaders) {
    ByteBuilder b;
    if (longHeaders) {
        // Each header starts with its own byte length: 10 covers three 16-bit words and one 32-bit
        // word, 8 covers two words and one 32-bit word. In the short form the lengths are 6 and 4,
        // for three and two words.
        b.u16(10).u16(8).u16(8).u16(1).u32(0).u16(8).u16(3).u16(4).u32(0);
    } else {
        b.u16(6).u16(8).u16(8).u16(1).u16(4).u16(3).u16(2);
    }
    const Bytes fonts = fontBlock(longHeaders);
    const Bytes resources = resourceBlock();
    // Both blocks are built first because a 16-bit byte length goes before each one, so neither
    // may exceed 65535 bytes.
    b.u16(static_cast<uint16_t>(fonts.size())).bytes(fonts);
    b.u16(static_cast<uint16_t>(resources.size())).bytes(resources);
    BitSetC used(longHeaders ? 8 : 256);
    // Every third bit is set, lowest bit first within a byte: bits 0, 3 and 6 make the first byte
    // 0x49, and bits 9, 12 and 15 make the second 0x92.
    for (int c = 0; c < used.BitCount(); c += 3) used.Bytes()[c / 8] |= uint8_t(1 << (c % 8));
    b.bytes(Written(used));
    return b.data();
}

Bytes recordRun() {
    ByteBuilder b;
    FontStateC own(face("Liberation Serif", 400, true), 11 * kFixedOne, 0, 450 * kFixedOne,
                   kFixedOne);
    FontStateC bound = boundState(3, 14 * kFixedOne, 0);
    // Each record follows its selector byte. Selectors 0 and 3 both lead a font state, one with a
    // full descriptor and one bound by number.
    b.u8(0).bytes(Written(own)).u8(3).bytes(Written(bound));
    FontDescriptorC d = face("DejaVu Sans Mono", 400, false);
    b.u8(1).bytes(Written(d));
    TextStyleC style;
    style.fontState = own;
    style.textColour = {1, 2, 3};
    style.backColour = {255, 255, 0};
    style.name = "Reviewer";
    style.styleValue = 7;
    style.styleFlags = 0x0B;
    b.u8(2).bytes(Written(style));
    return b.data();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    // The chain stops at the first seed that can't be saved, and the exit code is then 1; wrong
    // usage gives 2.
    const bool ok = SaveSeed(folder, "document", document(false)) &&
                    SaveSeed(folder, "document-long-headers", document(true)) &&
                    SaveSeed(folder, "empty-headers",
                             ByteBuilder().u16(6).fill(6, 0).u16(4).fill(4, 0).data()) &&
                    SaveSeed(folder, "records", recordRun());
    return ok ? 0 : 1;
}
