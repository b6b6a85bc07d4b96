// Writes the seed corpus of fuzz_mkp_objects into the folder named: 24
// bytes of parameters, then a creation block of a built-in type or the
// record the store holds for it, or a user-defined record, under several
// views.
#include <markup/mkp.h>

#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/handle.h"
#include "engine/memory.h"
#include "engine/store.h"
#include "mkp_test.h"

namespace {

// Lays the arguments out back to back in host byte order: mode at 0, attribute at 1, degrees at 2,
// pw and ph at 4 and 8, the four 16-bit values at 12 to 18 and value at 20, which fills the 24
// bytes without gaps. Among the seeds main writes, bit 1 of mode is set exactly for those whose
// body is a store record, and bit 8 for the user-defined ones.
std::vector<uint8_t> parameters(uint8_t mode, uint8_t attribute, int16_t degrees, int32_t pw,
                                int32_t ph, int16_t vw, int16_t vh, int16_t dx, int16_t dy,
                                uint32_t value) {
    std::vector<uint8_t> p(24);
    // The casts implied here copy raw bytes without a bounds check, so at + n must stay within 24.
    auto put = [&p](size_t at, const void* v, size_t n) { std::memcpy(p.data() + at, v, n); };
    p[0] = mode;
    p[1] = attribute;
    put(2, &degrees, 2);
    put(4, &pw, 4);
    put(8, &ph, 4);
    put(12, &vw, 2);
    put(14, &vh, 2);
    put(16, &dx, 2);
    put(18, &dy, 2);
    put(20, &value, 4);
    return p;
}

// The source must not lie inside the vector it is added to, as insert may not take a range from
// its own container.
void append(std::vector<uint8_t>& to, const void* bytes, size_t n) {
    const auto* b = static_cast<const uint8_t*>(bytes);
    to.insert(to.end(), b, b + n);
}

// Replaces a file of the same name, but fopen makes no folders, so the folder has to exist
// already.
bool write(const std::string& folder, const char* name, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The close comes first in the expression so that it runs even after a short write. Its result
    // counts because buffered bytes may reach the disk only then.
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    // Has to precede the QGuiApplication, whose constructor picks the platform plugin. The final 1
    // overrides a value already in the environment, so no display is needed.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    const std::string folder = argv[1];
    // A failed write clears this but lets the remaining seeds be written, since &= still evaluates
    // its right side. Failing to make an object or copy its record ends the program at once
    // instead.
    bool ok = true;

    // Kept beyond this seed: the same block is passed to MKP_object_create_indirect below to make
    // record-ellipse.
    const MKP_indirect_block plain = mkptest::corners(MKP_OBJECT_ELLIPSE, 4, 4, 40, 30);
    std::vector<uint8_t> seed = parameters(0, 1, 90, 0, 0, 0, 0, 3, -2, 0x00FF00);
    append(seed, &plain, sizeof plain);
    ok &= write(folder, "block-ellipse", seed);

    const MKP_indirect_block wide = mkptest::corners(MKP_OBJECT_ELLIPSE, -20, 300, 2000, -50);
    // Mode 6 goes with a second size of 425 x 550, half of 850 x 1100 in both directions. The
    // block itself has negative coordinates and corners far apart.
    seed = parameters(2 | 4, 6, -45, 850, 1100, 425, 550, -8, 8, 3);
    append(seed, &wide, sizeof wide);
    ok &= write(folder, "block-ellipse-views", seed);

    // Blocks of the two-point types: a Line right to left, an Arrow, a
    // Rectangle.
    struct Named {
        const char* name;
        uint16_t code;
    };
    for (const Named& n :
         {Named{"block-line", MKP_OBJECT_LINE}, Named{"block-arrow", MKP_OBJECT_ARROW},
          Named{"block-rectangle", MKP_OBJECT_RECTANGLE}}) {
        const MKP_indirect_block b = mkptest::corners(n.code, 300, 40, 20, 200);
        seed = parameters(0, 2, 45, 0, 0, 0, 0, 5, 5, 0x0000FF);
        append(seed, &b, sizeof b);
        ok &= write(folder, n.name, seed);
    }

    // The record the store keeps for an opaque, hatched, thick Ellipse.
    const MKP_error_code made = MKP_annotation_create();
    // A positive result doubles as the annotation's handle, so zero counts as failure here, while
    // the object ids below are accepted from zero up.
    if (made <= 0) return 1;
    const auto handle = MKP_annotation_handle(made);
    // The three settings must come before the create call, because the record copied afterwards is
    // meant to carry them.
    MKP_object_mode_set_next(handle, MKP_PAINT_OPAQUE);
    MKP_object_pattern_set_next(handle, 3);
    MKP_object_line_thickness_set_next(handle, 5);
    const MKP_error_code id = MKP_object_create_indirect(handle, &plain);
    mkp::Annotation* ann = mkp::MKP_annotation_block(handle);
    // The sign is tested before the cast: a negative error code turned into uint32_t would become
    // a huge id.
    uint8_t* record = id >= 0 ? mkp::MKP_store_record_copy(ann, uint32_t(id)) : nullptr;
    if (record == nullptr) return 1;
    seed = parameters(1, 5, 180, 0, 0, 0, 0, 100, 0, 7);
    // The copy carries no length of its own, so the store is asked for it under the same id.
    append(seed, record, mkp::MKP_store_record_length(ann, uint32_t(id)));
    ok &= write(folder, "record-ellipse", seed);
    // The copy belongs to this program and is released with the library's own function, once
    // append has put its bytes into the seed.
    mkp::MKP_mem_free(record);
    // Set before the loop, so that it is in place when the Arrow is created.
    MKP_object_arrow_set_next(handle, 30, 3);
    for (const Named& n :
         {Named{"record-line", MKP_OBJECT_LINE}, Named{"record-arrow", MKP_OBJECT_ARROW},
          Named{"record-rectangle", MKP_OBJECT_RECTANGLE}}) {
        // These corners run left to right and upwards, from (10, 60) to (90, 5), the reverse of
        // the block seeds above in both directions.
        const MKP_indirect_block b = mkptest::corners(n.code, 10, 60, 90, 5);
        const MKP_error_code made2 = MKP_object_create_indirect(handle, &b);
        uint8_t* r = made2 >= 0 ? mkp::MKP_store_record_copy(ann, uint32_t(made2)) : nullptr;
        if (r == nullptr) return 1;
        seed = parameters(1, 5, 90, 0, 0, 0, 0, 7, -7, 3);
        append(seed, r, mkp::MKP_store_record_length(ann, uint32_t(made2)));
        ok &= write(folder, n.name, seed);
        mkp::MKP_mem_free(r);
    }
    // A Hot Spot dragged up and to the left, as a block and as a record.
    const MKP_indirect_block spot = mkptest::corners(MKP_OBJECT_HOT_SPOT, 90, 60, 10, 5);
    // The body is the block as it stands; the same block then makes the object for
    // record-hot-spot.
    seed = parameters(0, 1, 270, 0, 0, 0, 0, -3, 9, 0);
    append(seed, &spot, sizeof spot);
    ok &= write(folder, "block-hot-spot", seed);
    const MKP_error_code spotId = MKP_object_create_indirect(handle, &spot);
    uint8_t* spotRecord = spotId >= 0 ? mkp::MKP_store_record_copy(ann, uint32_t(spotId)) : nullptr;
    if (spotRecord == nullptr) return 1;
    seed = parameters(1, 3, 45, 0, 0, 0, 0, 11, 4, 0);
    append(seed, spotRecord, mkp::MKP_store_record_length(ann, uint32_t(spotId)));
    ok &= write(folder, "record-hot-spot", seed);
    mkp::MKP_mem_free(spotRecord);
    // The point-list types: a block of five points and the record made of it.
    for (const Named& n :
         {Named{"polygon", MKP_OBJECT_POLYGON}, Named{"polyline", MKP_OBJECT_POLYLINE},
          Named{"freehand", MKP_OBJECT_FREEHAND}}) {
        // Five x, y pairs. The last repeats the first, so the outline is closed, and the fourth
        // has a negative x.
        const int32_t xy[10] = {10, 10, 200, 30, 150, 180, -20, 90, 10, 10};
        // A 10-byte head and 40 bytes of points make 50, the value that goes into the size field.
        std::vector<uint8_t> b(10 + sizeof xy);
        const uint32_t size = uint32_t(b.size());
        const int32_t count = 5;
        // The head is packed: size at 0, code at 4, count at 6 and points from 10. The count is
        // therefore not on a 4-byte boundary, and memcpy writes it without needing alignment.
        std::memcpy(b.data(), &size, 4);
        std::memcpy(b.data() + 4, &n.code, 2);
        std::memcpy(b.data() + 6, &count, 4);
        std::memcpy(b.data() + 10, xy, sizeof xy);
        seed = parameters(0, 2, 45, 0, 0, 0, 0, 5, 5, 0x0000FF);
        append(seed, b.data(), b.size());
        // The joined name is a temporary that lives until the end of the full expression, so the
        // pointer stays valid throughout the call.
        ok &= write(folder, (std::string("block-") + n.name).c_str(), seed);
        const MKP_error_code made3 = MKP_object_create_indirect(handle, b.data());
        uint8_t* r = made3 >= 0 ? mkp::MKP_store_record_copy(ann, uint32_t(made3)) : nullptr;
        if (r == nullptr) return 1;
        seed = parameters(1, 5, 90, 0, 0, 0, 0, 7, -7, 3);
        append(seed, r, mkp::MKP_store_record_length(ann, uint32_t(made3)));
        ok &= write(folder, (std::string("record-") + n.name).c_str(), seed);
        mkp::MKP_mem_free(r);
    }
    // A Highlighter dragged up and to the left, as a block and as the record
    // the store keeps for it.
    const MKP_indirect_block marker = mkptest::corners(MKP_OBJECT_HIGHLIGHTER, 250, 120, 30, 40);
    seed = parameters(0, 2, 90, 0, 0, 0, 0, 4, -6, 0x00FFFF);
    append(seed, &marker, sizeof marker);
    ok &= write(folder, "block-highlighter", seed);
    const MKP_error_code markerId = MKP_object_create_indirect(handle, &marker);
    uint8_t* markerRecord =
        markerId >= 0 ? mkp::MKP_store_record_copy(ann, uint32_t(markerId)) : nullptr;
    if (markerRecord == nullptr) return 1;
    // Carries the same two sizes as block-ellipse-views, but with neither 2 nor 4 in the mode.
    seed = parameters(1, 5, 180, 850, 1100, 425, 550, -5, 3, 0);
    append(seed, markerRecord, mkp::MKP_store_record_length(ann, uint32_t(markerId)));
    ok &= write(folder, "record-highlighter", seed);
    mkp::MKP_mem_free(markerRecord);
    // The types that name resources: Text, Sticky Note, Stamp, Button (two
    // corners) and Sound (a position), as blocks and as the records made of
    // them with a text that wraps.
    MKP_object_text_set_next(handle, "Seeds of text\r\nthat wrap\tand tab");
    for (const Named& n :
         {Named{"text", MKP_OBJECT_TEXT}, Named{"sticky-note", MKP_OBJECT_STICKY_NOTE},
          Named{"stamp", MKP_OBJECT_STAMP}, Named{"button", MKP_OBJECT_BUTTON},
          Named{"sound", MKP_OBJECT_SOUND}}) {
        std::vector<uint8_t> b;
        // Sound takes a block with one position instead of two corners. Both shapes end up as
        // bytes in b, so the steps after this branch are the same for all five types.
        if (n.code == MKP_OBJECT_SOUND) {
            MKP_indirect_position p{};
            p.size = sizeof p;
            p.code = n.code;
            p.x = 40;
            p.y = 25;
            append(b, &p, sizeof p);
        } else {
            const MKP_indirect_block c = mkptest::corners(n.code, 120, 90, 10, 5);
            append(b, &c, sizeof c);
        }
        seed = parameters(0, 1, 90, 0, 0, 0, 0, 6, -4, 0x0000FF);
        append(seed, b.data(), b.size());
        ok &= write(folder, (std::string("block-") + n.name).c_str(), seed);
        const MKP_error_code made4 = MKP_object_create_indirect(handle, b.data());
        uint8_t* r = made4 >= 0 ? mkp::MKP_store_record_copy(ann, uint32_t(made4)) : nullptr;
        if (r == nullptr) return 1;
        // Mode 5 marks a record and adds bit 4, here with a second size of 2000 x 2000 while the
        // first stays 0 x 0.
        seed = parameters(1 | 4, 2, -30, 0, 0, 2000, 2000, 7, 7, 0xC0C0C0);
        append(seed, r, mkp::MKP_store_record_length(ann, uint32_t(made4)));
        ok &= write(folder, (std::string("record-") + n.name).c_str(), seed);
        mkp::MKP_mem_free(r);
    }
    // Not earlier, since handle and ann serve every record above. The user-defined seeds are built
    // by hand and need no annotation.
    MKP_annotation_destroy(handle);

    // A user-defined record of 20 bytes, as a block and as a record.
    uint8_t user[20] = {};
    // The length, 20, fills bytes 0 to 3 and counts itself; the code follows at 4. Apart from
    // these two fields only byte 12 is not zero.
    const uint32_t length = sizeof user;
    const uint16_t code = 4097;
    std::memcpy(user, &length, 4);
    std::memcpy(user + 4, &code, 2);
    user[12] = 1;
    seed = parameters(8, 2, 30, 0, 0, 0, 0, 1, 1, 0);
    append(seed, user, sizeof user);
    ok &= write(folder, "block-user", seed);
    // Only the mode byte changes, from 8 to 9, so both files hold the same 20-byte body behind
    // otherwise equal parameters.
    seed[0] = 8 | 1;
    ok &= write(folder, "record-user", seed);
    return ok ? 0 : 1;
}
