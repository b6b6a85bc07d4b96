// The attribute exports: for each attribute the value of objects created
// next (_set_next), of every selected object (_set_selected), of one
// object (_set) and its reading (_get).
#include <markup/mkp.h>
#include <win/gdiobj.h>

#include <cstring>

#include "api/checks.h"
#include "engine/handle.h"
#include "engine/next.h"
#include "engine/store.h"
#include "engine/view.h"

using namespace mkp;
using namespace mkp::api;

namespace {

// Gives every object attribute the same four kinds of access by routing most exports through a few
// templates. setNext, setOne, setSelected and getOne hold the order of checks, and the exports
// supply small lambdas that refuse a value, produce it or write it out. An attribute travels as
// one uintptr_t whatever its type: a colour, a small number, a handle or an address, with the
// attribute code telling the engine how to take it. Thickness is converted by the view on the way
// in and out. The arrow head consists of two attributes, so its exports for existing objects do
// their checks themselves.
constexpr size_t kMaxText = 65535;

// H, then the next-attribute setter.
template <class Set>
MKP_error_code setNext(MKP_annotation_handle annotation, Set set) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    // The callable runs only with a resolved annotation, and it runs before this function returns,
    // which is why the exports can let it capture their parameters by reference. Checks of the
    // value sit inside it and so come after the handle check.
    return set(ann);
}

// H, W, the value's own check (0 when it passes), I; then the object's area
// is invalidated and the attribute set to value(ann).
template <class Refuse, class Value>
MKP_error_code setOne(MKP_annotation_handle annotation, win::HWND host, uint32_t id,
                      uint16_t attribute, Refuse refuse, Value value) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    if (!checkWindow(host)) return MKP_ERR_INVALID_WINDOW;
    // The value is judged before the object is looked up, so a bad value combined with an unknown
    // id reports the value's error, not MKP_ERR_OBJECT_ID_INVALID.
    if (MKP_error_code e = refuse(); e != MKP_SUCCESS) return e;
    if (!MKP_store_exists(ann, id)) return MKP_ERR_OBJECT_ID_INVALID;
    // value(ann) is evaluated only here, after all checks have passed, so a producer may rely on a
    // valid annotation and on a value that was not refused.
    return MKP_attribute_apply_one(ann, host, id, attribute, value(ann));
}

// H, W, the value's own check; then the attribute set to value(ann) on
// every selected object.
template <class Refuse, class Value>
MKP_error_code setSelected(MKP_annotation_handle annotation, win::HWND host, uint16_t attribute,
                           Refuse refuse, Value value) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    if (!checkWindow(host)) return MKP_ERR_INVALID_WINDOW;
    if (MKP_error_code e = refuse(); e != MKP_SUCCESS) return e;
    // The value is produced once and the same result is given for the whole selection. There is no
    // id to check, and what an empty selection returns is decided by the engine function.
    return MKP_attribute_apply_selected(ann, host, attribute, value(ann));
}

// H, P bytes, I; the type's value goes out through write(ann, value).
template <class Write>
MKP_error_code getOne(MKP_annotation_handle annotation, uint32_t id, uint16_t attribute, void* out,
                      size_t bytes, Write write) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    // The byte count has to cover what write stores later, because this is the only test of the
    // output pointer. An export that changes its output type must change the count with it.
    if (!checkWrite(out, bytes)) return MKP_ERR_POINTER_INVALID;
    if (!MKP_store_exists(ann, id)) return MKP_ERR_OBJECT_ID_INVALID;
    // The engine fills this local rather than the caller's memory, which is typed differently for
    // each attribute. The write callable then does the conversion.
    uintptr_t value = 0;
    MKP_error_code result = MKP_store_attribute_get(ann, id, attribute, &value);
    // On failure nothing is written, so the caller's variable keeps its former content and must
    // not be read as a result.
    if (result == MKP_SUCCESS) write(ann, value);
    return result;
}

// Stands in for a value check where every value is acceptable, so that such attributes can use
// setOne and setSelected unchanged.
auto passes() {
    return [] { return MKP_SUCCESS; };
}

// Wraps a value that needs no conversion. It is captured by copy and the annotation is ignored, in
// contrast to thickness, which needs the annotation's view.
auto plain(uintptr_t value) {
    return [value](Annotation*) { return value; };
}

// A thickness in device pixels as logical units.
auto thickness(uint16_t device) {
    // The conversion waits inside the lambda because the annotation is not resolved yet when the
    // export builds it. setOne or setSelected calls it once the handle has been checked.
    return [device](Annotation* ann) { return uintptr_t(MKP_view_length_to_logical(ann, device)); };
}

