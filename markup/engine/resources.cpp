// The resource store: three tables keyed by 16-bit ids.
#include "engine/resources.h"

#include <win/gdiobj.h>

#include <cstring>

#include "engine/handle.h"
#include "engine/memory.h"

namespace mkp {

namespace {

// Process-wide id counters, one per table.
uint16_t stringCounter = 0;
// The counter is shared by all stores in the process, so the ids within one store may have gaps.
// MKP_res_create moves it off 0, the id of the default font.
uint16_t fontCounter = 0;
uint16_t bitmapCounter = 0;

// Every entry begins with its u16 id.
constexpr size_t kIdOffset = 0, kIdLength = 2;

// Has the shape of the callback that MKP_res_allocate_id expects, hence the untyped table.
bool takenIn(void* table, uint16_t id) {
    return MKP_list_find(static_cast<MKP_list*>(table), &id, kIdOffset, kIdLength) != nullptr;
}

template <class Entry>
Entry* findEntry(MKP_list* table, uint32_t id) {
    // Without this test the narrowing below would let 0x10001 match the entry with id 1.
    if (id > 0xFFFF) return nullptr;
    auto key = static_cast<uint16_t>(id);
    return static_cast<Entry*>(MKP_list_find(table, &key, kIdOffset, kIdLength));
}

// A new entry at the tail: the entry, or null when memory fails.
template <class Entry>
Entry* appendEntry(MKP_list* table, uint16_t id) {
    // Fields other than the id stay zero until the caller fills them in, which happens after the
    // entry is linked. Nothing here looks for an entry that already has the id.
    auto* e = static_cast<Entry*>(MKP_mem_alloc_zero(sizeof(Entry)));
    if (e == nullptr) return nullptr;
    e->id = id;
    if (!MKP_list_push_back(table, e)) {
        MKP_mem_free(e);
        return nullptr;
    }
    return e;
}

// When the table is exhausted, *entry is left untouched, so callers must look at the result first.
template <class Entry>
int iterate(MKP_list* table, MKP_list_iterator* it, bool first, Entry** entry) {
    void* data = nullptr;
    int more = first ? MKP_list_first(table, it, &data) : MKP_list_next(table, it, &data);
    if (more) *entry = static_cast<Entry*>(data);
    return more;
}

// Takes ownership of the text at once: each failure path frees it, so the caller must not free it
// again.
MKP_error_code addString(Annotation* ann, int32_t id, char* text) {
    MKP_list* table = ann->resource_store->strings;
    // A negative id is the -1 of MKP_res_allocate_id, meaning that no id is free. It is reported
    // as a lack of memory.
    if (id < 0) {
        MKP_mem_free(text);
        return MKP_ERR_OUT_OF_MEMORY;
    }
    auto* e = appendEntry<MKP_string_entry>(table, static_cast<uint16_t>(id));
    if (e == nullptr) {
        MKP_mem_free(text);
        return MKP_ERR_OUT_OF_MEMORY;
    }
    e->text = text;
    return id;
}

// Unlike addString, a failure leaves the bitmap with the caller; the store owns it only once the
// entry exists.
MKP_error_code addBitmap(Annotation* ann, int32_t id, win::HBITMAP bitmap) {
    if (id < 0) return MKP_ERR_OUT_OF_MEMORY;
    auto* e = appendEntry<MKP_bitmap_entry>(ann->resource_store->bitmaps, uint16_t(id));
    if (e == nullptr) return MKP_ERR_OUT_OF_MEMORY;
    e->bitmap = bitmap;
    return id;
}

MKP_error_code addFont(Annotation* ann, int32_t id, const win::LOGFONTA& font) {
    if (id < 0) return MKP_ERR_OUT_OF_MEMORY;
    auto* e = appendEntry<MKP_font_entry>(ann->resource_store->fonts, uint16_t(id));
    if (e == nullptr) return MKP_ERR_OUT_OF_MEMORY;
    e->font = font;
    return id;
}

}  // namespace

// Tries the ids from the counter upwards, wrapping from 65535 to 0. With the counter at 5 and ids
// 5 and 6 taken, it answers 7 and leaves the counter at 8, so a released id is not handed out
// again until the counter comes round. The wide result keeps id 65535 distinct from -1.
int32_t MKP_res_allocate_id(uint16_t* counter, bool skip65535, bool (*taken)(void*, uint16_t),
                            void* context) noexcept {
    const uint16_t start = *counter;
    for (;;) {
        const uint16_t candidate = *counter;
        ++*counter;
        // The candidate is tested before the check for a full round, so the last one still counts:
        // starting from 0, candidate 65535 wraps the counter back to 0 but is answered if it is
        // free.
        if (!(skip65535 && candidate == 0xFFFF) && !taken(context, candidate)) return candidate;
        if (*counter == start) return -1;
    }
}

win::LOGFONTA MKP_res_default_font() noexcept {
    win::LOGFONTA f{};
    // A negative height asks for the character height rather than the cell height.
    f.lfHeight = -15;
    f.lfWeight = 400;
    f.lfCharSet = 1;            // DEFAULT_CHARSET
    f.lfOutPrecision = 7;       // OUT_TT_ONLY_PRECIS
    f.lfPitchAndFamily = 0x20;  // FF_SWISS
    // Six bytes include the terminating NUL.
    std::memcpy(f.lfFaceName, "Arial", 6);
    return f;
}

MKP_resource_store* MKP_res_create() noexcept {
    auto* store = static_cast<MKP_resource_store*>(MKP_mem_alloc_zero(sizeof(MKP_resource_store)));
    if (store == nullptr) return nullptr;
    // The chain stops at the first list that fails. The later pointers are still null from the
    // zeroed block, and MKP_res_destroy copes with that.
    bool made = (store->strings = MKP_list_create()) != nullptr &&
                (store->fonts = MKP_list_create()) != nullptr &&
                (store->bitmaps = MKP_list_create()) != nullptr;
    auto* font = made ? appendEntry<MKP_font_entry>(store->fonts, 0) : nullptr;
    if (font == nullptr) {
        MKP_res_destroy(store);
        return nullptr;
    }
    font->font = MKP_res_default_font();
    // Moves the counter only if it is still at 0, so a later store does not set it back. After a
    // wrap, takenIn rejects 0 as long as the default entry exists.
    if (fontCounter == 0) fontCounter = 1;
    return store;
}

// Texts and bitmaps go first, because they can be reached only through the entries that the list
// calls then free. Fonts need no such pass, as the LOGFONTA lies inside the entry.
void MKP_res_destroy(MKP_resource_store* store) noexcept {
    if (store == nullptr) return;
    if (store->strings != nullptr) {
        MKP_list_iterator it;
        MKP_string_entry* e;
        for (int more = iterate(store->strings, &it, true, &e); more;
             more = iterate(store->strings, &it, false, &e)) {
            MKP_mem_free(e->text);
        }
    }
    if (store->bitmaps != nullptr) {
        MKP_list_iterator it;
        MKP_bitmap_entry* e;
        for (int more = iterate(store->bitmaps, &it, true, &e); more;
             more = iterate(store->bitmaps, &it, false, &e)) {
            win::DeleteObject(e->bitmap);
        }
    }
    MKP_list_destroy_with_data(store->strings);
    MKP_list_destroy_with_data(store->fonts);
    MKP_list_destroy_with_data(store->bitmaps);
    MKP_mem_free(store);
}

// The text must come from MKP_mem_alloc, since the store frees it with MKP_mem_free. Id 65535 is
// skipped because the string lookup and release refuse it.
MKP_error_code MKP_res_string_add(Annotation* ann, char* text) noexcept {
    MKP_list* table = ann->resource_store->strings;
    return addString(ann, MKP_res_allocate_id(&stringCounter, true, takenIn, table), text);
}

// The caller must choose an unused id: the entry goes to the tail, behind any older one with the
// same id. The counter does not move, but takenIn makes later allocations pass over this id.
MKP_error_code MKP_res_string_add_with_id(Annotation* ann, uint16_t id, char* text) noexcept {
    return addString(ann, id, text);
}

MKP_error_code MKP_res_string_release(Annotation* ann, uint32_t id) noexcept {
    if (id > 0xFFFE) return MKP_ERR_NO_MATCH;
    MKP_list* table = ann->resource_store->strings;
    auto* e = findEntry<MKP_string_entry>(table, id);
    if (e == nullptr) return MKP_ERR_NO_MATCH;
    // The key is copied out because the removal frees the entry that holds it.
    const uint16_t key = e->id;
    MKP_mem_free(e->text);
    MKP_list_remove_with_data(table, &key, kIdOffset, kIdLength);
    return MKP_SUCCESS;
}

// The answer is the store's own text, valid until the entry is released.
const char* MKP_res_string_get(Annotation* ann, uint32_t id) noexcept {
    if (id > 0xFFFE) return nullptr;
    auto* e = findEntry<MKP_string_entry>(ann->resource_store->strings, id);
    return e != nullptr ? e->text : nullptr;
}

// The iterator already stands on the following cell, so that entry must not be released between
// calls. At the end, *id and *text keep their old values.
int MKP_res_string_first(Annotation* ann, MKP_list_iterator* it, uint16_t* id,
                         const char** text) noexcept {
    MKP_string_entry* e;
    if (!iterate(ann->resource_store->strings, it, true, &e)) return 0;
    *id = e->id;
    *text = e->text;
    return 1;
}

int MKP_res_string_next(Annotation* ann, MKP_list_iterator* it, uint16_t* id,
                        const char** text) noexcept {
    MKP_string_entry* e;
    if (!iterate(ann->resource_store->strings, it, false, &e)) return 0;
    *id = e->id;
    *text = e->text;
    return 1;
}

// Id 65535 is allowed here, since the font lookup and release accept the full 16-bit range.
MKP_error_code MKP_res_font_add(Annotation* ann, const win::LOGFONTA& font) noexcept {
    MKP_list* table = ann->resource_store->fonts;
    return addFont(ann, MKP_res_allocate_id(&fontCounter, false, takenIn, table), font);
}

// Success answers the id, not MKP_SUCCESS, so only a negative result is an error. An existing
// entry is overwritten in place, and pointers from MKP_res_font_get then show the new font.
MKP_error_code MKP_res_font_set(Annotation* ann, uint16_t id, const win::LOGFONTA& font) noexcept {
    if (auto* e = findEntry<MKP_font_entry>(ann->resource_store->fonts, id)) {
        e->font = font;
        return id;
    }
    return addFont(ann, id, font);
}

MKP_error_code MKP_res_font_release(Annotation* ann, uint32_t id) noexcept {
    // The range is checked here because the key is narrowed without going through findEntry.
    if (id > 0xFFFF) return MKP_ERR_NO_MATCH;
    auto key = static_cast<uint16_t>(id);
    return MKP_list_remove_with_data(ann->resource_store->fonts, &key, kIdOffset, kIdLength)
               ? MKP_SUCCESS
               : MKP_ERR_NO_MATCH;
}

// Points into the entry, so writing through it changes the stored font. It is valid until that
// font is released.
win::LOGFONTA* MKP_res_font_get(Annotation* ann, uint32_t id) noexcept {
    auto* e = findEntry<MKP_font_entry>(ann->resource_store->fonts, id);
    return e != nullptr ? &e->font : nullptr;
}

int MKP_res_font_first(Annotation* ann, MKP_list_iterator* it, uint32_t* id,
                       const win::LOGFONTA** font) noexcept {
    MKP_font_entry* e;
    if (!iterate(ann->resource_store->fonts, it, true, &e)) return 0;
    *id = e->id;
    *font = &e->font;
    return 1;
}

int MKP_res_font_next(Annotation* ann, MKP_list_iterator* it, uint32_t* id,
                      const win::LOGFONTA** font) noexcept {
    MKP_font_entry* e;
    if (!iterate(ann->resource_store->fonts, it, false, &e)) return 0;
    *id = e->id;
    *font = &e->font;
    return 1;
}

MKP_error_code MKP_res_bitmap_add(Annotation* ann, win::HBITMAP bitmap) noexcept {
    MKP_list* table = ann->resource_store->bitmaps;
    return addBitmap(ann, MKP_res_allocate_id(&bitmapCounter, false, takenIn, table), bitmap);
}

// As with fonts, the answer is the id itself, and an unknown id gets a new entry.
MKP_error_code MKP_res_bitmap_set(Annotation* ann, uint16_t id, win::HBITMAP bitmap) noexcept {
    if (auto* e = findEntry<MKP_bitmap_entry>(ann->resource_store->bitmaps, id)) {
        e->bitmap = bitmap;
        return id;
    }
    return addBitmap(ann, id, bitmap);
}

// findEntry rejects ids beyond 16 bits. The bitmap is deleted before the entry, which holds the
// only handle the store has to it.
MKP_error_code MKP_res_bitmap_release(Annotation* ann, uint32_t id) noexcept {
    MKP_list* table = ann->resource_store->bitmaps;
    auto* e = findEntry<MKP_bitmap_entry>(table, id);
    if (e == nullptr) return MKP_ERR_NO_MATCH;
    const uint16_t key = e->id;
    win::DeleteObject(e->bitmap);
    MKP_list_remove_with_data(table, &key, kIdOffset, kIdLength);
    return MKP_SUCCESS;
}

// The store keeps ownership, so the caller must not delete the bitmap.
win::HBITMAP MKP_res_bitmap_get(Annotation* ann, uint32_t id) noexcept {
    auto* e = findEntry<MKP_bitmap_entry>(ann->resource_store->bitmaps, id);
    return e != nullptr ? e->bitmap : win::HBITMAP();
}

// Hands out the stored handle, not a copy of the bitmap.
int MKP_res_bitmap_first(Annotation* ann, MKP_list_iterator* it, uint16_t* id,
                         win::HBITMAP* bitmap) noexcept {
    MKP_bitmap_entry* e;
    if (!iterate(ann->resource_store->bitmaps, it, true, &e)) return 0;
    *id = e->id;
    *bitmap = e->bitmap;
    return 1;
}

int MKP_res_bitmap_next(Annotation* ann, MKP_list_iterator* it, uint16_t* id,
                        win::HBITMAP* bitmap) noexcept {
    MKP_bitmap_entry* e;
    if (!iterate(ann->resource_store->bitmaps, it, false, &e)) return 0;
    *id = e->id;
    *bitmap = e->bitmap;
    return 1;
}

}  // namespace mkp
