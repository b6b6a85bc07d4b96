// ControlDialogC's control operations, its command handling into kinds and
// events, the double-click shortcut, help forwarding and the modal run.
#include "control/framework/controldialog.h"

#include <afx/gdiobject.h>
#include <win/controls.h>
#include <win/dialog.h>
#include <win/input.h>
#include <win/metrics.h>
#include <win/module.h>
#include <win/msgbox.h>
#include <win/window.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "control/framework/appservices.h"

namespace dsq {

namespace {

using win::LPARAM;
using win::WPARAM;

// The pointer is valid only while `text` lives and is unchanged. That suffices for SendMessageA,
// which returns after the control has handled the message.
LPARAM textParam(const std::string& text) {
    return reinterpret_cast<LPARAM>(text.c_str());
}

// Compares without regard to case, since class names may be reported as "Button" or "Edit". The
// loop stops at the first end of either string, so a mere prefix fails the last test.
bool sameName(const char* a, const char* b) {
    for (; *a != 0 && *b != 0; ++a, ++b)
        if (std::toupper(static_cast<unsigned char>(*a)) !=
            std::toupper(static_cast<unsigned char>(*b))) {
            return false;
        }
    return *a == *b;
}

}  // namespace

// The codes of different control classes share one switch. 0 is a button click, 1 and 2 are the
// selection change and double-click of list and combo boxes, and 0x100, 0x200 and 0x300 are the
// edit control's focus and change codes. List and combo boxes use other numbers for focus, so
// events 4 and 5 don't arise from theirs.
int32_t ControlEventOf(win::WORD code, ControlKind kind) noexcept {
    switch (code) {
        case 0:
            return 1;
        case 1:
            return 3;
        case 2:
            return kind == 4 ? 2 : 0;
        case 0x100:
            return 4;
        case 0x200:
            return 5;
        case 0x300:
            return 6;
        default:
            return 0;
    }
}

ControlDialogC::ControlDialogC(uint16_t templateId, afx::Wnd* parent)
    : afx::Dialog(templateId, parent), templateId(templateId), parent_(parent) {
    // The control runs inside a host process, so the template has to be looked up in the control's
    // own module and not in the host's executable.
    m_hInstance = win::ThisModule();
}

ControlDialogC::~ControlDialogC() = default;

// Null before the window is created and for an id the dialog lacks. The operations below test for
// this and then do nothing or answer a default, so they can be called without a live window.
win::HWND ControlDialogC::control(uint16_t id) const {
    return m_hWnd ? win::GetDlgItem(m_hWnd, id) : win::HWND();
}

void ControlDialogC::Close(int32_t ok) {
    EndDialog(ok != 0 ? win::IDOK : win::IDCANCEL);
}

// The code reaches the caller of RunModal unchanged; a code equal to IDOK also makes RunModalOK
// true.
void ControlDialogC::EndWithCode(int32_t code) {
    EndDialog(code);
}

void ControlDialogC::CenterDialog() {
    CenterWindow();
}

void ControlDialogC::FocusControl(uint16_t id) {
    if (const win::HWND c = control(id)) win::SetFocus(c);
}

void ControlDialogC::SetControlFont(uint16_t id, afx::Font* font, int32_t redraw) {
    const win::HWND c = control(id);
    if (!c) return;
    // A null font sends a null handle, which makes the control draw in the system font.
    const win::HFONT handle = font != nullptr ? font->handle() : win::HFONT();
    win::SendMessageA(c, win::WM_SETFONT, WPARAM(handle.value), LPARAM(redraw != 0));
}

void ControlDialogC::EnableControl(uint16_t id, int32_t enable) {
    // For the icon scroller's static, the control with the next id is enabled or disabled in its
    // place: with iconStaticId 200, a call for 200 acts on 201.
    const win::HWND c = control(iconStaticId != 0 && id == iconStaticId ? id + 1 : id);
    if (c) win::EnableWindow(c, enable != 0);
}

int32_t ControlDialogC::IsControlEnabled(uint16_t id) {
    const win::HWND c = control(id);
    return c ? (win::IsWindowEnabled(c) ? 1 : 0) : 0;
}

void ControlDialogC::SetControlText(uint16_t id, const std::string& text, FitMode mode) {
    const win::HWND c = control(id);
    if (!c) return;
    std::string fitted = text;
    // Mode 1 fits the text with a space as the separator and every other nonzero mode with a
    // backslash. The caller's string stays as it was because a copy is fitted.
    if (mode != 0) FitTextToControl(fitted, mode == 1 ? ' ' : '\\', c);
    win::SetWindowTextA(c, fitted.c_str());
}

void ControlDialogC::GetControlText(uint16_t id, std::string& out) {
    out.clear();
    const win::HWND c = control(id);
    if (!c) return;
    // One byte more than the reported length, for the terminating zero. An empty control still
    // gets a one-byte buffer.
    std::vector<char> buffer(size_t(std::max(win::GetWindowTextLengthA(c), 0)) + 1);
    const int n = win::GetWindowTextA(c, buffer.data(), int(buffer.size()));
    out.assign(buffer.data(), size_t(std::max(n, 0)));
}

// Only ever raises the extent, so adding a short string can't cut off a longer one. Without
// WS_VSCROLL and with a scroll bar 17 pixels wide, a width of 200 becomes 183; the result is never
// below 0.
void ControlDialogC::widenExtent(win::HWND list, int32_t width) {
    if (!(win::GetWindowLongA(list, win::GWL_STYLE) & win::WS_VSCROLL))
        width = std::max(width - win::GetSystemMetrics(win::SM_CXVSCROLL), 0);
    if (win::SendMessageA(list, win::LB_GETHORIZONTALEXTENT, 0, 0) <= width)
        win::SendMessageA(list, win::LB_SETHORIZONTALEXTENT, WPARAM(width), 0);
}

// Measures the strings still in the list and sets the extent outright, because widenExtent can't
// shrink it after a removal. The caller has already checked that the control exists.
void ControlDialogC::recomputeExtent(uint16_t id) {
    StringList left;
    ListGetStrings(id, left);
    const win::HWND c = control(id);
    win::SendMessageA(c, win::LB_SETHORIZONTALEXTENT, WPARAM(MeasureWidestText(c, left).cx), 0);
}

// Answers the index at which the list box put the string, which in a sorted list need not be the
// last, or -1 without a control. Modes 1 and 2 shorten the text to fit; any other nonzero mode
// keeps it whole and widens the horizontal extent.
int32_t ControlDialogC::ListAddString(uint16_t id, const std::string& text, FitMode mode) {
    const win::HWND c = control(id);
    if (!c) return -1;
    if (mode == 0) return int32_t(win::SendMessageA(c, win::LB_ADDSTRING, 0, textParam(text)));
    if (mode == 1 || mode == 2) {
        std::string fitted = text;
        FitTextToControl(fitted, mode == 1 ? ' ' : '\\', c);
        return int32_t(win::SendMessageA(c, win::LB_ADDSTRING, 0, textParam(fitted)));
    }
    const auto index = int32_t(win::SendMessageA(c, win::LB_ADDSTRING, 0, textParam(text)));
    widenExtent(c, MeasureText(c, text));
    return index;
}

void ControlDialogC::ListAddStrings(uint16_t id, const StringList& strings, FitMode mode) {
    const win::HWND c = control(id);
    if (!c) return;
    for (const std::string& s : strings) {
        std::string added = s;
        if (mode == 1 || mode == 2) FitTextToControl(added, ' ', c);
        win::SendMessageA(c, win::LB_ADDSTRING, 0, textParam(added));
    }
    // The widest string is measured once after the loop, so the extent is sent at most once for
    // the whole batch.
    if (mode == 3) widenExtent(c, MeasureWidestText(c, strings).cx);
}

int32_t ControlDialogC::ListGetCount(uint16_t id) {
    const win::HWND c = control(id);
    return c ? int32_t(win::SendMessageA(c, win::LB_GETCOUNT, 0, 0)) : 0;
}

int32_t ControlDialogC::ListFindString(uint16_t id, const std::string& text) {
    const win::HWND c = control(id);
    if (!c) return -1;
    // The start index -1 makes the search cover the list from its first item. The match is on the
    // whole string without regard to case, and the answer is -1 when there is none.
    return int32_t(win::SendMessageA(c, win::LB_FINDSTRINGEXACT, WPARAM(-1), textParam(text)));
}

void ControlDialogC::ListGetString(uint16_t id, int32_t index, std::string& out) {
    const win::HWND c = control(id);
    if (!c) return;
    const auto length = win::SendMessageA(c, win::LB_GETTEXTLEN, WPARAM(index), 0);
    // The list box answers a negative length for an index out of range; `out` then keeps its old
    // text.
    if (length < 0) return;
    std::vector<char> buffer(size_t(length) + 1);
    const auto n = win::SendMessageA(c, win::LB_GETTEXT, WPARAM(index),
                                     reinterpret_cast<LPARAM>(buffer.data()));
    if (n < 0) return;
    out.assign(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

// Answers the number of strings left, as LB_DELETESTRING reports it, or a negative value for a bad
// index. Mode 3 must be passed for a list filled in mode 3, or its extent stays as wide as the
// removed string needed.
int32_t ControlDialogC::ListRemoveAt(uint16_t id, int32_t index, FitMode mode) {
    const win::HWND c = control(id);
    if (!c) return 0;
    const auto left = int32_t(win::SendMessageA(c, win::LB_DELETESTRING, WPARAM(index), 0));
    if (mode == 3) recomputeExtent(id);
    return left;
}

int32_t ControlDialogC::ListRemoveStrings(uint16_t id, const StringList& strings, FitMode mode) {
    const win::HWND c = control(id);
    if (!c) return 0;
    for (const std::string& s : strings) {
        // Each given string removes at most one item, so duplicates in the list go only if the
        // string is given as many times. The index is looked up anew every time because a deletion
        // shifts the items after it.
        const auto index = win::SendMessageA(c, win::LB_FINDSTRINGEXACT, WPARAM(-1), textParam(s));
        if (index != win::LB_ERR) win::SendMessageA(c, win::LB_DELETESTRING, WPARAM(index), 0);
    }
    if (mode == 3) recomputeExtent(id);
    return ListGetCount(id);
}

void ControlDialogC::ListClear(uint16_t id, FitMode) {
    const win::HWND c = control(id);
    if (!c) return;
    win::SendMessageA(c, win::LB_RESETCONTENT, 0, 0);
    // Back to 0 so that the next strings added set an extent of their own; widenExtent would
    // otherwise keep the old, wider one.
    win::SendMessageA(c, win::LB_SETHORIZONTALEXTENT, 0, 0);
}

void ControlDialogC::ListSelectItems(uint16_t id, const IndexList& indices) {
    const win::HWND c = control(id);
    if (!c) return;
    // LB_SETSEL works on multiple-selection list boxes and adds to the items already selected.
    // Call ListClearSelection first to replace the selection.
    for (int32_t i : indices) win::SendMessageA(c, win::LB_SETSEL, win::TRUE, LPARAM(i));
}

// For single-selection list boxes; index -1 removes the selection.
void ControlDialogC::ListSetCurSel(uint16_t id, int32_t index) {
    if (const win::HWND c = control(id)) win::SendMessageA(c, win::LB_SETCURSEL, WPARAM(index), 0);
}

int32_t ControlDialogC::ListGetSelItems(uint16_t id, IndexList& out) {
    const win::HWND c = control(id);
    if (!c) return 0;
    const auto count = win::SendMessageA(c, win::LB_GETCOUNT, 0, 0);
    if (count <= 0) return 0;
    // Sized for the case that every item is selected, so the list box can't write past its end.
    std::vector<int> selected(static_cast<size_t>(count));
    const auto n = int32_t(win::SendMessageA(c, win::LB_GETSELITEMS, WPARAM(count),
                                             reinterpret_cast<LPARAM>(selected.data())));
    out.clear();
    // A single-selection list box answers -1 here; the loop then runs zero times, `out` is empty
    // and -1 goes back to the caller.
    for (int32_t i = 0; i < std::min<int32_t>(n, int32_t(count)); ++i)
        out.push_back(selected[size_t(i)]);
    return n;
}

int32_t ControlDialogC::ListGetCurSel(uint16_t id) {
    const win::HWND c = control(id);
    return c ? int32_t(win::SendMessageA(c, win::LB_GETCURSEL, 0, 0)) : 0;
}

void ControlDialogC::ListClearSelection(uint16_t id) {
    const win::HWND c = control(id);
    if (!c) return;
    const auto count = win::SendMessageA(c, win::LB_GETCOUNT, 0, 0);
    for (LPARAM i = 0; i < count; ++i) win::SendMessageA(c, win::LB_SETSEL, win::FALSE, i);
}

// A single-selection list box answers -1, not 0 or 1.
int32_t ControlDialogC::ListGetSelCount(uint16_t id) {
    const win::HWND c = control(id);
    return c ? int32_t(win::SendMessageA(c, win::LB_GETSELCOUNT, 0, 0)) : 0;
}

// Replaces the whole list. No item is selected afterwards until ComboSetCurSel is called.
void ControlDialogC::ComboSetStrings(uint16_t id, const StringList& strings) {
    const win::HWND c = control(id);
    if (!c) return;
    win::SendMessageA(c, win::CB_RESETCONTENT, 0, 0);
    for (const std::string& s : strings) win::SendMessageA(c, win::CB_ADDSTRING, 0, textParam(s));
}

void ControlDialogC::ComboSetCurSel(uint16_t id, int32_t index) {
    if (const win::HWND c = control(id)) win::SendMessageA(c, win::CB_SETCURSEL, WPARAM(index), 0);
}

int32_t ControlDialogC::ComboGetCurSel(uint16_t id) {
    const win::HWND c = control(id);
    return c ? int32_t(win::SendMessageA(c, win::CB_GETCURSEL, 0, 0)) : 0;
}

void ControlDialogC::SetText(uint16_t id, const std::string& text) {
    SetControlText(id, text, 0);
}

void ControlDialogC::GetText(uint16_t id, std::string& out) {
    GetControlText(id, out);
}

void ControlDialogC::SetChecked(uint16_t id, int32_t checked) {
    const win::HWND c = control(id);
    if (!c) return;
    win::SendMessageA(c, win::BM_SETCHECK, checked != 0 ? win::BST_CHECKED : win::BST_UNCHECKED, 0);
    // BM_SETCHECK sends the dialog no click notification, so the event is raised here as a click
    // (1) on a check box (3). Handlers thus run for a change made by code too, and one that sets
    // its own box again would recurse.
    OnControlEvent(id, 3, 1);
}

// Only the checked state counts; the indeterminate state (2) answers 0. GetCheckState tells all
// three apart.
int32_t ControlDialogC::IsChecked(uint16_t id) {
    const win::HWND c = control(id);
    return c && win::SendMessageA(c, win::BM_GETCHECK, 0, 0) == 1 ? 1 : 0;
}

void ControlDialogC::SetCheckState(uint16_t id, int32_t state) {
    const win::HWND c = control(id);
    if (!c) return;
    win::SendMessageA(c, win::BM_SETCHECK, WPARAM(state), 0);
    OnControlEvent(id, 3, 1);
}

int32_t ControlDialogC::GetCheckState(uint16_t id) {
    const win::HWND c = control(id);
    return c ? int32_t(win::SendMessageA(c, win::BM_GETCHECK, 0, 0)) : 0;
}

// The ids from `first` to `last` form the group: `checked` is set and the others are cleared. The
// click event for a radio button (kind 2) is then raised by hand, as in SetChecked.
void ControlDialogC::CheckRadio(uint16_t first, uint16_t last, uint16_t checked) {
    if (m_hWnd) win::CheckRadioButton(m_hWnd, first, last, checked);
    OnControlEvent(checked, 2, 1);
}

uint16_t ControlDialogC::GetCheckedRadio(uint16_t first, uint16_t last) {
    if (!m_hWnd) return 0;
    // The counter is wider than the ids, so a `last` of 65535 still ends the loop; a 16-bit
    // counter would wrap to 0.
    for (uint32_t id = first; id <= last; ++id)
        if (win::IsDlgButtonChecked(m_hWnd, int(id)) == win::BST_CHECKED) return uint16_t(id);
    return 0;
}

void ControlDialogC::SelectText(uint16_t id, int16_t start, int16_t end) {
    const win::HWND c = control(id);
    if (!c) return;
    win::SetFocus(c);
    // Tells OnInitDialog that the focus has been placed, so it must not be moved to the default
    // control.
    focusSet = true;
    // The positions are widened with their sign, so that -1 stays -1: an end of -1 means the end
    // of the text, a start of -1 removes the selection.
    win::SendMessageA(c, win::EM_SETSEL, WPARAM(intptr_t(start)), LPARAM(end));
    win::SendMessageA(c, win::EM_SCROLLCARET, 0, 0);
}

void ControlDialogC::SelectAllText(uint16_t id) {
    SelectText(id, 0, -1);
}

void ControlDialogC::AppendText(uint16_t id, const std::string& text) {
    const win::HWND c = control(id);
    if (!c) return;
    // A position beyond the text is brought back to its end. For text shorter than 32767
    // characters this puts an empty selection at the end, and replacing it below inserts the new
    // text there.
    win::SendMessageA(c, win::EM_SETSEL, 32767, 32767);
    win::SendMessageA(c, win::EM_SCROLLCARET, 0, 0);
    win::SendMessageA(c, win::EM_REPLACESEL, win::FALSE, textParam(text));
}

int32_t ControlDialogC::GetLineCount(uint16_t id) {
    const win::HWND c = control(id);
    return c ? int32_t(win::SendMessageA(c, win::EM_GETLINECOUNT, 0, 0)) : 0;
}

void ControlDialogC::DeleteLeadingLines(uint16_t id, int16_t first, int16_t count) {
    const win::HWND c = control(id);
    if (!c) return;
    const int32_t line = int32_t(first) + count - 1;
    const auto pos = win::SendMessageA(c, win::EM_LINEINDEX, WPARAM(intptr_t(line)), 0);
    win::SendMessageA(c, win::EM_SETSEL, 0, LPARAM(pos));
    win::SendMessageA(c, win::EM_SCROLLCARET, 0, 0);
    win::SendMessageA(c, win::EM_REPLACESEL, win::FALSE, reinterpret_cast<LPARAM>(""));
}

void ControlDialogC::SetSpareControlId(uint16_t id) {
    spareControlId = id;
}

void ControlDialogC::LimitText(uint16_t id, int32_t limit) {
    if (const win::HWND c = control(id)) win::SendMessageA(c, win::EM_LIMITTEXT, WPARAM(limit), 0);
}

// The kind comes from the window class and, for buttons, from the style. OnCommand passes it on
// with the event, so a control of kind 0 still raises events, but without a known kind.
ControlKind ControlDialogC::GetControlKind(uint16_t id) {
    const win::HWND c = control(id);
    if (!c) return 0;
    char name[256] = {};
    win::GetClassNameA(c, name, sizeof name);
    if (sameName(name, "BUTTON")) {
        // The low byte holds the button type together with flags such as BS_LEFTTEXT and
        // BS_BITMAP. A button with one of these flags matches no case below and has kind 0, as do
        // owner-drawn buttons.
        const win::DWORD style = win::DWORD(win::GetWindowLongA(c, win::GWL_STYLE)) & 0xFF;
        switch (style) {
            case win::BS_RADIOBUTTON:
            case win::BS_AUTORADIOBUTTON:
                return 2;
            case win::BS_CHECKBOX:
            case win::BS_AUTOCHECKBOX:
                return 3;
            case win::BS_PUSHBUTTON:
            case win::BS_DEFPUSHBUTTON:
                // Swatch and font buttons are push buttons by class, but OnCommand handles their
                // clicks itself, so they aren't reported as ordinary ones.
                if (swatchOf(id) != nullptr || (fontButtonId != 0 && id == fontButtonId)) return 0;
                return 1;
            default:
                return 0;
        }
    }
    if (sameName(name, "LISTBOX")) return 4;
    if (sameName(name, "COMBOBOX")) return 5;
    if (sameName(name, "EDIT")) return 6;
    return 0;
}

win::BOOL ControlDialogC::OnInitDialog() {
    afx::Dialog::OnInitDialog();
    // Gives the dialog a help id of its own, which helpRequest reads back: template 100 (0x64)
    // gets 0x1000064.
    win::SetWindowContextHelpId(m_hWnd, 0x1000000u + templateId);
    OnInitControls();
    // FALSE tells the system that the focus was set by the dialog; with TRUE it would move it to
    // the default control and undo SelectText's choice.
    return focusSet ? win::FALSE : win::TRUE;
}

// The dialog's own buttons are tried first, then OnControlEvent, and the framework's handling only
// when neither took the command.
win::BOOL ControlDialogC::OnCommand(WPARAM wParam, LPARAM lParam) {
    const uint16_t id = win::LOWORD(wParam);
    const win::WORD code = win::HIWORD(wParam);
    const win::HWND from{uint32_t(uintptr_t(lParam))};
    bool handled = false;
    // No control handle means a menu or accelerator command; it is passed on as kind 0, event 0.
    if (id != 0 && !from) {
        handled = OnControlEvent(id, 0, 0) != 0;
    } else if (id != 0) {
        const ControlKind kind = GetControlKind(id);
        const int32_t event = ControlEventOf(code, kind);
        // These tests go by id and not by kind, since GetControlKind answers 0 for swatch and font
        // buttons. They come before the general case, so OnControlEvent doesn't see those clicks.
        if (event == 1 && swatchOf(id) != nullptr) {
            pickSwatchColour(id);
            handled = true;
        } else if (event == 1 && fontButtonId != 0 && id == fontButtonId) {
            if (fontChoice) ChooseFontForButton(*fontChoice);
            handled = true;
        } else if (event == 1 && id == 99) {
            helpRequest();
            handled = true;
        } else if (event != 0) {
            handled = OnControlEvent(id, kind, event) != 0;
        }
    }
    if (handled) return win::TRUE;
    if (afx::Dialog::OnCommand(wParam, lParam)) return win::TRUE;
    // The double-click shortcut: as a click on OK.
    if (from && code == 2 && id >= 1 && id <= 6) {
        OnControlEvent(1, 1, 1);
        return win::TRUE;
    }
    return win::FALSE;
}

win::HWND ControlDialogC::helpTarget() const {
    win::HWND w = parent_ != nullptr ? parent_->m_hWnd : win::HWND();
    if (!w) return w;
    // For a popup window GetParent answers the owner, so the climb passes from an owned dialog to
    // the window that owns it and ends at one with neither parent nor owner.
    for (win::HWND up = win::GetParent(w); up; up = win::GetParent(w)) w = up;
    return w;
}

// The top window's answer is returned as it is; without a parent window the request counts as not
// handled.
win::BOOL ControlDialogC::OnHelpInfo(win::HELPINFO* info) {
    const win::HWND top = helpTarget();
    if (!top) return win::FALSE;
    return win::BOOL(win::SendMessageA(top, win::WM_HELP, 0, reinterpret_cast<LPARAM>(info)));
}

void ControlDialogC::helpRequest() {
    const win::HWND top = helpTarget();
    if (!top) return;
    win::HELPINFO info{};
    info.cbSize = sizeof info;
    info.iContextType = win::HELPINFO_WINDOW;
    // Control id 0, since the request concerns the whole dialog; the context id set in
    // OnInitDialog identifies it.
    info.iCtrlId = 0;
    info.dwContextId = win::GetWindowContextHelpId(m_hWnd);
    win::GetCursorPos(&info.MousePos);
    win::SendMessageA(top, win::WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
}

bool ModalDialogC::RunModalOK() {
    return RunModal() == win::IDOK;
}

// The application pointer is read once, so BeginModal and EndModal go to the same object and its
// depth stays balanced. A dialog that fails to open also passes through EndModal. Without an
// application object the dialog runs all the same.
win::INT_PTR ModalDialogC::RunModal() {
    ViewerAppI* app = GetViewerApp();
    if (app != nullptr) app->BeginModal();
    const win::INT_PTR code = DoModal();
    if (app != nullptr) app->EndModal();
    return code;
}

}  // namespace dsq
