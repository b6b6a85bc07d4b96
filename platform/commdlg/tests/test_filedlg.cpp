// The open and save dialogs: filters, the checks of the flags, the answers
// written back (one file, several, a buffer too small), hooks, errors, and
// one real Qt file dialog driven by keys.
#include <gtest/gtest.h>
#include <qvtest/scripted_ui.h>
#include <win/commdlg.h>
#include <win/dialog.h>
#include <win/geometry.h>
#include <win/msgbox.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <string>

#include "commdlg_test.h"

using namespace win;
using commdlgtest::TempFolder;

namespace {

// The zeroed buffer means no initial name, and the zeroed record no filter, folder or flags; each
// test sets only what it is about.
struct FileDlg : ::testing::Test {
    TempFolder temp;
    qvtest::ScriptedUi ui;
    char file[1024] = {};
    OPENFILENAMEA ofn{};

    void SetUp() override {
        ofn.lStructSize = sizeof ofn;
        ofn.lpstrFile = file;
        ofn.nMaxFile = sizeof file;
    }
    // Scripts one answer of the dialog. Tests that leave folder empty expect the names to be
    // looked up in the folder the dialog shows.
    static FileDialogAnswer choose(std::vector<std::string> names, std::string folder = {}) {
        FileDialogAnswer a;
        a.names = std::move(names);
        a.folder = std::move(folder);
        return a;
    }
};

// What raiseHook was given, and whether its two SetWindowPos calls succeeded. The test clears it
// before the call, so old values cannot satisfy the checks.
struct HookSeen {
    HWND dialog{};
    UINT message = 0;
    LPARAM record = 0;
    BOOL topmost = FALSE, notTopmost = FALSE;
};
HookSeen hookSeen;

// Raises the dialog and lowers it again from inside the hook, which works only if the handle
// already stands for a window at WM_INITDIALOG. The flags leave position, size and activation
// alone.
UINT_PTR raiseHook(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
    hookSeen.dialog = dialog;
    hookSeen.message = message;
    hookSeen.record = lParam;
    constexpr UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    hookSeen.topmost = SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 0, 0, flags);
    hookSeen.notTopmost = SetWindowPos(dialog, HWND_NOTOPMOST, 0, 0, 0, 0, flags);
    return 0;
}

// The sound picker: one filter, a file that must exist, a hook that raises
// the dialog.
TEST_F(FileDlg, SoundPickerRefusesMissingFileAndMatchesWithoutCase) {
    std::string sounds = temp.folder("sounds");
    std::string wav = temp.file("sounds/a b.WAV");
    temp.file("sounds/note.txt");
    char name[260] = {};
    ofn.lpstrFile = name;
    ofn.nMaxFile = sizeof name;
    // The written NUL ends the pattern and the literal's own NUL ends the list, so the double NUL
    // is there.
    ofn.lpstrFilter = "Sounds (*.wav)\0*.wav\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrInitialDir = sounds.c_str();
    ofn.lpstrTitle = "Choose a sound";
    ofn.Flags = 0x1024;
    ofn.lpfnHook = raiseHook;
    hookSeen = {};
    // Answers are used in order: the missing name brings up a message box and the dialog again,
    // which then takes the second answer. That is why two dialogs and one box are expected.
    ui.answerFileDialog(choose({"missing.wav"}));
    ui.answerFileDialog(choose({"a b.WAV"}));

    ASSERT_TRUE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(std::string(name), wav);
    // The offset is the index of the name's first character, past the separator: for "/t/sounds/a
    // b.WAV" the folder has 9 characters and the offset is 10. nFileExtension likewise points just
    // past the dot.
    EXPECT_EQ(ofn.nFileOffset, sounds.size() + 1);
    EXPECT_EQ(std::string(name + ofn.nFileExtension), "WAV");
    ASSERT_EQ(ui.fileDialogs().size(), 2u);  // the missing file kept the dialog open
    EXPECT_EQ(ui.boxes().size(), 1u);
    const FileDialogRequest& shown = ui.fileDialogs()[0];
    ASSERT_EQ(shown.filters.size(), 1u);
    EXPECT_EQ(shown.filters[0].second, "*.wav");
    EXPECT_EQ(shown.folder, sounds);
    EXPECT_EQ(shown.title, "Choose a sound");
    // The lower-case pattern still lists the upper-case extension, and note.txt is filtered out.
    EXPECT_EQ(shown.listed, std::vector<std::string>{"a b.WAV"});
    EXPECT_EQ(hookSeen.message, WM_INITDIALOG);
    EXPECT_EQ(hookSeen.dialog, shown.dialog);
    // The lParam of WM_INITDIALOG is the address of the caller's own record.
    EXPECT_EQ(hookSeen.record, reinterpret_cast<LPARAM>(&ofn));
    EXPECT_TRUE(hookSeen.topmost);
    EXPECT_TRUE(hookSeen.notTopmost);
    EXPECT_EQ(CommDlgExtendedError(), 0u);
}

