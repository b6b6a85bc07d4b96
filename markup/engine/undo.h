// The undo buffer of an annotation: records of changes, oldest first, each
// the first of a group or chained to the one before; an undo step takes
// back the newest group. Records of geometry changes and deletions hold a
// copy of the object's record as it was.
#ifndef MARKUP_ENGINE_UNDO_H
#define MARKUP_ENGINE_UNDO_H

#include <markup/mkp.h>
#include <win/types.h>

#include <cstdint>

#include "engine/list.h"

namespace mkp {

struct Annotation;

inline constexpr uint32_t MKP_UNDO_MOVED = 0;
inline constexpr uint32_t MKP_UNDO_SELECTED = 1;
inline constexpr uint32_t MKP_UNDO_DESELECTED = 2;
inline constexpr uint32_t MKP_UNDO_DELETED = 3;
inline constexpr uint32_t MKP_UNDO_CREATED = 4;
inline constexpr uint32_t MKP_UNDO_RESIZED = 5;
inline constexpr uint32_t MKP_UNDO_ROTATED = 6;
inline constexpr uint32_t MKP_UNDO_MIRRORED = 7;
inline constexpr uint32_t MKP_UNDO_FLIPPED = 8;

struct MKP_undo_record {
    uint32_t id;
    uint32_t kind;
    uint32_t chained;  // 0 for the first record of a group
    uint8_t* copy;     // owned; null for the kinds without one
};

struct MKP_undo_buffer {
    MKP_list* records;  // MKP_undo_record, oldest at the head
    uint16_t limit;
};

// An empty buffer with the limit 1000, or null.
MKP_undo_buffer* MKP_undo_create() noexcept;
// Releases the resources the copies name, then every record.
void MKP_undo_destroy(Annotation* ann) noexcept;
// 0, -9 for an unknown kind, -1 when the object or memory is missing.
MKP_error_code MKP_undo_record_add(Annotation* ann, uint32_t kind, uint32_t id,
                                   uint32_t chained) noexcept;
// Takes back the newest group: 0, or -10 when the buffer runs empty.
MKP_error_code MKP_undo_step(Annotation* ann, win::HWND host) noexcept;
MKP_error_code MKP_undo_limit_set(Annotation* ann, uint16_t limit) noexcept;
int32_t MKP_undo_count(Annotation* ann) noexcept;
int MKP_undo_empty(Annotation* ann) noexcept;

}  // namespace mkp

#endif
