/*
 * Builds annotation objects through the engine's exported calls and reads back what was drawn,
 * from a memory DC or from a shown window. Creation blocks are filled by hand and passed to the
 * engine, and the ids it returns are checked as gtest expectations. Pixels are copied out into
 * plain vectors, so two states can be compared after the drawing surface has changed. The host
 * window finds its C++ object through its user data, and its messages run only while something
 * pumps the thread's queue.
 */
#include "mkp_test.h"

#include <gditest.h>

#include <cstring>

namespace mkptest {

using namespace win;

MKP_indirect_block corners(uint16_t code, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    MKP_indirect_block b{};
    b.size = sizeof b;
    b.code = code;
    b.x1 = x1;
    b.y1 = y1;
    b.x2 = x2;
    b.y2 = y2;
    return b;
}

// Fills the rows top down and wraps the values to a byte, so the same arguments give the same
// picture.
win::HBITMAP patternBitmap(int width, int height, int depth, int seed) {
    // CreateBitmap wants rows padded to 16 bits: 5 pixels of 8 bits take 5 bytes and become 6,
    // while 24 pixels of 24 bits stay at 72.
    const int rowBytes = (width * depth / 8 + 1) / 2 * 2;
    std::vector<uint8_t> bits(size_t(rowBytes) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = bits.data() + size_t(y) * size_t(rowBytes);
            if (depth == 8) {
                const int v = (x + y + seed) % 20;
                // Keeps to the 20 fixed system colours at both ends of the palette: 0 to 9 stay,
                // 10 to 19 become 246 to 255.
                p[x] = uint8_t(v < 10 ? v : 236 + v);
            } else {
                p[3 * x] = uint8_t(x * 17 + seed);
                p[3 * x + 1] = uint8_t(y * 29);
                p[3 * x + 2] = uint8_t((x ^ y) * 7 + seed);
            }
        }
    return win::CreateBitmap(width, height, 1, win::UINT(depth), bits.data());
}

void addEveryType(MKP_annotation_handle a, bool eightBitStamp) {
    uint16_t lock = 1;
    // The lock is raised before the tag is formed, so the first object gets lock 1 and tag 0x1002.
    // A failed ASSERT leaves only this lambda, and the objects after it are still tried.
    auto made = [&](MKP_error_code id) {
        ASSERT_GE(id, 0);
        ASSERT_EQ(MKP_object_lock_set(a, uint32_t(id), lock++), MKP_SUCCESS);
        ASSERT_EQ(MKP_object_tag_set(a, uint32_t(id), 0x1000u + lock), MKP_SUCCESS);
    };
    auto box = [&](uint16_t code, int x1, int y1, int x2, int y2) {
        const MKP_indirect_block b = corners(code, x1, y1, x2, y2);
        made(MKP_object_create_indirect(a, &b));
    };
    for (uint16_t code : {MKP_OBJECT_LINE, MKP_OBJECT_ARROW, MKP_OBJECT_RECTANGLE,
                          MKP_OBJECT_ELLIPSE, MKP_OBJECT_HIGHLIGHTER, MKP_OBJECT_HOT_SPOT})
        box(code, 10 + 20 * code, 15, 60 + 20 * code, 90);
    // The block is 42 bytes: size at 0, code at 4, point count at 6 and four x, y pairs from 10.
    // It is copied in piecewise because the count falls on an unaligned offset.
    for (uint16_t code : {MKP_OBJECT_POLYGON, MKP_OBJECT_POLYLINE, MKP_OBJECT_FREEHAND}) {
        const int32_t xy[8] = {20, 120 + code, 90, 130, 60, 190, 25, 170};
        uint8_t b[10 + sizeof xy];
        const uint32_t size = sizeof b;
        const int32_t count = 4;
        std::memcpy(b, &size, 4);
        std::memcpy(b + 4, &code, 2);
        std::memcpy(b + 6, &count, 4);
        std::memcpy(b + 10, xy, sizeof xy);
        made(MKP_object_create_indirect(a, b));
    }
    // The set_next calls come before the creation they are meant for.
    MKP_object_text_set_next(a, "abc");
    box(MKP_OBJECT_TEXT, 100, 120, 260, 160);
    MKP_object_text_set_next(a, "A note\r\nof two lines");
    box(MKP_OBJECT_STICKY_NOTE, 120, 170, 260, 230);
    win::LOGFONTA lf{};
    lf.lfHeight = -13;
    lf.lfWeight = 700;
    std::strcpy(lf.lfFaceName, "DejaVu Sans");
    win::HFONT font = win::CreateFontIndirectA(&lf);
    MKP_object_font_set_next(a, font);
    win::DeleteObject(font);
    MKP_object_text_set_next(a, "Press");
    box(MKP_OBJECT_BUTTON, 280, 120, 360, 150);
    MKP_object_text_set_next(a, "/usr/share/sounds/chime.wav");
    MKP_indirect_position p{};
    p.size = sizeof p;
    p.code = MKP_OBJECT_SOUND;
    p.x = 300;
    p.y = 200;
    made(MKP_object_create_indirect(a, &p));
    MKP_object_bitmap_set_next(a, patternBitmap(24, 16, 24, 5));
    box(MKP_OBJECT_STAMP, 20, 240, 80, 290);
    box(MKP_OBJECT_STAMP, 100, 240, 160, 290);
    if (eightBitStamp) {
        MKP_object_bitmap_set_next(a, patternBitmap(20, 12, 8, 3));
        box(MKP_OBJECT_STAMP, 180, 240, 240, 290);
    }
    ASSERT_EQ(MKP_annotation_lock_set(a, 3), MKP_SUCCESS);
}

// Uses EXPECT because ASSERT cannot return from a function with a result; after a failure the
// negative code comes back as a large unsigned id.
uint32_t ellipse(MKP_annotation_handle annotation, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    MKP_indirect_block b = corners(MKP_OBJECT_ELLIPSE, x1, y1, x2, y2);
    MKP_error_code id = MKP_object_create_indirect(annotation, &b);
    EXPECT_GE(id, 0);
    return uint32_t(id);
}

MemoryCanvas::MemoryCanvas(int w, int h) : width(w), height(h) {
    HDC screen = GetDC(HWND());
    dc = CreateCompatibleDC(screen);
    // Made from the screen DC: a new memory DC holds a monochrome bitmap, and one compatible with
    // it would be monochrome too.
    bitmap = CreateCompatibleBitmap(screen, w, h);
    ReleaseDC(HWND(), screen);
    previous = SelectObject(dc, bitmap);
    BitBlt(dc, 0, 0, w, h, HDC(), 0, 0, WHITENESS);
}

MemoryCanvas::~MemoryCanvas() {
    // The old bitmap goes back first, since a bitmap still selected into a DC cannot be deleted.
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

std::vector<COLORREF> MemoryCanvas::pixels() const {
    return gditest::readDc(dc, width, height);
}

// The part must lie inside the picture: at() checks no bounds, and a column past the width reads
// from the next row.
std::vector<COLORREF> Pixels::part(int x, int y, int w, int h) const {
    std::vector<COLORREF> out;
    for (int r = y; r < y + h; ++r) {
        for (int c = x; c < x + w; ++c) out.push_back(at(c, r));
    }
    return out;
}

Pixels snapshot(const MemoryCanvas& canvas) {
    return {canvas.pixels(), canvas.width};
}

Pixels windowPixels(HWND hwnd) {
    RECT client{};
    GetClientRect(hwnd, &client);
    HDC dc = GetDC(hwnd);
    Pixels p{gditest::readDc(dc, client.right, client.bottom), client.right};
    ReleaseDC(hwnd, dc);
    return p;
}

namespace {

const char* hostClass() {
    static const char* name = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            return DefWindowProcA(h, m, w, l);
        };
        wc.lpszClassName = "MkpTestHost";
        RegisterClassA(&wc);
        return wc.lpszClassName;
    }();
    return name;
}

}  // namespace