TEST_F(FileDlg, MultipleSelectionListsFolderThenNames) {
    std::string folder = temp.folder("x y");
    temp.file("x y/a.tif");
    temp.file("x y/b.tif");
    ofn.lpstrFilter = "Images\0*.tif;*.tiff\0";
    ofn.lpstrInitialDir = folder.c_str();
    ofn.Flags = 0x80204;
    ui.answerFileDialog(choose({"a.tif", "b.tif"}));
    ASSERT_TRUE(GetOpenFileNameA(&ofn));
    // The length is given because the text holds NULs that would end it early: 1 + 5 + 1 + 5 for
    // the two names with a NUL before each, then 2 for the end of the last name and of the list,
    // 14 in all.
    std::string expected = folder + std::string("\0a.tif\0b.tif\0\0", 14);
    EXPECT_EQ(std::string(file, expected.size()), expected);
    EXPECT_EQ(ofn.nFileOffset, folder.size() + 1);

    // One file: its full path, no NUL inside.
    std::memset(file, 'z', sizeof file);
    ui.answerFileDialog(choose({"b.tif"}));
    ASSERT_TRUE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(std::string(file), folder + "/b.tif");
}

TEST_F(FileDlg, BufferTooSmallGivesSizeNeeded) {
    std::string folder = temp.folder("many");
    std::vector<std::string> names;
    // The folder with its NUL, and the NUL that ends the list. Each name then adds 104 characters
    // and a NUL, so twelve add 1260, more than the 1024 bytes of file whatever the folder's
    // length.
    size_t need = folder.size() + 1 + 1;
    for (int i = 0; i < 12; ++i) {
        names.push_back(std::string(100, char('a' + i)) + ".tif");
        // The files exist, so the size of the buffer is the only reason left to fail.
        temp.file("many/" + names.back());
        need += names.back().size() + 1;
    }
    ASSERT_GT(need, sizeof file);
    ofn.lpstrInitialDir = folder.c_str();
    ofn.Flags = 0x80204;
    ui.answerFileDialog(choose(names));
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
    // On this error the first two bytes of the buffer hold the size needed, as a WORD; memcpy
    // reads them without regard to alignment.
    WORD needed;
    std::memcpy(&needed, file, 2);
    EXPECT_EQ(needed, need);
}

// The return value is the same as for a failure; only the extended error of 0 marks a cancel.
TEST_F(FileDlg, CancelAnswersFalseWithoutError) {
    FileDialogAnswer cancel;
    cancel.cancel = true;
    ui.answerFileDialog(cancel);
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
}

// The viewer's open dialog: two filters from a "|" list, the full path back.
TEST_F(FileDlg, ViewerFiltersAndFullPath) {
    std::string doc = temp.file("docs/one.DSQ");
    char filter[] = "Dossane Files (*.dsq) |*.dsq|All Files (*.*) |*.*||";
    // Each bar becomes a NUL, and the two at the end close the list. The blank before the second
    // bar stays part of the label, as the check below expects.
    for (char& c : filter)
        if (c == '|') c = '\0';
    ofn.lpstrFilter = filter;
    ofn.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    // No initial folder is set, so the dialog has to split this path into its starting folder and
    // the bare name.
    std::strcpy(file, doc.c_str());  // an initial name with its folder
    ui.answerFileDialog(choose({"one.DSQ"}));
    ASSERT_TRUE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(std::string(file), doc);
    ASSERT_EQ(ui.fileDialogs().size(), 1u);
    const FileDialogRequest& shown = ui.fileDialogs()[0];
    ASSERT_EQ(shown.filters.size(), 2u);
    EXPECT_EQ(shown.filters[0].first, "Dossane Files (*.dsq) ");
    EXPECT_EQ(shown.filters[1].second, "*.*");
    EXPECT_EQ(shown.folder, temp.path() + "/docs");
    EXPECT_EQ(shown.initialName, "one.DSQ");
    EXPECT_EQ(shown.listed, std::vector<std::string>{"one.DSQ"});
    EXPECT_TRUE(ui.boxes().empty());  // opening never asks about overwriting
    // The index went in as 0 and comes back as 1, since filters are counted from 1.
    EXPECT_EQ(ofn.nFilterIndex, 1u);
}

