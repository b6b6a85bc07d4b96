// Menus: the table and its items, menu templates, a popup menu shaped like
// the viewer's right-click menu tracked with a scripted choice (and once as
// a real QMenu driven by keys), the language library's road of changing an
// item by command, and a window's menu bar.
#include <qvtest/scripted_ui.h>
#include <win/menu.h>
#include <win/resource.h>
#include <win/user_qt.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QWidget>
#include <string>

#include "menu_internal.h"
#include "menu_template_writer.h"
#include "user_test.h"

using namespace win;
using usertest::log;

namespace {

using usertest::viewerMenu;

// The bytes sit in a named string because the resource entry below keeps only a pointer and a
// size. The string must therefore be defined before kResources and live as long as the table does.
const std::string kViewerMenu = viewerMenu();
const ResourceEntry kResources[] = {
    {RT_MENU, 501, kViewerMenu.data(), DWORD(kViewerMenu.size())},
};
const ResourceTable kResourceTable(kResources);

// Returns an item's text, or an empty string when the item is not found, because the buffer starts
// zeroed and the call's result is ignored. Texts longer than 63 characters would come back cut.
std::string text(HMENU menu, UINT item, UINT flags) {
    char buffer[64] = {};
    GetMenuStringA(menu, item, buffer, sizeof buffer, flags);
    return buffer;
}

// Fixture that owns the top menus of a test. Submenus are not registered with it, because
// destroying a menu also destroys the submenus attached to it.
class Menus : public usertest::UserTest {
  protected:
    void TearDown() override {
        // Some of these handles may already be dead. DestroyMenu then just returns FALSE, so the
        // result is not checked.
        for (HMENU m : menus_) DestroyMenu(m);
        UserTest::TearDown();
    }
    // Pass only menus that end up with no parent and no window. A menu attached to another one
    // cannot be destroyed on its own.
    HMENU own(HMENU m) {
        menus_.push_back(m);
        return m;
    }
    // The window's class records the messages it gets, which is what initPopups() reads back from
    // the log.
    HWND topLevel() {
        return keep(CreateWindowExA(0, usertest::recorderClass(), "Owner", WS_OVERLAPPEDWINDOW, 0,
                                    0, 400, 300, HWND(), HMENU(), HINSTANCE(), nullptr));
    }
    // The WM_INITMENUPOPUP messages the window got: (menu, position).
    std::vector<std::pair<uint32_t, LPARAM>> initPopups(HWND hwnd) {
        // Reads the log and not the queue, and keeps the order of arrival. The position is that of
        // the submenu's item in its parent, and 0 for the menu that was tracked itself. Earlier
        // entries count too, so a test clears the log first when they would disturb it.
        std::vector<std::pair<uint32_t, LPARAM>> out;
        for (const usertest::Logged& e : log().entries()) {
            if (e.hwnd == hwnd && e.message == WM_INITMENUPOPUP) {
                out.emplace_back(uint32_t(e.wParam), e.lParam);
            }
        }
        return out;
    }
    // Empties the window's queue to find the posted commands: other messages are dropped, and a
    // second call sees only what was posted since.
    std::vector<MSG> commands(HWND hwnd) {
        std::vector<MSG> out;
        for (const MSG& m : usertest::drain(hwnd)) {
            if (m.message == WM_COMMAND) out.push_back(m);
        }
        return out;
    }

