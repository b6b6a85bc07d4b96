// Annotation objects from outside bytes: a creation block through the
// export, or a whole record as the annotation file and the private
// clipboard format hand it to the object store, then every operation of
// the store on what was made (description, bounds, hit tests, attributes,
// move, resize, rotation, mirroring, painting), the selection's frame and
// handles, and the undo of every change (which must give the record back
// byte for byte) under a view of the input's sizes. The first 24 bytes are the parameters:
//   0 u8 mode (bit 0 raw record, 1 physical size, 2 virtual size,
//     3 a user-defined type 4097), 1 u8 attribute, 2 i16 degrees,
//   4 i32 physical width, 8 i32 physical height, 12 i16 virtual width,
//   14 i16 virtual height, 16 i16 dx, 18 i16 dy, 20 u32 attribute value;
// the rest is the block or the record.
#include <markup/mkp.h>
#include <win/gdi.h>
#include <win/user.h>

#include <QGuiApplication>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/handle.h"
#include "engine/memory.h"
#include "engine/record.h"
#include "engine/selection.h"
#include "engine/store.h"
#include "engine/undo.h"
#include "engine/view.h"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

template <class T>
T get(const uint8_t* data, size_t offset) {
    T value;
    std::memcpy(&value, data + offset, sizeof value);
    return value;
}

// The user-defined type's callbacks touch the record within its length.
void userPaint(MKP_annotation_handle, win::HDC, uint32_t, void* record) {
    const auto* r = static_cast<const uint8_t*>(record);
    volatile uint8_t last = r[mkp::MKP_rec_length(r) - 1];
    (void)last;
}
int32_t userHit(MKP_annotation_handle, uint32_t, void* record, win::POINT) {
    return static_cast<const uint8_t*>(record)[mkp::kOffReady];
}
void userBounds(MKP_annotation_handle, uint32_t, void*, win::RECT* device) {
    device->right = device->left + 10;
    device->bottom = device->top + 10;
}
int32_t userAttributeGet(MKP_annotation_handle, uint32_t, void*, uint16_t attribute,
                         uintptr_t* value) {
    *value = attribute;
    return attribute < 3;
}

