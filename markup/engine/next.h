// The next attributes of an annotation: what the objects created next take,
// and the background image for merging. Also the two operations that apply
// an attribute to existing objects.
#ifndef MARKUP_ENGINE_NEXT_H
#define MARKUP_ENGINE_NEXT_H

#include <markup/mkp.h>
#include <win/types.h>

#include <cstdint>

namespace mkp {

struct Annotation;

// Background image kinds.
inline constexpr uint16_t kImageDibHandle = 1;
inline constexpr uint16_t kImageDibPointer = 2;
inline constexpr uint16_t kImageDdb = 4;

struct MKP_next_attributes {
    Annotation* owner;
    win::COLORREF foreground;  // 1
    win::COLORREF background;  // 2
    uint16_t line_thickness;   // 3, logical units
    uint16_t line_style;       // 4
    uint16_t pattern;          // 6
    uint16_t font_id;          // 8, an entry of the resource store
    uint16_t paint_mode;       // 5
    uint16_t bitmap_id;        // 7, an entry of the resource store
    uint16_t image_kind;       // 0, or one of the kinds above
    char* text;                // 9, owned; null stands for ""
    win::HGLOBAL dib_handle;
    const void* dib_pointer;
    win::HBITMAP ddb;
};

// The defaults (black on white, 1 unit, solid, pattern 6, transparent, font
// 0, an empty text); null when memory fails.
MKP_next_attributes* MKP_next_create(Annotation* owner) noexcept;
void MKP_next_destroy(MKP_next_attributes* next) noexcept;

MKP_error_code MKP_next_foreground_set(Annotation* ann, win::COLORREF colour) noexcept;
MKP_error_code MKP_next_background_set(Annotation* ann, win::COLORREF colour) noexcept;
MKP_error_code MKP_next_line_style_set(Annotation* ann, uint16_t style) noexcept;
MKP_error_code MKP_next_line_thickness_set(Annotation* ann, uint16_t thickness) noexcept;
MKP_error_code MKP_next_mode_set(Annotation* ann, uint16_t mode) noexcept;
MKP_error_code MKP_next_pattern_set(Annotation* ann, uint16_t pattern) noexcept;
// The next text ("" when empty).
const char* MKP_next_text_get(const Annotation* ann) noexcept;
// Keeps a copy: 0, or -1 (the text then empty) when memory fails.
MKP_error_code MKP_next_text_set(Annotation* ann, const char* text) noexcept;
// The font's LOGFONT becomes a new font of the resource store in place of
// the previous next font: 0; -25 (nothing changes) for a handle that is no
// font; -1 when memory fails.
MKP_error_code MKP_next_font_set(Annotation* ann, win::HFONT font) noexcept;
// The bitmap becomes a new bitmap of the resource store: 0, or -1.
MKP_error_code MKP_next_bitmap_set(Annotation* ann, win::HBITMAP bitmap) noexcept;
// The background image; the kind becomes exactly 1, 2 or 4.
MKP_error_code MKP_next_dib_handle_set(Annotation* ann, win::HGLOBAL dib) noexcept;
MKP_error_code MKP_next_dib_pointer_set(Annotation* ann, const void* dib) noexcept;
MKP_error_code MKP_next_ddb_set(Annotation* ann, win::HBITMAP ddb) noexcept;
// The item when the kind has its bit, else 0.
win::HGLOBAL MKP_next_dib_handle_get(const Annotation* ann) noexcept;
const void* MKP_next_dib_pointer_get(const Annotation* ann) noexcept;
win::HBITMAP MKP_next_ddb_get(const Annotation* ann) noexcept;

// Invalidates the object's area on the host and sets the attribute through
// the object store: 0, -5 for an unknown id, -35 when its type lacks it.
MKP_error_code MKP_attribute_apply_one(Annotation* ann, win::HWND host, uint32_t id,
                                       uint16_t attribute, uintptr_t value) noexcept;
// The same for every selected object in selection order, their results
// ignored: 0, or -5 when nothing is selected.
MKP_error_code MKP_attribute_apply_selected(Annotation* ann, win::HWND host, uint16_t attribute,
                                            uintptr_t value) noexcept;

}  // namespace mkp

#endif
