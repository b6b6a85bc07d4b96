// Helpers of the annotation tests: owned annotations, creation blocks, a
// memory DC read back as pixels, and a shown host window that counts its
// paints.
#ifndef MARKUP_TESTS_MKP_TEST_H
#define MARKUP_TESTS_MKP_TEST_H

#include <gtest/gtest.h>
#include <markup/mkp.h>
#include <win/gdi.h>
#include <win/user.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/handle.h"

namespace mkptest {

// An annotation destroyed at the end of the scope.
struct Owned {
    MKP_annotation_handle handle;
    Owned() : handle(MKP_annotation_handle(MKP_annotation_create())) {}
    Owned(const Owned&) = delete;
    ~Owned() {
        if (int32_t(handle) > 0) MKP_annotation_destroy(handle);
    }
    operator MKP_annotation_handle() const { return handle; }
    mkp::Annotation* block() const { return mkp::MKP_annotation_block(handle); }
};

// A 22-byte creation block of two corners (device units).
MKP_indirect_block corners(uint16_t code, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// An Ellipse made from a block: its id (a failure fails the test).
uint32_t ellipse(MKP_annotation_handle annotation, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// A bitmap of the given depth (8: values of the system palette, 24: any
// colours) with a pattern of its own made from `seed`.
win::HBITMAP patternBitmap(int width, int height, int depth, int seed);
// Adds an object of every stored type: a Text "abc", a Sticky Note, a
// Button with its font, a Sound with its path, two Stamps sharing a 24-bit
// bitmap and, when asked, one with an 8-bit bitmap, and every shape. Locks
// differ from object to object; the current lock is left at 3.
void addEveryType(MKP_annotation_handle annotation, bool eightBitStamp);

// A memory DC holding a white bitmap of the display's format.
struct MemoryCanvas {
    win::HDC dc;
    win::HBITMAP bitmap;
    win::HGDIOBJ previous;
    int width, height;
    MemoryCanvas(int w, int h);
    MemoryCanvas(const MemoryCanvas&) = delete;
    ~MemoryCanvas();
    operator win::HDC() const { return dc; }
    // Every pixel as a COLORREF, rows top down.
    std::vector<win::COLORREF> pixels() const;
};

// Pixels read once, looked up by position.
struct Pixels {
    std::vector<win::COLORREF> colours;
    int width = 0;
    win::COLORREF at(int x, int y) const { return colours[size_t(y) * size_t(width) + size_t(x)]; }
    // The pixels of a part, rows top down.
    std::vector<win::COLORREF> part(int x, int y, int w, int h) const;
    bool operator==(const Pixels&) const = default;
};
Pixels snapshot(const MemoryCanvas& canvas);
// The client area of a window as it shows now.
Pixels windowPixels(win::HWND hwnd);

// A shown top-level window of a class that counts WM_PAINT (painting it
// white, and the annotation when asked) and runs the test's reaction to
// each message first.
class Host {
  public:
    using Reaction = std::function<bool(win::UINT, win::WPARAM, win::LPARAM, win::LRESULT*)>;
    explicit Host(int width = 400, int height = 300, win::DWORD style = 0);
    Host(const Host&) = delete;
    ~Host();
    operator win::HWND() const { return hwnd_; }
    int paints() const { return paints_; }
    void react(Reaction reaction) { reaction_ = std::move(reaction); }
    // Each paint then draws the annotation over the white (through its
    // paint export, as a host program does).
    void paintAnnotation(MKP_annotation_handle annotation) { annotation_ = annotation; }
    // Dispatches every waiting message of the thread.
    static void pump();

  private:
    static win::LRESULT proc(win::HWND hwnd, win::UINT message, win::WPARAM wParam,
                             win::LPARAM lParam);
    win::HWND hwnd_;
    int paints_ = 0;
    MKP_annotation_handle annotation_ = 0;
    Reaction reaction_;
};

}  // namespace mkptest

#endif
