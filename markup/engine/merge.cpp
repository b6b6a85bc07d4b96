// Metafile export and merging into the page image.
#include "engine/merge.h"

#include <win/clipboard.h>
#include <win/dc.h>
#include <win/dib.h>
#include <win/gdiobj.h>
#include <win/memory.h>
#include <win/metafile.h>
#include <win/paint.h>

#include <cstdint>
#include <cstring>

#include "engine/handle.h"
#include "engine/next.h"
#include "engine/store.h"
#include "engine/view.h"

namespace mkp {

namespace {

// The virtual size set to the physical size for the scope, then restored
// exactly (an unset size stays unset, so that a later change of the
// physical size alone still rescales).
struct PageResolution {
    MKP_view_mapping* view;
    int32_t width, height;
    explicit PageResolution(Annotation* ann) noexcept
        : view(ann->view_mapping),
          width(ann->view_mapping->virtual_width),
          height(ann->view_mapping->virtual_height) {
        view->virtual_width = view->physical_width;
        view->virtual_height = view->physical_height;
    }
    ~PageResolution() {
        view->virtual_width = width;
        view->virtual_height = height;
    }
    PageResolution(const PageResolution&) = delete;
    PageResolution& operator=(const PageResolution&) = delete;
};

// A metafile of the page, recorded into dc and closed; null when it cannot
// be closed.
win::HMETAFILE recordPage(Annotation* ann, win::HDC dc) noexcept {
    win::SetWindowExtEx(dc, ann->view_mapping->physical_width, ann->view_mapping->physical_height,
                        nullptr);
    MKP_render_page(ann, dc);
    return win::CloseMetaFile(dc);
}

// Paints the page into a bitmap through a memory DC compatible with the
// screen; false when no DC can be had or the bitmap cannot be selected.
bool paintInto(Annotation* ann, win::HBITMAP bitmap) noexcept {
    win::HDC screen = win::GetDC(win::HWND());
    win::HDC dc = win::CreateCompatibleDC(screen);
    if (screen) win::ReleaseDC(win::HWND(), screen);
    if (!dc) return false;
    const win::HGDIOBJ previous = win::SelectObject(dc, bitmap);
    if (!previous) {
        win::DeleteDC(dc);
        return false;
    }
    MKP_store_paint_all(ann, dc);
    win::SelectObject(dc, previous);
    win::DeleteDC(dc);
    return true;
}

// Merges into a packed DIB of which `available` bytes may be used.
MKP_error_code mergeDib(Annotation* ann, uint8_t* dib, win::SIZE_T available) noexcept {
    win::DibLayout l{};
    if (!win::GetDibLayout(dib, available, win::DIB_RGB_COLORS, &l)) return MKP_ERR_DIB_INVALID;
    if (l.bitsOffset > available || l.imageBytes > available - l.bitsOffset) {
        return MKP_ERR_DIB_INVALID;
    }
    win::HDC screen = win::GetDC(win::HWND());
    void* bits = nullptr;
    win::HBITMAP section =
        win::CreateDIBSection(screen, reinterpret_cast<const win::BITMAPINFO*>(dib),
                              win::DIB_RGB_COLORS, &bits, win::HANDLE(), 0);
    if (screen) win::ReleaseDC(win::HWND(), screen);
    if (!section || bits == nullptr) {
        if (section) win::DeleteObject(section);
        return MKP_ERR_DIB_INVALID;
    }
    std::memcpy(bits, dib + l.bitsOffset, l.imageBytes);
    const bool painted = paintInto(ann, section);
    if (painted) std::memcpy(dib + l.bitsOffset, bits, l.imageBytes);
    win::DeleteObject(section);
    return painted ? MKP_SUCCESS : MKP_ERR_OUT_OF_MEMORY;
}

}  // namespace

void MKP_render_page(Annotation* ann, win::HDC dc) noexcept {
    const PageResolution page(ann);
    MKP_store_paint_all(ann, dc);
}

MKP_error_code MKP_wmf_save(Annotation* ann, const char* name) noexcept {
    win::HDC dc = win::CreateMetaFileA(name);
    if (!dc) return MKP_ERR_METAFILE_CREATION;
    win::HMETAFILE metafile = recordPage(ann, dc);
    if (!metafile) return MKP_ERR_METAFILE_CREATION;
    win::DeleteMetaFile(metafile);
    return MKP_SUCCESS;
}

MKP_error_code MKP_wmf_copy(Annotation* ann) noexcept {
    win::HDC dc = win::CreateMetaFileA(nullptr);
    if (!dc) return MKP_ERR_METAFILE_CREATION;
    win::HMETAFILE metafile = recordPage(ann, dc);
    if (!metafile) return MKP_ERR_METAFILE_CREATION;
    win::HGLOBAL block =
        win::GlobalAlloc(win::GMEM_MOVEABLE | win::GMEM_DDESHARE, sizeof(win::METAFILEPICT));
    auto* picture = block ? static_cast<win::METAFILEPICT*>(win::GlobalLock(block)) : nullptr;
    if (picture == nullptr) {
        if (block) win::GlobalFree(block);
        win::DeleteMetaFile(metafile);
        return MKP_ERR_OUT_OF_MEMORY;
    }
    picture->mm = 1;  // MM_TEXT
    picture->xExt = ann->view_mapping->physical_width;
    picture->yExt = ann->view_mapping->physical_height;
    picture->hMF = metafile;
    win::GlobalUnlock(block);
    if (!win::OpenClipboard(win::HWND())) {
        win::GlobalFree(block);
        win::DeleteMetaFile(metafile);
        return MKP_ERR_CLIPBOARD_UNAVAILABLE;
    }
    win::EmptyClipboard();
    // A block the clipboard refuses stays ours: a failure, not a success.
    const bool set = win::SetClipboardData(win::CF_METAFILEPICT, block) != win::HANDLE();
    win::CloseClipboard();
    if (!set) {
        win::GlobalFree(block);
        win::DeleteMetaFile(metafile);
        return MKP_ERR_OUT_OF_MEMORY;
    }
    return MKP_SUCCESS;
}

MKP_error_code MKP_merge(Annotation* ann) noexcept {
    const PageResolution page(ann);
    if (win::HGLOBAL handle = MKP_next_dib_handle_get(ann)) {
        auto* dib = static_cast<uint8_t*>(win::GlobalLock(handle));
        if (dib == nullptr) return MKP_ERR_DIB_INVALID;
        const MKP_error_code e = mergeDib(ann, dib, win::GlobalSize(handle));
        win::GlobalUnlock(handle);
        return e;
    }
    if (const void* pointer = MKP_next_dib_pointer_get(ann)) {
        // The caller vouches for the size of the block it gave.
        return mergeDib(ann, static_cast<uint8_t*>(const_cast<void*>(pointer)), SIZE_MAX);
    }
    if (win::HBITMAP bitmap = MKP_next_ddb_get(ann)) {
        win::BITMAP bm{};
        // Pens, brushes and palettes describe themselves in other sizes.
        if (win::GetObject(bitmap, sizeof bm, &bm) != int(sizeof bm)) return MKP_ERR_DDB_INVALID;
        return paintInto(ann, bitmap) ? MKP_SUCCESS : MKP_ERR_OUT_OF_MEMORY;
    }
    return MKP_ERR_DIB_OR_DDB_UNDEFINED;
}

}  // namespace mkp
