// The minimum size, dropped files, the paint of a page view and the
// deferred opening of queued files.
#include "frmImaging_messages.h"

#include <forms/form.h>
#include <forms/runtime.h>
#include <forms/subclass.h>
#include <pagewrap/korvanta.h>
#include <win/drop.h>
#include <win/geometry.h>
#include <win/message.h>
#include <win/update.h>
#include <win/window.h>

#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "frmImaging.h"
#include "helpers.h"
#include "later_calls.h"
#include "workspace/doctable.h"
#include "workspace/opendoc.h"

namespace qvimage {

namespace {

// Handles window messages of the main window and opens files that were dropped on it.
// SubClass_Message passes each message to its handler: one records the area to repaint, one sets
// the minimum size, and one copies dropped names into PendingOpen. The drop handler opens nothing
// itself; it sets the deferred property, and the deferred event later brings OpenPendingFiles,
// which works through the queue. PendingOpen is the state shared by these two steps.
FrmImaging& W() {
    return frmImaging;
}

// Used for both width and height.
constexpr int kMinTrackPixels = 400;
constexpr int32_t kLinkBuffer = 256;

bool drawnByPictureBox(const std::string& type) {
    for (const char* t : {"BMP", "JPG", "GIF", "PCX", "DCX", "ZWF"})
        if (type == t) return true;
    return false;
}

void onPaint(win::HWND hWnd, win::LRESULT& Result) {
    DocumentRecord& d = CurrentRecord();
    // Only a picture-box page that does not fit its view needs the region; for others the record
    // stays untouched.
    if (!drawnByPictureBox(d.FileType) || d.PageFitsView != 0) return;
    win::RECT r{};
    // The update rectangle has to be read before the painting validates it. Skip is left as it
    // came.
    Result = win::GetUpdateRect(hWnd, &r, win::FALSE);
    d.SelectionRegion = {r.left, r.top, r.right, r.bottom};
}

void onMinMaxInfo(win::LPARAM lParam, win::LRESULT& Result, bool& Skip) {
    win::MINMAXINFO info;
    // The structure belongs to the sender, so it is copied out, changed in one field and copied
    // back, which keeps its other limits.
    VBCopyData(reinterpret_cast<const void*>(lParam), &info, sizeof info);
    info.ptMinTrackSize = {kMinTrackPixels, kMinTrackPixels};
    VBCopyData(&info, reinterpret_cast<void*>(lParam), sizeof info);
    Result = 1;
    Skip = true;
}

void onDropFiles(int Index, win::WPARAM wParam, win::LRESULT& Result, bool& Skip) {
    const win::HDROP drop{static_cast<uint32_t>(wParam)};
    PendingOpenRecord& p = W().PendingOpen;
    p.FromDde = 0;
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    const win::UINT count = win::DragQueryFile(drop, 0xFFFFFFFFu, nullptr, 0);
    // Names beyond the limit are dropped: of 20 files the first 16 are kept.
    p.Count = static_cast<int32_t>(std::min<win::UINT>(count, kMaxPendingNames));
    for (int32_t i = 0; i < p.Count; ++i) {
        // Each name whole: its length first, then a buffer that holds it.
        const win::UINT index = static_cast<win::UINT>(i);
        const win::UINT length = win::DragQueryFile(drop, index, nullptr, 0);
        // The reported length leaves out the closing NUL, hence one more character here; the later
        // resize cuts it off again.
        std::string name(length + 1, '\0');
        const win::UINT n = win::DragQueryFile(drop, index, name.data(), length + 1);
        name.resize(n);
        p.Names[static_cast<size_t>(i)] = std::move(name);
    }
    // Frees the drop handle, so all names must have been copied by now.
    win::DragFinish(drop);
    (*W().SubClass)(Index).SetProperty(win::forms::kSubClassDeferred, kDeferredOpen);
    Result = 1;
    Skip = true;
}

bool isShortcut(const std::string& name) {
    // Shorter names cannot hold the three-letter ending, and substr would be given a wrapped
    // position.
    if (name.size() < 3) return false;
    std::string tail = name.substr(name.size() - 3);
    for (char& c : tail) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return tail == "LNK";
}

// Gives an empty string when the link cannot be read, and openPending passes over empty names.
std::string resolveShortcut(const std::string& name) {
    std::string buffer(kLinkBuffer, '\0');
    if (GetLinkInfo(W().hWnd(), name.c_str(), buffer.data(), kLinkBuffer, 0, 3) != 0) return {};
    return TrimAtNul(buffer);
}

void openPending() {
    if (W().WindowState() == win::forms::vbMinimized) W().SetWindowState(win::forms::vbNormal);
    W().SetFocus();
    PendingOpenRecord& p = W().PendingOpen;
    const int tabs = W().TabStrip->Tabs().Count();
    const bool documentsOpen = CurrentDocument > 0;
    // With no document open the one tab is an empty placeholder and takes up no room.
    const int free = documentsOpen ? kMaxDocuments - tabs : kMaxDocuments;
    int32_t tried = p.Count;
    // When the names do not all fit, one more than the free places is tried. With 3 places free
    // and 6 names, 4 are tried.
    if (tabs + p.Count > kMaxDocuments) tried = std::min<int32_t>(free + 1, p.Count);
    // The names first: an open may show a message whose loop takes a new drop.
    std::vector<std::string> names(p.Names.begin(), p.Names.begin() + std::max(tried, 0));
    // Copied along with the names, since a new drop during the loop would overwrite it.
    const int16_t fromDde = p.FromDde;
    for (std::string name : names) {
        if (isShortcut(name)) name = resolveShortcut(name);
        if (name.empty()) continue;
        // Whether documents were open is settled before the loop, so every name of one batch is
        // passed the same value.
        OpenDocument(name, 1, 0, 0, documentsOpen ? -1 : 0, fromDde);
        W().Refresh();
    }
    win::forms::Tabs& all = W().TabStrip->Tabs();
    // Tabs count from 1, so this selects the last one.
    all(all.Count()).SetSelected(true);
    if (W().EditContainer->Visible())
        W().EditContainer->SetFocus();
    else
        W().ThumbContainer->SetFocus();
}

}  // namespace

void SubClass_Message(int Index, win::HWND hWnd, win::UINT Msg, win::WPARAM wParam,
                      win::LPARAM lParam, win::LRESULT& Result, bool& Skip) {
    switch (Msg) {
        case win::WM_PAINT:
            onPaint(hWnd, Result);
            break;
        case win::WM_GETMINMAXINFO:
            onMinMaxInfo(lParam, Result, Skip);
            break;
        case win::WM_DROPFILES:
            onDropFiles(Index, wParam, Result, Skip);
            break;
        default:
            break;
    }
}

void OpenPendingFiles(int, long Value) {
    // The deferred event carries a number, and other values are ignored here.
    if (Value != kDeferredOpen) return;
    try {
        openPending();
    } catch (const win::forms::Error& e) {
        // An error ends the batch: names after the failing one are not opened.
        ShowErrorBox(static_cast<int16_t>(e.Number), e.Description, 921);
    }
}

void ConnectMessageHandlers() {
    win::forms::SubClass& s = (*W().SubClass)(0);
    s.Message = [](int i, win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l, win::LRESULT& r,
                   bool& skip) { SubClass_Message(i, h, m, w, l, r, skip); };
    s.Deferred = [](int i, long v) { OpenPendingFiles(i, v); };
}

}  // namespace qvimage
