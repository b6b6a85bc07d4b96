// CMKPCtrl's printing: PrintDC's placement on the page and the default
// printer's document.
#include <win/dc.h>
#include <win/escape.h>
#include <win/print.h>
#include <win/profile.h>
#include <win/scrollbar.h>
#include <win/window.h>

#include <string>

#include "control/mkpctrl.h"

using namespace win;

namespace mkp {

// Prints the annotation on a caller's device context and keeps a document open on the default
// printer. Writing PrintDC prints at once through printAnnotation, which picks the source area,
// scales and places it, and leaves the engine's result in err_. SetDefaultPrinterStartDoc creates
// defaultDc_ and SetDefaultPrinterEndDoc closes and deletes it, so printing on that context
// belongs between the two.
void CMKPCtrl::SetPrintDC(LONG value) {
    printDc_ = HDC(uint32_t(value));
    if (annotation_ == 0) {
        err_ = MKP_ERR_HOST_WINDOW_INVALID;
        return;
    }
    err_ = printAnnotation(printDc_);
}

int CMKPCtrl::printAnnotation(HDC dc) {
    const LONG extentW = virtW_ > 0 ? virtW_ : physW_;
    const LONG extentH = virtH_ > 0 ? virtH_ : physH_;
    RECT source{0, 0, extentW, extentH};
    const LONG style = hostIsWindow() ? GetWindowLongA(host_, GWL_STYLE) : 0;
    RECT client{};
    if (hostIsWindow()) GetClientRect(host_, &client);
    if ((style & WS_HSCROLL) != 0 && physW_ != 0) {
        // Scales the scroll position to the source extent: position 100 with physW_ 500 and
        // extentW 1000 gives 200. The product is 64-bit so it can't overflow.
        source.left = LONG(int64_t(GetScrollPos(host_, SB_HORZ)) * extentW / physW_);
        source.right = source.left + client.right;
    }
    if ((style & WS_VSCROLL) != 0 && physH_ != 0) {
        source.top = LONG(int64_t(GetScrollPos(host_, SB_VERT)) * extentH / physH_);
        source.bottom = source.top + client.bottom;
    }
    const LONG W = GetDeviceCaps(dc, HORZRES), H = GetDeviceCaps(dc, VERTRES);
    LONG width;
    // Sizes 0 and 5 both reach the default, so a manual size starts from an eighth: 100 on a page
    // 800 wide.
    switch (printSize_) {
        case 1:
            width = W / 4;
            break;
        case 2:
            width = W / 2;
            break;
        case 3:
            width = LONG(int64_t(W) * 3 / 4);
            break;
        case 4:
            width = W;
            break;
        default:
            width = W / 8;
            break;
    }
    LONG height = physW_ != 0 ? LONG(int64_t(physH_) * width / physW_) : 0;
    LONG x = 0, y = 0;
    if (printSize_ != 5) {
        x = width < W ? (W - width) / 2 : 0;
        // Too tall for the page, so the height sets the scale: 1000 x 2000 on an 800 x 1000 page
        // at full width would be 1600 high, and becomes 500 x 1000 at x 150.
        if (height >= H) {
            height = H;
            width = physH_ != 0 ? LONG(int64_t(physW_) * H / physH_) : 0;
            y = 0;
            x = (W - width) / 2;
        } else {
            y = (H - height) / 2;
        }
    } else {
        if (print_[2] >= 0) width = print_[2];
        if (print_[3] >= 0) height = print_[3];
    }
    // A negative entry in print_ means unset and keeps the computed value.
    if (print_[0] >= 0) x = print_[0];
    if (print_[1] >= 0) y = print_[1];
    POINT position{x, y};
    SIZE size{width, height};
    return MKP_annotation_print(annotation_, dc, &position,
                                width < 0 || height < 0 ? nullptr : &size, &source);
}

void CMKPCtrl::SetDefaultPrinterStartDoc(BOOL v) {
    if (v == 0) return;
    char entry[81] = {};
    GetProfileStringA("windows", "device", ",,,", entry, sizeof entry);
    if (entry[0] == '\0') return;
    // device name, driver, port
    std::string text(entry), tokens[3];
    size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        const size_t comma = text.find(',', at);
        tokens[i] = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        if (comma == std::string::npos) {
            at = text.size();
            if (i < 2) break;
        } else {
            at = comma + 1;
        }
    }
    if (tokens[0].empty() || tokens[1].empty() || tokens[2].empty()) return;
    // An open document is kept; replacing defaultDc_ would lose the only handle to it.
    if (defaultDc_) return;
    defaultDc_ = CreateDCA(tokens[1].c_str(), tokens[0].c_str(), tokens[2].c_str(), nullptr);
    if (defaultDc_) Escape(defaultDc_, STARTDOC, 4, "MKP", nullptr);
}

void CMKPCtrl::SetDefaultPrinterEndDoc(BOOL v) {
    if (v == 0 || !defaultDc_) return;
    Escape(defaultDc_, NEWFRAME, 0, nullptr, nullptr);
    Escape(defaultDc_, ENDDOC, 0, nullptr, nullptr);
    DeleteDC(defaultDc_);
    defaultDc_ = HDC{};
}

}  // namespace mkp
