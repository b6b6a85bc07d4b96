// The framework's window classes over the window layer: window objects and
// their handlers, subclassed controls, views, menus and command states,
// dialogs with data exchange, and the tool bar.
#include <afx/controls.h>
#include <afx/dialog.h>
#include <afx/menu.h>
#include <afx/toolbar.h>
#include <afx/view.h>
#include <win/dib.h>
#include <win/draw.h>
#include <win/gdiobj.h>
#include <win/resource.h>
#include <win/user_qt.h>

#include <QWidget>
#include <cstring>
#include <vector>

#include "dialog_test.h"
#include "qt_input.h"

namespace {

using namespace win;
using namespace usertest;

// The channels are taken apart and repacked because the two formats order them differently: a
// COLORREF keeps red in its low byte, a QRgb keeps blue there. qRgb also sets alpha to 0xFF, so
// the result can be compared with QImage::pixel as a whole. RGB(250, 120, 0), which is 0x000078FA,
// becomes 0xFFFA7800.
QRgb rgbOf(COLORREF c) {
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

// Bitmap 300: a 600 x 23 strip at 4 bits per pixel whose image i (24 pixels
// wide) is all colour i % 16 of its table.
COLORREF stripColour(int i) {
    // The masks keep each channel in a byte, and since 37 is odd the red channel alone already
    // differs for i from 0 to 15. For i = 5 the channels are 185, 455 & 0xFF = 199 and 305 & 0xFF
    // = 49.
    return RGB((i * 37) & 0xFF, (i * 91) & 0xFF, (i * 53 + 40) & 0xFF);
}
// Lays out a packed DIB, the form a bitmap resource has: header, 16 colour table entries of 4
// bytes, then the pixel rows. That is 40 + 64 + 300 * 23 = 7004 bytes.
std::vector<uint8_t> stripBitmap() {
    // Two pixels share a byte, so a row takes 300 bytes. DIB rows must be a multiple of 4 bytes
    // long; 300 is one, so no padding is added. Another width may need its row length rounded up.
    constexpr int kWidth = 600, kHeight = 23, kRow = kWidth / 2;
    // The vector starts zeroed, which leaves the fourth, reserved byte of each table entry at 0.
    std::vector<uint8_t> bytes(sizeof(BITMAPINFOHEADER) + 16 * 4 + size_t(kRow) * kHeight);
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = kWidth;
    // A positive height means the rows run from the bottom up. All rows are alike here, so the
    // order does not show.
    h.biHeight = kHeight;
    h.biPlanes = 1;
    h.biBitCount = 4;
    h.biCompression = BI_RGB;
    std::memcpy(bytes.data(), &h, sizeof h);
    uint8_t* table = bytes.data() + sizeof h;
    for (int i = 0; i < 16; ++i) {
        const COLORREF c = stripColour(i);
        // Colour table entries are stored blue first, the reverse of the byte order in a COLORREF.
        table[i * 4] = GetBValue(c);
        table[i * 4 + 1] = GetGValue(c);
        table[i * 4 + 2] = GetRValue(c);
    }
    uint8_t* bits = table + 16 * 4;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; x += 2) {
            // The left pixel of a pair goes in the high four bits. The images are an even 24
            // pixels wide, so both pixels of a byte belong to the same one: x = 22 gives 0 and 0,
            // x = 24 gives 1 and 1. Image 24, the last, takes colour 24 % 16 = 8.
            const int index = (x / 24) % 16, next = ((x + 1) / 24) % 16;
            bits[y * kRow + x / 2] = uint8_t(index << 4 | next);
        }
    }
    return bytes;
}
// Must stay above kResources, which stores this vector's address and size: objects in one source
// file are initialised in order of definition. The vector must not change afterwards, or the
// stored pointer would dangle.
const std::vector<uint8_t> kStrip = stripBitmap();
const ResourceEntry kResources[] = {{RT_BITMAP, 300, kStrip.data(), DWORD(kStrip.size())}};
const ResourceTable kTable(kResources);

class Framework : public DialogTest {
  protected:
    // LoadBitmap(300) in the tool bar test names no module, so the framework has to be told first
    // where to look for resources.
    void SetUp() override {
        DialogTest::SetUp();
        afx::AfxSetResourceHandle(ThisModule());
    }
};

