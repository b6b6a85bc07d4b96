// Text (object code 2) and Sticky Note (6): one record and one set of
// operations; a Text draws its lines at any angle over an optional
// background, a Sticky Note is a framed note with a drop shadow whose text
// is re-wrapped to the box before every paint. Soft line breaks (CR CR LF)
// of the edit control are stored with the text.
#include <win/controls.h>
#include <win/dc.h>
#include <win/dialog.h>
#include <win/draw.h>
#include <win/font.h>
#include <win/gdiobj.h>
#include <win/metrics.h>
#include <win/paint.h>
#include <win/text.h>
#include <win/update.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/geometry.h"
#include "engine/handle.h"
#include "engine/memory.h"
#include "engine/next.h"
#include "engine/record.h"
#include "engine/resources.h"
#include "engine/view.h"
#include "objects/types.h"

namespace mkp {

using namespace text;

namespace {

constexpr double kRadiansPerTenth = 0.0017453277777777778;
constexpr uint16_t kOpaque = 2, kTinted = 4;
constexpr win::COLORREF kShadowGrey = 0x7F7F7F;

struct Box {
    int32_t left, top, right, bottom;
};
Box boxOf(const uint8_t* rec) {
    return {MKP_rec_get<int32_t>(rec, kLeft), MKP_rec_get<int32_t>(rec, kTop),
            MKP_rec_get<int32_t>(rec, kRight), MKP_rec_get<int32_t>(rec, kBottom)};
}
void setBox(uint8_t* rec, Box b) {
    if (b.left > b.right) std::swap(b.left, b.right);
    if (b.top > b.bottom) std::swap(b.top, b.bottom);
    MKP_rec_put<int32_t>(rec, kLeft, b.left);
    MKP_rec_put<int32_t>(rec, kTop, b.top);
    MKP_rec_put<int32_t>(rec, kRight, b.right);
    MKP_rec_put<int32_t>(rec, kBottom, b.bottom);
}

uint16_t angleOf(const uint8_t* rec) {
    return MKP_rec_get<uint16_t>(rec, kAngle);
}

int shadowOf(const uint8_t* rec) {
    return MKP_text_sticky(rec) ? kShadow : 0;
}

// A point rotated about a centre by tenths of a degree (device units).
struct Rotation {
    double cos, sin;
    win::POINT centre;
    win::POINT apply(win::POINT p) const {
        const double dx = double(int64_t(p.x) - centre.x), dy = double(int64_t(p.y) - centre.y);
        return {MKP_add32(centre.x, MKP_trunc(dx * cos - dy * sin)),
                MKP_add32(centre.y, MKP_trunc(dx * sin + dy * cos))};
    }
};
Rotation rotation(uint16_t angle, win::POINT centre) {
    const double radians = double(angle) * kRadiansPerTenth;
    return {std::cos(radians), std::sin(radians), centre};
}

win::POINT halfway(int32_t a1, int32_t b1, int32_t a2, int32_t b2) {
    return {MKP_add32(a1, (int64_t(a2) - a1) >> 1), MKP_add32(b1, (int64_t(b2) - b1) >> 1)};
}

void bounds(Annotation* ann, uint8_t* rec, win::RECT* r) {
    const Box b = boxOf(rec);
    const win::POINT centre =
        MKP_device_held(MKP_view_to_device(ann, halfway(b.left, b.top, b.right, b.bottom)));
    const Rotation rot = rotation(angleOf(rec), centre);
    const win::POINT corners[4] = {
        {b.left, b.top}, {b.right, b.top}, {b.right, b.bottom}, {b.left, b.bottom}};
    for (int i = 0; i < 4; ++i) {
        const win::POINT p =
            MKP_view_to_logical(ann, rot.apply(MKP_view_to_device(ann, corners[i])));
        if (i == 0) *r = {p.x, p.y, p.x, p.y};
        r->left = std::min(r->left, p.x);
        r->top = std::min(r->top, p.y);
        r->right = std::max(r->right, p.x);
        r->bottom = std::max(r->bottom, p.y);
    }
}

// The pivot of the drawing: the centre of the bounds in device units.
win::POINT pivotOf(Annotation* ann, uint8_t* rec) {
    win::RECT b;
    bounds(ann, rec, &b);
    return MKP_device_held(MKP_view_to_device(ann, halfway(b.left, b.top, b.right, b.bottom)));
}

int hitTest(Annotation* ann, uint8_t* rec, win::POINT p) {
    win::RECT b;
    bounds(ann, rec, &b);
    return p.x >= b.left && p.x <= b.right && p.y >= b.top && p.y <= b.bottom ? 1 : 0;
}

void move(Annotation*, uint8_t* rec, win::POINT offset) {
    Box b = boxOf(rec);
    b.left = MKP_add32(b.left, offset.x);
    b.right = MKP_add32(b.right, offset.x);
    b.top = MKP_add32(b.top, offset.y);
    b.bottom = MKP_add32(b.bottom, offset.y);
    setBox(rec, b);
}

void resize(Annotation* ann, uint8_t* rec, const win::RECT* r) {
    win::RECT now;
    bounds(ann, rec, &now);
    Box b = boxOf(rec);
    b.left = MKP_add32(b.left, int64_t(r->left) - now.left);
    b.top = MKP_add32(b.top, int64_t(r->top) - now.top);
    b.right = MKP_add32(b.right, int64_t(r->right) - now.right);
    b.bottom = MKP_add32(b.bottom, int64_t(r->bottom) - now.bottom);
    setBox(rec, b);
    MKP_text_rewrap(ann, rec);
}

// Metrics of a font on the screen.
win::TEXTMETRICA screenMetricsOf(const win::LOGFONTA& lf) {
    win::HFONT font = win::CreateFontIndirectA(&lf);
    const win::TEXTMETRICA tm = MKP_screen_metrics(font);
    win::DeleteObject(font);
    return tm;
}

win::TEXTMETRICA screenMetrics(Annotation* ann, const uint8_t* rec) {
    return screenMetricsOf(MKP_text_scaled_font(ann, rec));
}

// The minimum extent in device pixels.
win::SIZE deviceMinimum(Annotation* ann, const uint8_t* rec) {
    const win::TEXTMETRICA tm = screenMetrics(ann, rec);
    const int more = shadowOf(rec);
    return {tm.tmMaxCharWidth + 13 + more, tm.tmHeight + 13 + more};
}

void penExtent(Annotation* ann, uint8_t* rec, win::SIZE* extent) {
    const win::SIZE d = deviceMinimum(ann, rec);
    const win::POINT l = MKP_view_to_logical(ann, {d.cx, d.cy});
    *extent = {l.x, l.y};
}

void rotate(Annotation*, uint8_t* rec, double degrees, double cos, double sin, win::POINT pivot,
            win::POINT offset) {
    if (!MKP_text_sticky(rec)) {
        int64_t angle = int64_t(angleOf(rec)) + MKP_trunc(degrees * 10);
        angle %= 3600;
        if (angle < 0) angle += 3600;
        MKP_rec_put<uint16_t>(rec, kAngle, uint16_t(angle));
    }
    const Box b = boxOf(rec);
    const win::RECT around =
        MKP_rotated_corners_bounds({b.left, b.top, b.right, b.bottom}, cos, sin, pivot, offset);
    const int64_t w = int64_t(b.right) - b.left, h = int64_t(b.bottom) - b.top;
    const int64_t left = int64_t(around.left) + (int64_t(around.right) - around.left) / 2 - w / 2;
    const int64_t top = int64_t(around.top) + (int64_t(around.bottom) - around.top) / 2 - h / 2;
    setBox(rec, {MKP_add32(left, 0), MKP_add32(top, 0), MKP_add32(left, w), MKP_add32(top, h)});
}

void mirror(Annotation*, uint8_t* rec, int32_t axis) {
    Box b = boxOf(rec);
    const int32_t left = MKP_add32(2 * int64_t(axis), -int64_t(b.right));
    const int32_t right = MKP_add32(2 * int64_t(axis), -int64_t(b.left));
    b.left = left;
    b.right = right;
    setBox(rec, b);
}

void flip(Annotation*, uint8_t* rec, int32_t axis) {
    MKP_rec_put<uint16_t>(rec, kAngle, uint16_t((angleOf(rec) + 1800) % 3600));
    Box b = boxOf(rec);
    const int32_t top = MKP_add32(2 * int64_t(axis), -int64_t(b.bottom));
    const int32_t bottom = MKP_add32(2 * int64_t(axis), -int64_t(b.top));
    b.top = top;
    b.bottom = bottom;
    setBox(rec, b);
}

int attributeSet(Annotation* ann, uint8_t* rec, uint16_t attribute, uintptr_t value) {
    switch (attribute) {
        case MKP_ATTRIBUTE_FOREGROUND:
            MKP_rec_put<uint32_t>(rec, kForeground, uint32_t(value));
            return 1;
        case MKP_ATTRIBUTE_BACKGROUND:
            MKP_rec_put<uint32_t>(rec, kBackground, uint32_t(value));
            return 1;
        case MKP_ATTRIBUTE_PAINT_MODE:
            if (!MKP_text_sticky(rec)) MKP_rec_put<uint32_t>(rec, kFlags, uint32_t(value));
            return 1;
        case MKP_ATTRIBUTE_FONT: {
            win::LOGFONTA lf{};
            if (win::GetObject(win::HFONT(static_cast<uint32_t>(value)), sizeof lf, &lf) != 0) {
                MKP_res_font_set(ann, MKP_rec_get<uint16_t>(rec, kFontId), lf);
            }
            MKP_text_rewrap(ann, rec);
            return 1;
        }
        case MKP_ATTRIBUTE_TEXT:
            MKP_record_text_replace(ann, rec, reinterpret_cast<const char*>(value));
            MKP_text_rewrap(ann, rec);
            return 1;
        default:
            return 0;
    }
}

int attributeGet(Annotation* ann, uint8_t* rec, uint16_t attribute, uintptr_t* value) {
    switch (attribute) {
        case MKP_ATTRIBUTE_FOREGROUND:
            *value = MKP_rec_get<uint32_t>(rec, kForeground);
            return 1;
        case MKP_ATTRIBUTE_BACKGROUND:
            *value = MKP_rec_get<uint32_t>(rec, kBackground);
            return 1;
        case MKP_ATTRIBUTE_PAINT_MODE:
            if (MKP_text_sticky(rec)) return 0;
            *value = MKP_rec_get<uint32_t>(rec, kFlags);
            return 1;
        case MKP_ATTRIBUTE_FONT: {
            win::LOGFONTA* f = MKP_res_font_get(ann, MKP_rec_get<uint16_t>(rec, kFontId));
            if (f == nullptr) return 0;
            *value = reinterpret_cast<uintptr_t>(f);
            return 1;
        }
        case MKP_ATTRIBUTE_TEXT: {
            const char* t = MKP_text_get(ann, rec);
            *value = reinterpret_cast<uintptr_t>(t != nullptr ? t : "");
            return 1;
        }
        default:
            return 0;
    }
}

void frameGet(Annotation* ann, uint8_t* rec, uint16_t* kind, win::RECT* frame) {
    *kind = 1;
    bounds(ann, rec, frame);
}

// Draws the lines of the text: each ends at a CR or the end; a run of CRs
// and one LF after it are skipped. The first line is always drawn, a
// further one only while its bottom stays at or above `bottom`.
void drawLines(win::HDC dc, const char* t, win::POINT start, int lineHeight, int32_t bottom,
               const Rotation* rot) {
    if (t == nullptr) return;
    const win::INT tabs[1] = {1};
    int64_t y = start.y;
    for (bool first = true;; first = false) {
        if (!first && y + lineHeight > bottom) break;
        const char* end = std::strchr(t, '\r');
        const size_t n = end != nullptr ? size_t(end - t) : std::strlen(t);
        win::POINT at{start.x, int32_t(y)};
        if (rot != nullptr) at = rot->apply(at);
        if (n > 0) win::TabbedTextOutA(dc, at.x, at.y, t, int(n), 1, tabs, start.x);
        if (end == nullptr) break;
        t = end;
        while (*t == '\r') ++t;
        if (*t == '\n') ++t;
        if (*t == '\0') break;
        y += lineHeight;
    }
}

void paintText(Annotation* ann, uint8_t* rec, win::HDC dc) {
    const uint16_t angle = angleOf(rec);
    win::LOGFONTA lf = MKP_text_scaled_font(ann, rec);
    if (angle != 0) lf.lfEscapement = lf.lfOrientation = -int32_t(angle);
    win::HFONT font = win::CreateFontIndirectA(&lf);
    const int mode = win::SetBkMode(dc, win::TRANSPARENT);
    const win::HGDIOBJ previousFont = win::SelectObject(dc, font);
    const win::COLORREF colour = win::SetTextColor(dc, MKP_rec_get<uint32_t>(rec, kForeground));
    const Box b = boxOf(rec);
    const win::POINT a = MKP_device_held(MKP_view_to_device(ann, {b.left, b.top}));
    const win::POINT c = MKP_device_held(MKP_view_to_device(ann, {b.right, b.bottom}));
    win::TEXTMETRICA tm{};
    win::GetTextMetricsA(dc, &tm);
    const Rotation rot = rotation(angle, pivotOf(ann, rec));

    const uint32_t background = MKP_rec_get<uint32_t>(rec, kFlags) & 0xFFFF;
    if (background == kOpaque || background == kTinted) {
        const win::COLORREF back = MKP_rec_get<uint32_t>(rec, kBackground);
        const win::POINT corners[4] = {rot.apply({a.x, a.y}), rot.apply({c.x, a.y}),
                                       rot.apply({c.x, c.y}), rot.apply({a.x, c.y})};
        win::HBRUSH brush = win::CreateSolidBrush(win::GetNearestColor(dc, back));
        win::HPEN pen = win::CreatePen(win::PS_SOLID, 1, back);
        const int rop = win::SetROP2(dc, background == kOpaque ? win::R2_COPYPEN : win::R2_MASKPEN);
        const win::HGDIOBJ previousBrush = win::SelectObject(dc, brush);
        const win::HGDIOBJ previousPen = win::SelectObject(dc, pen);
        win::Polygon(dc, corners, 4);
        win::SelectObject(dc, previousPen);
        win::SelectObject(dc, previousBrush);
        win::SetROP2(dc, rop);
        win::DeleteObject(pen);
        win::DeleteObject(brush);
    }
    drawLines(dc, MKP_text_get(ann, rec), {a.x + 4, a.y + 4}, tm.tmHeight, c.y,
              angle != 0 ? &rot : nullptr);
    win::SetTextColor(dc, colour);
    win::SelectObject(dc, previousFont);
    win::SetBkMode(dc, mode);
    win::DeleteObject(font);
}

void paintSticky(Annotation* ann, uint8_t* rec, win::HDC dc) {
    MKP_text_rewrap(ann, rec);
    win::LOGFONTA lf = MKP_text_scaled_font(ann, rec);
    win::HFONT font = win::CreateFontIndirectA(&lf);
    const Box b = boxOf(rec);
    const win::POINT a = MKP_device_held(MKP_view_to_device(ann, {b.left, b.top}));
    const win::POINT c = MKP_device_held(MKP_view_to_device(ann, {b.right, b.bottom}));

    win::HBRUSH face =
        win::CreateSolidBrush(win::GetNearestColor(dc, MKP_rec_get<uint32_t>(rec, kBackground)));
    const int rop = win::SetROP2(dc, win::R2_COPYPEN);
    const win::HGDIOBJ previousBrush = win::SelectObject(dc, face);
    const win::HGDIOBJ previousPen = win::SelectObject(dc, win::GetStockObject(win::BLACK_PEN));
    win::Rectangle(dc, a.x, a.y, c.x - kShadow, c.y - kShadow);

    win::SelectObject(dc, previousPen);
    win::SelectObject(dc, previousBrush);
    win::SetROP2(dc, rop);
    MKP_text_shadow(dc, {a.x, a.y, c.x, c.y});
    win::DeleteObject(face);

    const int mode = win::SetBkMode(dc, win::TRANSPARENT);
    const win::HGDIOBJ previousFont = win::SelectObject(dc, font);
    win::TEXTMETRICA tm{};
    win::GetTextMetricsA(dc, &tm);
    const win::COLORREF colour = win::SetTextColor(dc, MKP_rec_get<uint32_t>(rec, kForeground));
    drawLines(dc, MKP_text_get(ann, rec), {a.x + 2, a.y + 2}, tm.tmHeight, c.y - kShadow, nullptr);
    win::SetTextColor(dc, colour);
    win::SelectObject(dc, previousFont);
    win::SetBkMode(dc, mode);
    win::DeleteObject(font);
}

void paint(Annotation* ann, uint8_t* rec, win::HDC dc) {
    if (MKP_text_sticky(rec)) {
        paintSticky(ann, rec, dc);
    } else {
        paintText(ann, rec, dc);
    }
}

int edit(Annotation* ann, uint8_t* rec, win::HWND host);

// The font of a new object: a copy of the next font, made to ask for an
// outline face when the screen's match for it is none.
MKP_error_code newFont(Annotation* ann, uint8_t* rec) {
    const win::LOGFONTA* next = MKP_res_font_get(ann, ann->next_attributes->font_id);
    win::LOGFONTA lf = next != nullptr ? *next : MKP_res_default_font();
    const win::TEXTMETRICA tm = screenMetricsOf(lf);
    if (!(tm.tmPitchAndFamily & win::TMPF_TRUETYPE)) {
        lf.lfOutPrecision = win::OUT_TT_ONLY_PRECIS;
        lf.lfFaceName[0] = '\0';
    }
    const MKP_error_code id = MKP_res_font_add(ann, lf);
    if (id < 0) return id;
    MKP_rec_put<uint16_t>(rec, kFontId, uint16_t(id));
    return MKP_SUCCESS;
}

MKP_error_code prepare(Annotation* ann, uint8_t* rec) {
    const MKP_next_attributes& next = *ann->next_attributes;
    MKP_rec_put<uint32_t>(rec, kForeground, next.foreground);
    MKP_rec_put<uint32_t>(rec, kBackground, next.background);
    MKP_rec_put<uint32_t>(rec, kFlags,
                          MKP_rec_code(rec) == MKP_OBJECT_STICKY_NOTE ? kStickyLook | kOpaque
                                                                      : uint32_t(next.paint_mode));
    MKP_rec_put<int32_t>(rec, kStringId, -1);
    MKP_rec_put<int32_t>(rec, kMinusOne, -1);
    if (MKP_error_code e = newFont(ann, rec); e != MKP_SUCCESS) return e;
    if (!MKP_record_text_replace(ann, rec, MKP_next_text_get(ann))) {
        MKP_res_font_release(ann, MKP_rec_get<uint16_t>(rec, kFontId));
        return MKP_ERR_OUT_OF_MEMORY;
    }
    return MKP_SUCCESS;
}

void* toolState = nullptr;
RubberBandState* band = nullptr;

void bandFigure(win::HDC dc, win::POINT a, win::POINT b) {
    win::Rectangle(dc, std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                   std::max(a.y, b.y));
}

// The font of a created object: a copy of the next font when it asks for
// an output precision, else the default text font.
void creationFont(Annotation* ann, uint8_t* rec) {
    const win::LOGFONTA* next = MKP_res_font_get(ann, ann->next_attributes->font_id);
    const win::LOGFONTA lf =
        next != nullptr && (next->lfOutPrecision & 7) != 0 ? *next : MKP_res_default_font();
    const MKP_error_code id = MKP_res_font_add(ann, lf);
    if (id >= 0) MKP_rec_put<uint16_t>(rec, kFontId, uint16_t(id));
}

MKP_error_code create(Annotation* ann, win::HWND host, win::POINT logical, uint8_t* rec) {
    if (toolState != nullptr || band != nullptr) return MKP_SUCCESS;
    win::POINT a, b;
    const int end = MKP_rubber_band_run(ann, host, logical, MKP_rec_get<uint32_t>(rec, kForeground),
                                        win::PS_SOLID, &band, bandFigure, &a, &b);
    if (end == kBandRunning) return MKP_SUCCESS;
    if (end < 0) return end;
    if (end != kBandAccepted) return MKP_ERR_INTERRUPTED;
    win::RECT r{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    const win::SIZE minimum = deviceMinimum(ann, rec);
    r.right = std::max<int32_t>(r.right, MKP_add32(r.left, minimum.cx));
    r.bottom = std::max<int32_t>(r.bottom, MKP_add32(r.top, minimum.cy));
    const win::POINT lt = MKP_view_to_logical(ann, {r.left, r.top});
    const win::POINT rb = MKP_view_to_logical(ann, {r.right, r.bottom});
    setBox(rec, {lt.x, lt.y, rb.x, rb.y});
    rec[kOffReady] = 0;
    creationFont(ann, rec);
    toolState = rec;
    const MKP_error_code result = MKP_text_editor_run(ann, rec, host);
    toolState = nullptr;
    if (result == MKP_ERR_EDIT_FAILED) return result;
    MKP_text_invalidate(ann, rec, host);
    return MKP_SUCCESS;
}

int edit(Annotation* ann, uint8_t* rec, win::HWND host) {
    if (toolState != nullptr || band != nullptr) return 0;
    toolState = rec;
    rec[kOffReady] = 0;
    const MKP_error_code result = MKP_text_editor_run(ann, rec, host);
    toolState = nullptr;
    if (result == MKP_ERR_EDIT_FAILED) return 0;
    MKP_text_invalidate(ann, rec, host);
    ann->clip_to_paint_rect = 0;
    win::UpdateWindow(host);
    ann->clip_to_paint_rect = 1;
    return 1;
}

void fromBlock(Annotation* ann, uint8_t* rec, const uint8_t* block) {
    const win::POINT a =
        MKP_view_to_logical(ann, {MKP_rec_get<int32_t>(block, 6), MKP_rec_get<int32_t>(block, 10)});
    const win::POINT b = MKP_view_to_logical(
        ann, {MKP_rec_get<int32_t>(block, 14), MKP_rec_get<int32_t>(block, 18)});
    setBox(rec, {a.x, a.y, b.x, b.y});
    if (MKP_rec_code(rec) == MKP_OBJECT_STICKY_NOTE)
        MKP_rec_put<uint32_t>(rec, kFlags, kStickyLook);
    MKP_text_rewrap(ann, rec);
}

void describe(Annotation* ann, const uint8_t* rec, uint8_t* block) {
    const Box b = boxOf(rec);
    const win::POINT a = MKP_view_to_device(ann, {b.left, b.top});
    const win::POINT c = MKP_view_to_device(ann, {b.right, b.bottom});
    MKP_rec_put<int32_t>(block, 6, a.x);
    MKP_rec_put<int32_t>(block, 10, a.y);
    MKP_rec_put<int32_t>(block, 14, c.x);
    MKP_rec_put<int32_t>(block, 18, c.y);
}

constexpr MKP_object_ops kOps = {
    paint,  hitTest, bounds,       move,         resize, penExtent, rotate,
    mirror, flip,    attributeSet, attributeGet, edit,   nullptr,   frameGet,
};

}  // namespace

bool MKP_text_sticky(const uint8_t* rec) noexcept {
    return (MKP_rec_get<uint32_t>(rec, kFlags) & kStickyLook) != 0;
}

win::LOGFONTA MKP_text_scaled_font(Annotation* ann, const uint8_t* rec) noexcept {
    const win::LOGFONTA* f = MKP_res_font_get(ann, MKP_rec_get<uint16_t>(rec, kFontId));
    win::LOGFONTA lf = f != nullptr ? *f : MKP_res_default_font();
    lf.lfHeight = MKP_font_device_height(ann, lf.lfHeight, true);
    if (lf.lfHeight == 0) lf.lfHeight = 1;
    return lf;
}

win::TEXTMETRICA MKP_screen_metrics(win::HFONT font) noexcept {
    win::HDC screen = win::GetDC(win::HWND());
    const win::HGDIOBJ held = win::SelectObject(screen, font);
    win::TEXTMETRICA tm{};
    win::GetTextMetricsA(screen, &tm);
    win::SelectObject(screen, held);
    win::ReleaseDC(win::HWND(), screen);
    return tm;
}

int MKP_text_tab_units(win::HFONT font) noexcept {
    const win::TEXTMETRICA tm = MKP_screen_metrics(font);
    const int base = std::max(1, int(win::LOWORD(uintptr_t(win::GetDialogBaseUnits()))));
    return std::max(1, int(tm.tmAveCharWidth) * 32 / base);
}

const char* MKP_text_get(Annotation* ann, const uint8_t* rec) noexcept {
    const int32_t id = MKP_rec_get<int32_t>(rec, kStringId);
    return id < 0 ? nullptr : MKP_res_string_get(ann, uint32_t(id));
}

namespace {

// The last text the re-wrap laid out, its font and width: a stored text
// equal to it is laid out already (every Sticky Note paint asks again).
struct WrapMemo {
    win::LOGFONTA font;
    int width;
    char* text;  // engine memory
};
WrapMemo memo{};

bool memoHolds(const win::LOGFONTA& font, int width, const char* text) {
    return memo.text != nullptr && memo.width == width &&
           std::memcmp(&memo.font, &font, sizeof font) == 0 && std::strcmp(memo.text, text) == 0;
}

void remember(const win::LOGFONTA& font, int width, const char* text) {
    const size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(MKP_mem_alloc(n));
    if (copy == nullptr) return;
    std::memcpy(copy, text, n);
    MKP_mem_free(memo.text);
    memo = {font, width, copy};
}

}  // namespace

void MKP_text_rewrap(Annotation* ann, uint8_t* rec) noexcept {
    const char* stored = MKP_text_get(ann, rec);
    MKP_rec_put<int32_t>(rec, kMinusOne, -1);
    if (stored == nullptr) return;
    const win::LOGFONTA lf = MKP_text_scaled_font(ann, rec);
    const Box b = boxOf(rec);
    const win::POINT a = MKP_device_held(MKP_view_to_device(ann, {b.left, b.top}));
    const win::POINT c = MKP_device_held(MKP_view_to_device(ann, {b.right, b.bottom}));
    const int width = int(std::llabs(int64_t(a.x) - c.x)) - shadowOf(rec);
    if (memoHolds(lf, width, stored)) return;
    win::HFONT font = win::CreateFontIndirectA(&lf);
    const int tabs = MKP_text_tab_units(font);
    // Each byte gains at most one soft break.
    const size_t room = std::strlen(stored) * 4 + 4;
    auto* out = room < size_t(INT32_MAX) ? static_cast<char*>(MKP_mem_alloc(room)) : nullptr;
    if (out != nullptr) {
        win::EditFormatLinesA(font, win::TRUE, width, tabs, stored, out, int(room));
        if (MKP_record_text_replace(ann, rec, out)) remember(lf, width, out);
        MKP_mem_free(out);
    }
    win::DeleteObject(font);
}

void MKP_text_shadow(win::HDC dc, const win::RECT& r) noexcept {
    const win::COLORREF grey = win::GetNearestColor(dc, kShadowGrey);
    win::HPEN pen = win::CreatePen(win::PS_SOLID, 1, grey);
    win::HBRUSH brush = win::CreateSolidBrush(grey);
    const int rop = win::SetROP2(dc, win::R2_MASKPEN);
    const win::HGDIOBJ previousPen = win::SelectObject(dc, pen);
    const win::HGDIOBJ previousBrush = win::SelectObject(dc, brush);
    win::Rectangle(dc, r.right - kShadow, r.top + kShadow, r.right, r.bottom);
    win::Rectangle(dc, r.left + kShadow, r.bottom - kShadow, r.right - kShadow, r.bottom);
    win::SelectObject(dc, previousBrush);
    win::SelectObject(dc, previousPen);
    win::SetROP2(dc, rop);
    win::DeleteObject(brush);
    win::DeleteObject(pen);
}

void MKP_text_invalidate(Annotation* ann, uint8_t* rec, win::HWND host) noexcept {
    win::RECT b;
    bounds(ann, rec, &b);
    const win::POINT origin = MKP_view_origin_get(ann, host);
    const win::POINT a = MKP_device_held(MKP_view_to_device(ann, {b.left, b.top}));
    const win::POINT c = MKP_device_held(MKP_view_to_device(ann, {b.right, b.bottom}));
    const win::RECT r{a.x - origin.x - 6, a.y - origin.y - 6, c.x - origin.x + 6,
                      c.y - origin.y + 6};
    win::InvalidateRect(host, &r, win::TRUE);
}

const MKP_object_type kTextType = {
    MKP_OBJECT_TEXT, kSize, kOps, prepare, create, fromBlock, describe,
};

const MKP_object_type kStickyNoteType = {
    MKP_OBJECT_STICKY_NOTE, kSize, kOps, prepare, create, fromBlock, describe,
};

}  // namespace mkp
