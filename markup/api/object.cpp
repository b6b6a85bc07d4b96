// The exports that act on single objects: creation from blocks,
// descriptions, hit tests, types, locks and tags.
#include <markup/mkp.h>

#include "api/checks.h"
#include "engine/memory.h"
#include "engine/record.h"
#include "engine/store.h"
#include "engine/undo.h"
#include "engine/view.h"

using namespace mkp;
using namespace mkp::api;

namespace {

// What every creation block is read for at least.
constexpr size_t kBlockProbe = 34;

// Reads the caller's block in two stages, since its length is not known until its head has been
// read: first kBlockProbe bytes, then the size worked out from the fields. Both indirect creation
// exports end here and differ only in the id they pass.
MKP_error_code createFromBlock(MKP_annotation_handle annotation, uint32_t id, const void* block) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    if (!checkRead(block, kBlockProbe)) return MKP_ERR_POINTER_INVALID;
    // A longer block (points, a user-defined record) is read whole, as far
    // as its own size field says: a point list whose count is negative or
    // whose points run past the size field, and a user-defined record
    // shorter than the record header, are refused.
    const auto* bytes = static_cast<const uint8_t*>(block);
    // The fields are taken by byte offset: the size at 0, the object code at 4 and, for point
    // lists, the count at 6, with the points starting at 10. All of them lie inside the 34 bytes
    // already tested.
    const uint32_t sizeField = MKP_rec_get<uint32_t>(bytes, 0);
    const uint16_t code = MKP_rec_get<uint16_t>(bytes, 4);
    if (code == MKP_OBJECT_POLYGON || code == MKP_OBJECT_POLYLINE || code == MKP_OBJECT_FREEHAND) {
        const int32_t count = MKP_rec_get<int32_t>(bytes, 6);
        // Three points need 10 + 8 * 3 = 34 bytes. The sum is made in 64 bits because a count of
        // 0x20000000 would wrap to 10 in 32 bits. The negative test must stay first: a count of -1
        // turned into uint64_t would make the sum wrap to 2, and nearly every size field would
        // pass.
        if (count < 0 || sizeField < 10 + 8 * uint64_t(count)) return MKP_ERR_BLOCK_TOO_SMALL;
    } else if (code > kLastReservedCode && sizeField < kHeaderSize) {
        return MKP_ERR_BLOCK_TOO_SMALL;
    }
    const uint32_t size = MKP_block_size(ann, bytes, kBlockProbe);
    // The second test is needed only for blocks longer than the probe; the shorter ones were
    // covered by the first. It must come before the creation call, which gets only the pointer and
    // no length.
    if (size > kBlockProbe && !checkRead(block, size)) return MKP_ERR_POINTER_INVALID;
    return MKP_store_create_indirect(ann, id, bytes);
}

}  // namespace

extern "C" {

// Runs the interactive creation at the given point, stores the finished record and notes it for
// undo. The answer is the new object's id, a negative error, or MKP_SUCCESS when nothing was
// stored.
MKP_error_code MKP_object_create(MKP_annotation_handle annotation, win::HWND host, uint16_t code,
                                 win::POINT* point) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    if (!checkWindow(host)) return MKP_ERR_INVALID_WINDOW;
    // Any answer other than success is reported as MKP_ERR_OBJECT_CODE_INVALID, so the exact
    // reason does not reach the caller.
    if (MKP_store_code_valid(ann, code) != MKP_SUCCESS) return MKP_ERR_OBJECT_CODE_INVALID;
    if (!checkRead(point, sizeof *point)) return MKP_ERR_POINTER_INVALID;
    // From the creation call until MKP_store_add succeeds, this function has to free the record.
    // Each early return after a record exists must release it, as the two below do.
    uint8_t* record = nullptr;
    const MKP_error_code made =
        MKP_store_create_interactive(ann, host, code, windowPoint(ann, host, *point), &record);
    if (made < 0) return made;
    if (record == nullptr) return MKP_SUCCESS;  // a Redaction: burnt in, nothing stored
    // A creation of the type that was running already leaves the record
    // unfinished: nothing to store.
    if (code <= kLastReservedCode && !MKP_rec_ready(record)) {
        MKP_mem_free(record);
        return MKP_ERR_STATE_INVALID;
    }
    const MKP_error_code id = MKP_store_add(ann, record);
    // Ids and errors share one return value, and only negative values are errors. The record was
    // not taken in that case, so it is freed here.
    if (id < 0) {
        MKP_mem_free(record);
        return id;
    }
    // The undo entry names the object by its id, so it can be made only after the store has given
    // one out.
    MKP_undo_record_add(ann, MKP_UNDO_CREATED, uint32_t(id), 0);
    if (code > kLastReservedCode) {
        // An object with a user-defined code is painted at once, with clip_to_paint_rect at 0 for
        // that one call. The flag must go back to 1 afterwards on every path, so no return may be
        // added in between.
        ann->clip_to_paint_rect = 0;
        {
            // The inner block ends the life of h before the flag is set back. Without a device
            // context the painting is skipped, but the object stays stored and its id is still
            // returned.
            MKP_host_dc h(ann, host);
            if (h.dc) MKP_store_paint_one(ann, h.dc, uint32_t(id));
        }
        ann->clip_to_paint_rect = 1;
    }
    return id;
}

