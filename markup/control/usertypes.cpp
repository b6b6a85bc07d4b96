// Object types of the control's container: a type whose callbacks keep the
// object's geometry and attributes in a record of the control's own and tell
// the container through the User events, in twips.
#include <win/dc.h>
#include <win/gdiobj.h>
#include <win/paint.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "control/mkpctrl.h"
#include "engine/geometry.h"
#include "engine/handle.h"
#include "engine/memory.h"
#include "engine/resources.h"
#include "engine/view.h"

using namespace win;

namespace mkp {

#pragma pack(push, 1)
// One object's state. Position and size are in device pixels and become twips only on the way to
// an event. A text_id below 0 means no text, and font_id 0 means the annotation's own font.
struct MKP_user_record {
    uint32_t length;
    uint16_t code;
    uint16_t lock;
    uint32_t tag;
    uint8_t ready, reserved0;
    int32_t x, y, width, height;
    uint32_t foreground, background;
    uint16_t thickness, style, paint_mode, reserved1;
    uint16_t bitmap_id;
    uint16_t font_id;
    int32_t text_id;
    uint32_t reserved2;
};
#pragma pack(pop)
// The fields add up to 58 bytes only when packed. With natural alignment two bytes of padding
// would go in before x and the size would be 60, so every later field would shift and rec() would
// refuse 58-byte records.
static_assert(sizeof(MKP_user_record) == 58);

namespace {

// Filled at every creation; the engine copies it.
MKP_user_record creation;

// Twips per device pixel along one axis: there are 1440 twips to the inch, so 96 dpi gives 15 and
// 600 dpi gives 2.4. A device that reports no resolution counts as 96 dpi, which keeps the
// division defined.
float factor(HDC dc, int index) {
    const int dpi = GetDeviceCaps(dc, index);
    return 1440.0f / float(dpi > 0 ? dpi : 96);
}

struct Twips {
    float x, y;
};

Twips screenTwips() {
    HDC screen = GetDC(HWND{});
    const Twips t{factor(screen, LOGPIXELSX), factor(screen, LOGPIXELSY)};
    ReleaseDC(HWND{}, screen);
    return t;
}

// The record, or null for one shorter than ours (a pasted block names its
// own length).
MKP_user_record* rec(void* record) {
    // The length is copied out bytewise because the record need not be aligned. It starts at 0, so
    // a null record fails the same size test as a short one.
    uint32_t length = 0;
    if (record != nullptr) std::memcpy(&length, record, sizeof length);
    return length >= sizeof(MKP_user_record) ? static_cast<MKP_user_record*>(record) : nullptr;
}

// A copy of a bitmap through its bits, or 0.
HBITMAP copyBitmap(HBITMAP source) {
    BITMAP info{};
    // GetObject returns the number of bytes it stored, so a null handle or one of another kind of
    // object ends here.
    if (GetObject(source, sizeof info, &info) != int(sizeof info)) return HBITMAP{};
    if (info.bmWidthBytes <= 0 || info.bmHeight <= 0) return HBITMAP{};
    // Both factors are widened before the product, so a large bitmap does not overflow int.
    const size_t size = size_t(info.bmWidthBytes) * size_t(info.bmHeight);
    void* bits = MKP_mem_alloc(size);
    if (bits == nullptr) return HBITMAP{};
    HBITMAP copy{};
    if (GetBitmapBits(source, LONG(size), bits) > 0) {
        // CreateBitmapIndirect copies the pixels from bmBits, which is why the buffer can be freed
        // right after it. GetBitmapBits delivers rows of bmWidthBytes, the same layout that info
        // describes.
        info.bmBits = bits;
        copy = CreateBitmapIndirect(&info);
    }
    MKP_mem_free(bits);
    return copy;
}

}  // namespace

// The engine takes plain function pointers, so these are static and find their control again from
// the annotation handle. Those that are given a record pass it through rec() before touching a
// field.
struct MKP_user_callbacks {
    // Null when no control is found for the handle or when it is of another class, so callers test
    // the result before firing an event.
    static CMKPCtrl* control(MKP_annotation_handle annotation) {
        return dynamic_cast<CMKPCtrl*>(MKP_control_find(annotation));
    }

