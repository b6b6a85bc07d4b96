// The main window's life: its load with and without the settings key, the
// first activation carrying out the start's requests, and the unload that
// keeps the window position.
#include <forms/form.h>
#include <forms/loop.h>
#include <forms/runtime.h>
#include <win/module.h>
#include <win/printqueue.h>

#include <algorithm>

#include "forward_calls.h"
#include "frmImaging.h"
#include "frmImaging_layout.h"
#include "frmImaging_life.h"
#include "frmMKP.h"
#include "frmSplash.h"
#include "later_calls.h"
#include "qvimage_test.h"
#include "settings.h"
#include "workspace/doctable.h"

namespace {

using namespace qvimage;
using namespace win::forms;

// Each test loads the window itself, so the constructor begins with it unloaded and with
// FirstActivationDone at 0, a global that would otherwise carry over. The recorder keeps calls as
// text, such as "PrintDocument()", in record_.
class LifeTest : public qvimagetest::QvimageTest {
  protected:
    LifeTest() {
        Unload(frmImaging);
        frmProgress = FrmProgressCalls{};
        FirstActivationDone = 0;
        SetLaterCallRecorder([this](const std::string& call) { record_.push_back(call); });
        ConnectLifeHandlers();
    }
    // The forms are unloaded while the handlers are still connected, so the unload handler can
    // still run; the globals are reset afterwards. The recorder holds this object's address and
    // has to go before record_ does.
    ~LifeTest() override {
        UnloadAllForms();
        DoEvents();
        frmImaging.Load = nullptr;
        frmImaging.Activate = nullptr;
        frmImaging.Unload = nullptr;
        frmImaging.DocID.clear();
        frmImaging.ShowScanNew = frmImaging.ShowPrint = frmImaging.ShowSend = 0;
        frmImaging.AutoClose = 0;
        frmProgress = FrmProgressCalls{};
        SetLaterCallRecorder(nullptr);
        SetLaterCallAnswers({});
        CurrentDocument = 0;
        win::SetPrinterQueues(nullptr, 0);
    }
    bool called(const std::string& call) const {
        return std::find(record_.begin(), record_.end(), call) != record_.end();
    }
    // Loads the window with the requests and shows it.
    void start(const std::string& docId, int16_t scanNew, int16_t print, int16_t send,
               int16_t autoClose) {
        // Load comes before the requests are set and Show after them, because Show brings the
        // first activation, which carries them out. A failing ASSERT_TRUE leaves this function,
        // not the calling test.
        frmSplash.Show();
        Load(frmImaging);
        ASSERT_TRUE(frmImaging.IsLoaded());
        frmImaging.DocID = docId;
        frmImaging.ShowScanNew = scanNew;
        frmImaging.ShowPrint = print;
        frmImaging.ShowSend = send;
        frmImaging.AutoClose = autoClose;
        frmImaging.Show();
        DoEvents();
    }
    // The start's requests among the recorded calls: scanning, printing,
    // sending.
    std::vector<std::string> requests() const {
        // Keeps the order of the record and drops the other calls, such as those of the load. The
        // bracket in each name makes it match a whole function name.
        std::vector<std::string> r;
        for (const std::string& c : record_)
            for (const char* name :
                 {"ShowScanDialog(", "mnuScanNewFile_Click(", "PrintDocument(", "SendDocument("})
                if (c.starts_with(name)) r.push_back(c);
        return r;
    }
    // The one message box shown: critical, with that text and title.
    void expectOnlyCriticalBox(const std::string& text, const std::string& title) const {
        ASSERT_EQ(ui_.boxes().size(), 1u);
        EXPECT_EQ(ui_.boxes()[0].request.text, text);
        EXPECT_EQ(ui_.boxes()[0].request.caption, title);
        // The bits under 0xF0 hold the icon of a Windows message box; 16 is the critical one.
        EXPECT_EQ(ui_.boxes()[0].request.style & 0xF0u, 16u);
    }
    std::vector<std::string> record_;
};

TEST_F(LifeTest, WithoutTheSettingsKeyTheLoadEndsEverything) {
    // Nothing is stored beforehand, so the settings key is missing. The load must then take down
    // every form, the splash included, and go no further.
    frmSplash.Show();
    Load(frmImaging);
    expectOnlyCriticalBox("This application has not been installed properly.", "Installation");
    EXPECT_FALSE(frmImaging.IsLoaded());
    EXPECT_EQ(Forms.Count(), 0);
    EXPECT_FALSE(called("ReadScannerName()")) << "nothing after the settings";
}

TEST_F(LifeTest, LoadPlacesTheWindowAndHidesWhatIsNotThere) {
    // The fields are window state, left, top, width and height, the last four in twips. The test
    // gives no scanner name and no printer queue, so the scan and publish menus must be hidden.
    storeSettings({{"WindowPosition", "0,1500,1500,9000,7500"}});
    Load(frmImaging);
    EXPECT_EQ(frmImaging.Left(), 1500);
    EXPECT_EQ(frmImaging.Top(), 1500);
    EXPECT_EQ(frmImaging.Width(), 9000);
    EXPECT_EQ(frmImaging.Height(), 7500);
    EXPECT_FALSE(frmImaging.Menu("mnuScan").Visible());
    EXPECT_FALSE(called("RegisterScanButtonApp()"));
    EXPECT_FALSE(frmImaging.Menu("mnuPublishDossane").Visible());
    EXPECT_FALSE(frmImaging.Menu("mnuDocument").Visible());
    EXPECT_FALSE(frmImaging.Menu("mnuNewDocument").Visible());
    EXPECT_FALSE(frmImaging.Menu("mnuRightClickMenus").Visible());
    EXPECT_TRUE(called("HasMapiProfile()"));
    EXPECT_EQ(DocumentTable[0].FileType, "TIF");
    EXPECT_EQ((*frmImaging.picHScroll)(0).Height(), 16 * 15);
    EXPECT_EQ((*frmImaging.picVScroll)(0).Width(), 16 * 15);
    EXPECT_FALSE(FirstActivationDone);
    EXPECT_TRUE(ui_.boxes().empty());
}

TEST_F(LifeTest, AScannerShowsTheScanMenuAndADossanePrinterPublish) {
    storeSettings();
    // The scanner name and the printer queue have to be in place before Load, which is when both
    // are looked up. Unlike in the test before, both menus then stay visible.
    SetLaterCallAnswers({{"ReadScannerName", "Flatbed One"}});
    win::PrinterQueue q{};
    q.name = "Dossane Driver";
    q.makeAndModel = "Dossane";
    q.ppdName = "dossane.ppd";
    q.deviceUri = "file:///dev/null";
    q.dpiX = q.dpiY = 300;
    q.paperWidth = 2159;
    q.paperLength = 2794;
    ASSERT_TRUE(win::SetPrinterQueues(&q, 1));
    Load(frmImaging);
    EXPECT_TRUE(frmImaging.Menu("mnuScan").Visible());
    EXPECT_EQ(Settings.ScannerPresent, -1);
    EXPECT_TRUE(called("RegisterScanButtonApp()"));
    EXPECT_TRUE(frmImaging.Menu("mnuPublishDossane").Visible());
}

TEST_F(LifeTest, AFailingLoadStepShowsTheApplicationLoadBox) {
    storeSettings();
    // An answer of the form "error N" makes the named call fail with error N. 53 passes without a
    // box, while 7 below ends the load with one; the unload between them lets the load run again.
    SetLaterCallAnswers({{"HasMapiProfile", "error 53"}});
    Load(frmImaging);
    EXPECT_TRUE(ui_.boxes().empty()) << "file not found is skipped";
    EXPECT_FALSE(frmImaging.Menu("mnuDocument").Visible());
    Unload(frmImaging);
    record_.clear();

    SetLaterCallAnswers({{"ReadScannerName", "error 7"}});
    frmSplash.Show();
    Load(frmImaging);
    expectOnlyCriticalBox("(7) - Failed: ReadScannerName", "Application Load");
    EXPECT_FALSE(frmSplash.IsLoaded());
    EXPECT_TRUE(frmImaging.Menu("mnuScan").Visible()) << "the later steps are skipped";
    EXPECT_FALSE(called("HasMapiProfile()"));
}

TEST_F(LifeTest, FirstActivationOpensTheFileAndLoadsTheWindowsOnce) {
    storeSettings();
    SetLaterCallAnswers({{"ReadScannerName", "Flatbed One"}});
    start("/home/u/a b.tif", 0, 0, 0, 0);
    EXPECT_EQ(FirstActivationDone, -1);
    EXPECT_TRUE(frmProgress.Loaded);
    EXPECT_FALSE(frmProgress.Visible());
    EXPECT_FALSE(frmSplash.IsLoaded());
    // A missing file is made by scanning, without a question.
    // After the layout (its last step shows the zoom) and the empty views.
    EXPECT_EQ(requests(), (std::vector<std::string>{"ShowScanDialog(/home/u/a b.tif,1,-1,1)"}));
    EXPECT_TRUE(ui_.boxes().empty());
    EXPECT_TRUE(frmMKP.IsLoaded());
    record_.clear();
    // With the record cleared and the flag at -1, another activation must make no recorded call;
    // above all, the scan request for the file is not repeated.
    frmProgress.Shown = true;
    frmImaging.Activate();
    EXPECT_TRUE(record_.empty()) << "later activations only raise the progress window";
    EXPECT_TRUE(frmImaging.IsLoaded());
}

TEST_F(LifeTest, RequestsOfTheStart) {
    // The window closes itself in one row alone, AutoClose with a print request. AutoClose beside
    // a scan, or with no request at all, leaves it open. Where print and send are both asked for,
    // print comes first.
    struct Case {
        int16_t scanNew, print, send, autoClose;
        std::vector<std::string> calls;
        bool stays;
    } const cases[] = {
        {-1, 0, 0, 0, {"mnuScanNewFile_Click()"}, true},
        {0, -1, -1, 0, {"PrintDocument()", "SendDocument()"}, true},
        {0, -1, 0, -1, {"PrintDocument()"}, false},
        {-1, 0, 0, -1, {"mnuScanNewFile_Click()"}, true},
        {0, 0, 0, -1, {}, true},
    };
    storeSettings();
    for (const Case& c : cases) {
        record_.clear();
        // Each round needs the flag back at 0, as the round before set it; at -1 the show would
        // count as a later activation and carry out no request.
        FirstActivationDone = 0;
        start("", c.scanNew, c.print, c.send, c.autoClose);
        EXPECT_EQ(requests(), c.calls);
        EXPECT_TRUE(ui_.boxes().empty()) << "no name, no open";
        EXPECT_EQ(frmImaging.IsLoaded(), c.stays);
        UnloadAllForms();
    }
}

TEST_F(LifeTest, ExitWritesTheWindowPositionAndFreesTheLanguageLibrary) {
    storeSettings({{"WindowPosition", "0,1500,1500,9000,7500"}});
    start("", 0, 0, 0, 0);
    frmImaging.Move(900, 600, 8000, 7000);
    // Loaded by hand so that there is a library for the exit to free.
    LanguageLibrary = win::LoadLibraryA("QV_LANG");
    ASSERT_TRUE(LanguageLibrary);
    frmImaging.Menu("mnuExit").Click(-1);
    DoEvents();
    EXPECT_FALSE(frmImaging.IsLoaded());
    EXPECT_FALSE(LanguageLibrary);
    EXPECT_EQ(valueOf(win::HKEY_CURRENT_USER, kSettingsKey, "WindowPosition"),
              "0,900,600,8000,7000");
}

TEST_F(LifeTest, ExitMaximisedStoresStateTwo) {
    storeSettings();
    start("", 0, 0, 0, 0);
    frmImaging.SetWindowState(vbMaximized);
    DoEvents();
    frmImaging.Menu("mnuExit").Click(-1);
    // The state alone is compared, since the other four numbers depend on where the maximised
    // window lies on the screen.
    EXPECT_EQ(valueOf(win::HKEY_CURRENT_USER, kSettingsKey, "WindowPosition").substr(0, 2), "2,");
}

TEST_F(LifeTest, ACancelledCloseOrAMinimisedWindowKeepsTheStoredPosition) {
    storeSettings({{"WindowPosition", "0,1500,1500,9000,7500"}});
    start("", 0, 0, 0, 0);
    frmImaging.Move(900, 600, 8000, 7000);
    // A document in use makes the unload call CloseDocument, and the answer -1 cancels it: Unload
    // returns false and the position is not written, although the window was moved before.
    DocumentTable[1].InUse = -1;
    CurrentDocument = 1;
    SetLaterCallAnswers({{"CloseDocument", "-1"}});
    EXPECT_FALSE(Unload(frmImaging));
    EXPECT_TRUE(frmImaging.IsLoaded());
    EXPECT_TRUE(called("CloseDocument(0,0,-1,-1)"));
    EXPECT_EQ(valueOf(win::HKEY_CURRENT_USER, kSettingsKey, "WindowPosition"),
              "0,1500,1500,9000,7500");

    // With the answers cleared the close goes through. The unload succeeds, but the place of a
    // minimised window is not stored, so the old text stays.
    SetLaterCallAnswers({});
    frmImaging.SetWindowState(vbMinimized);
    DoEvents();
    EXPECT_TRUE(Unload(frmImaging));
    EXPECT_EQ(valueOf(win::HKEY_CURRENT_USER, kSettingsKey, "WindowPosition"),
              "0,1500,1500,9000,7500");
}

}  // namespace
