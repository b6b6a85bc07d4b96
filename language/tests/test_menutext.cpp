// Texts put into windows, message boxes and menus, on Qt's offscreen
// platform; message boxes answered by the scripted user.
#include <qvtest/scripted_ui.h>
#include <win/menu.h>
#include <win/message.h>
#include <win/msgbox.h>
#include <win/user_qt.h>
#include <win/window.h>

#include <QAction>
#include <QMenuBar>
#include <QWidget>

#include "lang_test.h"

namespace {

using namespace win;
using langtest::LanguageTest;

// Registers the class on the first call and returns the same name afterwards; the static keeps a
// later test in the same process from registering it again.
const char* windowClass() {
    static const char* name = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "QvLangTestWindow";
        EXPECT_NE(RegisterClassA(&wc), 0);
        return wc.lpszClassName;
    }();
    return name;
}

class Texts : public LanguageTest {
  protected:
    void TearDown() override {
        // The windows go before the base class unloads the library. A test may have destroyed one
        // itself, so the result of DestroyWindow is not looked at.
        for (HWND w : windows_) DestroyWindow(w);
        LanguageTest::TearDown();
    }
    HWND topLevel(const char* title = "Host") {
        HWND w = CreateWindowExA(0, windowClass(), title, WS_OVERLAPPEDWINDOW, 0, 0, 300, 200,
                                 HWND(), HMENU(), HINSTANCE(), nullptr);
        EXPECT_TRUE(w);
        windows_.push_back(w);
        return w;
    }
    static std::string windowText(HWND w) {
        char text[256] = "";
        SendMessageA(w, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
        return text;
    }
    static std::string itemText(HMENU menu, UINT item, UINT flags) {
        char text[256] = "";
        GetMenuStringA(menu, item, text, sizeof text, flags);
        return text;
    }

  private:
    std::vector<HWND> windows_;
};

TEST_F(Texts, SetWindowStringSetsTextsThatAreThere) {
    HWND w = topLevel();
    EXPECT_EQ(lang.SetWindowString(w, 603), 1);
    EXPECT_EQ(windowText(w), "Select Scanner");
    EXPECT_EQ(WindowWidget(w)->windowTitle().toStdString(), "Select Scanner");
    // The result speaks of the window, not of the text: 413 still gives 1.
    EXPECT_EQ(lang.SetWindowString(w, 413), 1);  // no text: the window keeps its own
    EXPECT_EQ(windowText(w), "Select Scanner");

    place(langtest::kTestSatellite, "QV_TEST.DLL");
    writeProfile("[Preferences]\nLanguage=TEST.DLL\n");
    choose();
    // After choose() the same call takes the satellite's text: 201 is "&Cancel" in English and
    // "Abbrechen" here.
    EXPECT_EQ(lang.SetWindowString(w, 201), 1);
    EXPECT_EQ(windowText(w), "Abbrechen");

    HMENU menu = CreateMenu();
    HWND gone = topLevel();
    DestroyWindow(gone);
    // Null, destroyed, a menu's value in a window handle, and a made-up value: each gives 0.
    for (HWND bad : {HWND(), gone, HWND(menu.value), HWND(0x12345678)}) {
        EXPECT_EQ(lang.SetWindowString(bad, 603), 0);
    }
    DestroyMenu(menu);
}

TEST_F(Texts, LanguageMessageBoxShowsTextAndTitleByNumber) {
    HWND owner = topLevel();
    qvtest::ScriptedUi ui;
    // The answer is set up before the call, because LanguageMessageBox returns only once the box
    // has been answered.
    ui.pressButton(IDNO);
    // Text 1016 is shown under title 607. Style 52 is 0x34, MB_YESNO (4) with MB_ICONEXCLAMATION
    // (0x30), hence the two buttons and the icon checked below.
    EXPECT_EQ(lang.LanguageMessageBox(owner, 1016, 607, 52), IDNO);
    ASSERT_EQ(ui.boxes().size(), 1u);
    const qvtest::ScriptedUi::Box& box = ui.boxes()[0];
    EXPECT_EQ(box.request.owner, owner);
    EXPECT_EQ(box.request.text, "This operation cannot be undone.  Do you wish to continue?");
    EXPECT_EQ(box.request.caption, "Insert Page");
    EXPECT_EQ(box.request.style, 52u);
    EXPECT_EQ(box.request.icon, MB_ICONEXCLAMATION);
    ASSERT_EQ(box.request.buttons.size(), 2u);
    EXPECT_EQ(box.request.buttons[0].id, IDYES);
    EXPECT_TRUE(box.ownerDisabled);

    ui.pressEnter();
    EXPECT_EQ(lang.LanguageMessageBox(owner, 1003, 910, MB_OK), IDOK);
    EXPECT_EQ(ui.boxes()[1].request.text, "Invalid file format specified.");
    EXPECT_EQ(ui.boxes()[1].request.caption, "Error");
    // What the box answers, a refusal too.
    EXPECT_EQ(lang.LanguageMessageBox(HWND(0x12345678), 1003, 910, MB_OK), 0);
    // The refused owner brings up no box, so the count stays at the two answered before.
    EXPECT_EQ(ui.boxes().size(), 2u);
}

// A window with a menu bar: "File" opens a submenu of two commands, the
// second one checked; "Help" is a command.
class Menus : public Texts {
  protected:
    // Position 0 of the bar is the popup "File" and position 1 the command "Help" with number 40;
    // the tests address items both ways. The Qt menu bar is looked up after SetMenu has attached
    // the menu to the window.
    void SetUp() override {
        Texts::SetUp();
        window = topLevel();
        bar = CreateMenu();
        file = CreatePopupMenu();
        AppendMenuA(file, MF_STRING, 41, "Open");
        AppendMenuA(file, MF_STRING | MF_CHECKED, 42, "Save");
        AppendMenuA(bar, MF_POPUP, file.value, "File");
        AppendMenuA(bar, MF_STRING, 40, "Help");
        ASSERT_TRUE(SetMenu(window, bar));
        qtBar = WindowWidget(window)->findChild<QMenuBar*>();
        ASSERT_NE(qtBar, nullptr);
    }
    // Reads the text from the Qt action, where itemText asks the menu itself; checking both shows
    // whether a change reached the widget.
    std::string shown(int position) const {
        return qtBar->actions()[position]->text().toStdString();
    }