  private:
    std::vector<HMENU> menus_;
};

TEST_F(Menus, ItemsByPositionAndCommand) {
    HMENU popup = own(CreatePopupMenu());
    HMENU sub = CreatePopupMenu();
    ASSERT_TRUE(popup && sub && IsMenu(popup));
    EXPECT_TRUE(AppendMenuA(popup, MF_STRING, 10, "&Open"));
    EXPECT_TRUE(AppendMenuA(popup, MF_SEPARATOR, 0, nullptr));
    EXPECT_TRUE(AppendMenuA(popup, MF_POPUP, sub.value, "&More"));
    EXPECT_TRUE(AppendMenuA(sub, MF_STRING | MF_CHECKED, 20, "&Deep"));
    EXPECT_TRUE(InsertMenuA(popup, 0, MF_BYPOSITION | MF_GRAYED, 5, "&First"));
    // Command 20 is found inside the submenu, so the new item lands there, in front of "&Deep",
    // and not in popup. With the insertion at 0 above, popup now holds First, Open, the separator
    // and More at positions 0 to 3, and sub holds two items.
    EXPECT_TRUE(InsertMenuA(popup, 20, MF_BYCOMMAND, 19, "Before deep"));

    EXPECT_EQ(GetMenuItemCount(popup), 4);
    EXPECT_EQ(GetMenuItemCount(sub), 2);
    EXPECT_EQ(GetMenuItemID(popup, 0), 5u);
    EXPECT_EQ(GetMenuItemID(popup, 2), 0u);           // separator
    EXPECT_EQ(GetMenuItemID(popup, 3), 0xFFFFFFFFu);  // submenu
    EXPECT_EQ(GetMenuItemID(popup, 4), 0xFFFFFFFFu);  // none
    EXPECT_EQ(GetSubMenu(popup, 3), sub);
    EXPECT_FALSE(GetSubMenu(popup, 1));
    EXPECT_EQ(text(popup, 20, MF_BYCOMMAND), "&Deep");  // found in the submenu
    EXPECT_EQ(text(sub, 0, MF_BYPOSITION), "Before deep");
    // Without a buffer the call gives the length the text needs, not counting the terminator:
    // "&Open" is 5.
    EXPECT_EQ(GetMenuStringA(popup, 10, nullptr, 0, MF_BYCOMMAND), 5);
    char cut[4];
    // Four bytes hold three characters and the terminator, and the result counts only the
    // characters copied.
    EXPECT_EQ(GetMenuStringA(popup, 10, cut, sizeof cut, MF_BYCOMMAND), 3);
    EXPECT_STREQ(cut, "&Op");

    EXPECT_EQ(GetMenuState(popup, 0, MF_BYPOSITION), MF_GRAYED);
    EXPECT_EQ(GetMenuState(popup, 2, MF_BYPOSITION), MF_SEPARATOR);
    // For a submenu the high byte of the low word carries its item count and the low byte its
    // flags: two items give 0x200, and with MF_POPUP (0x10) that makes 0x210.
    EXPECT_EQ(GetMenuState(popup, 3, MF_BYPOSITION), (2u << 8) | MF_POPUP);
    EXPECT_EQ(GetMenuState(popup, 99, MF_BYCOMMAND), 0xFFFFFFFFu);
    // The result is the state before the call. Deep was appended checked, so unchecking it returns
    // MF_CHECKED, and checking it again returns MF_UNCHECKED.
    EXPECT_EQ(CheckMenuItem(popup, 20, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
    EXPECT_EQ(CheckMenuItem(popup, 20, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
    EXPECT_EQ(CheckMenuItem(popup, 99, MF_BYCOMMAND), 0xFFFFFFFFu);
    EXPECT_EQ(EnableMenuItem(popup, 0, MF_BYPOSITION | MF_ENABLED), BOOL(MF_GRAYED));
    // MF_BYCOMMAND is zero, so flags without MF_BYPOSITION make 10 a command id and not a
    // position.
    EXPECT_EQ(EnableMenuItem(popup, 10, MF_GRAYED | MF_DISABLED), BOOL(MF_ENABLED));
    EXPECT_EQ(GetMenuState(popup, 10, MF_BYCOMMAND), MF_GRAYED | MF_DISABLED);
    EXPECT_EQ(EnableMenuItem(popup, 99, MF_GRAYED), -1);

    // RemoveMenu keeps the submenu, DeleteMenu destroys it.
    EXPECT_TRUE(RemoveMenu(popup, 3, MF_BYPOSITION));
    EXPECT_TRUE(IsMenu(sub));
    // Deep still exists in sub, but a search by command starts at popup and no longer reaches it.
    EXPECT_EQ(text(popup, 20, MF_BYCOMMAND), "");
    // Removal also ended the old parent's hold on sub, so it can be attached again. It returns to
    // position 3, the end of the three items left.
    EXPECT_TRUE(AppendMenuA(popup, MF_POPUP, sub.value, "Again"));
    EXPECT_TRUE(DeleteMenu(popup, 3, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(sub));
    EXPECT_FALSE(DeleteMenu(popup, 3, MF_BYPOSITION));
    EXPECT_EQ(GetLastError(), ERROR_MENU_ITEM_NOT_FOUND);
}

TEST_F(Menus, SubmenusBelongToOneMenuAndNeverHoldTheirOwn) {
    HMENU a = own(CreatePopupMenu());
    HMENU b = own(CreatePopupMenu());
    // c is not handed to own(), since it becomes a's submenu on the next line and goes with a, or
    // earlier when its item changes.
    HMENU c = CreatePopupMenu();
    ASSERT_TRUE(AppendMenuA(a, MF_POPUP, c.value, "c"));
    EXPECT_FALSE(AppendMenuA(b, MF_POPUP, c.value, "c again"));  // taken
    // Allowing this or the next case would make a loop, and a walk down the submenus, as a search
    // by command does, would not end.
    EXPECT_FALSE(AppendMenuA(c, MF_POPUP, a.value, "a inside its own submenu"));
    EXPECT_FALSE(AppendMenuA(a, MF_POPUP, a.value, "itself"));
    EXPECT_FALSE(DestroyMenu(c));  // it belongs to a
    EXPECT_FALSE(AppendMenuA(a, MF_BITMAP, 1, "picture"));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    // ModifyMenuA destroys the submenu the item no longer opens.
    HMENU d = CreatePopupMenu();
    // c already belongs to a menu, but to this very item, so naming it again is allowed and must
    // not destroy it.
    EXPECT_TRUE(ModifyMenuA(a, 0, MF_BYPOSITION | MF_POPUP, c.value, "same"));
    EXPECT_TRUE(IsMenu(c));
    EXPECT_TRUE(ModifyMenuA(a, 0, MF_BYPOSITION | MF_POPUP, d.value, "other"));
    EXPECT_FALSE(IsMenu(c));
    // An item turned into a plain command opens no submenu any more, so d is destroyed just as c
    // was.
    EXPECT_TRUE(ModifyMenuA(a, 0, MF_BYPOSITION | MF_STRING, 7, "command"));
    EXPECT_FALSE(IsMenu(d));
    EXPECT_EQ(GetMenuItemID(a, 0), 7u);
}

TEST_F(Menus, DestroyedAndForgedHandlesAreRefused) {
    HMENU m = CreateMenu();
    HMENU sub = CreatePopupMenu();
    ASSERT_TRUE(AppendMenuA(m, MF_POPUP, sub.value, "sub"));
    EXPECT_TRUE(DestroyMenu(m));
    // The handles are a destroyed menu, the submenu destroyed along with it, a value one bit away
    // from a handle that was live, an arbitrary number and null. All must fail in the same way.
    for (HMENU h : {m, sub, HMENU(m.value ^ 0x10000u), HMENU(12345u), HMENU()}) {
        EXPECT_FALSE(IsMenu(h));
        EXPECT_EQ(GetMenuItemCount(h), -1);
        EXPECT_FALSE(AppendMenuA(h, MF_STRING, 1, "x"));
        // Read straight after the append, before the next menu call can set another error.
        EXPECT_EQ(GetLastError(), ERROR_INVALID_MENU_HANDLE);
        EXPECT_FALSE(DestroyMenu(h));
        EXPECT_EQ(GetMenuState(h, 0, MF_BYPOSITION), 0xFFFFFFFFu);
    }
}

TEST_F(Menus, TheViewerMenuLoadsFromItsResource) {
    // The template yields an outer menu whose first item opens the real popup. Only the outer one
    // is owned here, and the popup goes with it.
    HMENU loaded = own(LoadMenuA(ThisModule(), MAKEINTRESOURCEA(501)));
    ASSERT_TRUE(loaded);
    HMENU popup = GetSubMenu(loaded, 0);
    ASSERT_TRUE(popup);
    EXPECT_EQ(GetMenuItemCount(popup), 11);
    // One entry per position: 0 marks a separator, ~0u an item that opens a submenu, and other
    // values are command ids. The submenus are thus at positions 4, 5 and 6.
    const UINT ids[] = {1010, 0, 1096, 0, ~0u, ~0u, ~0u, 0, 1020, 0, 1060};
    for (int i = 0; i < 11; ++i) EXPECT_EQ(GetMenuItemID(popup, i), ids[i]) << i;
    EXPECT_EQ(GetMenuState(popup, 1, MF_BYPOSITION), MF_SEPARATOR);
    EXPECT_EQ(text(popup, 4, MF_BYPOSITION), "&Tool");
    EXPECT_EQ(GetMenuItemCount(GetSubMenu(popup, 4)), 4);
    // 6203 is not among the ids above, so this also shows that the search goes into the loaded
    // submenus.
    EXPECT_EQ(text(popup, 6203, MF_BYCOMMAND), "Zoom &In");
    EXPECT_FALSE(LoadMenuA(ThisModule(), MAKEINTRESOURCEA(502)));
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
}

TEST_F(Menus, BadTemplatesAreRefused) {
    const std::string good = viewerMenu();
    std::string deep(4, '\0');
    // The explicit length of 4 matters: without it the string would end at the first zero byte and
    // keep only "\x10". The zero-filled strings in the cases below need their lengths for the same
    // reason.
    for (int i = 0; i < 20; ++i) deep += std::string("\x10\x00x\x00", 4);
    const std::string cases[] = {
        good.substr(0, good.size() - 3),     // ends inside the last item
        good.substr(0, good.size() - 1),     // no terminator
        std::string("\x01\x00\x00\x00", 4),  // another version
        std::string("\x00\x00\x10\x00", 4),  // header offset past the end
        std::string(4, '\0') + std::string("\x04\x00\x01\x00x\x00", 6),  // MF_BITMAP
        deep,
    };
    for (const std::string& bytes : cases) {
        // Clears the error left by the previous case, which would otherwise satisfy the check even
        // if this one set none.
        SetLastError(0);
        EXPECT_FALSE(user::loadMenuTemplate(bytes.data(), bytes.size()));
        EXPECT_EQ(GetLastError(), ERROR_BAD_FORMAT);
    }
    // The uncut bytes load, so it is the missing tail that makes the first two cases fail.
    HMENU ok = own(user::loadMenuTemplate(good.data(), good.size()));
    EXPECT_TRUE(ok);
}

// What a popup menu of the viewer does with its items, by position: the
// text of an item is replaced by removing it and inserting it again.
TEST_F(Menus, RemoveThenInsertByPositionKeepsPositionAndId) {
    HMENU loaded = own(LoadMenuA(ThisModule(), MAKEINTRESOURCEA(501)));
    HMENU popup = GetSubMenu(loaded, 0);
    // The mask keeps the low 16 bits, the part of WM_COMMAND's wParam that carries an id; 1020
    // passes unchanged.
    const UINT id = GetMenuItemID(popup, 8) & 0xFFFF;
    ASSERT_TRUE(RemoveMenu(popup, 8, MF_BYPOSITION));
    // Removal moved the items after position 8 up by one. Inserting at the same position pushes
    // them back, so the count is 11 again and the other positions hold.
    ASSERT_TRUE(InsertMenuA(popup, 8, MF_BYPOSITION | MF_STRING, id, "Go to &Mark"));
    EXPECT_EQ(GetMenuItemCount(popup), 11);
    EXPECT_EQ(GetMenuItemID(popup, 8), 1020u);
    EXPECT_EQ(text(popup, 8, MF_BYPOSITION), "Go to &Mark");
}

// The language library's road: the state by command, then the item
// rewritten by command with those bits, a new id and a new text.
TEST_F(Menus, ModifyByCommandWithTheStateKeepsCheckAndGrey) {
    HMENU bar = own(CreateMenu());
    HMENU file = CreatePopupMenu();
    AppendMenuA(bar, MF_POPUP, file.value, "&File");
    AppendMenuA(file, MF_STRING | MF_CHECKED | MF_GRAYED, 3001, "Old");
    const UINT state = GetMenuState(bar, 3001, MF_BYCOMMAND);
    // Must stop the test here: the failure value has every bit set and would turn on all flags in
    // the ModifyMenuA call below.
    ASSERT_NE(state, 0xFFFFFFFFu);
    // Here state is MF_CHECKED | MF_GRAYED, 8 + 1 = 9, so the flags that were read can go straight
    // back in. The item is found through the bar although it sits in the File submenu.
    EXPECT_TRUE(ModifyMenuA(bar, 3001, MF_BYCOMMAND | MF_STRING | state, 3002, "&New text"));
    EXPECT_EQ(GetMenuState(bar, 3002, MF_BYCOMMAND), MF_CHECKED | MF_GRAYED);
    EXPECT_EQ(text(bar, 3002, MF_BYCOMMAND), "&New text");
    EXPECT_EQ(GetMenuState(bar, 3001, MF_BYCOMMAND), 0xFFFFFFFFu);
    EXPECT_EQ(GetMenuItemCount(file), 1);
}

TEST_F(Menus, ScriptedChoiceOpensTheSubmenuAndPostsTheCommand) {
    HWND owner = topLevel();
    HMENU loaded = own(LoadMenuA(ThisModule(), MAKEINTRESOURCEA(501)));
    HMENU popup = GetSubMenu(loaded, 0);
    HMENU tool = GetSubMenu(popup, 4);
    qvtest::ScriptedUi ui;
    // The choice is queued first, because TrackPopupMenu returns only once the menu has closed.
    ui.chooseCommand(6202);
    // Drops the messages from creating the window, so that the queue and the log hold only what
    // tracking causes.
    usertest::drain();
    log().clear();
    EXPECT_TRUE(TrackPopupMenu(popup, TPM_RIGHTBUTTON, 120, 80, 0, owner, nullptr));
    // 6202 is in the Tool submenu, so the owner hears of the popup first, with position 0, and
    // then of Tool, which is item 4 of the popup.
    EXPECT_EQ(initPopups(owner),
              (std::vector<std::pair<uint32_t, LPARAM>>{{popup.value, 0}, {tool.value, 4}}));
    ASSERT_EQ(ui.menus().size(), 1u);
    EXPECT_EQ(ui.menus()[0].request.menu, popup);
    EXPECT_EQ(ui.menus()[0].request.x, 120);
    EXPECT_EQ(ui.menus()[0].command, 6202u);
    // Without TPM_RETURNCMD the return value tells only success, and the chosen id arrives as a
    // posted WM_COMMAND.
    std::vector<MSG> posted = commands(owner);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].wParam, 6202u);
    EXPECT_EQ(posted[0].lParam, 0);
}

TEST_F(Menus, GreyItemsCannotBeChosen) {
    HWND owner = topLevel();
    HMENU loaded = own(LoadMenuA(ThisModule(), MAKEINTRESOURCEA(501)));
    HMENU popup = GetSubMenu(loaded, 0);
    // The owner greys Copy and the Zoom submenu when the menu opens.
    usertest::setReaction([&](HWND, UINT m, WPARAM w, LPARAM, LRESULT*) {
        if (m == WM_INITMENUPOPUP && w == popup.value) {
            EnableMenuItem(popup, 1096, MF_BYCOMMAND | MF_GRAYED);
            EnableMenuItem(popup, 5, MF_BYPOSITION | MF_GRAYED);
        }
        return false;
    });
    // The four choices are used up in order, one for each TrackPopupMenu call below. The first
    // three are refused and give 0, and the last returns its id.
    qvtest::ScriptedUi ui;
    ui.chooseCommand(1096);
    ui.chooseCommand(1089);  // inside the grey submenu
    ui.chooseCommand(4242);  // in no item
    ui.chooseCommand(1060);
    const UINT flags = TPM_RIGHTBUTTON | TPM_RETURNCMD;
    EXPECT_EQ(TrackPopupMenu(popup, flags, 0, 0, 0, owner, nullptr), 0);
    EXPECT_EQ(TrackPopupMenu(popup, flags, 0, 0, 0, owner, nullptr), 0);
    EXPECT_EQ(TrackPopupMenu(popup, flags, 0, 0, 0, owner, nullptr), 0);
    EXPECT_EQ(TrackPopupMenu(popup, flags, 0, 0, 0, owner, nullptr), 1060);
    EXPECT_TRUE(commands(owner).empty());  // TPM_RETURNCMD posts nothing
    // Only the popup itself may be announced: a grey submenu does not open, even when the wanted
    // command lies inside it.
    for (const auto& [menu, position] : initPopups(owner)) EXPECT_EQ(menu, popup.value);
}

TEST_F(Menus, TrackingNeedsAMenuAndAnOwnerOfTheThread) {
    HWND owner = topLevel();
    HMENU popup = own(CreatePopupMenu());
    AppendMenuA(popup, MF_STRING, 1, "one");
    qvtest::ScriptedUi ui;
    EXPECT_FALSE(TrackPopupMenu(HMENU(777u), 0, 0, 0, 0, owner, nullptr));
    EXPECT_FALSE(TrackPopupMenu(popup, 0, 0, 0, 0, HWND(999u), nullptr));
    // A second menu while one is tracked is refused.
    BOOL inner = TRUE;
    usertest::setReaction([&](HWND, UINT m, WPARAM, LPARAM, LRESULT*) {
        if (m == WM_INITMENUPOPUP) inner = TrackPopupMenu(popup, 0, 0, 0, 0, owner, nullptr);
        return false;
    });
    // No choice was scripted, and the call still succeeds: without TPM_RETURNCMD, closing the menu
    // with nothing chosen is not an error.
    EXPECT_TRUE(TrackPopupMenu(popup, 0, 0, 0, 0, owner, nullptr));
    EXPECT_FALSE(inner);
    // The error set by the nested call must outlast the rest of the outer call, which itself
    // succeeds.
    EXPECT_EQ(GetLastError(), ERROR_POPUP_ALREADY_ACTIVE);
    EXPECT_EQ(ui.menus().size(), 1u);
}

// One real QMenu, offscreen: Down twice and Enter choose the second command.
TEST_F(Menus, ARealMenuIsChosenByKeys) {
    HWND owner = topLevel();
    HMENU popup = own(CreatePopupMenu());
    AppendMenuA(popup, MF_STRING, 11, "&One");
    AppendMenuA(popup, MF_STRING | MF_GRAYED, 12, "&Grey");
    AppendMenuA(popup, MF_STRING, 13, "&Three");
    QStringList shown;
    // Set up before the call below, which blocks until the menu closes. The timer fires inside the
    // menu's own event loop, when the popup is already showing.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        // A trailing "-" marks a disabled item, so one list checks texts, order and greying
        // together.
        for (QAction* a : menu->actions()) shown << a->text() + (a->isEnabled() ? "" : "-");
        // The first Down selects One and the second passes over the disabled Grey to Three, so
        // Return gives 13 and not 12.
        for (int key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(menu, &press);
        }
    });
    EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD, 10, 10, 0, owner, nullptr), 13);
    EXPECT_EQ(shown, (QStringList{"&One", "&Grey-", "&Three"}));
}