    // Asks the container for the geometry of a new object. The event carries the click point in
    // twips, with the view origin added: at 96 dpi, device x 100 with origin 20 is sent as 1800.
    // The container answers through the same variables, and the result is 0 unless it sets flag.
    static int32_t create(MKP_annotation_handle annotation, HWND host, uint16_t code,
                          const void** record, POINT device) {
        std::memset(&creation, 0, sizeof creation);
        creation.length = sizeof creation;
        creation.code = code;
        creation.text_id = -1;
        *record = &creation;
        CMKPCtrl* c = control(annotation);
        Annotation* ann = MKP_annotation_block(annotation);
        if (c == nullptr || ann == nullptr) return 0;
        const POINT origin = MKP_view_origin_get(ann, host);
        const Twips t = screenTwips();
        // The event gets a copy of the code, so a handler that writes to it does not change
        // creation.code.
        SHORT sc = SHORT(code), flag = 0;
        float x = float(device.x + origin.x) * t.x, y = float(device.y + origin.y) * t.y;
        float w = 0, h = 0;
        c->FireEvent(mkpctl::EvUserCreate, &sc, &x, &y, &w, &h, &flag);
        // The scale is measured again after the handler has run, and the answers are turned back
        // into pixels with it. Fractions are cut off: 1810 twips at 15 per pixel become 120.
        const Twips after = screenTwips();
        creation.x = int32_t(x / after.x);
        creation.y = int32_t(y / after.y);
        creation.width = int32_t(w / after.x);
        creation.height = int32_t(h / after.y);
        return flag;
    }

    static void paint(MKP_annotation_handle annotation, HDC dc, uint32_t id, void* record) {
        CMKPCtrl* c = control(annotation);
        if (c == nullptr) return;
        const MKP_user_record* r = rec(record);
        if (r == nullptr) return;
        // The scale comes from the target DC and not from the screen, so the twips are right on a
        // printer too.
        const float fx = factor(dc, LOGPIXELSX), fy = factor(dc, LOGPIXELSY);
        SHORT code = SHORT(r->code);
        LONG i = LONG(id);
        float x = float(r->x) * fx, y = float(r->y) * fy;
        float w = float(r->width) * fx, h = float(r->height) * fy;
        // The state saved at the previous paint is restored before a new one is saved, so pens,
        // clipping or modes that the container left selected do not carry over to the next object
        // on the same DC. At most one saved level is remembered at a time.
        if (c->savedDc_ != 0) RestoreDC(dc, c->savedDc_);
        c->savedDc_ = SaveDC(dc);
        // A memory DC compatible with the screen also reports a raster display, so off-screen
        // drawing raises the paint event and not the print event.
        const bool screen = GetDeviceCaps(dc, TECHNOLOGY) == DT_RASDISPLAY;
        c->FireEvent(screen ? mkpctl::EvUserPaint : mkpctl::EvUserPrint, &code, &i, &x, &y, &w, &h);
    }

    // Both edges count as inside: x 10 with width 20 is hit from 10 through 30. The sums are made
    // in 64 bits, so extreme values in a pasted record cannot wrap.
    static int32_t hitTest(MKP_annotation_handle, uint32_t, void* record, POINT p) {
        const MKP_user_record* r = rec(record);
        if (r == nullptr) return 0;
        return int64_t(r->x) <= p.x && p.x <= int64_t(r->x) + r->width && int64_t(r->y) <= p.y &&
                       p.y <= int64_t(r->y) + r->height
                   ? 1
                   : 0;
    }

    // A record that is too short leaves the caller's rectangle as it was.
    static void boundsGet(MKP_annotation_handle, uint32_t, void* record, RECT* out) {
        const MKP_user_record* r = rec(record);
        if (r == nullptr) return;
        *out = RECT{r->x, r->y, r->x + r->width, r->y + r->height};
    }