Host::Host(int width, int height, DWORD style) {
    hwnd_ = CreateWindowExA(0, hostClass(), "", WS_POPUP | WS_VISIBLE | style, 0, 0, width, height,
                            HWND(), HMENU(), HINSTANCE(), nullptr);
    // The pointer is stored before the procedure is switched, so Host::proc finds its object from
    // its first message on. Creation messages went to the class's default procedure and reach no
    // reaction.
    SetWindowLongPtrA(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrA(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Host::proc));
    InvalidateRect(hwnd_, nullptr, TRUE);
    pump();
    // Drops the paints of showing the window, so a test counts from 0.
    paints_ = 0;
}

Host::~Host() {
    // The object is still whole here, so a reaction may still run for the messages of destruction.
    DestroyWindow(hwnd_);
    pump();
}

void Host::pump() {
    MSG msg;
    // The null window takes messages for every window of this thread, and the loop ends once none
    // is waiting.
    while (PeekMessageA(&msg, HWND(), 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

LRESULT Host::proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<Host*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    LRESULT result = 0;
    // A reaction that returns true ends the message here. If it takes WM_PAINT, the paint is not
    // counted and the reaction must validate the window itself, or pump() would keep receiving it.
    if (self != nullptr && self->reaction_ && self->reaction_(message, wParam, lParam, &result)) {
        return result;
    }
    if (message == WM_PAINT) {
        if (self != nullptr) ++self->paints_;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        FillRect(dc, &ps.rcPaint, HBRUSH(GetStockObject(WHITE_BRUSH).value));
        if (self != nullptr && self->annotation_ != 0)
            MKP_annotation_paint(self->annotation_, hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    // Claims the background is erased, as WM_PAINT fills it white itself.
    if (message == WM_ERASEBKGND) return 1;
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace mkptest
