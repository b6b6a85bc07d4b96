// Menus: the form's menu bar on HMENUs that the menu calls change, Click of
// commands and of drop-downs as they open, menu arrays, popup menus.
#include <forms/menu.h>
#include <win/user.h>

#include <string>
#include <vector>

#include "forms_test.h"
#include "qt_input.h"

namespace formstest {
namespace {

using namespace win::forms;

class MainForm : public Form {
  public:
    MainForm() : Form("frmMain") {}
    Menu *mnuFile = nullptr, *mnuFileOpen = nullptr, *mnuFileSep = nullptr, *mnuFileExit = nullptr;
    Menu* mnuEdit = nullptr;
    Menu* mnuEditCopy = nullptr;
    std::vector<std::string> clicks;

  protected:
    void Design() override {
        auto log = [this](const char* name) {
            return [this, name](int index) {
                clicks.push_back(std::string(name) + (index >= 0 ? std::to_string(index) : ""));
            };
        };
        mnuFile = &AddMenu("mnuFile");
        mnuFile->SetCaption("&File");
        mnuFile->Click = log("file");
        mnuFileOpen = &AddMenu("mnuFileOpen", mnuFile);
        mnuFileOpen->SetCaption("&Open...");
        mnuFileOpen->SetShortcut("Ctrl+O");
        mnuFileOpen->Click = log("open");
        mnuFileSep = &AddMenu("mnuFileSep", mnuFile);
        mnuFileSep->SetCaption("-");
        auto& recent = AddMenu("mnuRecent", mnuFile, 0);
        recent.SetCaption("1 a.tif");
        recent.Click = log("recent");
        mnuFileExit = &AddMenu("mnuFileExit", mnuFile);
        mnuFileExit->SetCaption("E&xit");
        mnuFileExit->Click = log("exit");
        mnuEdit = &AddMenu("mnuEdit");
        mnuEdit->SetCaption("&Edit");
        mnuEditCopy = &AddMenu("mnuEditCopy", mnuEdit);
        mnuEditCopy->SetCaption("&Copy");
        mnuEditCopy->Click = log("copy");
    }
};

class Menus : public FormsTest {};

TEST_F(Menus, BarOnHmenusAndClicks) {
    MainForm f;
    f.Show();
    pump();
    win::HMENU bar = win::GetMenu(f.hWnd());
    ASSERT_TRUE(bar);
    EXPECT_EQ(win::GetMenuItemCount(bar), 2);
    win::HMENU file = win::GetSubMenu(bar, 0);
    ASSERT_EQ(file, f.mnuFile->SubMenu());
    EXPECT_EQ(win::GetMenuItemCount(file), 4);
    char text[64];
    win::GetMenuStringA(file, 0, text, sizeof text, win::MF_BYPOSITION);
    EXPECT_STREQ(text, "&Open...\tCtrl+O");
    // The bar takes room above the controls' client area.
    EXPECT_LT(f.ScaleHeight(), f.Height());

    // A caption changed through the window layer is the menu's caption.
    win::ModifyMenuA(file, f.mnuFileExit->CommandId(), win::MF_BYCOMMAND | win::MF_STRING,
                     f.mnuFileExit->CommandId(), "&Quit");
    EXPECT_EQ(f.mnuFileExit->Caption(), "&Quit");

    // A hidden item leaves the menu and comes back in its place.
    f.mnuFileOpen->SetVisible(false);
    EXPECT_EQ(win::GetMenuItemCount(file), 3);
    f.mnuFileOpen->SetVisible(true);
    EXPECT_EQ(f.mnuFileOpen->Position(), 0);
    f.mnuFileExit->SetVisible(false);
    f.mnuFileExit->SetVisible(true);
    EXPECT_EQ(f.mnuFileExit->Caption(), "&Quit");

    // Menu arrays: a loaded element follows its template.
    Menu& second = f.AddMenu("mnuRecent", f.mnuFile, 1);
    EXPECT_EQ(second.Caption(), "1 a.tif");
    second.SetCaption("2 b.tif");
    EXPECT_EQ(second.Position(), 3);

    win::PostMessageA(f.hWnd(), win::WM_COMMAND, f.mnuFileOpen->CommandId(), 0);
    win::PostMessageA(f.hWnd(), win::WM_COMMAND, second.CommandId(), 0);
    f.mnuEditCopy->SetEnabled(false);
    win::PostMessageA(f.hWnd(), win::WM_COMMAND, f.mnuEditCopy->CommandId(), 0);
    pump();
    EXPECT_EQ(f.clicks, (std::vector<std::string>{"open", "recent1"}));
    EXPECT_EQ(win::GetMenuState(win::GetSubMenu(bar, 1), 0, win::MF_BYPOSITION) & win::MF_GRAYED,
              win::MF_GRAYED);

    f.clicks.clear();
    f.RemoveMenu(second);
    EXPECT_EQ(win::GetMenuItemCount(file), 4);
    EXPECT_THROW(f.RemoveMenu(*f.mnuFileOpen), Error);

    // The drop-down's Click comes as it opens, then the command's.
    ui_.chooseCommand(f.mnuFileExit->CommandId());
    f.PopupMenu(*f.mnuFile, 0, 300, 300);
    EXPECT_EQ(f.clicks, (std::vector<std::string>{"file", "exit"}));
    ASSERT_EQ(ui_.menus().size(), 1u);
    win::POINT p{20, 20};
    win::ClientToScreen(f.ClientWindow(), &p);
    EXPECT_EQ(ui_.menus()[0].request.x, p.x);
    EXPECT_EQ(ui_.menus()[0].request.y, p.y);
    // The shortcut on the form raises the command's Click.
    f.clicks.clear();
    win::SetFocus(f.ClientWindow());
    usertest::keyPress(f.ClientWindow(), Qt::Key_Control);
    usertest::keyPress(f.ClientWindow(), Qt::Key_O, Qt::ControlModifier);
    usertest::keyRelease(f.ClientWindow(), Qt::Key_O, Qt::ControlModifier);
    usertest::keyRelease(f.ClientWindow(), Qt::Key_Control);
    pump();
    EXPECT_EQ(f.clicks, std::vector<std::string>{"open"});
    f.mnuFileOpen->SetChecked(true);
    EXPECT_NE(win::GetMenuState(file, 0, win::MF_BYPOSITION) & win::MF_CHECKED, 0u);
}

}  // namespace
}  // namespace formstest