    // Here d is a distance in pixels. The record already holds the new position when the event
    // fires and nothing is read back from the arguments, so the container is informed but cannot
    // refuse the move.
    static void move(MKP_annotation_handle annotation, uint32_t id, void* record, POINT d) {
        MKP_user_record* r = rec(record);
        if (r == nullptr) return;
        const Twips t = screenTwips();
        float ox = float(r->x) * t.x, oy = float(r->y) * t.y;
        r->x += d.x;
        r->y += d.y;
        float nx = float(r->x) * t.x, ny = float(r->y) * t.y;
        SHORT code = SHORT(r->code);
        LONG i = LONG(id);
        if (CMKPCtrl* c = control(annotation))
            c->FireEvent(mkpctl::EvUserMove, &code, &i, &ox, &oy, &nx, &ny);
    }

    // Here d is the complete new rectangle, not a change. The position is taken over as well, but
    // the event reports only the old and new size.
    static void resize(MKP_annotation_handle annotation, uint32_t id, void* record, const RECT* d) {
        MKP_user_record* r = rec(record);
        if (r == nullptr) return;
        const Twips t = screenTwips();
        float ow = float(r->width) * t.x, oh = float(r->height) * t.y;
        r->x = d->left;
        r->y = d->top;
        // An empty or inverted rectangle still leaves one pixel: left 50 and right 50 give width
        // 1.
        r->width = std::max<int32_t>(d->right - d->left, 1);
        r->height = std::max<int32_t>(d->bottom - d->top, 1);
        float nw = float(r->width) * t.x, nh = float(r->height) * t.y;
        SHORT code = SHORT(r->code);
        LONG i = LONG(id);
        if (CMKPCtrl* c = control(annotation))
            c->FireEvent(mkpctl::EvUserResize, &code, &i, &ow, &oh, &nw, &nh);
    }

    // The object itself stays upright. Its four corners are turned, and the box, with its size
    // unchanged, is centred in the rectangle around them. A 40 by 20 box at 0,0 turned by 90
    // degrees about its centre spans 10 to 30 across and -10 to 30 down, so it lands at 0,0 again.
    static void rotate(MKP_annotation_handle annotation, uint32_t id, void* record, double degrees,
                       POINT pivot) {
        MKP_user_record* r = rec(record);
        if (r == nullptr) return;
        Annotation* ann = MKP_annotation_block(annotation);
        CMKPCtrl* c = control(annotation);
        if (ann != nullptr) {
            const POINT corners[4] = {{r->x, r->y},
                                      {r->x + r->width, r->y},
                                      {r->x, r->y + r->height},
                                      {r->x + r->width, r->y + r->height}};
            // The turn is made in logical coordinates, so the pivot and each corner are converted
            // first and the corners are brought back to device pixels before they are compared.
            const POINT lp = MKP_view_to_logical(ann, pivot);
            // The factor is 3.14159 / 180.
            const double radians = degrees * 0.01745327777777778;
            const double cs = std::cos(radians), sn = std::sin(radians);
            const POINT offset = c != nullptr ? MKP_view_origin_get(ann, c->host_) : POINT{};
            LONG minx = 0, maxx = 0, miny = 0, maxy = 0;
            for (int k = 0; k < 4; ++k) {
                POINT p = MKP_view_to_logical(ann, corners[k]);
                MKP_geom_rotate_point(&p, cs, sn, lp, offset);
                p = MKP_view_to_device(ann, p);
                // The first corner sets all four limits, so the zeros they start from never count
                // as a point.
                if (k == 0 || p.x < minx) minx = p.x;
                if (k == 0 || p.x > maxx) maxx = p.x;
                if (k == 0 || p.y < miny) miny = p.y;
                if (k == 0 || p.y > maxy) maxy = p.y;
            }
            r->x = (minx + (maxx - minx) / 2) - r->width / 2;
            r->y = (miny + (maxy - miny) / 2) - r->height / 2;
        }
        SHORT code = SHORT(r->code);
        LONG i = LONG(id);
        float angle = float(degrees);
        // The container gets the angle but not the new position. The event is fired even when
        // there was no annotation block and the record was left alone.
        if (c != nullptr) c->FireEvent(mkpctl::EvUserRotate, &code, &i, &angle);
    }

