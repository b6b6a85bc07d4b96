// Dialog objects: making and running dialogs, and their OK and Cancel.
#include <afx/dialog.h>

namespace afx {

using namespace win;

// Attaches the object at WM_INITDIALOG (the creation parameter); later
// messages reach it through its subclass ahead of the dialog procedure.
INT_PTR dialogProc(HWND hwnd, UINT message, WPARAM, LPARAM lParam) noexcept {
    // FALSE leaves the message to the default dialog handling.
    if (message != WM_INITDIALOG) return FALSE;
    auto* dialog = reinterpret_cast<Dialog*>(lParam);
    // If attaching fails the dialog still opens, without its object; Create notices because m_hWnd
    // then differs from the new window.
    if (dialog == nullptr || !dialog->SubclassWindow(hwnd)) return TRUE;
    return dialog->OnInitDialog();
}

Dialog::Dialog(UINT templateId, Wnd* parent) noexcept
    : name_(MAKEINTRESOURCEA(templateId)), parent_(parent) {}

Dialog::Dialog(LPCSTR templateName, Wnd* parent) noexcept : name_(templateName), parent_(parent) {}

// Keeps the pointer, not a copy, so the template must stay valid until DoModal has used it.
// Clearing name_ leaves one source for the dialog.
BOOL Dialog::InitModalIndirect(const DLGTEMPLATE* dialogTemplate, Wnd* parent) noexcept {
    if (dialogTemplate == nullptr) return FALSE;
    indirect_ = dialogTemplate;
    name_ = nullptr;
    parent_ = parent;
    return TRUE;
}

// Runs the dialog until EndDialog and returns its result. The answer is -1 if the object already
// has a window or has no template; an indirect template takes precedence over a name.
INT_PTR Dialog::DoModal() {
    if (m_hWnd) return -1;
    const HWND parent = parent_ != nullptr ? parent_->m_hWnd : HWND();
    const LPARAM self = reinterpret_cast<LPARAM>(this);
    if (indirect_ != nullptr)
        return DialogBoxIndirectParamA(m_hInstance, indirect_, parent, dialogProc, self);
    if (name_ == nullptr) return -1;
    return DialogBoxParamA(m_hInstance, name_, parent, dialogProc, self);
}

BOOL Dialog::Create(UINT templateId, Wnd* parent) noexcept {
    return Create(MAKEINTRESOURCEA(templateId), parent);
}

BOOL Dialog::Create(LPCSTR templateName, Wnd* parent) noexcept {
    if (m_hWnd || templateName == nullptr) return FALSE;
    name_ = templateName;
    parent_ = parent;
    const HWND made =
        CreateDialogParamA(m_hInstance, templateName, parent != nullptr ? parent->m_hWnd : HWND(),
                           dialogProc, reinterpret_cast<LPARAM>(this));
    // The object is attached during WM_INITDIALOG, before the creation call returns, so m_hWnd
    // must by now equal the new handle.
    return made && m_hWnd == made;
}

BOOL Dialog::CreateIndirect(const DLGTEMPLATE* dialogTemplate, Wnd* parent) noexcept {
    if (m_hWnd || dialogTemplate == nullptr) return FALSE;
    indirect_ = dialogTemplate;
    parent_ = parent;
    const HWND made = CreateDialogIndirectParamA(m_hInstance, dialogTemplate,
                                                 parent != nullptr ? parent->m_hWnd : HWND(),
                                                 dialogProc, reinterpret_cast<LPARAM>(this));
    return made && m_hWnd == made;
}

void Dialog::EndDialog(int result) noexcept {
    if (m_hWnd) win::EndDialog(m_hWnd, result);
}

// Fills the controls from the members. TRUE lets the system set the initial focus; an override
// that sets the focus itself returns FALSE.
BOOL Dialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void Dialog::OnOK() {
    // A failed exchange keeps the dialog open, so the user can correct the entry.
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

// Closes without reading the controls, so the members keep their values.
void Dialog::OnCancel() {
    EndDialog(IDCANCEL);
}

BOOL Dialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The base class goes first; if it handles the command, even OK and Cancel never reach the
    // cases below.
    if (Wnd::OnCommand(wParam, lParam)) return TRUE;
    if (HIWORD(wParam) != BN_CLICKED) return FALSE;
    switch (LOWORD(wParam)) {
        case IDOK:
            OnOK();
            return TRUE;
        case IDCANCEL:
            OnCancel();
            return TRUE;
        default:
            return FALSE;
    }
}

// TRUE copies from the controls to the members, FALSE the other way. The result is FALSE without a
// window or after any failure marked during the exchange.
BOOL Dialog::UpdateData(BOOL saveAndValidate) {
    if (!m_hWnd) return FALSE;
    DataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return !dx.m_bFailed;
}

// Derived dialogs override this with their DDX calls, which serve both directions. The empty base
// makes UpdateData succeed whenever there is a window.
void Dialog::DoDataExchange(DataExchange*) {}

}  // namespace afx