// Accepts styles 0 to 4; 5 is the first one refused. The next, single and selected setters share
// this test, so the range changes in one place.
MKP_error_code styleRefusal(uint16_t style) {
    return style > 4 ? MKP_ERR_LINE_STYLE_INVALID : MKP_SUCCESS;
}
// Accepts patterns 0 to 6, and 7 is refused. It is shared by the three pattern setters in the same
// way as styleRefusal.
MKP_error_code patternRefusal(uint16_t pattern) {
    return pattern > 6 ? MKP_ERR_PATTERN_INVALID : MKP_SUCCESS;
}

// Narrows the engine's pointer-sized value to the output type, keeping its low bits. For a
// uint16_t output, 0x12345 would be written as 0x2345.
template <class T>
auto writeLow(T* out) {
    return [out](Annotation*, uintptr_t value) { *out = static_cast<T>(value); };
}

}  // namespace

extern "C" {

// ---- foreground (1) ----
MKP_error_code MKP_object_foreground_set_next(MKP_annotation_handle annotation,
                                              win::COLORREF colour) {
    return setNext(annotation,
                   [&](Annotation* ann) { return MKP_next_foreground_set(ann, colour); });
}

MKP_error_code MKP_object_foreground_set(MKP_annotation_handle annotation, win::HWND host,
                                         uint32_t id, win::COLORREF colour) {
    // Colours are passed through without a test, so any COLORREF reaches the engine.
    return setOne(annotation, host, id, MKP_ATTRIBUTE_FOREGROUND, passes(), plain(colour));
}

MKP_error_code MKP_object_foreground_set_selected(MKP_annotation_handle annotation, win::HWND host,
                                                  win::COLORREF colour) {
    return setSelected(annotation, host, MKP_ATTRIBUTE_FOREGROUND, passes(), plain(colour));
}

MKP_error_code MKP_object_foreground_get(MKP_annotation_handle annotation, uint32_t id,
                                         win::COLORREF* colour) {
    // The 4 bytes tested are the width of a COLORREF, the type that writeLow stores.
    return getOne(annotation, id, MKP_ATTRIBUTE_FOREGROUND, colour, 4, writeLow(colour));
}

// ---- background (2) ----
MKP_error_code MKP_object_background_set_next(MKP_annotation_handle annotation,
                                              win::COLORREF colour) {
    return setNext(annotation,
                   [&](Annotation* ann) { return MKP_next_background_set(ann, colour); });
}

MKP_error_code MKP_object_background_set(MKP_annotation_handle annotation, win::HWND host,
                                         uint32_t id, win::COLORREF colour) {
    return setOne(annotation, host, id, MKP_ATTRIBUTE_BACKGROUND, passes(), plain(colour));
}

MKP_error_code MKP_object_background_set_selected(MKP_annotation_handle annotation, win::HWND host,
                                                  win::COLORREF colour) {
    return setSelected(annotation, host, MKP_ATTRIBUTE_BACKGROUND, passes(), plain(colour));
}

MKP_error_code MKP_object_background_get(MKP_annotation_handle annotation, uint32_t id,
                                         win::COLORREF* colour) {
    return getOne(annotation, id, MKP_ATTRIBUTE_BACKGROUND, colour, 4, writeLow(colour));
}

// ---- line thickness (3): device pixels outside, logical units inside ----
MKP_error_code MKP_object_line_thickness_set_next(MKP_annotation_handle annotation,
                                                  uint16_t value) {
    return setNext(annotation, [&](Annotation* ann) {
        // The conversion happens when the setting is made, so it is the logical length that is
        // handed on for later objects, not the pixel count.
        return MKP_next_line_thickness_set(ann, MKP_view_length_to_logical(ann, value));
    });
}

MKP_error_code MKP_object_line_thickness_set(MKP_annotation_handle annotation, win::HWND host,
                                             uint32_t id, uint16_t value) {
    return setOne(annotation, host, id, MKP_ATTRIBUTE_LINE_THICKNESS, passes(), thickness(value));
}

MKP_error_code MKP_object_line_thickness_set_selected(MKP_annotation_handle annotation,
                                                      win::HWND host, uint16_t value) {
    // The pixel value is converted once with the annotation's view, so all selected objects are
    // given the same logical thickness.
    return setSelected(annotation, host, MKP_ATTRIBUTE_LINE_THICKNESS, passes(), thickness(value));
}

MKP_error_code MKP_object_line_thickness_get(MKP_annotation_handle annotation, uint32_t id,
                                             uint16_t* value) {
    return getOne(annotation, id, MKP_ATTRIBUTE_LINE_THICKNESS, value, 2,
                  [value](Annotation* ann, uintptr_t logical) {
                      *value = MKP_view_length_to_device(ann, static_cast<uint16_t>(logical));
                  });
}

// ---- line style (4) ----
MKP_error_code MKP_object_line_style_set_next(MKP_annotation_handle annotation, uint16_t style) {
    return setNext(annotation, [&](Annotation* ann) {
        // The check is made inside the lambda, since setNext has no separate refusal step. An
        // invalid handle is therefore reported before an invalid style.
        if (MKP_error_code e = styleRefusal(style); e != MKP_SUCCESS) return e;
        return MKP_next_line_style_set(ann, style);
    });
}

MKP_error_code MKP_object_line_style_set(MKP_annotation_handle annotation, win::HWND host,
                                         uint32_t id, uint16_t style) {
    // The style is captured by copy in the refusal and again in plain, so the value tested and the
    // value applied are the same.
    return setOne(
        annotation, host, id, MKP_ATTRIBUTE_LINE_STYLE, [style] { return styleRefusal(style); },
        plain(style));
}

MKP_error_code MKP_object_line_style_set_selected(MKP_annotation_handle annotation, win::HWND host,
                                                  uint16_t style) {
    return setSelected(
        annotation, host, MKP_ATTRIBUTE_LINE_STYLE, [style] { return styleRefusal(style); },
        plain(style));
}

MKP_error_code MKP_object_line_style_get(MKP_annotation_handle annotation, uint32_t id,
                                         uint16_t* style) {
    return getOne(annotation, id, MKP_ATTRIBUTE_LINE_STYLE, style, 2, writeLow(style));
}

// ---- paint mode (5) ----
MKP_error_code MKP_object_mode_set_next(MKP_annotation_handle annotation, uint16_t mode) {
    return setNext(annotation, [&](Annotation* ann) {
        // Modes 0 to 7 pass. This is the same range as the bit test in the two setters below.
        if (mode > 7) return MKP_ERR_PAINT_MODE_INVALID;
        return MKP_next_mode_set(ann, mode);
    });
}

MKP_error_code MKP_object_mode_set(MKP_annotation_handle annotation, win::HWND host, uint32_t id,
                                   uint16_t mode) {
    // The mask leaves only bits above the lowest three. Mode 7 gives 0 and passes, while mode 8
    // gives 8 and is refused, so the accepted range is 0 to 7.
    return setOne(
        annotation, host, id, MKP_ATTRIBUTE_PAINT_MODE,
        [mode] { return (mode & ~7u) != 0 ? MKP_ERR_PAINT_MODE_INVALID : MKP_SUCCESS; },
        plain(mode));
}

MKP_error_code MKP_object_mode_set_selected(MKP_annotation_handle annotation, win::HWND host,
                                            uint16_t mode) {
    return setSelected(
        annotation, host, MKP_ATTRIBUTE_PAINT_MODE,
        [mode] { return (mode & ~7u) != 0 ? MKP_ERR_PAINT_MODE_INVALID : MKP_SUCCESS; },
        plain(mode));
}

MKP_error_code MKP_object_mode_get(MKP_annotation_handle annotation, uint32_t id, uint16_t* mode) {
    return getOne(annotation, id, MKP_ATTRIBUTE_PAINT_MODE, mode, 2, writeLow(mode));
}

// ---- pattern (6) ----
MKP_error_code MKP_object_pattern_set_next(MKP_annotation_handle annotation, uint16_t pattern) {
    return setNext(annotation, [&](Annotation* ann) {
        // A refused pattern returns before the engine is called, so the pattern for later objects
        // stays as it was.
        if (MKP_error_code e = patternRefusal(pattern); e != MKP_SUCCESS) return e;
        return MKP_next_pattern_set(ann, pattern);
    });
}

MKP_error_code MKP_object_pattern_set(MKP_annotation_handle annotation, win::HWND host, uint32_t id,
                                      uint16_t pattern) {
    return setOne(
        annotation, host, id, MKP_ATTRIBUTE_PATTERN, [pattern] { return patternRefusal(pattern); },
        plain(pattern));
}

MKP_error_code MKP_object_pattern_set_selected(MKP_annotation_handle annotation, win::HWND host,
                                               uint16_t pattern) {
    return setSelected(
        annotation, host, MKP_ATTRIBUTE_PATTERN, [pattern] { return patternRefusal(pattern); },
        plain(pattern));
}

MKP_error_code MKP_object_pattern_get(MKP_annotation_handle annotation, uint32_t id,
                                      uint16_t* pattern) {
    return getOne(annotation, id, MKP_ATTRIBUTE_PATTERN, pattern, 2, writeLow(pattern));
}

// ---- bitmap (7) ----
MKP_error_code MKP_object_bitmap_set_next(MKP_annotation_handle annotation, win::HBITMAP bitmap) {
    return setNext(annotation, [&](Annotation* ann) { return MKP_next_bitmap_set(ann, bitmap); });
}

MKP_error_code MKP_object_bitmap_set(MKP_annotation_handle annotation, win::HWND host, uint32_t id,
                                     win::HBITMAP bitmap) {
    // The handle travels as its number, and a null bitmap is not refused here, unlike a null font
    // in MKP_object_font_set.
    return setOne(annotation, host, id, MKP_ATTRIBUTE_BITMAP, passes(), plain(bitmap.value));
}

MKP_error_code MKP_object_bitmap_set_selected(MKP_annotation_handle annotation, win::HWND host,
                                              win::HBITMAP bitmap) {
    return setSelected(annotation, host, MKP_ATTRIBUTE_BITMAP, passes(), plain(bitmap.value));
}

MKP_error_code MKP_object_bitmap_get(MKP_annotation_handle annotation, uint32_t id,
                                     win::HBITMAP* bitmap) {
    // A handle is written as 32 bits, hence the 4 bytes tested. The lambda rebuilds the handle
    // type from the number instead of using writeLow.
    return getOne(annotation, id, MKP_ATTRIBUTE_BITMAP, bitmap, 4,
                  [bitmap](Annotation*, uintptr_t value) {
                      *bitmap = win::HBITMAP(static_cast<uint32_t>(value));
                  });
}

// ---- font (8): set by font handle, read as a LOGFONTA ----
MKP_error_code MKP_object_font_set_next(MKP_annotation_handle annotation, win::HFONT font) {
    return setNext(annotation, [&](Annotation* ann) {
        // Only a null handle is caught here. Whether a nonzero handle really names a font is left
        // to the engine.
        if (!font) return MKP_ERR_FONT_INVALID;
        return MKP_next_font_set(ann, font);
    });
}

MKP_error_code MKP_object_font_set(MKP_annotation_handle annotation, win::HWND host, uint32_t id,
                                   win::HFONT font) {
    // The value going in is a font handle, but the value read back for the same attribute is an
    // address, so a result of the store cannot be fed back through this path.
    return setOne(
        annotation, host, id, MKP_ATTRIBUTE_FONT,
        [font] { return font ? MKP_SUCCESS : MKP_ERR_FONT_INVALID; }, plain(font.value));
}

MKP_error_code MKP_object_font_set_selected(MKP_annotation_handle annotation, win::HWND host,
                                            win::HFONT font) {
    return setSelected(
        annotation, host, MKP_ATTRIBUTE_FONT,
        [font] { return font ? MKP_SUCCESS : MKP_ERR_FONT_INVALID; }, plain(font.value));
}

MKP_error_code MKP_object_font_get(MKP_annotation_handle annotation, uint32_t id, void* logfont) {
    return getOne(annotation, id, MKP_ATTRIBUTE_FONT, logfont, sizeof(win::LOGFONTA),
                  [logfont](Annotation*, uintptr_t value) {
                      // For this attribute the value is the address of a LOGFONTA. Copying the
                      // whole structure gives the caller a version of its own, independent of the
                      // one the engine points to.
                      std::memcpy(logfont, reinterpret_cast<const void*>(value),
                                  sizeof(win::LOGFONTA));
                  });
}

// ---- text (9): set by address (copied), read as the stored text's address ----
MKP_error_code MKP_object_text_set_next(MKP_annotation_handle annotation, const char* text) {
    return setNext(annotation, [&](Annotation* ann) {
        // The string is tested against a limit of kMaxText, 65535, before the engine sees the
        // pointer. The same limit applies in all three text setters.
        if (!checkString(text, kMaxText)) return MKP_ERR_POINTER_INVALID;
        return MKP_next_text_set(ann, text);
    });
}

MKP_error_code MKP_object_text_set(MKP_annotation_handle annotation, win::HWND host, uint32_t id,
                                   const char* text) {
    // The refusal must run before the address is used. plain only turns the pointer into a number
    // and does not read the text.
    return setOne(
        annotation, host, id, MKP_ATTRIBUTE_TEXT,
        [text] { return checkString(text, kMaxText) ? MKP_SUCCESS : MKP_ERR_POINTER_INVALID; },
        plain(reinterpret_cast<uintptr_t>(text)));
}

MKP_error_code MKP_object_text_set_selected(MKP_annotation_handle annotation, win::HWND host,
                                            const char* text) {
    return setSelected(
        annotation, host, MKP_ATTRIBUTE_TEXT,
        [text] { return checkString(text, kMaxText) ? MKP_SUCCESS : MKP_ERR_POINTER_INVALID; },
        plain(reinterpret_cast<uintptr_t>(text)));
}

MKP_error_code MKP_object_text_get(MKP_annotation_handle annotation, uint32_t id,
                                   const char** text) {
    // The pointer itself is the output, so sizeof *text is the size of a pointer, not the length
    // of the text. The caller receives no copy and must not free it.
    return getOne(
        annotation, id, MKP_ATTRIBUTE_TEXT, text, sizeof *text,
        [text](Annotation*, uintptr_t value) { *text = reinterpret_cast<const char*>(value); });
}

// ---- arrow head (10 type, 11 size) ----
MKP_error_code MKP_object_arrow_set_next(MKP_annotation_handle annotation, uint16_t size,
                                         uint16_t type) {
    return setNext(annotation, [&](Annotation* ann) {
        // Types 0 to 3 pass. The test comes before both assignments, so a refused type leaves the
        // former size and type together.
        if (type > 3) return MKP_ERR_ARROW_TYPE_INVALID;
        ann->arrow_head_size = size;
        ann->arrow_head_type = type;
        return MKP_SUCCESS;
    });
}

MKP_error_code MKP_object_arrow_set(MKP_annotation_handle annotation, win::HWND host, uint32_t id,
                                    uint16_t size, uint16_t type) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    if (!checkWindow(host)) return MKP_ERR_INVALID_WINDOW;
    // The id is looked up before the type is judged, the reverse of setOne: an unknown id with a
    // bad type reports MKP_ERR_OBJECT_ID_INVALID.
    if (!MKP_store_exists(ann, id)) return MKP_ERR_OBJECT_ID_INVALID;
    if (type > 3) return MKP_ERR_ARROW_TYPE_INVALID;
    // Type and size are separate attributes, so the object is updated in two steps, and the code
    // returned is that of the size step.
    MKP_attribute_apply_one(ann, host, id, MKP_ATTRIBUTE_ARROW_HEAD_TYPE, type);
    return MKP_attribute_apply_one(ann, host, id, MKP_ATTRIBUTE_ARROW_HEAD_SIZE, size);
}

