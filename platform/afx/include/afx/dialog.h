// The framework's dialog: a dialog from a template resource of the
// framework's resource module (or a template in memory), run modally
// (DoModal) or made modeless (Create). The object takes the dialog's
// messages from WM_INITDIALOG on; OnOK and OnCancel answer the IDOK and
// IDCANCEL commands. DoDataExchange moves values between the object and
// the controls (UpdateData) through the DDX_ helpers.
#ifndef AFX_DIALOG_H
#define AFX_DIALOG_H

#include <afx/wnd.h>
#include <win/dlgtemplate.h>

#include <string>

namespace afx {

class DataExchange;

class Dialog : public Wnd {
  public:
    Dialog() noexcept = default;
    explicit Dialog(UINT templateId, Wnd* parent = nullptr) noexcept;
    explicit Dialog(win::LPCSTR templateName, Wnd* parent = nullptr) noexcept;
    // A template in memory (it must outlive the dialog).
    BOOL InitModalIndirect(const win::DLGTEMPLATE* dialogTemplate, Wnd* parent = nullptr) noexcept;

    // Runs the dialog modally; its end code, -1 when it could not be made.
    virtual win::INT_PTR DoModal();
    using Wnd::Create;
    // A modeless dialog; FALSE when it could not be made.
    BOOL Create(UINT templateId, Wnd* parent = nullptr) noexcept;
    BOOL Create(win::LPCSTR templateName, Wnd* parent = nullptr) noexcept;
    BOOL CreateIndirect(const win::DLGTEMPLATE* dialogTemplate, Wnd* parent = nullptr) noexcept;
    void EndDialog(int result) noexcept;

    // The controls filled from the object (UpdateData(FALSE)); TRUE to let
    // the dialog manager put the focus on the first tab stop.
    virtual BOOL OnInitDialog();
    // The values read back (UpdateData(TRUE)), then the end with IDOK.
    virtual void OnOK();
    virtual void OnCancel();
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    // Moves the values: save from the controls into the object, else back.
    // FALSE when a value could not be read (the focus is on its control).
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    virtual void DoDataExchange(DataExchange* dx);

    win::HINSTANCE m_hInstance = AfxGetResourceHandle();  // the template's module

  private:
    friend win::INT_PTR dialogProc(win::HWND, UINT, WPARAM, LPARAM) noexcept;
    win::LPCSTR name_ = nullptr;
    const win::DLGTEMPLATE* indirect_ = nullptr;
    Wnd* parent_ = nullptr;
};

// One exchange: the direction and the dialog.
class DataExchange {
  public:
    DataExchange(Wnd* dialog, BOOL saveAndValidate) noexcept
        : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}
    BOOL m_bSaveAndValidate;
    Wnd* m_pDlgWnd;
    BOOL m_bFailed = FALSE;
    // The control of an id (null when there is none: the exchange fails).
    win::HWND PrepareCtrl(int id) noexcept;
    // Marks the exchange failed with the focus on the control.
    void Fail(win::HWND control) noexcept;
};

// The text of a control; a number in it (a text that is no number fails).
void DDX_Text(DataExchange* dx, int id, std::string& value);
void DDX_Text(DataExchange* dx, int id, int& value);
void DDX_Text(DataExchange* dx, int id, UINT& value);
// A check box or radio button's state (0, 1, 2).
void DDX_Check(DataExchange* dx, int id, int& value);
// The current item of a combo box (-1 for none).
void DDX_CBIndex(DataExchange* dx, int id, int& index);
// Attaches a control object to its control, once.
void DDX_Control(DataExchange* dx, int id, Wnd& control);

}  // namespace afx

#endif
