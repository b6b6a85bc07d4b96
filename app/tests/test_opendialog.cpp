// The Open command: the common dialog's set-up, one and several files, the
// folder kept, Cancel, the tab limit and the document manager's dialog.
#include <forms/commondialog.h>
#include <forms/runtime.h>
#include <win/registry.h>

#include "fake_state.h"
#include "frmImaging.h"
#include "frmImaging_tabs.h"
#include "langtext.h"
#include "later_calls.h"
#include "settings.h"
#include "workspace/doctable.h"
#include "workspace/odmareg.h"
#include "workspace/opendialog.h"
#include "workspace_test.h"

namespace {

using namespace qvimage;
using namespace win::forms;

// Format numbers for writeDocument, which makes the test files.
constexpr int kBmp = 7, kPcx = 5;

class OpenDialogTest : public qvimagetest::WorkspaceTest {
  protected:
    Tabs& tabs() { return frmImaging.TabStrip->Tabs(); }
    Tab& tabs(int i) { return frmImaging.TabStrip->Tabs(i); }
    // Queues the answer to the next file dialog, so it has to be called before ShowOpenDialog. A
    // dialog with no answer queued counts as cancelled, which the set-up test relies on.
    void choose(std::vector<std::string> names) {
        win::FileDialogAnswer a;
        a.folder = folder_;
        a.names = std::move(names);
        ui_.answerFileDialog(a);
    }
    // Reads the registry itself, not the Settings record, so a test can tell a value that was
    // saved from one only held in memory. An absent value reads as "<missing>".
    std::string stored(const char* name) {
        return valueOf(win::HKEY_CURRENT_USER, kSettingsKey, name);
    }
};

TEST_F(OpenDialogTest, TheDialogsSetUp) {
    Settings.OpenFileDirectory = folder_;
    frmImaging.Menu("mnuOpen").Click(-1);
    ASSERT_EQ(ui_.fileDialogs().size(), 1u);
    const CommonDialog& d = *frmImaging.CommonDialog1;
    // The filter is a row of label and pattern pairs parted by bars. It ends in a bar, yet the
    // request below counts ten filters, so the last bar adds no empty one.
    EXPECT_EQ(d.Filter,
              LoadLangString(2121) +
                  "|*.tif;*.tiff;*.awd;*.bmp;*.jpg;*.jpe;*.jpeg;*.pcx;*.dcx;*.dsq;*.zwf;*.gif|" +
                  LoadLangString(2113) + " (*.zwf)|*.zwf|" + LoadLangString(2114) +
                  " (*.tif)|*.tif;*.tiff|" + LoadLangString(2115) + " (*.awd)|*.awd|" +
                  LoadLangString(2116) + " (*.bmp)|*.bmp|" + LoadLangString(2117) +
                  " (*.jpg)|*.jpg;*.jpe;*.jpeg|" + LoadLangString(2119) + " (*.dcx)|*.dcx|" +
                  LoadLangString(2118) + " (*.pcx)|*.pcx|" + LoadLangString(2123) +
                  " (*.gif)|*.gif|" + LoadLangString(2120) + " (*.dsq)|*.dsq|");
    EXPECT_EQ(LoadLangString(2121), "All image files");
    const win::FileDialogRequest& r = ui_.fileDialogs()[0];
    EXPECT_EQ(r.filters.size(), 10u);
    EXPECT_EQ(r.folder, folder_);
    EXPECT_EQ(r.title, LoadLangString(907));
    // The mask demands these bits and lets others be set as well.
    EXPECT_EQ(r.flags & 0x80204u, 0x80204u);
    // Cancelled: nothing changes.
    EXPECT_TRUE(ui_.boxes().empty());
    // Settings already holds the folder here, but a cancelled dialog must not write it to the
    // registry.
    EXPECT_EQ(stored("OpenFileDirectory"), "<missing>");
    EXPECT_EQ(tabs().Count(), 1);
    EXPECT_EQ(CurrentDocument, 0);
    EXPECT_EQ(Screen.MousePointer(), 0);
}

TEST_F(OpenDialogTest, OneFileKeepsItsFolder) {
    writeDocument("single.bmp", kBmp);
    choose({"single.bmp"});
    ShowOpenDialog();
    ASSERT_EQ(CurrentDocument, 1);
    EXPECT_EQ(GetDocumentPath(1), path("single.bmp"));
    EXPECT_EQ(Settings.OpenFileDirectory, folder_);
    EXPECT_EQ(stored("OpenFileDirectory"), folder_);
    EXPECT_EQ(stored("FitTo"), "<missing>") << "the folder alone is written";
}

TEST_F(OpenDialogTest, SeveralFilesOpenAfterTheOthers) {
    open(writeDocument("first.bmp", kBmp));
    open(writeDocument("second.bmp", kBmp));
    for (const char* n : {"x.bmp", "y.bmp", "z.bmp"}) writeDocument(n, kBmp);
    std::vector<int> selectedAt;
    // Wraps the handler already in place: it notes the selected tab, then passes the click on, so
    // the tabs still work as in the program. The note comes first because the real handler could
    // change the selection.
    frmImaging.TabStrip->Click = [&, click = frmImaging.TabStrip->Click.handler()](int i) {
        selectedAt.push_back(frmImaging.TabStrip->SelectedItem().Index());
        click(i);
    };
    choose({"x.bmp", "y.bmp", "z.bmp"});
    ShowOpenDialog();
    // Two documents were open and three are added after them, in the order chosen.
    ASSERT_EQ(tabs().Count(), 5);
    EXPECT_EQ(tabs(3).Caption(), "x.bmp");
    EXPECT_EQ(tabs(4).Caption(), "y.bmp");
    EXPECT_EQ(tabs(5).Caption(), "z.bmp");
    EXPECT_TRUE(tabs(5).Selected());
    // With documents open each keeps the selection; the walk ends on the last tab.
    EXPECT_EQ(selectedAt, (std::vector<int>{5}));
    // Slot and tab position agree here only because no document was closed in between.
    EXPECT_EQ(CurrentDocument, 5);
    EXPECT_EQ(stored("OpenFileDirectory"), folder_);
    EXPECT_TRUE(ui_.boxes().empty());
}

TEST_F(OpenDialogTest, TheWalkStopsAtTheLimit) {
    // Fills every tab, so the first chosen file is already one too many.
    for (int i = 1; i <= kMaxDocuments; ++i)
        open(writeDocument("p" + std::to_string(i) + ".pcx", kPcx));
    writeDocument("a.pcx", kPcx);
    writeDocument("b.pcx", kPcx);
    choose({"a.pcx", "b.pcx"});
    ShowOpenDialog();
    EXPECT_EQ(tabs().Count(), kMaxDocuments);
    // Two files were chosen but only one refusal appears: the walk ends at the first file that
    // finds no tab.
    ASSERT_EQ(ui_.boxes().size(), 1u);
    EXPECT_EQ(boxText(0), LoadLangString(1006));
}

// Adds the fake document manager to the dialog tests. It is in place before a test body registers
// with it.
class OdmaDialogTest : public OpenDialogTest {
  protected:
    OdmaDialogTest() { useFakeDocumentManager(); }
};

TEST_F(OdmaDialogTest, TheDocumentManagersAnswers) {
    // Registration comes first, so that ShowOpenDialog turns to the document manager before its
    // own dialog.
    ASSERT_TRUE(RegisterOdma());
    // 15: another application's document, handed back on OK.
    fakeOdmaState().status = win::ODM_E_OTHERAPP;
    fakeOdmaState().text = "::ODMA\\DMS\\77";
    // The button is queued ahead, as the box is answered while ShowOpenDialog is still running.
    ui_.pressButton(vbOK);
    ShowOpenDialog();
    ASSERT_EQ(ui_.boxes().size(), 1u);
    EXPECT_EQ(boxText(0), LoadLangString(1004) + "\r\n" + LoadLangString(1005));
    EXPECT_EQ(boxTitle(0), LoadLangString(903));
    // The fake keeps its last call, so this shows that the document was handed on under its own
    // identifier.
    EXPECT_EQ(fakeOdmaState().call, "ODMActivate");
    EXPECT_EQ(fakeOdmaState().flags, 5u);
    EXPECT_EQ(fakeOdmaState().docId, "::ODMA\\DMS\\77");
    EXPECT_TRUE(ui_.fileDialogs().empty());
    // 6: the program's own dialog follows.
    fakeOdmaState().status = win::ODM_E_APPSELECT;
    ShowOpenDialog();
    // No answer is queued, so this dialog is cancelled and no document opens. The count of one is
    // the base for the last check.
    EXPECT_EQ(ui_.fileDialogs().size(), 1u);
    // 0: the chosen document opens.
    const std::string bmp = writeDocument("chosen.bmp", kBmp);
    fakeOdmaState().status = 0;
    // The manager answers with a path, a space and the identifier. The open splits them: the path
    // is read and the identifier goes into the record.
    fakeOdmaState().text = bmp + " ::ODMA\\DMS\\5";
    ShowOpenDialog();
    ASSERT_EQ(CurrentDocument, 1);
    EXPECT_EQ(DocumentTable[1].OdmaDocId, "::ODMA\\DMS\\5");
    // Still the one dialog from the step before, so the program did not show its own again.
    EXPECT_EQ(ui_.fileDialogs().size(), 1u);
}

}  // namespace