MKP_error_code MKP_object_arrow_set_selected(MKP_annotation_handle annotation, win::HWND host,
                                             uint16_t size, uint16_t type) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    if (!checkWindow(host)) return MKP_ERR_INVALID_WINDOW;
    // The type is refused before either attribute is applied, so a bad type leaves the sizes of
    // the selected objects alone as well.
    if (type > 3) return MKP_ERR_ARROW_TYPE_INVALID;
    MKP_attribute_apply_selected(ann, host, MKP_ATTRIBUTE_ARROW_HEAD_SIZE, size);
    return MKP_attribute_apply_selected(ann, host, MKP_ATTRIBUTE_ARROW_HEAD_TYPE, type);
}

MKP_error_code MKP_object_arrow_get(MKP_annotation_handle annotation, uint32_t id, uint16_t* size,
                                    uint16_t* type) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    if (!checkWrite(size, 4) || !checkWrite(type, 4)) return MKP_ERR_POINTER_INVALID;
    if (!MKP_store_exists(ann, id)) return MKP_ERR_OBJECT_ID_INVALID;
    // Both values are collected in locals before either output is written. If the second reading
    // fails, the caller's size is still untouched.
    uintptr_t headSize = 0, headType = 0;
    MKP_error_code result =
        MKP_store_attribute_get(ann, id, MKP_ATTRIBUTE_ARROW_HEAD_SIZE, &headSize);
    if (result != MKP_SUCCESS) return result;
    result = MKP_store_attribute_get(ann, id, MKP_ATTRIBUTE_ARROW_HEAD_TYPE, &headType);
    if (result != MKP_SUCCESS) return result;
    *size = static_cast<uint16_t>(headSize);
    *type = static_cast<uint16_t>(headType);
    return MKP_SUCCESS;
}

}  // extern "C"
