/*
 * Supplies what the dialog tests run on: dialog templates, icons and a bitmap built in memory, a
 * dialog that records its events, and helpers to open, size and measure controls. The templates
 * and image bytes are gathered in kResources, from which kResourceTable is made, and openMain
 * creates its dialog from kMainTemplate. ProbeDialog passes each event to its base class and notes
 * the answer in events, where a test can read it. SetUp creates the application object before a
 * test opens a dialog, and TearDown takes things down in the reverse order.
 */
#include "framework_test.h"

#include <win/controls.h>
#include <win/dib.h>
#include <win/dlgtemplate.h>
#include <win/font.h>
#include <win/paint.h>
#include <win/resource.h>
#include <win/window.h>

#include <cstring>

namespace dsqtest {

namespace {

using namespace win;

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// The special controls come in pairs of neighbouring ids. AttachColourSwatch subclasses the button
// after the given one, and SetIconList looks for its scroll bar after the static control, so the
// ids kSwatchA + 1, kSwatchB + 1 and kIconStatic + 1 must stay with these partners.
const DialogTemplate kMain(
    {WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, 400, 260, "Framework",
     "MS Sans Serif", 8},
    {
        {"Edit", kEdit, "", kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 8, 8, 120, 12},
        {"Button", 1, "OK", kChild | BS_DEFPUSHBUTTON | WS_TABSTOP, 340, 8, 50, 14},
        {"Button", 2, "Cancel", kChild | BS_PUSHBUTTON | WS_TABSTOP, 340, 26, 50, 14},
        {"Button", kFindNext, "&Find Next", kChild | BS_PUSHBUTTON | WS_TABSTOP, 340, 44, 50, 14},
        {"Button", kMark, "&Mark", kChild | BS_PUSHBUTTON | WS_TABSTOP, 340, 62, 50, 14},
        {"Button", kHelpButton, "&Help", kChild | BS_PUSHBUTTON | WS_TABSTOP, 340, 80, 50, 14},
        {"Button", kMatchCase, "Match &Case", kChild | BS_AUTOCHECKBOX | WS_TABSTOP, 8, 24, 70, 10},
        {"Button", kRadioA, "One", kChild | BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 8, 38, 40,
         10},
        {"Button", kRadioB, "T&wo", kChild | BS_AUTORADIOBUTTON, 50, 38, 40, 10},
        {"ListBox", kList, "", kChild | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | WS_TABSTOP, 8, 52, 90,
         50},
        {"ListBox", kPlainList, "", kChild | WS_BORDER | LBS_NOTIFY, 104, 52, 90, 50},
        {"ListBox", kMultiList, "", kChild | WS_BORDER | LBS_MULTIPLESEL, 200, 52, 60, 50},
        {"ComboBox", kCombo, "", kChild | CBS_DROPDOWNLIST | WS_TABSTOP, 8, 108, 90, 60},
        {"Static", kLabel, "", kChild | SS_LEFT | SS_NOPREFIX, 104, 108, 200, 8},
        {"Edit", kLines, "", kChild | WS_BORDER | ES_MULTILINE | ES_AUTOVSCROLL, 8, 124, 120, 40},
        {"Button", kSwatchA, "Colour &A", kChild | BS_PUSHBUTTON, 140, 124, 50, 14},
        {"Button", kSwatchA + 1, "", kChild | BS_OWNERDRAW, 194, 124, 20, 14},
        {"Button", kSwatchB, "Colour &B", kChild | BS_PUSHBUTTON, 140, 142, 50, 14},
        {"Button", kSwatchB + 1, "", kChild | BS_OWNERDRAW, 194, 142, 20, 14},
        {"Button", kFontButton, "F&ont...", kChild | BS_PUSHBUTTON, 140, 160, 50, 14},
        {"Static", kIconStatic, "", kChild | SS_ICON, 230, 124, 20, 20},
        {"ScrollBar", kIconStatic + 1, "", kChild | SBS_HORZ, 230, 150, 60, 10},
        {"Button", kWideBitmap, "", kChild | BS_OWNERDRAW, 8, 180, 30, 20},
        {"Button", kSquareBitmap, "", kChild | BS_OWNERDRAW, 60, 180, 30, 30},
        {"msctls_progress32", kProgress, "", kChild, 104, 180, 100, 10},
    });

// No control has id 2 here, so this dialog has no Cancel button.
const DialogTemplate kOkOnly(
    {WS_POPUP | WS_CAPTION | DS_MODALFRAME, 0, 0, 160, 60, "OK only", "MS Sans Serif", 8},
    {
        {"Edit", kEdit, "", kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 8, 8, 100, 12},
        {"Button", 1, "OK", kChild | BS_DEFPUSHBUTTON | WS_TABSTOP, 100, 36, 50, 14},
    });

// The first list box has id 3, which OnControlEvent gives to OnButton3 for a push button. Its
// selection change is also event 1, so just the kind keeps the two apart.
const DialogTemplate kLists(
    {WS_POPUP | WS_CAPTION | DS_MODALFRAME, 0, 0, 200, 100, "Lists", "MS Sans Serif", 8},
    {
        {"ListBox", 3, "", kChild | WS_BORDER | LBS_NOTIFY | WS_TABSTOP, 8, 8, 80, 60},
        {"ListBox", 7, "", kChild | WS_BORDER | LBS_NOTIFY | WS_TABSTOP, 100, 8, 80, 60},
        {"Button", 1, "OK", kChild | BS_DEFPUSHBUTTON | WS_TABSTOP, 40, 76, 50, 14},
        {"Button", 2, "Cancel", kChild | BS_PUSHBUTTON | WS_TABSTOP, 100, 76, 50, 14},
    });

// A 16 x 16 icon: a 1-bit DIB twice as high (colour rows, then the mask,
// both bottom-up), black with a white bar at row `bar`, opaque.
std::vector<unsigned char> icon(int bar) {
    constexpr int side = 16;
    const DWORD row = DibRowBytes(side, 1);
    // Rows are padded to 4 bytes, so the 16 pixels take 4 bytes instead of 2. With a header of 40
    // bytes, two palette entries of 4, and 16 colour and 16 mask rows, that makes 176 bytes.
    std::vector<unsigned char> bytes(sizeof(BITMAPINFOHEADER) + 8 + 2 * row * side);
    const BITMAPINFOHEADER header{sizeof header, side, 2 * side, 1, 1, BI_RGB, 0, 0, 0, 2, 0};
    std::memcpy(bytes.data(), &header, sizeof header);
    // Makes the second palette entry white. The first is black because the vector starts zeroed,
    // and the zeroed mask makes every pixel opaque.
    std::memset(bytes.data() + sizeof header + 4, 255, 3);
    unsigned char* colour = bytes.data() + sizeof header + 8;
    // Rows are stored from the bottom, so bar 2 is stored row 13. Two bytes of ones are its 16
    // white pixels.
    std::memset(colour + row * (side - 1 - bar), 0xFF, 2);
    return bytes;
}

// 32 x 32, 24 bits: the left half red, the right half blue.
std::vector<unsigned char> bitmap() {
    constexpr int side = 32;
    // 32 pixels of 3 bytes are 96, already a multiple of 4, so the rows have no padding.
    const DWORD row = DibRowBytes(side, 24);
    std::vector<unsigned char> bytes(sizeof(BITMAPINFOHEADER) + row * side);
    const BITMAPINFOHEADER header{sizeof header, side, side, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    std::memcpy(bytes.data(), &header, sizeof header);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            unsigned char* p = bytes.data() + sizeof header + row * y + 3 * x;
            p[x < side / 2 ? 2 : 0] = 255;  // BGR
        }
    return bytes;
}

// These vectors must be defined before kResources, which stores pointers into them, and must not
// change size afterwards. The bars in rows 2, 7 and 12 make the three icons distinguishable.
const std::vector<unsigned char> kIcon0 = icon(2), kIcon1 = icon(7), kIcon2 = icon(12);
const std::vector<unsigned char> kBitmapBytes = bitmap();

const ResourceEntry kResources[] = {
    {RT_DIALOG, kMainTemplate, kMain.data(), kMain.size()},
    {RT_DIALOG, kOkOnlyTemplate, kOkOnly.data(), kOkOnly.size()},
    {RT_DIALOG, kListsTemplate, kLists.data(), kLists.size()},
    {RT_ICON, kIcons[0], kIcon0.data(), DWORD(kIcon0.size())},
    {RT_ICON, kIcons[1], kIcon1.data(), DWORD(kIcon1.size())},
    {RT_ICON, kIcons[2], kIcon2.data(), DWORD(kIcon2.size())},
    {RT_BITMAP, kBitmap, kBitmapBytes.data(), DWORD(kBitmapBytes.size())},
    {RT_RCDATA, 7001, "A text kept as data"},
};
const ResourceTable kResourceTable(kResources);

}  // namespace

int32_t ProbeDialog::OnInitControls() {
    CenterDialog();
    // Runs a test's own preparation, if it set one, after the dialog has been centred.
    if (atInit) atInit(*this);
    return 1;
}

int32_t ProbeDialog::OnControlEvent(uint16_t id, dsq::ControlKind kind, int32_t event) {
    const int32_t handled = ModalDialogC::OnControlEvent(id, kind, event);
    // Recorded after the base class has run, since its answer is part of the entry. An event
    // raised from inside a hook therefore stands before the one that caused it.
    events.push_back({id, kind, event, handled});
    return handled;
}

void ProbeDialog::DoDataExchange(afx::DataExchange* dx) {
    // Counts exchanges from the controls to the data; those that fill the controls are left out.
    if (dx->m_bSaveAndValidate) ++savingExchanges;
}

void FrameworkTest::SetUp() {
    DialogTest::SetUp();
    app = std::make_unique<dsq::ViewerAppI>("Dossane OCX");
}

void FrameworkTest::TearDown() {
    // The dialog's window goes before its C++ object, and both before the frame they were opened
    // on is released. The frame is unsubclassed and not destroyed, because its window comes from
    // owner().
    if (modeless_ && modeless_->m_hWnd) modeless_->DestroyWindow();
    modeless_.reset();
    if (frame_.m_hWnd) frame_.UnsubclassWindow();
    app.reset();
    DialogTest::TearDown();
}

afx::Wnd* FrameworkTest::frame() {
    // Subclasses the owner window on first use; later calls get the same object, as a window must
    // not be attached twice.
    if (!frame_.m_hWnd) frame_.SubclassWindow(owner());
    return &frame_;
}

ProbeDialog& FrameworkTest::openMain() {
    modeless_ = std::make_unique<ProbeDialog>(kMainTemplate, frame());
    EXPECT_TRUE(modeless_->Create(kMainTemplate, frame()));
    ShowWindow(modeless_->m_hWnd, SW_SHOW);
    // Lets the messages caused by showing the dialog arrive before the list is cleared, so that a
    // test starts with no events.
    usertest::pump();
    modeless_->events.clear();  // the edit's focus on showing
    return *modeless_;
}

// Width and height are those of the client area, the size FitTextToControl measures. If a control
// is 100 wide with a client width of 96, asking for 60 makes the window 64 wide.
void FrameworkTest::sizeControl(HWND control, int width, int height) {
    RECT window{}, client{};
    GetWindowRect(control, &window);
    GetClientRect(control, &client);
    const int extraX = (window.right - window.left) - client.right;
    const int extraY = (window.bottom - window.top) - client.bottom;
    POINT corner{window.left, window.top};
    // MoveWindow places a child in its parent's client coordinates, while GetWindowRect answers in
    // screen coordinates. Without the conversion the control would move.
    ScreenToClient(GetParent(control), &corner);
    MoveWindow(control, corner.x, corner.y, width + extraX, height + extraY, TRUE);
}

// Selects no font into the DC, as the fitting code does, so a test can size a control to the width
// at which a text just fits.
int textWidth(HWND control, const std::string& text) {
    const HDC dc = GetDC(control);
    SIZE size{};
    GetTextExtentPointA(dc, text.c_str(), int(text.size()), &size);
    ReleaseDC(control, dc);
    return size.cx;
}

}  // namespace dsqtest