MKP_error_code MKP_object_create_indirect(MKP_annotation_handle annotation, const void* block) {
    // kNewId stands in the place of a caller's id; the variant below passes the id it was given.
    return createFromBlock(annotation, kNewId, block);
}

MKP_error_code MKP_object_create_indirect_id(MKP_annotation_handle annotation, uint32_t id,
                                             const void* block) {
    return createFromBlock(annotation, id, block);
}

MKP_error_code MKP_object_desc_size(MKP_annotation_handle annotation, uint32_t id, uint32_t* size) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    if (!MKP_store_exists(ann, id)) return MKP_ERR_OBJECT_ID_INVALID;
    if (!checkWrite(size, sizeof *size)) return MKP_ERR_POINTER_INVALID;
    uint32_t needed = 0;
    MKP_error_code result = MKP_store_desc_size(ann, id, &needed);
    // The size goes through a local, so the caller's variable keeps its old value when the query
    // fails.
    if (result == MKP_SUCCESS) *size = needed;
    return result;
}

MKP_error_code MKP_object_desc_get(MKP_annotation_handle annotation, uint32_t id, void* block) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    if (!MKP_store_exists(ann, id)) return MKP_ERR_OBJECT_ID_INVALID;
    uint32_t needed = 0;
    // The size is asked for first, so that the caller's block can be tested for exactly as many
    // bytes as the description needs.
    if (MKP_error_code e = MKP_store_desc_size(ann, id, &needed); e != MKP_SUCCESS) return e;
    if (!checkWrite(block, needed)) return MKP_ERR_POINTER_INVALID;
    return MKP_store_desc_get(ann, id, static_cast<uint8_t*>(block));
}

MKP_error_code MKP_object_get(MKP_annotation_handle annotation, win::HWND host, win::POINT* point) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    if (!checkWindow(host)) return MKP_ERR_INVALID_WINDOW;
    if (!checkRead(point, sizeof *point)) return MKP_ERR_POINTER_INVALID;
    // The hit test works in logical units, so the client point is converted first. Its result is
    // returned unchanged; MKP_object_activate_point reads a negative one as an error and anything
    // else as an id.
    return MKP_store_hit_test(ann, windowPoint(ann, host, *point));
}

MKP_error_code MKP_object_activate(MKP_annotation_handle annotation, win::HWND host, uint32_t id) {
    return onWindow(annotation, host, [&](Annotation* ann) {
        if (!MKP_store_exists(ann, id)) return MKP_ERR_OBJECT_ID_INVALID;
        // An object whose code has nothing to activate is told apart from one whose activation was
        // tried and failed: the first gets MKP_ERR_NO_OBJECT_TRIGGER, the second, when
        // MKP_store_activate answers 0, MKP_ERR_ACTIVATION_FAILED.
        if (!MKP_code_activates(MKP_store_code_get(ann, id))) return MKP_ERR_NO_OBJECT_TRIGGER;
        return MKP_store_activate(ann, host, id) != 0 ? MKP_SUCCESS : MKP_ERR_ACTIVATION_FAILED;
    });
}

MKP_error_code MKP_object_activate_point(MKP_annotation_handle annotation, win::HWND host,
                                         win::POINT* point) {
    // The checks of handle, window and point are left to MKP_object_get, whose negative answers
    // are passed on. Id 0 is not an error here.
    const MKP_error_code id = MKP_object_get(annotation, host, point);
    if (id < 0) return id;
    return MKP_object_activate(annotation, host, uint32_t(id));
}

MKP_error_code MKP_object_type_get(MKP_annotation_handle annotation, uint32_t id, uint16_t* code) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    if (!MKP_store_exists(ann, id)) return MKP_ERR_OBJECT_ID_INVALID;
    if (!checkWrite(code, sizeof *code)) return MKP_ERR_POINTER_INVALID;
    *code = MKP_store_code_get(ann, id);
    return MKP_SUCCESS;
}

MKP_error_code MKP_object_lock_set(MKP_annotation_handle annotation, uint32_t id, uint16_t lock) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    if (!MKP_store_exists(ann, id)) return MKP_ERR_OBJECT_ID_INVALID;
    return MKP_store_lock_set(ann, id, lock);
}

MKP_error_code MKP_object_lock_get(MKP_annotation_handle annotation, uint32_t id, uint16_t* lock) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    if (!MKP_store_exists(ann, id)) return MKP_ERR_OBJECT_ID_INVALID;
    // The pointer is tested before the store gets it, because MKP_store_lock_get is handed the
    // caller's variable directly.
    if (!checkWrite(lock, sizeof *lock)) return MKP_ERR_POINTER_INVALID;
    return MKP_store_lock_get(ann, id, lock);
}

MKP_error_code MKP_object_tag_set(MKP_annotation_handle annotation, uint32_t id, uint32_t tag) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    if (!MKP_store_exists(ann, id)) return MKP_ERR_OBJECT_ID_INVALID;
    return MKP_store_tag_set(ann, id, tag);
}

MKP_error_code MKP_object_tag_get(MKP_annotation_handle annotation, uint32_t id, uint32_t* tag) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    if (!MKP_store_exists(ann, id)) return MKP_ERR_OBJECT_ID_INVALID;
    if (!checkWrite(tag, sizeof *tag)) return MKP_ERR_POINTER_INVALID;
    return MKP_store_tag_get(ann, id, tag);
}

}  // extern "C"
