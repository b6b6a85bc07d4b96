// Text boxes: the window layer's edit control, so that text set through its
// window (WM_SETTEXT by handle) raises Change as typing does.
#include <forms/controls.h>
#include <win/controls.h>
#include <win/window.h>
#include <win/winstate.h>

#include "forms_internal.h"

namespace win::forms {

// Wraps an edit window as a form control. Text and selection are not mirrored in fields but read
// from and written to the window on demand; the locked flag and the length limit are also kept
// here, so that CopyFrom can pass them on. Change is raised when the window's EN_CHANGE
// notification reaches OnNotify.
TextBox::TextBox(Form& form, std::string name, int index, Control* container, bool multiLine)
    : Control(form, std::move(name), index, container), multiLine_(multiLine) {
    DWORD style = WS_CHILD | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
    if (multiLine) style |= ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
    AttachWindow(CreateWindowExA(0, WC_EDITA, "", style, 0, 0, 80, 20, ParentWindow(),
                                 HMENU(ControlId()), HINSTANCE{}, nullptr));
}

std::string TextBox::Text() const {
    int n = GetWindowTextLengthA(hWnd());
    // The extra byte holds the terminator the call writes. The string is then cut to the count
    // really copied, which can be lower than the length reported.
    std::string s(static_cast<size_t>(n) + 1, '\0');
    int got = GetWindowTextA(hWnd(), s.data(), n + 1);
    s.resize(static_cast<size_t>(got < 0 ? 0 : got));
    return s;
}

void TextBox::SetText(const std::string& text) {
    SetWindowTextA(hWnd(), text.c_str());
}

int TextBox::SelStart() const {
    DWORD start = 0, end = 0;
    SendMessageA(hWnd(), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    return static_cast<int>(start);
}

void TextBox::SetSelStart(int start) {
    if (start < 0) RaiseError(vbErrInvalidProperty);
    // Equal start and end place the caret and drop any selection, so a caller sets the start first
    // and the length after it.
    SendMessageA(hWnd(), EM_SETSEL, WPARAM(start), LPARAM(start));
}

int TextBox::SelLength() const {
    DWORD start = 0, end = 0;
    SendMessageA(hWnd(), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    return static_cast<int>(end - start);
}

void TextBox::SetSelLength(int length) {
    if (length < 0) RaiseError(vbErrInvalidProperty);
    int start = SelStart();
    // Extends from the current start: with start 3, a length of 4 selects positions 3 to 7.
    SendMessageA(hWnd(), EM_SETSEL, WPARAM(start), LPARAM(start + length));
}

std::string TextBox::SelText() const {
    std::string t = Text();
    // substr throws when the start lies past the end, hence the clamp. It shortens an overlong
    // count by itself.
    size_t start = std::min(t.size(), static_cast<size_t>(SelStart()));
    return t.substr(start, static_cast<size_t>(SelLength()));
}

void TextBox::SetLocked(bool locked) {
    locked_ = locked;
    SendMessageA(hWnd(), EM_SETREADONLY, locked ? TRUE : FALSE, 0);
}

void TextBox::SetMaxLength(int length) {
    if (length < 0) RaiseError(vbErrInvalidProperty);
    maxLength_ = length;
    SendMessageA(hWnd(), EM_LIMITTEXT, WPARAM(length), 0);
}

void TextBox::CopyFrom(const Control& from) {
    Control::CopyFrom(from);
    if (auto* t = dynamic_cast<const TextBox*>(&from)) {
        SetLocked(t->locked_);
        SetMaxLength(t->maxLength_);
        SetText(t->Text());
        // Taken over after the text, so that filling the copy does not run the source's handler.
        Change = t->Change.handler();
    }
}

bool TextBox::OnNotify(UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
    if (message == WM_COMMAND && HIWORD(wParam) == EN_CHANGE) {
        Change(Index());
        result = 0;
        return true;
    }
    return false;
}

}  // namespace win::forms