    HWND window;
    HMENU bar, file;
    QMenuBar* qtBar = nullptr;
};

TEST_F(Menus, ModifyMenuPopupRenamesPopupItemsOnly) {
    // Grayed beforehand, so that the rename can be seen to keep the flag.
    EnableMenuItem(bar, 0, MF_BYPOSITION | MF_GRAYED);
    EXPECT_EQ(lang.ModifyMenuPopup(window, bar, 0, 100), 5);
    EXPECT_EQ(itemText(bar, 0, MF_BYPOSITION), "&File");
    EXPECT_EQ(shown(0), "&File");
    EXPECT_EQ(GetSubMenu(bar, 0), file);
    EXPECT_EQ(GetMenuItemCount(file), 2);
    // For a popup the low byte holds the flags and the byte above it the item count: with two
    // items, 0x0211 is masked to 0x11.
    EXPECT_EQ(GetMenuState(bar, 0, MF_BYPOSITION) & 0xFF, MF_POPUP | MF_GRAYED);

    const struct {
        HMENU menu;
        int position;
        int result;
    } refused[] = {
        {bar, 1, 3},  // a command
        {bar, 2, 2},  // nothing there
        {bar, -1, 2}, {HMENU(), 0, 1}, {HMENU(window.value), 0, 1},
    };
    // Text 63 is "&Help", so a rename wrongly carried out on position 1 would show in the checks
    // after the loop.
    for (const auto& c : refused) {
        EXPECT_EQ(lang.ModifyMenuPopup(window, c.menu, c.position, 63), c.result) << c.position;
    }
    EXPECT_EQ(itemText(bar, 1, MF_BYPOSITION), "Help");
    EXPECT_EQ(GetMenuItemID(bar, 1), 40u);
    EXPECT_EQ(shown(1), "Help");
}

TEST_F(Menus, ModifyMenuItemKeepsTheStateOfTheItem) {
    EXPECT_EQ(lang.ModifyMenuItem(window, file, 42, 105, MF_BYCOMMAND), 1);
    EXPECT_EQ(itemText(file, 42, MF_BYCOMMAND), "&Save");
    EXPECT_EQ(GetMenuState(file, 42, MF_BYCOMMAND), MF_CHECKED);
    EXPECT_EQ(lang.ModifyMenuItem(window, bar, 40, 63, MF_BYCOMMAND), 1);
    EXPECT_EQ(itemText(bar, 40, MF_BYCOMMAND), "&Help");
    EXPECT_EQ(shown(1), "&Help");  // the bar redrawn

    // There is no command 43 and no position 5 among two items; these, a null menu and a destroyed
    // one each give 0.
    EXPECT_EQ(lang.ModifyMenuItem(window, file, 43, 102, MF_BYCOMMAND), 0);
    EXPECT_EQ(lang.ModifyMenuItem(window, file, 5, 102, MF_BYPOSITION), 0);
    EXPECT_EQ(lang.ModifyMenuItem(window, HMENU(), 41, 102, MF_BYCOMMAND), 0);
    HMENU gone = CreatePopupMenu();
    DestroyMenu(gone);
    EXPECT_EQ(lang.ModifyMenuItem(window, gone, 41, 102, MF_BYCOMMAND), 0);
    EXPECT_EQ(itemText(file, 41, MF_BYCOMMAND), "Open");
}

TEST_F(Menus, GetMenuHandleGivesAWindowsMenuAndAMenusSubmenu) {
    // For a window the answer is its menu; for a menu, the position selects a submenu. Position 1
    // is a command and 7 lies past the end, so both give a null menu, as does a window without
    // one.
    EXPECT_EQ(lang.GetMenuHandle(window, 0), bar);
    EXPECT_EQ(lang.GetMenuHandle(bar, 0), file);
    EXPECT_EQ(lang.GetMenuHandle(bar, 1), HMENU());
    EXPECT_EQ(lang.GetMenuHandle(bar, 7), HMENU());
    EXPECT_EQ(lang.GetMenuHandle(HANDLE(), 0), HMENU());
    EXPECT_EQ(lang.GetMenuHandle(topLevel("No menu"), 0), HMENU());
    EXPECT_EQ(lang.GetMenuHandle(HANDLE(0x12345678), 0), HMENU());
}

}  // namespace
