// The shell tests' fixture.
#include "shell_test.h"

#include <forms/help.h>
#include <forms/loop.h>
#include <forms/runtime.h>
#include <forms/twips.h>

#include <QApplication>

#include "frmImaging_context.h"
#include "frmImaging_layout.h"
#include "frmImaging_menus.h"
#include "frmImaging_status.h"
#include "frmImaging_tabs.h"
#include "frmImaging_toolbar.h"
#include "later_calls.h"
#include "settings.h"

namespace qvimagetest {

using namespace qvimage;

// The base fixture has already reset the settings and documents and loaded the window. The shell's
// own globals are reset here, and its handlers are connected before Show, so that they take part
// in the first layout.
ShellTest::ShellTest() {
    storeSettings();
    FullScreenState = FullScreenRecord{};
    FirstActivationDone = 0;
    ClickedPanel = 0;
    AnnotationToolsVisible = 0;
    WhatsThisTarget = nullptr;
    Settings.ThumbStripSize = 115;
    ConnectLayoutHandlers();
    ConnectTabHandlers();
    ConnectToolbarHandlers();
    ConnectStatusHandlers();
    ConnectContextHandlers();
    win::forms::App.SetHelpFile(APP_HELP_FILE);
    // A tab's tag holds the slot number of its document, as open() also sets it; the first tab
    // begins with slot 0.
    frmImaging.TabStrip->Tabs(1).SetTag("0");
    SetLaterCallRecorder([this](const std::string& call) { record_.push_back(call); });
    frmImaging.Show();
    pump();
    // As the first activation does.
    FirstActivationDone = -1;
    UpdateMenus();
    EnableDocumentMenus(0);
    // At 15 twips per pixel this is 640 by 480 pixels.
    innerSize(9600, 7200);
}

// The recorder goes first because record_ is destroyed before the base destructor, which unloads
// the windows.
ShellTest::~ShellTest() {
    SetLaterCallRecorder(nullptr);
    WhatsThisTarget = nullptr;
    FullScreenState = FullScreenRecord{};
    win::forms::App.SetHelpFile("");
}

void ShellTest::pump() {
    win::forms::DoEvents();
}

// Move takes outer sizes, so the difference between outer and inner size is added. If the window
// is 9720 wide with 9600 inside, a wanted 9000 becomes 9120.
void ShellTest::innerSize(float width, float height) {
    FrmImaging& w = frmImaging;
    w.Move(w.Left(), w.Top(), width + (w.Width() - w.ScaleWidth()),
           height + (w.Height() - w.ScaleHeight()));
    pump();
}

// Overwrites whatever the slot held; the slot is not checked against the table's size. A slot of 2
// with type "TIF" gives the name "Doc2.TIF".
DocumentRecord& ShellTest::open(int slot, const char* type, int16_t pages, bool readOnly) {
    DocumentRecord& d = DocumentTable[size_t(slot)];
    d = DocumentRecord{};
    d.InUse = -1;
    d.Directory = "/docs";
    d.FileName = "Doc" + std::to_string(slot) + "." + type;
    d.FileType = type;
    d.PageCount = pages;
    d.CurrentPage = 1;
    d.ReadOnly = readOnly ? -1 : 0;
    d.DisplayMode = 1;
    d.ToolState = 100;
    win::forms::Tabs& tabs = frmImaging.TabStrip->Tabs();
    // The window starts with one tab, which the first document takes over while slot 0 is current.
    // Later ones add a tab.
    win::forms::Tab& tab = CurrentDocument == 0 && tabs.Count() == 1
                               ? tabs(1)
                               : tabs.Add({}, "ImgInfo" + std::to_string(slot));
    tab.SetCaption(d.FileName);
    tab.SetToolTipText(GetDocumentPath(slot));
    tab.SetTag(std::to_string(slot));
    // Selecting comes last, so that the handlers find the caption and the slot number in the tag
    // already set.
    tab.SetSelected(true);
    pump();
    return d;
}

std::vector<std::string> ShellTest::taken() {
    std::vector<std::string> r;
    r.swap(record_);
    return r;
}

void ShellTest::recordMenu(const char* name) {
    const std::string call = std::string(name) + "_Click";
    // Takes the place of the menu's own handler, so the command itself does not run. The name is
    // captured by value because the handler outlives this call.
    M(name).Click = [this, call](int) { record_.push_back(call); };
}

QWidget* ShellTest::shownTopLevel(const char* name) {
    // Hidden widgets are passed over, so a window that was closed but still exists does not count
    // as shown.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible()) return w;
    return nullptr;
}

void ShellTest::closeHelp() {
    win::WinHelp(win::HWND{}, "", win::HELP_QUIT, 0);
}

// At 15 twips per pixel, 150 by 300 twips become the point 10, 20.
QPoint ShellTest::pixelsOf(float x, float y) {
    return QPoint(win::forms::TwipsToPixelsX(x), win::forms::TwipsToPixelsY(y));
}

}  // namespace qvimagetest