    static void mirror(MKP_annotation_handle annotation, uint32_t id, void* record, int32_t axis) {
        MKP_user_record* r = rec(record);
        if (r == nullptr) return;
        // Reflects the box about the vertical line at axis and keeps its width: with axis 100, x
        // 30 and width 20 the new x is 2 * (100 - 10) - 30 = 150, so 30..50 becomes 150..170.
        // Mirroring again about the same axis gives back x exactly, for odd widths too.
        r->x = 2 * (axis - r->width / 2) - r->x;
        SHORT code = SHORT(r->code);
        LONG i = LONG(id);
        if (CMKPCtrl* c = control(annotation)) c->FireEvent(mkpctl::EvUserMirror, &code, &i);
    }

    static void flip(MKP_annotation_handle annotation, uint32_t id, void* record, int32_t axis) {
        MKP_user_record* r = rec(record);
        if (r == nullptr) return;
        // The same reflection about a horizontal line: with axis 50, y 10 and height 30 the new y
        // is 2 * (50 - 15) - 10 = 60.
        r->y = 2 * (axis - r->height / 2) - r->y;
        SHORT code = SHORT(r->code);
        LONG i = LONG(id);
        if (CMKPCtrl* c = control(annotation)) c->FireEvent(mkpctl::EvUserFlip, &code, &i);
    }

    // The container is asked before anything is stored. It may replace a numeric value or refuse
    // the change by clearing success, and the record takes what comes back. The result is 1 when
    // the attribute was accepted and 0 when it was not.
    static int32_t attributeSet(MKP_annotation_handle annotation, uint32_t id, void* record,
                                uint16_t attribute, uintptr_t value) {
        MKP_user_record* r = rec(record);
        CMKPCtrl* c = control(annotation);
        Annotation* ann = MKP_annotation_block(annotation);
        if (r == nullptr || ann == nullptr) return 0;
        // Success starts at 1, so a container that does not handle the event accepts the change.
        SHORT code = SHORT(r->code), attr = SHORT(attribute), success = 1;
        LONG i = LONG(id);
        // The text of attribute 9 is the engine's own; the container sees 0.
        LONG shown = attribute == MKP_ATTRIBUTE_TEXT ? 0 : LONG(value);
        if (c != nullptr)
            c->FireEvent(mkpctl::EvUserAttributeSet, &code, &i, &attr, &shown, &success);
        if (success == 0) return 0;
        // The step through uint32_t stops sign extension where uintptr_t is 64 bits wide: a LONG
        // of -1 becomes 0xFFFFFFFF and not a value with all 64 bits set.
        const uintptr_t v = attribute == MKP_ATTRIBUTE_TEXT ? value : uintptr_t(uint32_t(shown));
        switch (attr) {
            case 1:
                r->foreground = uint32_t(v);
                return 1;
            case 2:
                r->background = uint32_t(v);
                return 1;
            case 3:
                r->thickness = uint16_t(v);
                return 1;
            case 4:
                r->style = uint16_t(v);
                return 1;
            case 5:
                r->paint_mode = uint16_t(v);
                return 1;
            case 7: {
                const HBITMAP bitmap(static_cast<uint32_t>(v));
                BITMAP info{};
                // The handle may come from the container, so it must prove to be a bitmap before
                // the resource store is asked to take it. On either failure the object keeps its
                // former bitmap_id.
                if (GetObject(bitmap, sizeof info, &info) != int(sizeof info)) return 0;
                const MKP_error_code b = MKP_res_bitmap_add(ann, bitmap);
                if (b < 0) return 0;
                r->bitmap_id = uint16_t(b);
                return 1;
            }
            case 8: {
                LOGFONTA font{};
                if (GetObject(HFONT(static_cast<uint32_t>(v)), sizeof font, &font) !=
                    int(sizeof font))
                    return 0;
                // The object's own entry from its first font on; font 0 is
                // the annotation's and stays.
                const MKP_error_code f = r->font_id == 0 ? MKP_res_font_add(ann, font)
                                                         : MKP_res_font_set(ann, r->font_id, font);
                // On failure font_id is unchanged, so the object goes on naming the font it had.
                if (f < 0) return 0;
                r->font_id = uint16_t(f);
                return 1;
            }
            case 9: {
                const char* text = reinterpret_cast<const char*>(value);
                if (text == nullptr) return 0;
                const size_t n = std::strlen(text);
                auto* copy = static_cast<char*>(MKP_mem_alloc(n + 1));
                if (copy == nullptr) return 1;
                std::memcpy(copy, text, n + 1);
                const MKP_error_code t = MKP_res_string_add(ann, copy);
                // The old text stays in the store: an undo copy may still
                // name it.
                if (t >= 0) r->text_id = t;
                return 1;
            }
            default:
                return 0;
        }
    }

