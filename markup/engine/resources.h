// The resource store of an annotation: texts, fonts (LOGFONTA) and bitmaps
// that records name by 16-bit ids. Ids come from three process-wide
// counters and are unique within an annotation; new entries go to the tail,
// and iteration runs in the order entries were added.
#ifndef MARKUP_ENGINE_RESOURCES_H
#define MARKUP_ENGINE_RESOURCES_H

#include <markup/mkp.h>
#include <win/gdiobj.h>
#include <win/types.h>

#include <cstdint>

#include "engine/list.h"

namespace mkp {

struct Annotation;

struct MKP_string_entry {
    uint16_t id;
    char* text;  // owned, engine memory
};
struct MKP_font_entry {
    uint16_t id;
    win::LOGFONTA font;
};
struct MKP_bitmap_entry {
    uint16_t id;
    win::HBITMAP bitmap;  // owned: deleted with the entry
};

struct MKP_resource_store {
    MKP_list* strings;
    MKP_list* fonts;
    MKP_list* bitmaps;
};

// The three tables and the default font (id 0, Arial); null when memory fails.
MKP_resource_store* MKP_res_create() noexcept;
// Frees every text, deletes every bitmap, frees the tables.
void MKP_res_destroy(MKP_resource_store* store) noexcept;

// Takes the text (engine memory; it is freed on failure too); the new id or -1.
MKP_error_code MKP_res_string_add(Annotation* ann, char* text) noexcept;
MKP_error_code MKP_res_string_add_with_id(Annotation* ann, uint16_t id, char* text) noexcept;
// 0, or -5 for an unknown id or one above 65534.
MKP_error_code MKP_res_string_release(Annotation* ann, uint32_t id) noexcept;
// The stored text, or null.
const char* MKP_res_string_get(Annotation* ann, uint32_t id) noexcept;
int MKP_res_string_first(Annotation* ann, MKP_list_iterator* it, uint16_t* id,
                         const char** text) noexcept;
int MKP_res_string_next(Annotation* ann, MKP_list_iterator* it, uint16_t* id,
                        const char** text) noexcept;

// Keeps a copy; the new id or -1.
MKP_error_code MKP_res_font_add(Annotation* ann, const win::LOGFONTA& font) noexcept;
// Replaces the font of that id, or adds one with it; the id or -1.
MKP_error_code MKP_res_font_set(Annotation* ann, uint16_t id, const win::LOGFONTA& font) noexcept;
MKP_error_code MKP_res_font_release(Annotation* ann, uint32_t id) noexcept;
// The stored font itself, or null.
win::LOGFONTA* MKP_res_font_get(Annotation* ann, uint32_t id) noexcept;
int MKP_res_font_first(Annotation* ann, MKP_list_iterator* it, uint32_t* id,
                       const win::LOGFONTA** font) noexcept;
int MKP_res_font_next(Annotation* ann, MKP_list_iterator* it, uint32_t* id,
                      const win::LOGFONTA** font) noexcept;

// Takes the bitmap (deleted when its entry goes); the new id or -1 (the
// bitmap is then the caller's again).
MKP_error_code MKP_res_bitmap_add(Annotation* ann, win::HBITMAP bitmap) noexcept;
// Replaces the bitmap of that id (the one before is not deleted), or adds
// one with it; the id or -1.
MKP_error_code MKP_res_bitmap_set(Annotation* ann, uint16_t id, win::HBITMAP bitmap) noexcept;
// Deletes the bitmap and its entry: 0, or -5.
MKP_error_code MKP_res_bitmap_release(Annotation* ann, uint32_t id) noexcept;
win::HBITMAP MKP_res_bitmap_get(Annotation* ann, uint32_t id) noexcept;
int MKP_res_bitmap_first(Annotation* ann, MKP_list_iterator* it, uint16_t* id,
                         win::HBITMAP* bitmap) noexcept;
int MKP_res_bitmap_next(Annotation* ann, MKP_list_iterator* it, uint16_t* id,
                        win::HBITMAP* bitmap) noexcept;

// The default font of a new store.
win::LOGFONTA MKP_res_default_font() noexcept;

// Allocates an id from a process-wide counter: from the counter's value up,
// the first id that `taken` does not report (65535 skipped when asked); the
// counter then stands after it. -1 when the search comes back to where it
// started.
int32_t MKP_res_allocate_id(uint16_t* counter, bool skip65535, bool (*taken)(void*, uint16_t),
                            void* context) noexcept;

}  // namespace mkp

#endif
