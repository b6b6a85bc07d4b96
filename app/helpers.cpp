// Small helpers: NUL-terminated texts, topmost windows, the error box,
// centring forms and temporary names.
#include "helpers.h"

#include <forms/runtime.h>
#include <win/files.h>
#include <win/geometry.h>

#include <vector>

#include "ctlcalls.h"
#include "frmImaging.h"
#include "langtext.h"

namespace qvimage {

// Independent helpers that keep no state of their own, for texts, window placement, the error box
// and temporary names. MakeTempFileName also relies on the main window's ImgAdmin control.
std::string TrimAtNul(const std::string& text) {
    const size_t nul = text.find('\0');
    return nul == std::string::npos ? text : text.substr(0, nul);
}

void SetTopmost(win::HWND window, int16_t flag) {
    // The zeros for position and size are ignored because of the two flags.
    win::SetWindowPos(window, flag ? win::HWND_TOPMOST : win::HWND_NOTOPMOST, 0, 0, 0, 0,
                      win::SWP_NOMOVE | win::SWP_NOSIZE);
}

void ShowErrorBox(int16_t number, const std::string& text, int32_t titleId) {
    win::forms::MsgBox("(" + std::to_string(number) + ") - " + text, win::forms::vbCritical,
                       LoadLangString(titleId));
}

void CenterForm(win::forms::Form& form) {
    const float top = (win::forms::Screen.Height() - form.Height()) / 2;
    const float left = (win::forms::Screen.Width() - form.Width()) / 2;
    form.Move(left, top);
}

void CenterFormHigh(win::forms::Form& form) {
    const float screenH = win::forms::Screen.Height();
    const float left = (win::forms::Screen.Width() - form.Width()) / 2;
    // With a screen of 12000 and a form of 3600 this gives 4200 - 2000 = 2200; a form taller than
    // two thirds of the screen gets a negative top.
    const float top = (screenH - form.Height()) / 2 - screenH / 6;
    form.Move(left, top);
}

std::string MakeTempFileName(const std::string& fileType) {
    // Called without a buffer, it returns the size needed.
    const win::DWORD needed = win::GetTempPathA(0, nullptr);
    if (needed == 0) return {};
    std::vector<char> buffer(needed + 1);
    const win::DWORD n = win::GetTempPathA(static_cast<win::DWORD>(buffer.size()), buffer.data());
    // A count that does not fit means the path grew between the two calls.
    if (n == 0 || n >= buffer.size()) return {};
    const std::string folder(buffer.data(), n);
    const win::forms::Variant answer = CallControl(*frmImaging.ImgAdmin, kAdminUniqueName,
                                                   win::forms::vbMethod, {folder, "~", fileType});
    // Without an answer the caller gets the bare folder, not an empty text.
    return answer.vt() == win::VT_EMPTY ? folder : folder + answer.ToString();
}

}  // namespace qvimage
