// What the annotation toolkit's paste fuzz targets share: an offscreen Qt,
// a block put on the clipboard and a paint of every object.
#ifndef FUZZ_MKP_PASTE_H
#define FUZZ_MKP_PASTE_H

#include <win/clipboard.h>
#include <win/gdi.h>
#include <win/memory.h>
#include <win/user.h>

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>

#include "engine/handle.h"
#include "engine/store.h"

namespace mkpfuzz {

// Prepares and drives a paste without a display: Qt is started once, a block goes to the
// clipboard, and the annotations are painted into a bitmap. Only the first call's program name
// counts, as the static initialiser runs once. QGuiApplication keeps references to argc and argv,
// so these are static too.
inline void startQt(const char* program) {
    static QGuiApplication* app = [program] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[64];
        std::strncpy(name, program, sizeof name - 1);
        static char* argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
}

inline void putBlock(uint32_t format, const uint8_t* data, size_t size) {
    // An empty input still gets one byte, because a movable block of size zero has no memory
    // behind it.
    win::HGLOBAL block = win::GlobalAlloc(win::GMEM_MOVEABLE, size != 0 ? size : 1);
    if (!block) return;
    if (size != 0) std::memcpy(win::GlobalLock(block), data, size);
    win::GlobalUnlock(block);
    if (!win::OpenClipboard(win::HWND())) {
        win::GlobalFree(block);
        return;
    }
    win::EmptyClipboard();
    // On success the clipboard owns the block; it is freed here only on failure.
    if (!win::SetClipboardData(format, block)) win::GlobalFree(block);
    win::CloseClipboard();
}

// Every object painted into a 96 x 96 bitmap.
inline void paintAll(mkp::Annotation* ann) {
    win::HDC screen = win::GetDC(win::HWND());
    win::HDC dc = win::CreateCompatibleDC(screen);
    win::HBITMAP canvas = win::CreateCompatibleBitmap(screen, 96, 96);
    win::HGDIOBJ held = win::SelectObject(dc, canvas);
    mkp::MKP_store_paint_all(ann, dc);
    // A bitmap cannot be deleted while selected, so the old one goes back first.
    win::SelectObject(dc, held);
    win::DeleteObject(canvas);
    win::DeleteDC(dc);
    win::ReleaseDC(win::HWND(), screen);
}

}  // namespace mkpfuzz

#endif
