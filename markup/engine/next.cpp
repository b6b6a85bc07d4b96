// The next attributes of an annotation and their application to objects.
#include "engine/next.h"

#include <win/gdiobj.h>

#include "engine/handle.h"
#include "engine/memory.h"
#include "engine/resources.h"
#include "engine/selection.h"
#include "engine/store.h"

namespace mkp {

// The block arrives zeroed, so the image fields that are not assigned below start out null.
MKP_next_attributes* MKP_next_create(Annotation* owner) noexcept {
    auto* next = static_cast<MKP_next_attributes*>(MKP_mem_alloc_zero(sizeof(MKP_next_attributes)));
    if (next == nullptr) return nullptr;
    next->owner = owner;
    next->foreground = 0x000000;
    next->background = 0xFFFFFF;
    next->line_thickness = 1;
    next->line_style = 0;
    next->pattern = 6;
    // Id 0 is the font entry that MKP_res_create puts into every new store, so the first objects
    // have a font without any call to MKP_next_font_set.
    next->font_id = 0;
    next->paint_mode = 1;
    next->bitmap_id = 0;
    // With no kind bit set, all three image getters answer null and MKP_merge reports that there
    // is no image.
    next->image_kind = 0;
    next->text = nullptr;
    return next;
}

// Only the text belongs to this block. The font and bitmap ids refer to entries of the resource
// store, and the background image stays with whoever supplied it.
void MKP_next_destroy(MKP_next_attributes* next) noexcept {
    if (next == nullptr) return;
    MKP_mem_free(next->text);
    MKP_mem_free(next);
}

MKP_error_code MKP_next_foreground_set(Annotation* ann, win::COLORREF colour) noexcept {
    ann->next_attributes->foreground = colour;
    return MKP_SUCCESS;
}

MKP_error_code MKP_next_background_set(Annotation* ann, win::COLORREF colour) noexcept {
    ann->next_attributes->background = colour;
    return MKP_SUCCESS;
}

MKP_error_code MKP_next_line_style_set(Annotation* ann, uint16_t style) noexcept {
    ann->next_attributes->line_style = style;
    return MKP_SUCCESS;
}

MKP_error_code MKP_next_line_thickness_set(Annotation* ann, uint16_t thickness) noexcept {
    ann->next_attributes->line_thickness = thickness;
    return MKP_SUCCESS;
}

MKP_error_code MKP_next_mode_set(Annotation* ann, uint16_t mode) noexcept {
    ann->next_attributes->paint_mode = mode;
    return MKP_SUCCESS;
}

MKP_error_code MKP_next_pattern_set(Annotation* ann, uint16_t pattern) noexcept {
    ann->next_attributes->pattern = pattern;
    return MKP_SUCCESS;
}

// The answer is the stored buffer itself, so it holds only until the next MKP_next_text_set or the
// end of the attributes.
const char* MKP_next_text_get(const Annotation* ann) noexcept {
    const char* text = ann->next_attributes->text;
    return text != nullptr ? text : "";
}

MKP_error_code MKP_next_text_set(Annotation* ann, const char* text) noexcept {
    MKP_next_attributes* next = ann->next_attributes;
    MKP_mem_free(next->text);
    next->text = MKP_mem_strdup(text);
    return next->text != nullptr ? MKP_SUCCESS : MKP_ERR_OUT_OF_MEMORY;
}

MKP_error_code MKP_next_font_set(Annotation* ann, win::HFONT font) noexcept {
    win::LOGFONTA logfont{};
    // Only a font describes itself in a LOGFONTA.
    if (!font || win::GetObject(font, sizeof logfont, &logfont) != int(sizeof logfont)) {
        return MKP_ERR_FONT_INVALID;
    }
    // The new font is added before the old one is released, so a failed add returns with the
    // previous font still in place. A result of 0 or more is the new id and fits 16 bits.
    MKP_error_code id = MKP_res_font_add(ann, logfont);
    if (id < 0) return id;
    MKP_next_attributes* next = ann->next_attributes;
    MKP_res_font_release(ann, next->font_id);
    next->font_id = static_cast<uint16_t>(id);
    return MKP_SUCCESS;
}

// On success the store owns the bitmap: releasing the entry or destroying the store calls
// DeleteObject on it. On failure it stays with the caller.
MKP_error_code MKP_next_bitmap_set(Annotation* ann, win::HBITMAP bitmap) noexcept {
    MKP_error_code id = MKP_res_bitmap_add(ann, bitmap);
    if (id < 0) return id;
    ann->next_attributes->bitmap_id = static_cast<uint16_t>(id);
    return MKP_SUCCESS;
}

// Only the handle is kept, so the block must live until the merge. The kind is assigned, not
// combined: setting a pointer after a handle turns 1 into 2, and the handle getter then answers
// null although its field is still filled.
MKP_error_code MKP_next_dib_handle_set(Annotation* ann, win::HGLOBAL dib) noexcept {
    ann->next_attributes->dib_handle = dib;
    ann->next_attributes->image_kind = kImageDibHandle;
    return MKP_SUCCESS;
}

// Despite the const, MKP_merge writes the painted pixels back through this pointer and has no size
// to check, so the memory must be writable and hold the whole DIB.
MKP_error_code MKP_next_dib_pointer_set(Annotation* ann, const void* dib) noexcept {
    ann->next_attributes->dib_pointer = dib;
    ann->next_attributes->image_kind = kImageDibPointer;
    return MKP_SUCCESS;
}

// MKP_merge selects this bitmap into a memory DC and paints on it directly, so it must not be
// selected into another DC at that time.
MKP_error_code MKP_next_ddb_set(Annotation* ann, win::HBITMAP ddb) noexcept {
    ann->next_attributes->ddb = ddb;
    ann->next_attributes->image_kind = kImageDdb;
    return MKP_SUCCESS;
}

win::HGLOBAL MKP_next_dib_handle_get(const Annotation* ann) noexcept {
    const MKP_next_attributes* n = ann->next_attributes;
    return (n->image_kind & kImageDibHandle) != 0 ? n->dib_handle : win::HGLOBAL();
}

const void* MKP_next_dib_pointer_get(const Annotation* ann) noexcept {
    const MKP_next_attributes* n = ann->next_attributes;
    return (n->image_kind & kImageDibPointer) != 0 ? n->dib_pointer : nullptr;
}

win::HBITMAP MKP_next_ddb_get(const Annotation* ann) noexcept {
    const MKP_next_attributes* n = ann->next_attributes;
    return (n->image_kind & kImageDdb) != 0 ? n->ddb : win::HBITMAP();
}

MKP_error_code MKP_attribute_apply_one(Annotation* ann, win::HWND host, uint32_t id,
                                       uint16_t attribute, uintptr_t value) noexcept {
    // The area is invalidated while the object still has its old attribute value. The answer comes
    // from the store call alone.
    MKP_store_invalidate(ann, host, id);
    return MKP_store_attribute_set(ann, id, attribute, value);
}

MKP_error_code MKP_attribute_apply_selected(Annotation* ann, win::HWND host, uint16_t attribute,
                                            uintptr_t value) noexcept {
    int32_t count = 0;
    // The loop runs over a copy of the selected ids, which is engine memory and is freed here
    // after use.
    uint32_t* ids = MKP_sel_snapshot(ann, &count);
    if (count == 0) return MKP_ERR_NO_MATCH;
    for (int32_t i = 0; i < count; ++i)
        MKP_attribute_apply_one(ann, host, ids[i], attribute, value);
    MKP_mem_free(ids);
    return MKP_SUCCESS;
}

}  // namespace mkp