// IDNO brings the dialog back for another answer and IDYES accepts the name, hence two dialogs and
// two boxes. The extension must be added before the file is looked up: "doc" itself does not
// exist, only "doc.dsq" does.
TEST_F(FileDlg, SaveAsksBeforeReplacingAndAddsDefaultExtension) {
    std::string doc = temp.file("doc.dsq");
    // path() returns a reference to the member, so the pointer stays valid as long as temp does.
    ofn.lpstrInitialDir = temp.path().c_str();
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
    ofn.lpstrDefExt = "dsq";
    ui.answerFileDialog(choose({"doc"}));
    ui.pressButton(IDNO);
    ui.answerFileDialog(choose({"doc"}));
    ui.pressButton(IDYES);
    ASSERT_TRUE(GetSaveFileNameA(&ofn));
    EXPECT_EQ(std::string(file), doc);
    EXPECT_EQ(ui.fileDialogs().size(), 2u);
    ASSERT_EQ(ui.boxes().size(), 2u);
    // The low four bits of the style hold the button set; icon and other bits are left out of the
    // comparison.
    EXPECT_EQ(ui.boxes()[0].request.style & 0xF, MB_YESNO);

    // A new name is taken without asking.
    ui.answerFileDialog(choose({"fresh"}));
    ASSERT_TRUE(GetSaveFileNameA(&ofn));
    EXPECT_EQ(std::string(file), temp.path() + "/fresh.dsq");
    EXPECT_EQ(ui.boxes().size(), 2u);
}

TEST_F(FileDlg, BadRecordsAreRefused) {
    struct Case {
        const char* what;
        DWORD size;
        HWND owner;
        DWORD flags;
        DWORD error;
    };
    const Case cases[] = {
        {"short record", 76, HWND{}, 0, CDERR_STRUCTSIZE},
        {"forged owner", sizeof(OPENFILENAMEA), HWND{0x7FFF1234u}, 0, CDERR_INITIALIZATION},
        {"hook flag, no hook", sizeof(OPENFILENAMEA), HWND{}, OFN_ENABLEHOOK, CDERR_NOHOOK},
    };
    // Each case sets all three fields it varies, so nothing is left over from the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ofn.lStructSize = c.size;
        ofn.hwndOwner = c.owner;
        ofn.Flags = c.flags;
        EXPECT_FALSE(GetOpenFileNameA(&ofn));
        EXPECT_EQ(CommDlgExtendedError(), c.error);
    }
    // The records were refused before a dialog was requested.
    EXPECT_TRUE(ui.fileDialogs().empty());
    // The earlier faults are repaired first, leaving the null buffer as the only one; the save
    // call is used here so that both entry points are covered.
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = HWND{};
    ofn.Flags = 0;
    ofn.lpstrFile = nullptr;
    EXPECT_FALSE(GetSaveFileNameA(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_INITIALIZATION);
}

// Qt's own dialog, driven by keys: a name with blanks arrives whole.
TEST(RealFileDialog, TypedNameWithBlanksArrivesWhole) {
    TempFolder temp;
    char file[260] = {};
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = temp.path().c_str();
    ofn.lpstrFilter = "Images (*.tif)\0*.tif\0\0";
    bool typed = false;
    // Queued before the blocking call, so that it runs once the dialog is up in its own event
    // loop.
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog) return;
        // The name under which Qt's own file dialog keeps its name field; without that widget
        // nothing is typed and typed stays false.
        auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
        if (!edit) return;
        edit->setFocus();
        QTest::keyClicks(edit, "my first scan.tif");
        // Return accepts the dialog, which lets GetSaveFileNameA come back.
        QTest::keyClick(edit, Qt::Key_Return);
        typed = true;
    });
    ASSERT_TRUE(GetSaveFileNameA(&ofn));
    EXPECT_TRUE(typed);
    EXPECT_EQ(std::string(file), temp.path() + "/my first scan.tif");
}

}  // namespace
