#include "mkp_test.h"

#include <gditest.h>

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

uint32_t ellipse(MKP_annotation_handle annotation, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    MKP_indirect_block b = corners(MKP_OBJECT_ELLIPSE, x1, y1, x2, y2);
    MKP_error_code id = MKP_object_create_indirect(annotation, &b);
    EXPECT_GE(id, 0);
    return uint32_t(id);
}

MemoryCanvas::MemoryCanvas(int w, int h) : width(w), height(h) {
    HDC screen = GetDC(HWND());
    dc = CreateCompatibleDC(screen);
    bitmap = CreateCompatibleBitmap(screen, w, h);
    ReleaseDC(HWND(), screen);
    previous = SelectObject(dc, bitmap);
    BitBlt(dc, 0, 0, w, h, HDC(), 0, 0, WHITENESS);
}

MemoryCanvas::~MemoryCanvas() {
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

std::vector<COLORREF> MemoryCanvas::pixels() const {
    return gditest::readDc(dc, width, height);
}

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
    SetWindowLongPtrA(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrA(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Host::proc));
    InvalidateRect(hwnd_, nullptr, TRUE);
    pump();
    paints_ = 0;
}

Host::~Host() {
    DestroyWindow(hwnd_);
    pump();
}

void Host::pump() {
    MSG msg;
    while (PeekMessageA(&msg, HWND(), 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

LRESULT Host::proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<Host*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    LRESULT result = 0;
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
    if (message == WM_ERASEBKGND) return 1;
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace mkptest