    // Answers from the record and the annotation's resource store without an event, so it needs no
    // control. On a 0 result *value has not been written.
    static int32_t attributeGet(MKP_annotation_handle annotation, uint32_t, void* record,
                                uint16_t attribute, uintptr_t* value) {
        const MKP_user_record* r = rec(record);
        Annotation* ann = MKP_annotation_block(annotation);
        if (r == nullptr || ann == nullptr || value == nullptr) return 0;
        switch (attribute) {
            case 1:
                *value = r->foreground;
                return 1;
            case 2:
                *value = r->background;
                return 1;
            case 3:
                *value = r->thickness;
                return 1;
            case 4:
                *value = r->style;
                return 1;
            case 5:
                *value = r->paint_mode;
                return 1;
            case 7:
                *value = MKP_res_bitmap_get(ann, r->bitmap_id).value;
                return 1;
            case 8: {
                // The stored font's address; the engine copies it out.
                const LOGFONTA* font = MKP_res_font_get(ann, r->font_id);
                if (font == nullptr) return 0;
                *value = reinterpret_cast<uintptr_t>(font);
                return 1;
            }
            // An object without text succeeds with a null pointer, so callers must test the value
            // as well as the result. A missing font, by contrast, is reported as 0.
            case 9:
                *value = reinterpret_cast<uintptr_t>(
                    r->text_id < 0 ? nullptr : MKP_res_string_get(ann, uint32_t(r->text_id)));
                return 1;
            default:
                return 0;
        }
    }
};

// The whole type is cleared first, so what is not set below stays zero, including the two button
// bitmaps that SetUserObjectCode fills in afterwards.
void MKP_user_type_fill(MKP_user_object_type* type, uint16_t code) noexcept {
    *type = MKP_user_object_type{};
    type->code = code;
    type->create = &MKP_user_callbacks::create;
    type->paint = &MKP_user_callbacks::paint;
    type->hit_test = &MKP_user_callbacks::hitTest;
    type->bounds_get = &MKP_user_callbacks::boundsGet;
    type->move = &MKP_user_callbacks::move;
    type->resize = &MKP_user_callbacks::resize;
    type->rotate = &MKP_user_callbacks::rotate;
    type->mirror = &MKP_user_callbacks::mirror;
    type->flip = &MKP_user_callbacks::flip;
    type->attribute_set = &MKP_user_callbacks::attributeSet;
    type->attribute_get = &MKP_user_callbacks::attributeGet;
}

// Registers an object type under the given code with the current annotation. The code is kept even
// if that fails, and without an annotation err_ becomes -22 and nothing is registered.
void CMKPCtrl::SetUserObjectCode(short v) {
    userObjectCode_ = v;
    MKP_user_object_type type;
    MKP_user_type_fill(&type, uint16_t(v));
    for (auto [holder, out] :
         {std::pair{&userUp_, &type.raised_bitmap}, std::pair{&userDown_, &type.pressed_bitmap}}) {
        // A picture that is empty or not a bitmap leaves its handle in the type null. For a bitmap
        // the type gets a copy, so its handle is not the one the picture holder owns.
        if (holder->GetType() != PICTYPE_BITMAP) continue;
        *out = copyBitmap(HBITMAP(uint32_t(holder->GetHandle())));
        if (!*out) err_ = -1;
    }
    if (annotation_ == 0) {
        err_ = -22;
        return;
    }
    // The type is a local variable, so the address passed here is valid only during the call.
    err_ = MKP_annotation_user_object_add(annotation_, &type);
}

}  // namespace mkp
