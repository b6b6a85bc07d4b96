// The application services: strings from the table or a data resource,
// formatted strings, message boxes by kind with their answers and the modal
// bracket, the module path, the cursor refresh and the NT test.
#include <qvtest/scripted_ui.h>
#include <win/input.h>
#include <win/module.h>
#include <win/msgbox.h>
#include <win/window.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/filepath.h"
#include "framework_test.h"

using namespace dsq;
using namespace dsqtest;
using namespace win;

namespace {

// Records the order of the modal notifications and the depth inside them.
class RecordingApp : public ViewerAppI {
  public:
    RecordingApp() : ViewerAppI("Dossane OCX") {}
    // The entry is logged before the base class raises modalDepth, so the record shows the order
    // of the calls themselves.
    void BeginModal() override {
        calls += "begin ";
        ViewerAppI::BeginModal();
    }
    void EndModal() override {
        calls += "end ";
        ViewerAppI::EndModal();
    }
    // The depth goes into the record because the box must open inside the bracket: a depth of 3
    // before the call reads 4 here.
    void BeforeMessageBox() override { calls += "before(" + std::to_string(modalDepth) + ") "; }
    void AfterMessageBox() override { calls += "after "; }
    std::string calls;
};

class AppServices : public FrameworkTest {};

TEST_F(AppServices, TheApplicationPointerNamesTheObjectBuilt) {
    EXPECT_EQ(GetViewerApp(), app.get());
    EXPECT_EQ(app->appName, "Dossane OCX");
    EXPECT_EQ(app->title, "Dossane OCX");
    EXPECT_TRUE(app->IsWindowsNT());
}

TEST_F(AppServices, StringsComeFromTheTableThenFromADataResource) {
    EXPECT_EQ(app->GetResourceString(3025), "Page %d does not exist.");
    EXPECT_EQ(app->GetResourceString(0x10000 + 3025), "Page %d does not exist.");  // low 16 bits
    EXPECT_EQ(app->GetResourceString(7001), "A text kept as data");
    EXPECT_EQ(app->GetResourceString(7002), "");
}

TEST_F(AppServices, FormatStringFormatsWithinItsBound) {
    // The old text shows that the result replaces what the string held and is not appended to it.
    std::string out = "old";
    app->FormatString(out, 2031, 150);
    EXPECT_EQ(out, "Fill the window with the rectangle by zooming to 150 %");
    app->FormatString(out, 3012, 1, 30);
    EXPECT_EQ(out, "(1 to 30)");
    const std::string longText(2000, 'x');
    app->FormatString(out, 2023, longText.c_str());
    // The 1023 characters are the 13 of "Cannot find '" and 1010 of the 2000 x's; the closing
    // quote and the full stop are cut off.
    EXPECT_EQ(out.size(), 1023u);
    EXPECT_EQ(out.substr(0, 14), "Cannot find 'x");
    app->FormatString(out, 7002);
    EXPECT_EQ(out, "");
}

TEST_F(AppServices, ShowFormattedShowsTheWholeMessageWithTheTitleAsCaption) {
    qvtest::ScriptedUi ui;
    // The answer is scripted before the call, since ShowFormatted returns only after the modal box
    // has been answered.
    ui.pressButton(IDOK);
    EXPECT_EQ(app->ShowFormatted(1, 3025, 12), 0);
    ASSERT_EQ(ui.boxes().size(), 1u);
    const auto& box = ui.boxes()[0].request;
    EXPECT_EQ(box.text, "Page 12 does not exist.");
    EXPECT_EQ(box.caption, "Dossane OCX");
    EXPECT_EQ(box.style, MB_ICONEXCLAMATION | MB_TASKMODAL);
    ASSERT_EQ(box.buttons.size(), 1u);
    EXPECT_EQ(box.buttons[0].id, IDOK);

    // No cut at 255 characters: a search text of 300 shows whole.
    const std::string search(300, 's');
    EXPECT_EQ(app->ShowFormatted(0, 2023, search.c_str()), 0);
    ASSERT_EQ(ui.boxes().size(), 2u);
    EXPECT_EQ(ui.boxes()[1].request.text, "Cannot find '" + search + "'.");
    // An id without text shows an empty message.
    EXPECT_EQ(app->ShowFormatted(0, 7002), 0);
    EXPECT_EQ(ui.boxes()[2].request.text, "");
}

TEST_F(AppServices, EveryKindCarriesItsStyleAndTaskModal) {
    // Win32 style bits: the icon in the high digit, the buttons in the low one. 0x23 is the
    // question icon with Yes, No and Cancel, 0x24 the same icon with Yes and No. Kinds 3 and 5
    // share one style. The 0x2000 added below is MB_TASKMODAL.
    const UINT styles[6] = {0x40, 0x30, 0x10, 0x23, 0x24, 0x23};
    qvtest::ScriptedUi ui;
    for (int kind = 0; kind < 6; ++kind) {
        ui.pressEnter();
        app->ShowMessage(kind, "text");
        ASSERT_EQ(ui.boxes().size(), size_t(kind + 1));
        EXPECT_EQ(ui.boxes().back().request.style, styles[kind] | 0x2000u) << kind;
    }
}

TEST_F(AppServices, AnswersOfTheQuestionBoxes) {
    // Yes and OK answer 0, No 1 and Cancel 2. Escape counts as Cancel where the box has that
    // button (kind 3 gives 2) and as OK in the plain box of kind 0.
    const struct {
        MessageKind kind;
        int button;  // 0: Escape
        int32_t answer;
    } cases[] = {{3, IDYES, 0},    {3, IDNO, 1},  {3, IDCANCEL, 2}, {3, 0, 2},
                 {5, IDCANCEL, 2}, {4, IDYES, 0}, {4, IDNO, 1},     {0, 0, 0}};
    for (const auto& c : cases) {
        qvtest::ScriptedUi ui;
        if (c.button == 0) {
            ui.pressEscape();
        } else {
            ui.pressButton(c.button);
        }
        EXPECT_EQ(app->ShowMessage(c.kind, "Continue?"), c.answer) << c.kind << " " << c.button;
    }
}

TEST_F(AppServices, EveryBoxIsBracketedByTheModalNotifications) {
    // The fixture's object goes first, so that the recording one is the only application object
    // while the boxes run.
    app.reset();
    RecordingApp recording;
    qvtest::ScriptedUi ui;
    ui.pressButton(IDNO);
    // A start of 3 instead of 0 shows that the bracket counts up and down and does not set fixed
    // values.
    recording.modalDepth = 3;
    EXPECT_EQ(recording.ShowMessage(4, "Continue?"), 1);
    EXPECT_EQ(recording.calls, "begin before(4) after end ");
    EXPECT_EQ(recording.modalDepth, 3);
    recording.calls.clear();
    EXPECT_EQ(recording.ShowFormatted(0, 2014, 3), 0);
    EXPECT_EQ(recording.calls, "begin before(4) after end ");
    EXPECT_EQ(recording.modalDepth, 3);
    EXPECT_EQ(ui.boxes().back().request.text, "Page 3");
}

TEST_F(AppServices, TheModulePathIsWhole) {
    FilePathC path;
    EXPECT_EQ(app->GetModulePath(path), 1);
    char own[4096] = {};
    GetModuleFileNameA(ThisModule(), own, sizeof own);
    EXPECT_EQ(path.GetText(), own);

    // A library whose path has 300 characters.
    namespace fs = std::filesystem;
    // mkdtemp replaces the X's in place and creates the directory, hence the writable data().
    std::string dir = (fs::temp_directory_path() / "dsqpathXXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    const std::string file = "/libdsqmodule.so";
    std::string long_ = dir;
    // Adds folders until the path has exactly 300 characters, each costing k + 1 with its slash.
    // For a dir of 18 characters and the 16 of file, left starts at 266: a folder of 150 leaves
    // 115, one of 114 leaves 0. The count is unsigned, so dir and file together must not exceed
    // 300.
    for (size_t left = 300 - dir.size() - file.size(); left > 0;) {
        size_t k = left > 151 ? 150 : left - 1;
        // With 152 left, a folder of 150 would leave 1, room for a slash without a name. 148
        // leaves 3 instead, which the next pass fills with a name of 2.
        if (left > 151 && left - 151 == 1) k = 148;
        long_ += "/" + std::string(k, 'd');
        left -= k + 1;
    }
    long_ += file;
    ASSERT_EQ(long_.size(), 300u);
    fs::create_directories(fs::path(long_).parent_path());
    fs::copy_file(QVTEST_MODULE_PATH, long_);
    const HMODULE module = LoadLibraryA(long_.c_str());
    ASSERT_TRUE(module);
    app->resourceModule = module;
    EXPECT_EQ(app->GetModulePath(path), 1);
    EXPECT_EQ(path.GetText(), long_);
    // The application must let go of the module handle before the library is unloaded, and the
    // file is deleted last.
    app->resourceModule = ThisModule();
    FreeLibrary(module);
    fs::remove_all(dir);
}

TEST_F(AppServices, RefreshCursorLetsTheWindowUnderThePointerChooseAgain) {
    const HWND window = owner();
    RECT r{};
    GetWindowRect(window, &r);
    // The move itself may cause cursor messages. They are pumped and cleared from the log, so that
    // a WM_SETCURSOR found below comes from RefreshCursor.
    SetCursorPos(r.left + 50, r.top + 60);
    usertest::pump();
    usertest::log().clear();
    app->RefreshCursor();
    usertest::pump();
    bool asked = false;
    for (UINT m : usertest::log().messages(window)) asked = asked || m == WM_SETCURSOR;
    EXPECT_TRUE(asked);
    POINT p{};
    app->GetMousePosition(p);
    EXPECT_EQ(p.x, r.left + 50);
    EXPECT_EQ(p.y, r.top + 60);
}

}  // namespace
