// Dialog data exchange: values between a dialog object and its controls.
#include <afx/dialog.h>

#include <vector>

namespace afx {

using namespace win;

// Each exchange starts here. A missing dialog or control marks the whole exchange as failed and
// returns null, on which the callers leave without touching their value.
HWND DataExchange::PrepareCtrl(int id) noexcept {
    const HWND control = m_pDlgWnd != nullptr ? m_pDlgWnd->GetDlgItem(id) : HWND();
    if (!control) m_bFailed = TRUE;
    return control;
}

// Nothing here stops the exchanges that follow: values before and after the bad one may still be
// stored, and of two failing controls the later one gets the focus.
void DataExchange::Fail(HWND control) noexcept {
    m_bFailed = TRUE;
    if (control) win::SetFocus(control);
}

void DDX_Text(DataExchange* dx, int id, std::string& value) {
    const HWND control = dx->PrepareCtrl(id);
    if (!control) return;
    if (dx->m_bSaveAndValidate) {
        // One extra character holds the terminating zero, so "abc" needs a buffer of 4 and is
        // assigned with length 3.
        std::vector<char> text(size_t(GetWindowTextLengthA(control)) + 1);
        const int length = GetWindowTextA(control, text.data(), int(text.size()));
        value.assign(text.data(), size_t(length > 0 ? length : 0));
    } else {
        SetWindowTextA(control, value.c_str());
    }
}

namespace {

// A number of the control's text, signed or not.
template <class Number>
void exchangeNumber(DataExchange* dx, int id, Number& value, BOOL isSigned) {
    const HWND control = dx->PrepareCtrl(id);
    if (!control) return;
    if (dx->m_bSaveAndValidate) {
        BOOL translated = FALSE;
        const UINT got = GetDlgItemInt(dx->m_pDlgWnd->m_hWnd, id, &translated, isSigned);
        // Text that isn't a number leaves the member unchanged.
        if (!translated) return dx->Fail(control);
        // GetDlgItemInt returns a UINT even for signed text: -5 arrives as 4294967291 and the cast
        // to int restores it.
        value = Number(got);
    } else {
        SetDlgItemInt(dx->m_pDlgWnd->m_hWnd, id, UINT(value), isSigned);
    }
}

}  // namespace

void DDX_Text(DataExchange* dx, int id, int& value) {
    exchangeNumber(dx, id, value, TRUE);
}

void DDX_Text(DataExchange* dx, int id, UINT& value) {
    exchangeNumber(dx, id, value, FALSE);
}

void DDX_Check(DataExchange* dx, int id, int& value) {
    const HWND control = dx->PrepareCtrl(id);
    if (!control) return;
    if (dx->m_bSaveAndValidate) {
        value = int(SendMessageA(control, BM_GETCHECK, 0, 0));
    } else {
        SendMessageA(control, BM_SETCHECK, WPARAM(value), 0);
    }
}

void DDX_CBIndex(DataExchange* dx, int id, int& index) {
    const HWND control = dx->PrepareCtrl(id);
    if (!control) return;
    if (dx->m_bSaveAndValidate) {
        // With nothing selected the index is -1, and writing -1 back clears the selection.
        index = int(SendMessageA(control, CB_GETCURSEL, 0, 0));
    } else {
        SendMessageA(control, CB_SETCURSEL, WPARAM(index), 0);
    }
}

void DDX_Control(DataExchange* dx, int id, Wnd& control) {
    // Runs in both directions but attaches only once; later exchanges find the window set and
    // leave at once.
    if (control.m_hWnd) return;
    const HWND handle = dx->PrepareCtrl(id);
    if (handle && !control.SubclassWindow(handle)) dx->m_bFailed = TRUE;
}

}  // namespace afx
