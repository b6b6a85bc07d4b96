// Creating objects (interactively, from creation blocks), describing them,
// and the lengths of records and blocks by object code.
#include <cstring>

#include "engine/handle.h"
#include "engine/memory.h"
#include "engine/record.h"
#include "engine/store.h"
#include "engine/view.h"
#include "objects/types.h"

namespace mkp {

namespace {

bool isUserCode(uint16_t code) {
    return code > kLastReservedCode;
}

// A prepared record of a built-in type: the header, the type's fields from
// the next attributes. Null and *error when that fails.
uint8_t* prepareRecord(Annotation* ann, const MKP_object_type& type, MKP_error_code* error) {
    // The record starts out zeroed, so a field that `prepare` leaves alone reads as 0.
    auto* rec = static_cast<uint8_t*>(MKP_mem_alloc_zero(type.record_size));
    if (rec == nullptr) {
        *error = MKP_ERR_OUT_OF_MEMORY;
        return nullptr;
    }
    MKP_rec_header(rec, type.record_size, type.code, ann->current_lock);
    // The header is already written when `prepare` runs. A type without one gets a record with
    // only the header filled in.
    if (type.prepare != nullptr) {
        if (MKP_error_code e = type.prepare(ann, rec); e != MKP_SUCCESS) {
            MKP_mem_free(rec);
            *error = e;
            return nullptr;
        }
    }
    return rec;
}

// A copy of a user-defined record in engine memory, with the current lock
// (and tag 0 when asked).
uint8_t* copyUserRecord(Annotation* ann, const uint8_t* from, bool clearTag,
                        MKP_error_code* error) {
    // The length comes from the record itself, so the caller must supply a block that really holds
    // that many bytes.
    const uint32_t length = MKP_rec_length(from);
    if (length < kHeaderSize) {
        *error = MKP_ERR_BLOCK_TOO_SMALL;
        return nullptr;
    }
    auto* rec = static_cast<uint8_t*>(MKP_mem_alloc(length));
    if (rec == nullptr) {
        *error = MKP_ERR_OUT_OF_MEMORY;
        return nullptr;
    }
    std::memcpy(rec, from, length);
    MKP_rec_put<uint16_t>(rec, kOffLock, ann->current_lock);
    if (clearTag) MKP_rec_put<uint32_t>(rec, kOffTag, 0);
    return rec;
}

// The bytes of a point list: head bytes and 8 per point, 0 for a count that
// does not fit.
uint32_t pointListSize(uint32_t head, int64_t count) {
    // Computed in 64 bits, where 8 times a 32-bit count cannot overflow. With a head of 32, 3
    // points give 56, while 0x20000000 points need more than 32 bits can hold and give 0.
    if (count < 0) return 0;
    const int64_t size = head + 8 * count;
    return size <= int64_t(UINT32_MAX) ? uint32_t(size) : 0;
}

}  // namespace

// Built-in codes have a fixed length or one derived from their point count. A result of 0 means
// that too few bytes are available or the count is impossible. walk compares the result with the
// stated length, and 0 cannot match because it has already required a full header.
uint32_t MKP_record_expected_length(const uint8_t* record, uint32_t available) noexcept {
    if (available < kOffCode + 2) return 0;
    switch (MKP_rec_code(record)) {
        case 1:
            return 42;
        case 2:
        case 6:
            return 64;
        case 3:
            return 46;
        case 4:
        case 5:
        case 10:
            return 50;
        case 7:
            // Code 7 keeps its point count at offset 32, codes 8 and 9 at offset 28. The count is
            // read only when `available` covers it.
            return available >= 36 ? pointListSize(36, MKP_rec_get<uint32_t>(record, 32)) : 0;
        case 8:
        case 9:
            return available >= 32 ? pointListSize(32, MKP_rec_get<uint32_t>(record, 28)) : 0;
        case 11:
            return 20;
        case 12:
        case 14:
            return 38;
        case 13:
        case 15:
            return 30;
        default:
            // For any other code the stated length is all there is to go by, so it matches itself
            // in walk.
            return available >= 4 ? MKP_rec_length(record) : 0;
    }
}

// Measures a creation block, whose layout differs from that of a record: the code is at offset 4
// and a point list has its count at offset 6. A block of code 8 with 4 points takes 10 + 32 = 42
// bytes. A negative count gives 0, as does a block too short to tell.
uint32_t MKP_block_size(Annotation*, const uint8_t* block, uint32_t available) noexcept {
    if (available < 6) return 0;
    const uint16_t code = MKP_rec_get<uint16_t>(block, 4);
    if (code == 7 || code == 8 || code == 9) {
        return available >= 10 ? pointListSize(10, MKP_rec_get<int32_t>(block, 6)) : 0;
    }
    if (code == 15) return sizeof(MKP_indirect_position);
    if (code >= 1 && code <= 14) return sizeof(MKP_indirect_block);
    // Other codes state their size in the first 4 bytes.
    return MKP_rec_get<uint32_t>(block, 0);
}

// On success the caller owns the record in `*record`, which is not in the store yet. It must test
// for null even then, since a redaction succeeds without leaving a record.
MKP_error_code MKP_store_create_interactive(Annotation* ann, win::HWND host, uint16_t code,
                                            win::POINT logical, uint8_t** record) noexcept {
    *record = nullptr;
    MKP_error_code error = MKP_SUCCESS;
    if (isUserCode(code)) {
        const MKP_user_object_type* user = MKP_store_user_type(ann, code);
        if (user == nullptr) return MKP_ERR_OBJECT_CODE_INVALID;
        if (user->create == nullptr) return MKP_ERR_FUNCTION_INVALID;
        const void* made = nullptr;
        // A return of 0 and a missing record both count as the user giving up. The callback's
        // record is only copied, not kept or freed.
        if (user->create(ann->self, host, code, &made, MKP_view_to_device(ann, logical)) == 0 ||
            made == nullptr) {
            return MKP_ERR_CREATION_ABORTED;
        }
        *record = copyUserRecord(ann, static_cast<const uint8_t*>(made), false, &error);
        return *record != nullptr ? MKP_SUCCESS : error;
    }
    const MKP_object_type* type = MKP_object_type_find(code);
    // The three point-list types pass without a `create` function because they are entered through
    // MKP_point_list_create below.
    if (type == nullptr || (type->create == nullptr && code != MKP_OBJECT_POLYGON &&
                            code != MKP_OBJECT_POLYLINE && code != MKP_OBJECT_FREEHAND)) {
        return MKP_ERR_OBJECT_CODE_INVALID;
    }
    uint8_t* rec = prepareRecord(ann, *type, &error);
    if (rec == nullptr) return error;
    if (code == MKP_OBJECT_POLYGON || code == MKP_OBJECT_POLYLINE || code == MKP_OBJECT_FREEHAND) {
        win::POINT* points = nullptr;
        uint32_t count = 0;
        const MKP_error_code entered =
            MKP_point_list_create(ann, host, logical, rec, &points, &count);
        if (entered < 0) {
            MKP_mem_free(rec);
            return entered;
        }
        // Hands over the prepared record and takes back one that holds the points. The separate
        // point array is no longer needed after that and is freed whether or not this succeeded.
        rec = MKP_point_list_record(rec, points, count);
        if (points != nullptr) MKP_mem_free(points);
        if (rec == nullptr) return MKP_ERR_OUT_OF_MEMORY;
        *record = rec;
        return MKP_SUCCESS;
    }
    MKP_error_code result = type->create(ann, host, logical, rec);
    // A redaction is finished once its `create` has returned, so its record is dropped and
    // `*record` stays null.
    if (result < 0 || code == MKP_OBJECT_REDACTION) {
        MKP_mem_free(rec);
        return result < 0 ? result : MKP_SUCCESS;
    }
    *record = rec;
    return MKP_SUCCESS;
}

// Returns the store's result, which is negative on failure. Passing kNewId lets the store pick the
// id, while any other id replaces the object that has it.
MKP_error_code MKP_store_create_indirect(Annotation* ann, uint32_t id,
                                         const uint8_t* block) noexcept {
    const uint16_t code = MKP_rec_get<uint16_t>(block, 4);
    // A redaction is applied straight from the block and does not go through the store here.
    if (code == MKP_OBJECT_REDACTION) return MKP_redaction_from_block(ann, block);
    MKP_error_code error = MKP_SUCCESS;
    uint8_t* rec = nullptr;
    if (isUserCode(code)) {
        if (MKP_store_user_type(ann, code) == nullptr) return MKP_ERR_OBJECT_CODE_INVALID;
        rec = copyUserRecord(ann, block, true, &error);
    } else {
        const MKP_object_type* type = MKP_object_type_find(code);
        if (type == nullptr || type->from_block == nullptr) return MKP_ERR_OBJECT_CODE_INVALID;
        rec = prepareRecord(ann, *type, &error);
        if (rec != nullptr) {
            type->from_block(ann, rec, block);
            // Set by hand because no interactive step follows that could finish the object.
            rec[kOffReady] = 1;
            if (code == MKP_OBJECT_POLYGON || code == MKP_OBJECT_POLYLINE ||
                code == MKP_OBJECT_FREEHAND) {
                // Takes the address of `rec` because the record may be replaced by one with room
                // for the points. A null left there is reported through `error` below.
                error = MKP_point_list_from_block(ann, &rec, block);
            }
        }
    }
    if (rec == nullptr) return error;
    // The old object is removed only after the new record has been built, so a bad block leaves it
    // untouched.
    if (id != kNewId) MKP_store_delete(ann, id);
    MKP_error_code result =
        id != kNewId ? MKP_store_add_with_id(ann, rec, id) : MKP_store_add(ann, rec);
    if (result < 0) {
        MKP_mem_free(rec);
        // A user-defined record that the store rejects as an invalid value is reported as a block
        // that is too small, since the caller's block supplied that record.
        return isUserCode(code) && result == MKP_ERR_INVALID_VALUE ? MKP_ERR_BLOCK_TOO_SMALL
                                                                   : result;
    }
    return result;
}

MKP_error_code MKP_store_desc_size(Annotation* ann, uint32_t id, uint32_t* size) noexcept {
    const uint8_t* rec = MKP_store_record(ann, id);
    if (rec == nullptr) return MKP_ERR_NO_MATCH;
    const uint16_t code = MKP_rec_code(rec);
    const uint32_t length = MKP_rec_length(rec);
    switch (code) {
        // The count sits at different offsets in the records, but the described block has the same
        // 10-byte head for all three codes. Five points give 50 bytes.
        case 7:
            *size = pointListSize(10, MKP_rec_get<uint32_t>(rec, 32));
            return MKP_SUCCESS;
        case 8:
        case 9:
            *size = pointListSize(10, MKP_rec_get<uint32_t>(rec, 28));
            return MKP_SUCCESS;
        case 15:
            *size = sizeof(MKP_indirect_position);
            return MKP_SUCCESS;
        default:
            break;
    }
    if (code >= 1 && code <= 14) {
        *size = sizeof(MKP_indirect_block);
        return MKP_SUCCESS;
    }
    // A user-defined object is described by its whole record, provided its type is still
    // registered.
    if (isUserCode(code) && MKP_store_user_type(ann, code) != nullptr) {
        *size = length;
        return MKP_SUCCESS;
    }
    return MKP_ERR_OBJECT_CODE_INVALID;
}

MKP_error_code MKP_store_desc_get(Annotation* ann, uint32_t id, uint8_t* block) noexcept {
    uint32_t needed = 0;
    if (MKP_error_code e = MKP_store_desc_size(ann, id, &needed); e != MKP_SUCCESS) return e;
    // The caller states the room it has in the first 4 bytes of the block. For built-in types this
    // is then overwritten with the size actually used.
    if (MKP_rec_get<uint32_t>(block, 0) < needed) return MKP_ERR_BLOCK_TOO_SMALL;
    const uint8_t* rec = MKP_store_record(ann, id);
    const uint16_t code = MKP_rec_code(rec);
    if (isUserCode(code)) {
        std::memcpy(block, rec, needed);
        return MKP_SUCCESS;
    }
    const MKP_object_type* type = MKP_object_type_find(code);
    if (type == nullptr || type->describe == nullptr) return MKP_ERR_OBJECT_CODE_INVALID;
    MKP_rec_put<uint32_t>(block, 0, needed);
    MKP_rec_put<uint16_t>(block, 4, code);
    type->describe(ann, rec, block);
    return MKP_SUCCESS;
}

// The result points into the record itself: walk tests it for null, writeEntry reads the id
// through it and paste writes the new id there. The record must be long enough for its code, as no
// length is checked here.
uint8_t* MKP_record_string_id(uint8_t* record) noexcept {
    switch (MKP_rec_code(record)) {
        case 2:
        case 6:
            return record + 44;
        case 14:
            return record + 30;
        case 15:
            return record + 22;
        default:
            return nullptr;
    }
}

// The id found here is 2 bytes wide. In code 14 it directly follows the 4-byte string id at offset
// 30.
uint8_t* MKP_record_font_id(uint8_t* record) noexcept {
    switch (MKP_rec_code(record)) {
        case 2:
        case 6:
            return record + 30;
        case 14:
            return record + 34;
        default:
            return nullptr;
    }
}

// The id fills the last 4 bytes of the 38-byte record, from offset 34 to 37.
uint8_t* MKP_record_bitmap_id(uint8_t* record) noexcept {
    return MKP_rec_code(record) == 12 ? record + 34 : nullptr;
}

// Only the listed codes give true, here and in the two tests below, so a user-defined code gives
// false.
bool MKP_code_activates(uint16_t code) noexcept {
    return code == 14 || code == 15;
}

bool MKP_code_has_edit(uint16_t code) noexcept {
    return code == 2 || code == 3 || code == 6 || code == 14 || code == 15;
}

bool MKP_code_enter_leave(uint16_t code) noexcept {
    return code == 13 || code == 15;
}

}  // namespace mkp