TEST_F(Menus, AWindowMenuBarShowsTheMenuAndPostsItsCommands) {
    HWND owner = topLevel();
    // The bar is not handed to own(): once SetMenu succeeds it belongs to the window, which
    // destroys it and its File submenu.
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuA(bar, MF_POPUP, file.value, "&File");
    AppendMenuA(bar, MF_STRING, 40, "&Help");
    AppendMenuA(file, MF_STRING, 41, "&Open");
    ASSERT_TRUE(SetMenu(owner, bar));
    EXPECT_EQ(GetMenu(owner), bar);
    auto* qtBar = WindowWidget(owner)->findChild<QMenuBar*>();
    ASSERT_NE(qtBar, nullptr);
    ASSERT_EQ(qtBar->actions().size(), 2);
    EXPECT_EQ(qtBar->actions()[0]->text(), "&File");

    // The change reaches the menu table at once, but the Qt bar keeps its old text until
    // DrawMenuBar brings it up to date.
    ModifyMenuA(bar, 40, MF_BYCOMMAND | MF_STRING, 40, "&About");
    EXPECT_EQ(qtBar->actions()[1]->text(), "&Help");  // until DrawMenuBar
    EXPECT_TRUE(DrawMenuBar(owner));
    EXPECT_EQ(qtBar->actions()[1]->text(), "&About");

    // Opening File tells the owner first; its item then posts its command.
    usertest::drain();
    log().clear();
    QMenu* fileMenu = qtBar->actions()[0]->menu();
    ASSERT_NE(fileMenu, nullptr);
    // Raises the signal by hand, which takes the same road to the owner as opening the menu but
    // puts nothing on the screen. File is item 0 of the bar, hence the position 0.
    emit fileMenu->aboutToShow();
    EXPECT_EQ(initPopups(owner), (std::vector<std::pair<uint32_t, LPARAM>>{{file.value, 0}}));
    ASSERT_EQ(fileMenu->actions().size(), 1);
    fileMenu->actions()[0]->trigger();
    std::vector<MSG> posted = commands(owner);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].wParam, 41u);

    // A child window has no bar; a window's menu goes with the window.
    HWND kid = CreateWindowExA(0, usertest::recorderClass(), "", WS_CHILD, 0, 0, 10, 10, owner,
                               HMENU(1), HINSTANCE(), nullptr);
    // The refused menu does not pass to the window, so the fixture has to own it.
    EXPECT_FALSE(SetMenu(kid, own(CreatePopupMenu())));
    DestroyWindow(owner);
    EXPECT_FALSE(IsMenu(bar));
    EXPECT_FALSE(IsMenu(file));
}

}  // namespace
