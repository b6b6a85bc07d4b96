// The About box of the control: dialog 14004 with the toolkit's name and
// version.
#include "control/about.h"

#include <afx/dialog.h>
#include <markup/mkp.h>
#include <win/controls.h>
#include <win/dialog.h>
#include <win/dlgtemplate.h>
#include <win/font.h>
#include <win/gdiobj.h>
#include <win/geometry.h>
#include <win/message.h>
#include <win/resource.h>
#include <win/window.h>

#include <cstdio>

#include "control/mkpctrl.h"

using namespace win;

namespace mkp {

namespace {

// Builds the About dialog from a template in memory and shows it modally for the control's
// AboutBox method. The constructor prepares the texts, DoDataExchange moves them into the static
// controls, OnInitDialog then trims the window and enlarges the product line, and OnDestroy
// releases the font made for that.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

const DialogTemplate kAbout(
    {WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 34, 22, 233, 120, "About MKP Control",
     "MS Sans Serif", 8},
    {
        {"Button", IDOK, "OK", kChild | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 177, 6, 50, 14},
        {"Static", kAboutProduct, "", kChild | SS_LEFT, 32, 6, 142, 10},
        {"Static", kAboutVersion, "", kChild | SS_LEFT, 32, 19, 142, 8},
        {"Static", -1, "Quorvane Imaging", kChild | SS_LEFT, 32, 30, 142, 8},
        {"Static", -1, "", kChild | SS_BLACKRECT, 32, 44, 142, 1},
        {"Static", -1, "Annotation toolkit of the Quorvane Imaging desktop.", kChild | SS_LEFT, 32,
         50, 193, 20},
        {"Static", kAboutFirst, "", kChild | SS_LEFT, 32, 107, 193, 8},
    });

// Points into kAbout, so kAbout has to be defined above it: objects of one source file are
// constructed in order of definition.
const ResourceEntry kDialogs[] = {{RT_DIALOG, kAboutDialog, kAbout.data(), kAbout.size()}};
const ResourceTable kDialogTable(kDialogs);

}  // namespace

CMKPAboutDlg::CMKPAboutDlg(afx::Wnd* parent) noexcept : Dialog(kAboutDialog, parent) {
    m_hInstance = MKP_control_instance();
    uint32_t major = 0, minor = 0, build = 0;
    MKP_dll_version(&major, &minor, &build);
    char text[64];
    // Version numbers 4, 2 and 17 give "Version 4.2.17"; a longer text would be cut at the
    // buffer's end.
    std::snprintf(text, sizeof text, "Version %u.%u.%u", major, minor, build);
    version_ = text;
    product_ = "Calvisto Markpen Toolkit/OCX 32";
}

CMKPAboutDlg::~CMKPAboutDlg() {
    if (font_) DeleteObject(font_);
}

void CMKPAboutDlg::DoDataExchange(afx::DataExchange* dx) {
    afx::DDX_Text(dx, kAboutFirst, first_);
    afx::DDX_Text(dx, kAboutVersion, version_);
    afx::DDX_Text(dx, kAboutProduct, product_);
}

BOOL CMKPAboutDlg::OnInitDialog() {
    const BOOL result = Dialog::OnInitDialog();
    RECT r{};
    win::GetWindowRect(m_hWnd, &r);
    const int base = HIWORD(DWORD(GetDialogBaseUnits()));
    // The high word is the height of eight vertical dialog units, so this takes off 12 units: 24
    // pixels for a base of 16. The bottom edge moves up to about the blank line at 107.
    const int height = (r.bottom - r.top) - (12 * base) / 8;
    win::SetWindowPos(m_hWnd, HWND_TOPMOST, r.left, r.top, r.right - r.left, height, 0);
    HFONT own(uint32_t(SendMessageA(m_hWnd, WM_GETFONT, 0, 0)));
    LOGFONTA lf{};
    if (own && GetObject(own, sizeof lf, &lf) != 0) {
        // A negative height asks for the character height without internal leading. The rest is
        // copied from the dialog's own font, which stays the dialog's.
        lf.lfHeight = -14;
        font_ = CreateFontIndirectA(&lf);
        if (font_) {
            // The control does not take over the font, so font_ keeps it until the dialog goes.
            SendMessageA(GetDlgItem(kAboutProduct), WM_SETFONT, WPARAM(font_.value), TRUE);
        }
    }
    return result;
}

void CMKPAboutDlg::OnDestroy() {
    Dialog::OnDestroy();
    if (font_) {
        DeleteObject(font_);
        // Cleared so that the destructor does not delete the same font again.
        font_ = HFONT{};
    }
}

void CMKPCtrl::AboutBox() {
    afx::Wnd owner;
    owner.m_hWnd = GetHwnd();
    CMKPAboutDlg dialog(GetHwnd() ? &owner : nullptr);
    dialog.DoModal();
    // The wrapper merely borrowed the control's window, so it lets go of the handle before its
    // destructor runs.
    owner.m_hWnd = HWND{};
}

}  // namespace mkp