// A shown top-level window of the framework's class, 200 x 150.
bool makeFrame(afx::Wnd& frame) {
    return frame.CreateEx(0, nullptr, "frame", WS_OVERLAPPED | WS_VISIBLE, RECT{10, 10, 210, 160},
                          nullptr, 0) != FALSE;
}

// The brush lives only for this call, so callers have nothing to free. FillRect leaves out the
// right and bottom edges of r, which suits client rectangles.
void fillWith(HDC dc, const RECT& r, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

// A window object that notes its handlers.
class Noting : public afx::Wnd {
  public:
    std::vector<UINT> seen;
    bool finalCalled = false;
    int OnCreate(CREATESTRUCTA* c) override {
        // Noted before the base handler runs, so that whatever that handler sets off comes later
        // in the list.
        seen.push_back(WM_CREATE);
        return Wnd::OnCreate(c);
    }
    void OnSize(UINT type, int cx, int cy) override {
        seen.push_back(WM_SIZE);
        lastSize = {cx, cy};
        Wnd::OnSize(type, cx, cy);
    }
    // The base handler is not called: the press ends here. The point is in client coordinates,
    // which is why the test can compare it with the position it clicked.
    void OnLButtonDown(UINT, POINT p) override {
        seen.push_back(WM_LBUTTONDOWN);
        lastPoint = p;
    }
    // Runs as the last step of the window's end. It must not delete the object, which lives on the
    // test's stack and is read afterwards.
    void PostNcDestroy() override { finalCalled = true; }
    SIZE lastSize{};
    POINT lastPoint{};
};

TEST_F(Framework, WindowObjectsGetTheirMessagesUntilTheWindowGoes) {
    afx::Wnd parent;
    ASSERT_TRUE(makeFrame(parent));
    Noting child;
    ASSERT_TRUE(child.Create(nullptr, "", WS_VISIBLE, RECT{5, 5, 105, 65}, &parent, 7));
    EXPECT_EQ(afx::Wnd::FromHandlePermanent(child.m_hWnd), &child);
    EXPECT_EQ(child.GetDlgCtrlID(), 7);
    EXPECT_EQ(child.seen.front(), UINT(WM_CREATE));  // attached from the first message on
    // The child was created 100 x 60, so this is a real change of size and brings a WM_SIZE. The
    // size is checked without a pump in between: the handler has to run inside MoveWindow.
    child.MoveWindow(5, 5, 120, 70);
    EXPECT_EQ(child.lastSize.cx, 120);
    EXPECT_EQ(child.lastSize.cy, 70);
    pump();
    click(child.m_hWnd, QPoint(9, 11));
    pump();
    EXPECT_EQ(child.lastPoint.x, 9);
    EXPECT_EQ(child.lastPoint.y, 11);
    // Copied because m_hWnd is cleared when the window goes, and the old handle is still needed to
    // show that the map from handles to objects has dropped it.
    const HWND handle = child.m_hWnd;
    EXPECT_TRUE(parent.DestroyWindow());  // the child goes with it
    EXPECT_TRUE(child.finalCalled);
    EXPECT_FALSE(child.m_hWnd);
    EXPECT_EQ(afx::Wnd::FromHandlePermanent(handle), nullptr);
}

// A subclassed push button that notes its presses and keeps BM_CLICK from
// the button.
class Swallowing : public afx::Button {
  public:
    int downs = 0;
    void OnLButtonDown(UINT flags, POINT point) override {
        ++downs;
        // Without this call the press would be counted but would never reach the button, and no
        // BN_CLICKED would follow.
        Button::OnLButtonDown(flags, point);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // Returning before the base call is what keeps a message from the control. All others go
        // on to the base, which also calls handlers such as OnLButtonDown.
        if (message == BM_CLICK) return 0;
        return Button::WindowProc(message, wParam, lParam);
    }
};

// The order matters: the dialog needs a window object before an item can be subclassed through it,
// and the click counts are running totals from the clear() below.
TEST_F(Framework, SubclassedControlsTakeMessagesFirstAndHandOnTheRest) {
    HWND dialog = open(findTemplate(), owner());
    ASSERT_TRUE(dialog);
    afx::Dialog host;
    ASSERT_TRUE(host.SubclassWindow(dialog));
    Swallowing button;
    ASSERT_TRUE(button.SubclassDlgItem(4, &host));
    // Refused because this object already has a window. The next check is the reverse case, a free
    // object and a window that already has one.
    EXPECT_FALSE(button.SubclassDlgItem(4, &host));  // once
    afx::Wnd other;
    EXPECT_FALSE(other.SubclassWindow(button.m_hWnd));  // taken
    // The text call goes on to the button itself.
    char text[32];
    // The length counts the ampersand but not the closing null: 4 + 1 + 1 + 8 = 14.
    EXPECT_EQ(button.GetWindowText(text, sizeof text), 14);
    EXPECT_STREQ(text, "Find &Previous");
    auto clicks = [] {
        int n = 0;
        // WM_COMMAND carries the control's id in the low word of wParam and the notification in
        // the high word. Comparing the whole value leaves out other notifications of button 4;
        // each match adds 1.
        for (const DialogCall& c : callsOf(WM_COMMAND)) n += c.wParam == MAKEWPARAM(4, BN_CLICKED);
        return n;
    };
    // Drops the calls made while the dialog was opened, so that clicks() starts from 0.
    dialogCalls().clear();
    click(button.m_hWnd, centreOf(button.m_hWnd));
    pump();
    EXPECT_EQ(button.downs, 1);
    EXPECT_EQ(clicks(), 1);  // handed on: the button still clicks
    button.SendMessage(BM_CLICK);
    pump();
    EXPECT_EQ(clicks(), 1);
    // Gives the window back its own procedure without destroying it. The BM_CLICK sent next
    // therefore reaches the button and raises the total from 1 to 2.
    const HWND handle = button.UnsubclassWindow();
    EXPECT_EQ(handle, GetDlgItem(dialog, 4));
    SendMessageA(handle, BM_CLICK, 0, 0);
    pump();
    EXPECT_EQ(clicks(), 2);
    // The dialog came from open(), so host lets go of the window before it leaves scope.
    host.UnsubclassWindow();
}

class Filled : public afx::View {
  public:
    COLORREF colour = RGB(0, 128, 0);
    int draws = 0;
    void OnDraw(afx::Dc* dc) override {
        ++draws;
        RECT r;
        GetClientRect(&r);
        fillWith(dc->GetSafeHdc(), r, colour);
    }
};

TEST_F(Framework, ViewsDrawThroughOnDrawAndDoNotScrollByThemselves) {
    afx::Wnd frame;
    ASSERT_TRUE(makeFrame(frame));
    Filled view;
    ASSERT_TRUE(view.Create(nullptr, "", WS_VISIBLE, RECT{0, 0, 80, 60}, &frame, 1));
    EXPECT_EQ(grab(view.m_hWnd).pixel(40, 30), rgbOf(view.colour));
    // Only a lower bound, since how often a window is painted is not fixed.
    EXPECT_GE(view.draws, 1);
    view.colour = RGB(200, 0, 200);
    // Changing the field does not repaint by itself. Without this call the view could go on
    // showing the old green.
    view.Invalidate();
    EXPECT_EQ(grab(view.m_hWnd).pixel(10, 50), rgbOf(view.colour));
    // A plain view has nothing to scroll, so it answers FALSE both to 0xFFFF and to a code with a
    // line step in its low byte.
    EXPECT_FALSE(view.OnScroll(0xFFFF, 0));
    EXPECT_FALSE(view.OnScroll(0xFF00 | SB_LINEDOWN, 0, FALSE));
}

// Command states: 10 has a state handler (checked, disabled), 11 a command
// only, 12 neither.
class Commands : public afx::Wnd {
  public:
    std::vector<UINT> ran;
    BOOL OnCmdMsg(UINT id, int code, afx::CmdUI* ui) override {
        // Setting the state and returning TRUE go together: TRUE says that the state has been
        // dealt with, so no further question about a command is needed.
        if (code == afx::CN_UPDATE_COMMAND_UI && id == 10) {
            ui->SetCheck(1);
            ui->Enable(FALSE);
            return TRUE;
        }
        if (code == afx::CN_COMMAND && (id == 10 || id == 11)) {
            // With a CmdUI the call only asks whether the command exists, and TRUE is the whole
            // answer. Without the null check, opening a menu would count as running its commands.
            if (ui == nullptr) ran.push_back(id);
            return TRUE;
        }
        return FALSE;
    }
};

// The inner block sets the lifetime of the menu object; kept is declared outside it so that the
// handle can be tested after the object has gone.
TEST_F(Framework, MenusAreOwnedAndTheirPopupsTakeTheCommandStates) {
    HMENU kept;
    {
        afx::Menu menu;
        ASSERT_TRUE(menu.CreatePopupMenu());
        kept = menu.m_hMenu;
        menu.AppendMenu(MF_STRING, 10, "&Ten");
        // Starts grey so that the refresh has something to change: the item can only come out
        // enabled if the command was found.
        menu.AppendMenu(MF_STRING | MF_GRAYED, 11, "E&leven");
        // Takes up position 2, which puts item 12 at position 3 and the submenu at position 4 in
        // the checks below.
        menu.AppendMenu(MF_SEPARATOR);
        menu.AppendMenu(MF_STRING, 12, "T&welve");
        afx::Menu sub;
        ASSERT_TRUE(sub.CreatePopupMenu());
        sub.AppendMenu(MF_STRING, 13, "Thirteen");
        // Detach hands the popup to the outer menu, which destroys it along with itself. Had sub
        // kept the handle, both objects would try to destroy the same menu.
        menu.AppendMenu(MF_POPUP | MF_GRAYED, UINT_PTR(sub.Detach().value), "&More");
        ASSERT_NE(menu.GetSubMenu(4), nullptr);
        EXPECT_EQ(menu.GetSubMenu(4)->GetMenuItemID(0), 13u);
        EXPECT_EQ(menu.GetSubMenu(0), nullptr);

        Commands target;
        ASSERT_TRUE(target.CreateEx(0, nullptr, "", WS_OVERLAPPED, RECT{0, 0, 50, 50}, nullptr, 0));
        // Sent directly instead of opening the menu, which would wait for input. The lParam of 0
        // means position 0 and not the window menu.
        target.SendMessage(WM_INITMENUPOPUP, WPARAM(menu.m_hMenu.value), 0);
        EXPECT_EQ(menu.GetMenuState(0, MF_BYPOSITION) & (MF_CHECKED | MF_GRAYED),
                  MF_CHECKED | MF_GRAYED);
        EXPECT_EQ(menu.GetMenuState(1, MF_BYPOSITION) & MF_GRAYED, 0u);         // has a command
        EXPECT_EQ(menu.GetMenuState(3, MF_BYPOSITION) & MF_GRAYED, MF_GRAYED);  // has none
        EXPECT_EQ(menu.GetMenuState(4, MF_BYPOSITION) & MF_GRAYED, MF_GRAYED);  // untouched
        // A menu command reaches OnCmdMsg; a probe from a state update did not.
        target.SendMessage(WM_COMMAND, 11, 0);
        // Exactly one entry: the command ran once, and the question asked about 11 during the
        // refresh left nothing behind.
        EXPECT_EQ(target.ran, std::vector<UINT>{11});
        EXPECT_TRUE(IsMenu(kept));
    }
    EXPECT_FALSE(IsMenu(kept));  // destroyed with its object, its submenu with it
    afx::Menu given;
    HMENU loose = CreateMenu();
    ASSERT_TRUE(given.Attach(loose));
    // An object that holds a menu refuses another and keeps the one it has, as the Detach below
    // shows.
    EXPECT_FALSE(given.Attach(loose));
    EXPECT_EQ(given.Detach(), loose);
    EXPECT_TRUE(IsMenu(loose));
    // After Detach no object owns the menu, so it has to be destroyed by hand.
    DestroyMenu(loose);
}

// The template is static because dialogs are given a pointer into it at construction and use it
// later, in DoModal. Id 1 is IDOK, which is what takes the default button to OnOK.
const DialogTemplate& sizeTemplate() {
    static const DialogTemplate t(
        {WS_POPUP | WS_CAPTION | DS_MODALFRAME, 0, 0, 160, 80, "Size", "MS Sans Serif", 8},
        {{"Edit", 1000, "", kChild | WS_BORDER | WS_TABSTOP, 8, 8, 40, 12},
         {"Edit", 1001, "", kChild | WS_BORDER | WS_TABSTOP, 8, 24, 80, 12},
         {"Button", 1002, "&Bold", kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 8, 40, 60, 10},
         {"ComboBox", 1003, "", kChild | WS_TABSTOP | CBS_DROPDOWNLIST, 90, 8, 60, 60},
         {"Button", 1, "OK", kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 100, 58, 50, 14}});
    return t;
}

// A dialog whose values go through the exchange helpers.
class SizeDialog : public afx::Dialog {
  public:
    SizeDialog(afx::Wnd* parent) { InitModalIndirect(sizeTemplate().get(), parent); }
    int size = 12;
    std::string name = "Body";
    int bold = 1;
    int style = 2;
    afx::Wnd edit;
    bool initialised = false, okCalled = false;
    // Called at the end of OnInitDialog, when the first exchange has filled the controls. Empty
    // means nothing to call.
    std::function<void()> atInit;

    // The same calls serve both directions: fields to controls when the dialog starts, controls to
    // fields on OK. The DataExchange says which. Each id must match an item in sizeTemplate().
    void DoDataExchange(afx::DataExchange* dx) override {
        afx::DDX_Control(dx, 1001, edit);
        afx::DDX_Text(dx, 1000, size);
        afx::DDX_Text(dx, 1001, name);
        afx::DDX_Check(dx, 1002, bold);
        afx::DDX_CBIndex(dx, 1003, style);
    }
    BOOL OnInitDialog() override {
        initialised = true;
        // The list must be filled before the base call, which runs the first exchange: with an
        // empty combo box there would be no entry 2 to select for style.
        for (const char* s : {"Plain", "Italic", "Wide"})
            SendDlgItemMessageA(m_hWnd, 1003, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        const BOOL focus = Dialog::OnInitDialog();
        CenterWindow();
        if (atInit) atInit();
        return focus;
    }
    void OnOK() override {
        // Set before the base call, so it says only that OnOK was reached. The first try, with the
        // bad number, sets it too.
        okCalled = true;
        Dialog::OnOK();
    }
};

// DoModal does not return until the dialog ends, so the steps of the script are set up beforehand
// and run inside its message loop. What must be known about the live dialog is copied into locals,
// since its controls are gone afterwards.
TEST_F(Framework, ModalDialogsExchangeTheirValuesAndEndThroughOkAndCancel) {
    afx::Wnd frame;
    ASSERT_TRUE(frame.SubclassWindow(owner()));
    SizeDialog dialog(&frame);
    char text[16] = {};
    // Starting at -1, which is neither a check state nor an index the test expects, shows whether
    // atInit ran at all.
    int check = -1, index = -1;
    bool ownerEnabled = true;
    dialog.atInit = [&] {
        GetDlgItemTextA(dialog.m_hWnd, 1000, text, sizeof text);
        check = int(IsDlgButtonChecked(dialog.m_hWnd, 1002));
        index = int(SendDlgItemMessageA(dialog.m_hWnd, 1003, CB_GETCURSEL, 0, 0));
    };
    HWND dialogWindow;
    Script script({[&] {
                       // Later steps use this copy, because dialog.m_hWnd is cleared once the
                       // dialog ends and could no longer be asked about.
                       dialogWindow = dialog.m_hWnd;
                       ownerEnabled = IsWindowEnabled(owner()) != FALSE;
                       SetDlgItemTextA(dialog.m_hWnd, 1000, "x9");  // no number
                       SetDlgItemTextA(dialog.m_hWnd, 1001, "Heading");
                       CheckDlgButton(dialog.m_hWnd, 1002, BST_UNCHECKED);
                       SendDlgItemMessageA(dialog.m_hWnd, 1003, CB_SETCURSEL, 0, 0);
                       HWND ok = GetDlgItem(dialog.m_hWnd, 1);
                       click(ok, centreOf(ok));
                   },
                   [&] {
                       // The bad number kept the dialog open with the focus on it.
                       EXPECT_TRUE(IsWindow(dialogWindow));
                       EXPECT_EQ(GetFocus(), GetDlgItem(dialogWindow, 1000));
                       SetDlgItemTextA(dialog.m_hWnd, 1000, "36");
                       // Enter presses the default button, so this second try goes through OnOK as
                       // well, now with a number that can be read.
                       keyPress(dialogWindow, Qt::Key_Return);
                   },
                   [&] {
                       // Should Enter not have ended it, the test goes on.
                       if (IsWindow(dialogWindow)) ::win::EndDialog(dialogWindow, -2);
                   }});
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(dialog.initialised);
    EXPECT_TRUE(dialog.okCalled);
    EXPECT_FALSE(ownerEnabled);
    EXPECT_TRUE(IsWindowEnabled(owner()));
    EXPECT_STREQ(text, "12");
    EXPECT_EQ(check, 1);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(dialog.size, 36);
    EXPECT_EQ(dialog.name, "Heading");
    EXPECT_EQ(dialog.bold, 0);
    EXPECT_EQ(dialog.style, 0);
    EXPECT_FALSE(dialog.m_hWnd);
    EXPECT_FALSE(dialog.edit.m_hWnd);  // gone with its window

    // Escape: OnCancel ends it with IDCANCEL and reads nothing back.
    SizeDialog again(&frame);
    HWND againWindow;
    Script escape({[&] {
                       againWindow = again.m_hWnd;
                       keyPress(again.m_hWnd, Qt::Key_Escape);
                   },
                   [&] {
                       // -2 is neither IDOK nor IDCANCEL: if the key did not end the dialog,
                       // DoModal still returns and the check on its result fails, where the test
                       // would otherwise hang.
                       if (IsWindow(againWindow)) ::win::EndDialog(againWindow, -2);
                   }});
    again.size = 5;
    // Runs after the first exchange, so the control holds 77 while the field holds 5. The field
    // still being 5 at the end shows that nothing was read back.
    again.atInit = [&] { SetDlgItemTextA(again.m_hWnd, 1000, "77"); };
    EXPECT_EQ(again.DoModal(), IDCANCEL);
    EXPECT_EQ(again.size, 5);
    frame.UnsubclassWindow();
}

TEST_F(Framework, ModelessDialogsAreCentredOverTheirOwner) {
    afx::Wnd frame;
    ASSERT_TRUE(frame.SubclassWindow(owner()));
    afx::Dialog dialog;
    ASSERT_TRUE(dialog.CreateIndirect(printingTemplate().get(), &frame));
    dialog.CenterWindow();
    RECT mine, over;
    dialog.GetWindowRect(&mine);
    frame.GetWindowRect(&over);
    // The midpoints are compared with a tolerance of 1 because halving an odd sum drops the
    // remainder.
    EXPECT_NEAR((mine.left + mine.right) / 2, (over.left + over.right) / 2, 1);
    EXPECT_NEAR((mine.top + mine.bottom) / 2, (over.top + over.bottom) / 2, 1);
    EXPECT_FALSE(dialog.CreateIndirect(printingTemplate().get(), &frame));  // has one
    EXPECT_TRUE(dialog.DestroyWindow());
    EXPECT_FALSE(dialog.m_hWnd);
    frame.UnsubclassWindow();
}

// An owner-drawn button object draws itself from its parent's WM_DRAWITEM.
class Swatch : public afx::Button {
  public:
    COLORREF colour = RGB(250, 120, 0);
    UINT actions = 0;
    void DrawItem(DRAWITEMSTRUCT* d) override {
        // Collected with OR because the button may be drawn more than once, each time for a
        // different reason.
        actions |= d->itemAction;
        fillWith(d->hDC, d->rcItem, colour);
    }
};

TEST_F(Framework, OwnerDrawnButtonObjectsDrawThemselves) {
    afx::Wnd frame;
    ASSERT_TRUE(makeFrame(frame));
    Swatch swatch;
    ASSERT_TRUE(swatch.Create("", WS_VISIBLE | BS_OWNERDRAW, RECT{4, 4, 44, 24}, &frame, 51));
    EXPECT_EQ(grab(swatch.m_hWnd).pixel(20, 10), rgbOf(swatch.colour));
    EXPECT_TRUE(swatch.actions & ODA_DRAWENTIRE);
    afx::ProgressCtrl bar;
    ASSERT_TRUE(bar.Create(WS_VISIBLE, RECT{4, 30, 104, 40}, &frame, 52));
    bar.SetRange(0, 50);
    // SetPos returns the position before the change, here the initial 0; GetPos then gives the new
    // one.
    EXPECT_EQ(bar.SetPos(20), 0);
    EXPECT_EQ(bar.GetPos(), 20);
}

// The viewer control's tool bar: 32 buttons over bitmap 300.
struct Position {
    UINT id;
    UINT style;
    // For a separator this is its width in pixels, not an image: the 12 at position 3 is the width
    // checked in the test.
    int image;
};
constexpr UINT kCheck = afx::TBBS_CHECKBOX, kSep = afx::TBBS_SEPARATOR;
// Covers positions 0 to 21 of the bar's 32; the rest keep what SetButtons gave them.
constexpr Position kButtons[22] = {
    {1000, 0, 0},      {1010, 0, 4},      {1012, 0, 24},     {0, kSep, 12}, {6201, kCheck, 5},
    {6202, kCheck, 6}, {6203, kCheck, 7}, {6204, kCheck, 8}, {0, kSep, 12}, {1020, 0, 11},
    {0, kSep, 12},     {1030, 0, 13},     {1031, 0, 14},     {1032, 0, 15}, {1033, 0, 16},
    {0, kSep, 12},     {1040, 0, 17},     {1041, 0, 18},     {0, kSep, 12}, {1050, 0, 20},
    {1051, 0, 21},     {0, kSep, 12}};

// The control: its current tool is checked; First Page is disabled; the
// other commands have no state handler.
class Control : public afx::Wnd {
  public:
    UINT tool = 6201;
    std::vector<UINT> commands;
    BOOL OnCmdMsg(UINT id, int code, afx::CmdUI* ui) override {
        if (code == afx::CN_UPDATE_COMMAND_UI) {
            if (id >= 6201 && id <= 6204) {
                // All four tools answer, with 0 as well as 1. That lifts the old button when the
                // tool changes.
                ui->SetCheck(id == tool);
                return TRUE;
            }
            if (id == 1030) {
                ui->Enable(FALSE);
                return TRUE;
            }
            return FALSE;
        }
        // Must come before the command is noted: a call with a CmdUI only asks whether there is a
        // command, and this control has one for every id.
        if (ui != nullptr) return TRUE;
        commands.push_back(id);
        // Only the state of the control changes here. The buttons follow at the next
        // OnUpdateCmdUI.
        if (id >= 6201 && id <= 6204) tool = id;
        return TRUE;
    }
};

class ViewerToolBar : public afx::ToolBar {
  public:
    // Stays 0 if Create fails, since the constructor then returns early; the test looks at m_hWnd
    // to find out.
    int height = 0;
    explicit ViewerToolBar(afx::Wnd* control) {
        if (!Create(control, WS_CHILD | afx::CBRS_TOP, afx::AFX_IDW_TOOLBAR)) return;
        // Without ids this only makes 32 positions. They must exist before SetButtonInfo can fill
        // them.
        SetButtons(nullptr, 32);
        LoadBitmap(300);
        // Button size first, image size second. The image size must match the 24 x 23 images of
        // the strip, or the buttons would show parts of their neighbours.
        SetSizes(SIZE{32, 29}, SIZE{24, 23});
        for (int i = 0; i < 22; ++i)
            SetButtonInfo(i, kButtons[i].id, kButtons[i].style, kButtons[i].image);
        // Starting from an empty rectangle, taking off the borders pushes top below bottom, and
        // top - bottom is the height of both borders together. Borders of 3 and 3 would give top =
        // 3, bottom = -3 and a bar of 6 + 29 + 4 = 39.
        RECT inside{0, 0, 0, 0};
        CalcInsideRect(inside, FALSE);
        height = (inside.top - inside.bottom) + 29 + 4;
        SetHeight(height);
        ShowWindow(SW_SHOWNORMAL);
    }
};

TEST_F(Framework, ToolBarButtonsFromTheStripSendCommandsAndTakeTheirStates) {
    Control control;
    ASSERT_TRUE(control.CreateEx(0, nullptr, "control", WS_OVERLAPPED | WS_VISIBLE,
                                 RECT{10, 10, 910, 210}, nullptr, 0));
    ViewerToolBar bar(&control);
    ASSERT_TRUE(bar.m_hWnd);
    EXPECT_EQ(bar.GetDlgCtrlID(), 0xE800);
    // The mask keeps the general window styles in the high word and drops the low word, whose
    // meaning depends on the window class.
    EXPECT_EQ(bar.GetStyle() & 0xFFFF0000u, WS_CHILD | WS_VISIBLE);
    EXPECT_EQ(bar.GetBarStyle(), afx::CBRS_TOP);
    EXPECT_EQ(bar.GetCount(), 32);
    EXPECT_EQ(bar.GetHeight(), bar.height);
    // The first 22 positions need 16 * 32 + 6 * 12 = 584 pixels, so 900 leaves all the buttons in
    // one row and in reach of the clicks.
    bar.MoveWindow(0, 0, 900, bar.GetHeight());
    // Buttons 32 x 29; separators as wide as given, the framework's default
    // for positions 22 to 31.
    RECT r, next;
    bar.GetItemRect(0, &r);
    EXPECT_EQ(r.right - r.left, 32);
    EXPECT_EQ(r.bottom - r.top, 29);
    bar.GetItemRect(3, &r);
    EXPECT_EQ(r.right - r.left, 12);
    bar.GetItemRect(4, &next);
    EXPECT_EQ(next.left, r.right);
    bar.GetItemRect(25, &r);
    EXPECT_EQ(r.right - r.left, afx::ToolBar::kSeparatorWidth);
    EXPECT_EQ(bar.CommandToIndex(6202), 5);
    EXPECT_EQ(bar.GetItemID(3), 0u);

    // Each button shows its own image of the strip.
    const QImage shown = grab(bar.m_hWnd);
    for (int position : {0, 1, 2, 9, 19}) {
        bar.GetItemRect(position, &r);
        // Position 2 has image 24, which wraps to colour 8 of the table, RGB(40, 216, 208).
        // Sampling the centre keeps clear of the button's edges.
        EXPECT_EQ(shown.pixel((r.left + r.right) / 2, (r.top + r.bottom) / 2),
                  rgbOf(stripColour(kButtons[position].image % 16)))
            << position;
    }

    // A refresh: the current tool's button down, First Page disabled, the
    // buttons without a state handler as they were.
    bar.OnUpdateCmdUI(&control, FALSE);
    EXPECT_TRUE(bar.GetButtonStyle(4) & afx::TBBS_CHECKED);
    EXPECT_FALSE(bar.GetButtonStyle(5) & afx::TBBS_CHECKED);
    EXPECT_TRUE(bar.GetButtonStyle(11) & afx::TBBS_DISABLED);
    for (int position : {0, 1, 2, 19, 20})
        EXPECT_FALSE(bar.GetButtonStyle(position) & afx::TBBS_DISABLED) << position;

    // The Hand button (position 5): the command to the owner, and the
    // refresh that follows keeps it down and lets Select up.
    bar.GetItemRect(5, &r);
    click(bar.m_hWnd, QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    pump();
    // One click gives one command. In handling it the control has also made 6202 its tool, which
    // the refresh below carries over to the buttons.
    EXPECT_EQ(control.commands, std::vector<UINT>{6202});
    bar.OnUpdateCmdUI(&control, FALSE);
    EXPECT_TRUE(bar.GetButtonStyle(5) & afx::TBBS_CHECKED);
    EXPECT_FALSE(bar.GetButtonStyle(4) & afx::TBBS_CHECKED);
    // A second click would let it up; the refresh answers "checked".
    click(bar.m_hWnd, QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    pump();
    EXPECT_EQ(control.commands, (std::vector<UINT>{6202, 6202}));
    // The click has toggled the check box by itself, although the control's tool is still 6202.
    // Only the refresh brings the two together again.
    EXPECT_FALSE(bar.GetButtonStyle(5) & afx::TBBS_CHECKED);
    bar.OnUpdateCmdUI(&control, FALSE);
    EXPECT_TRUE(bar.GetButtonStyle(5) & afx::TBBS_CHECKED);
    // A disabled button sends nothing.
    bar.GetItemRect(11, &r);
    click(bar.m_hWnd, QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    pump();
    EXPECT_EQ(control.commands.size(), 2u);
    // With disableIfNoHandler a button without a command of the target goes
    // grey.
    class Empty : public afx::Wnd {
    } none;
    bar.OnUpdateCmdUI(&none, TRUE);
    EXPECT_TRUE(bar.GetButtonStyle(0) & afx::TBBS_DISABLED);
    // The height stays when the control's size changes.
    control.MoveWindow(10, 10, 500, 400);
    EXPECT_EQ(bar.GetHeight(), bar.height);
}

}  // namespace