int32_t clamped(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

constexpr size_t kParameters = 24;
constexpr uint16_t kUserCode = 4097;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace mkp;
    static QGuiApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "fuzz_mkp_objects";
        static char* argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
    if (size < kParameters + 6) return 0;
    const uint8_t mode = data[0];
    const uint16_t attribute = data[1];
    const int16_t degrees = get<int16_t>(data, 2);
    const int16_t dx = get<int16_t>(data, 16), dy = get<int16_t>(data, 18);
    const uint32_t value = get<uint32_t>(data, 20);
    const uint8_t* body = data + kParameters;
    const size_t bodySize = size - kParameters;

    const MKP_error_code made = ::MKP_annotation_create();
    if (made <= 0) return 0;
    const auto handle = MKP_annotation_handle(made);
    Annotation* ann = MKP_annotation_block(handle);
    if (mode & 2) MKP_view_physical_size_set(ann, get<int32_t>(data, 4), get<int32_t>(data, 8));
    if (mode & 4) MKP_view_virtual_size_set(ann, get<int16_t>(data, 12), get<int16_t>(data, 14));
    if (mode & 8) {
        MKP_user_object_type type{};
        type.code = kUserCode;
        type.paint = userPaint;
        type.hit_test = userHit;
        type.bounds_get = userBounds;
        type.attribute_get = userAttributeGet;
        check(MKP_annotation_user_object_add(handle, &type) == MKP_SUCCESS);
    }

    MKP_error_code id;
    if (mode & 1) {
        // A record as a reader hands it over: its length field is its size.
        if (bodySize > UINT32_MAX) return 0;
        auto* record = static_cast<uint8_t*>(MKP_mem_alloc(bodySize));
        check(record != nullptr);
        std::memcpy(record, body, bodySize);
        MKP_rec_put<uint32_t>(record, kOffLength, uint32_t(bodySize));
        id = MKP_store_add_with_id(ann, record, get<uint32_t>(data, 20));
        if (id < 0) MKP_mem_free(record);
    } else {
        // A caller's block: at least what the export reads, and a
        // user-defined record no longer than the bytes there are.
        std::vector<uint8_t> block(std::max<size_t>(bodySize, 34));
        std::memcpy(block.data(), body, bodySize);
        if (get<uint16_t>(block.data(), 4) > 4096) {
            const uint32_t length = get<uint32_t>(block.data(), 0);
            if (length > block.size())
                MKP_rec_put<uint32_t>(block.data(), 0, uint32_t(block.size()));
        }
        if (MKP_block_size(ann, block.data(), 34) > block.size()) {
            ::MKP_annotation_destroy(handle);
            return 0;
        }
        id = MKP_object_create_indirect(handle, block.data());
    }

    if (id >= 0) {
        const auto object = uint32_t(id);
        uint32_t descSize = 0;
        if (MKP_object_desc_size(handle, object, &descSize) == MKP_SUCCESS) {
            check(descSize >= 6 && descSize <= (1u << 20) + bodySize);
            std::vector<uint8_t> desc(descSize);
            MKP_rec_put<uint32_t>(desc.data(), 0, descSize);
            check(MKP_object_desc_get(handle, object, desc.data()) == MKP_SUCCESS);
            check(get<uint16_t>(desc.data(), 4) == MKP_store_code_get(ann, object));
        }
        win::RECT bounds{};
        if (MKP_store_bounds_get(ann, object, &bounds) == MKP_SUCCESS) {
            MKP_store_hit_test(ann, {bounds.left, bounds.top});
            MKP_store_hit_test(
                ann, {bounds.left / 2 + bounds.right / 2, bounds.top / 2 + bounds.bottom / 2});
        }
        win::SIZE extent{};
        MKP_store_pen_extent_get(ann, object, &extent);
        uintptr_t got = 0;
        MKP_store_attribute_get(ann, object, attribute, &got);
        if (attribute != MKP_ATTRIBUTE_BITMAP && attribute != MKP_ATTRIBUTE_TEXT &&
            attribute != MKP_ATTRIBUTE_FONT) {
            MKP_store_attribute_set(ann, object, attribute, value);
        }

        win::HDC screen = win::GetDC(win::HWND());
        win::HDC dc = win::CreateCompatibleDC(screen);
        win::HBITMAP bitmap = win::CreateCompatibleBitmap(screen, 48, 48);
        win::ReleaseDC(win::HWND(), screen);
        win::HGDIOBJ previous = win::SelectObject(dc, bitmap);
        MKP_store_paint_all(ann, dc);

        // The changes below are recorded as one group; taking it back gives
        // the record as it was.
        const uint32_t length = MKP_store_record_length(ann, object);
        std::vector<uint8_t> before(length);
        MKP_store_record_read(ann, object, before.data());
        const uint32_t kinds[] = {MKP_UNDO_MOVED, MKP_UNDO_RESIZED, MKP_UNDO_ROTATED,
                                  MKP_UNDO_MIRRORED, MKP_UNDO_FLIPPED};
        auto record = [&](int step) {
            check(MKP_undo_record_add(ann, kinds[step], object, step > 0) == MKP_SUCCESS);
        };
        check(MKP_sel_add(ann, object) == MKP_SUCCESS);
        MKP_sel_draw_all(ann, dc);
        uint16_t kind = 0;
        MKP_sel_cursor_kind(ann, {bounds.left, bounds.top}, &kind);
        MKP_sel_cursor_kind(ann, {dx, dy}, &kind);
        check(kind <= 10);

        record(0);
        MKP_store_move(ann, object, {dx, dy});
        record(1);
        const win::RECT wanted{
            clamped(int64_t(bounds.left) + dx), clamped(int64_t(bounds.top) + dy),
            clamped(int64_t(bounds.right) - dx), clamped(int64_t(bounds.bottom) - dy)};
        MKP_store_resize(ann, object, &wanted);
        const double r = degrees * 3.14159 / 180;
        record(2);
        MKP_store_rotate(ann, object, degrees, std::cos(r), std::sin(r), {dx, dy}, {0, 0});
        record(3);
        MKP_store_mirror(ann, object, dx);
        record(4);
        MKP_store_flip(ann, object, dy);
        MKP_store_paint_all(ann, dc);
        MKP_sel_draw_all(ann, dc);
        check(MKP_undo_step(ann, win::HWND()) == MKP_SUCCESS);
        check(MKP_undo_count(ann) == 0);
        check(MKP_store_record_length(ann, object) == length);
        std::vector<uint8_t> after(length);
        MKP_store_record_read(ann, object, after.data());
        check(after == before);
        MKP_sel_deselect_one(ann, win::HWND(), object);

        win::SelectObject(dc, previous);
        win::DeleteObject(bitmap);
        win::DeleteDC(dc);
        MKP_object_type_get(handle, object, nullptr);
        check(MKP_store_delete(ann, object) == MKP_SUCCESS);
    }
    check(::MKP_annotation_destroy(handle) == MKP_SUCCESS);
    return 0;
}
