// ImgEdit: the selection made white, copied, cut, and the clipboard's image
// pasted into the page.
#include <win/clipboard.h>
#include <win/dib.h>
#include <win/memory.h>
#include <zpage/zpage.h>

#include <algorithm>
#include <cmath>

#include "edit/editpaste.h"
#include "edit/imgedit.h"

namespace imgctl {

using namespace win;

namespace {

// Carries out ImgEdit's selection and clipboard commands on the current page. A selection counts
// only if it has width and height. Images travel as a packed CF_DIB block, and an OpenedClipboard
// closes the clipboard however its scope is left. Failures go through raise, which the code relies
// on not to return, so changed() follows only a successful edit.
bool hasArea(const RECT& r) {
    return r.right > r.left && r.bottom > r.top;
}

// The clipboard open for the window for the life of the object.
class OpenedClipboard {
  public:
    explicit OpenedClipboard(HWND owner) : open_(OpenClipboard(owner) != 0) {}
    ~OpenedClipboard() {
        if (open_) CloseClipboard();
    }
    bool open() const { return open_; }

  private:
    bool open_;
};

}  // namespace

// An empty selection is passed over in silence here, while CopySelected raises for it.
void ImgEdit::DeleteSelected() {
    needPage("Cannot delete the selection");
    if (!hasArea(selection_)) return;
    const int32_t r = ZP_ClearPageRegion(page_.get(), &selection_, nullptr);
    if (r != 0) raise(pageFailure(r, "Cannot delete the selection"));
    changed();
}

void ImgEdit::CopySelected() {
    needPage("Cannot copy the selection");
    if (!hasArea(selection_)) {
        raise(failure(ZP_ERR_BAD_ARGUMENT, "Cannot copy the selection: nothing is selected"));
    }
    // Made before the clipboard is opened, so a failure here leaves the clipboard's contents
    // alone.
    HGLOBAL dib = HGLOBAL();
    const int32_t r = ZP_GetPageDIB(page_.get(), -1, facts_.xDpi > 0 ? facts_.xDpi : 96,
                                    facts_.yDpi > 0 ? facts_.yDpi : 96, facts_.width, facts_.height,
                                    &selection_, 0, nullptr, &dib);
    if (r != 0) raise(pageFailure(r, "Cannot copy the selection"));
    OpenedClipboard clipboard(GetHwnd());
    // The order matters: the clipboard is emptied before the new data goes in. Once
    // SetClipboardData succeeds the system owns dib, so it is freed only when one of the steps
    // fails.
    if (!clipboard.open() || !EmptyClipboard() || !SetClipboardData(CF_DIB, dib)) {
        GlobalFree(dib);
        raise(failure(ZP_ERR_CANNOT_OPEN, "Cannot copy the selection: the clipboard is busy"));
    }
}

// The copy comes first and raises on failure, so nothing is cleared that did not reach the
// clipboard.
void ImgEdit::CutSelected() {
    CopySelected();
    DeleteSelected();
}

BOOL ImgEdit::CanPaste() {
    if (!page_.get() || !IsClipboardFormatAvailable(CF_DIB)) return FALSE;
    // Only a whole image can be pasted.
    OpenedClipboard clipboard(GetHwnd());
    // The format is known to be there but cannot be inspected now; Paste has the block checked
    // again.
    if (!clipboard.open()) return TRUE;
    HANDLE data = GetClipboardData(CF_DIB);
    if (!data) return FALSE;
    const size_t size = GlobalSize(HGLOBAL(data.value));
    const void* block = GlobalLock(HGLOBAL(data.value));
    if (!block) return FALSE;
    const bool whole = dibIsWhole(block, size);
    GlobalUnlock(HGLOBAL(data.value));
    return whole ? TRUE : FALSE;
}

void ImgEdit::Paste() {
    needPage("Cannot paste");
    POINT at{selection_.left, selection_.top};
    if (!hasArea(selection_)) {
        // Without a selection the image goes to the page pixel at the view's top left: at zoom_
        // 50, a scrollX_ of 120 gives 120 / 0.5 = 240.
        const double z = zoom_ / 100.0;
        at.x = static_cast<LONG>(std::floor(scrollX_ / z));
        at.y = static_cast<LONG>(std::floor(scrollY_ / z));
    }
    // Declared outside the scope below so that the clipboard is closed before a failed paste is
    // raised or changed() runs.
    Status s;
    {
        OpenedClipboard clipboard(GetHwnd());
        if (!clipboard.open()) {
            raise(failure(ZP_ERR_CANNOT_OPEN, "Cannot paste: the clipboard is busy"));
        }
        HANDLE data = GetClipboardData(CF_DIB);
        if (!data) raise(failure(ZP_ERR_BAD_VALUE, "Cannot paste: the clipboard holds no image"));
        const size_t size = GlobalSize(HGLOBAL(data.value));
        const void* block = GlobalLock(HGLOBAL(data.value));
        if (!block) raise(failure(ZP_ERR_BAD_VALUE, "Cannot paste: the clipboard holds no image"));
        s = pasteDib(page_.get(), block, size, at.x, at.y);
        GlobalUnlock(HGLOBAL(data.value));
    }
    if (!s.ok()) raise(s);
    changed();
}

}  // namespace imgctl
