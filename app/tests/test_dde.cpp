// The execute strings of the topic IMGCOMMAND: the tokenizer's cases, the
// answer and effect of each command on the shown window, and Timer1 on the
// virtual clock.
#include <forms/form.h>
#include <forms/loop.h>

#include "forward_calls.h"
#include "frmImaging_dde.h"
#include "frmImaging_messages.h"
#include "later_calls.h"
#include "settings.h"
#include "shell_test.h"

namespace {

using namespace qvimage;
using namespace win::forms;

TEST(DdeParse, CommandsAndTheirArguments) {
    // Each row gives an execute string, the command it must parse to and the argument left for the
    // caller. Names match in any case, the brackets may be missing, and text before the bracket or
    // a second command after it is refused. A quoted argument keeps its case, an unquoted one is
    // upper-cased: FINDTAB(::odma) gives "::ODMA". Eight arguments are accepted and nine refused.
    struct Case {
        const char* text;
        DdeCommand command;
        const char* argument;
    } const cases[] = {
        {"[loadimagefile(\"/home/u/A b\\c.tif\")]", DdeCommand::LoadImageFile,
         "/home/u/A b\\c.tif"},
        {"[LOADIMAGEFILE(\"\")]", DdeCommand::LoadImageFile, ")]"},
        {"[LOADIMAGEFILE(/home/u/a.tif)]", DdeCommand::Refused, ""},
        {"[LOADIMAGEFILE]", DdeCommand::Refused, ""},
        {"print", DdeCommand::Print, ""},
        {"[Print]", DdeCommand::Print, ""},
        {"[SEND]", DdeCommand::Send, ""},
        {"[AUTOCLOSE]", DdeCommand::AutoClose, ""},
        {"[BRINGTOFRONT]", DdeCommand::BringToFront, ""},
        {"[SCANNEW]", DdeCommand::ScanNew, ""},
        {"[FINDTAB(\"::odma\\vi\\42\")]", DdeCommand::FindTab, "::odma\\vi\\42"},
        {"[FINDTAB(::odma)]", DdeCommand::FindTab, "::ODMA"},
        {"[PRINTX]", DdeCommand::Refused, ""},
        {"", DdeCommand::Refused, ""},
        {"[PRINT][SEND]", DdeCommand::Refused, ""},
        {"x[PRINT]", DdeCommand::Refused, ""},
        {"[PRINT(1,2,3,4,5,6,7,8)]", DdeCommand::Print, ""},
        {"[PRINT(1,2,3,4,5,6,7,8,9)]", DdeCommand::Refused, ""},
        {"[\"print\"]", DdeCommand::Print, ""},
    };
    for (const Case& c : cases) {
        // The text put in beforehand shows that ParseExecute empties the argument itself, also
        // when it refuses the string.
        std::string argument = "left over";
        EXPECT_EQ(ParseExecute(c.text, argument), c.command) << c.text;
        EXPECT_EQ(argument, c.argument) << c.text;
    }
}

TEST(DdeParse, OutsideInputIsBounded) {
    std::string argument;
    // Both sides of the token limit are tried. Dropping one letter makes room for the slash, so
    // the first name is exactly kMaxTokenLength long; the second keeps all its letters and is one
    // over.
    const std::string name(kMaxTokenLength, 'a');
    EXPECT_EQ(ParseExecute("[LOADIMAGEFILE(\"/" + name.substr(1) + "\")]", argument),
              DdeCommand::LoadImageFile);
    EXPECT_EQ(argument.size(), kMaxTokenLength);
    EXPECT_EQ(ParseExecute("[LOADIMAGEFILE(\"/" + name + "\")]", argument), DdeCommand::Refused);
    // The seven characters of [PRINT] come on top of kMaxExecuteLength spaces, so the whole string
    // is too long although the command itself is a good one.
    EXPECT_EQ(ParseExecute("[PRINT]" + std::string(kMaxExecuteLength, ' '), argument),
              DdeCommand::Refused);
    EXPECT_EQ(argument, "");
}

class DdeTest : public qvimagetest::ShellTest {
  protected:
    // The handlers are wired here, so that a pump or a clock step in a test runs the real timer
    // and deferred-open code. The flags and records reset below are globals that outlive a test,
    // and one left set would change the answers in the next.
    DdeTest() {
        frmImaging.Timer1->TimerEvent = [](int) { Timer1_Timer(); };
        (*frmImaging.SubClass)(0).Deferred = [](int i, long v) { OpenPendingFiles(i, v); };
        frmProgress = FrmProgressCalls{};
        ScanRunning = 0;
        frmImaging.PendingOpen = PendingOpenRecord{};
        frmImaging.AutoClose = 0;
        // Drops the calls recorded up to here, so a test sees only those it caused.
        taken();
    }
    // The scan state is put back for tests of other fixtures too, and a form named frmImgScan that
    // is still loaded is unloaded, because the timer's tick acts differently when there is one.
    ~DdeTest() override {
        frmProgress = FrmProgressCalls{};
        ScanRunning = 0;
        for (Form* f : Forms.List())
            if (f->Name() == "frmImgScan") Unload(*f);
    }
    // The answer: true for accepted.
    static bool execute(const std::string& text) {
        // Starts as refused: the handler has to set cancel to 0 to accept, so one that returns
        // without deciding counts as a refusal.
        int cancel = -1;
        frmImaging_LinkExecute(text, cancel);
        return cancel == 0;
    }
};

TEST_F(DdeTest, LoadImageFileOpensFromTheDeferredEventAfterTheTransaction) {
    Settings.ScannerPresent = -1;  // a missing file is made by scanning
    frmImaging.SetWindowState(vbMinimized);
    pump();
    ASSERT_TRUE(execute("[loadimagefile(\"/home/u/A b\\c.tif\")]"));
    // Inside the call the name is only noted in PendingOpen. The Deferred event, which runs in the
    // pump below, hands it to OpenPendingFiles, and that also brings the minimised window back to
    // normal.
    EXPECT_EQ(frmImaging.PendingOpen.FromDde, -1);
    EXPECT_EQ(frmImaging.PendingOpen.Count, 1);
    EXPECT_EQ(frmImaging.PendingOpen.Names[0], "/home/u/A b\\c.tif");
    EXPECT_TRUE(taken().empty()) << "nothing opens inside the transaction";
    pump();
    EXPECT_EQ(frmImaging.WindowState(), vbNormal);
    // Created without a question.
    EXPECT_TRUE(ui_.boxes().empty());
    // Other calls may be recorded while the document opens; only the scan dialog's are compared,
    // and exactly one is expected.
    std::vector<std::string> scans;
    for (const std::string& c : taken())
        if (c.starts_with("ShowScanDialog")) scans.push_back(c);
    EXPECT_EQ(scans, std::vector<std::string>{"ShowScanDialog(/home/u/A b\\c.tif,1,-1,1)"});
}

TEST_F(DdeTest, EmptyQuotedNameGivesTheRestOfTheString) {
    // The tokenizer takes an empty pair of quotes as no name and goes on with what follows, so
    // ")]" is accepted and noted as the file name. No pump follows, so nothing tries to open it.
    ASSERT_TRUE(execute("[LOADIMAGEFILE(\"\")]"));
    EXPECT_EQ(frmImaging.PendingOpen.Names[0], ")]");
}

TEST_F(DdeTest, PrintAndSendWithAutoCloseCloseTheTabOnly) {
    ASSERT_TRUE(execute("print"));
    EXPECT_EQ(taken(), std::vector<std::string>{"PrintDocument()"});
    // AUTOCLOSE only sets a flag, and the next PRINT or SEND uses it up. The print before it
    // closes nothing, the one after it closes the document and clears the flag, so it has to be
    // sent again before SEND.
    ASSERT_TRUE(execute("[AUTOCLOSE]"));
    EXPECT_EQ(frmImaging.AutoClose, -1);
    ASSERT_TRUE(execute("[PRINT]"));
    EXPECT_EQ(taken(), (std::vector<std::string>{"PrintDocument()", "mnuClose_Click()"}));
    EXPECT_EQ(frmImaging.AutoClose, 0);
    EXPECT_TRUE(frmImaging.IsLoaded());
    ASSERT_TRUE(execute("[AUTOCLOSE]"));
    ASSERT_TRUE(execute("[SEND]"));
    EXPECT_EQ(taken(), (std::vector<std::string>{"SendDocument()", "mnuClose_Click()"}));
}

TEST_F(DdeTest, FindTabSelectsTheSlotOfTheIdentifierInAnyCase) {
    open(1, "TIF", 1).OdmaDocId = "::ODMA\\VI\\41";
    open(2, "TIF", 1).OdmaDocId = "::ODMA\\VI\\42";
    open(3, "TIF", 1);
    pump();
    // The document opened last is the current one, so the move to slot 2 below can only come from
    // FINDTAB.
    ASSERT_EQ(CurrentDocument, 3);
    EXPECT_TRUE(execute("[FINDTAB(\"::odma\\vi\\42\")]"));
    pump();
    EXPECT_TRUE(frmImaging.TabStrip->Tabs(2).Selected());
    EXPECT_EQ(CurrentDocument, 2);
    // An identifier that no slot holds is refused, and the selection stays where it was.
    EXPECT_FALSE(execute("[FINDTAB(\"::odma\\vi\\43\")]"));
    pump();
    EXPECT_EQ(CurrentDocument, 2);
}

TEST_F(DdeTest, BringToFrontRestoresAMinimisedWindow) {
    frmImaging.SetWindowState(vbMinimized);
    pump();
    EXPECT_TRUE(execute("[BRINGTOFRONT]"));
    EXPECT_EQ(frmImaging.WindowState(), vbNormal);
}

// A form with nothing but the name frmImgScan, so that a test can have the scan dialog absent,
// loaded but hidden, or shown when the timer ticks.
class ScanDialog : public Form {
  public:
    ScanDialog() : Form("frmImgScan") {}
};

TEST_F(DdeTest, ScanNewStartsFromTheTimerTick) {
    ASSERT_TRUE(execute("[SCANNEW]"));
    EXPECT_TRUE(frmImaging.Timer1->Enabled());
    // The tick is due after 250 ms: at 249 nothing has run, and one more starts the scan. The
    // timer then turns itself off, so each SCANNEW gives one scan.
    clock_.advance(249);
    pump();
    EXPECT_TRUE(taken().empty());
    clock_.advance(1);
    pump();
    EXPECT_EQ(taken(), std::vector<std::string>{"mnuScanNewFile_Click()"});
    EXPECT_FALSE(frmImaging.Timer1->Enabled());

    // Once the dialog is loaded, the tick no longer uses the menu's path. Hidden, it gets no call
    // at all; shown, its StartScan runs. The command is accepted in both cases, because the choice
    // is made only at the tick.
    ScanDialog dialog;
    Load(dialog);
    ASSERT_TRUE(execute("[SCANNEW]"));
    clock_.advance(250);
    pump();
    EXPECT_TRUE(taken().empty()) << "a hidden scan dialog is left alone";
    dialog.Show();
    ASSERT_TRUE(execute("[SCANNEW]"));
    clock_.advance(250);
    pump();
    EXPECT_EQ(taken(), std::vector<std::string>{"frmImgScan.StartScan()"});
    Unload(dialog);
}

TEST_F(DdeTest, ScanNewAnswersAWaitingScanWithMorePages) {
    // With the progress window shown, SCANNEW does not start the timer. It is accepted, but it
    // presses a button, recorded as 3, only when ScannerWait says that the scan is waiting for an
    // answer.
    frmProgress.Shown = true;
    ASSERT_TRUE(execute("[SCANNEW]"));
    EXPECT_EQ(frmProgress.CommandPressed, 0);
    EXPECT_FALSE(frmImaging.Timer1->Enabled());
    frmProgress.ScannerWait = -1;
    ASSERT_TRUE(execute("[SCANNEW]"));
    EXPECT_EQ(frmProgress.CommandPressed, 3);
}

TEST_F(DdeTest, UnknownAndRefusedCommandsChangeNothing) {
    // The last two strings name known commands with ten arguments, over the limit of eight. They
    // are refused before taking effect, so AutoClose must still be 0 afterwards.
    for (const char* text : {"[NOSUCH]", "[LOADIMAGEFILE(/a.tif)]", "[PRINT(1,2,3,4,5,6,7,8,9,10)]",
                             "[AUTOCLOSE(1,2,3,4,5,6,7,8,9,10)]"}) {
        EXPECT_FALSE(execute(text)) << text;
    }
    pump();
    EXPECT_TRUE(taken().empty());
    EXPECT_EQ(frmImaging.AutoClose, 0);
    EXPECT_EQ(frmImaging.PendingOpen.Count, 0);
}

TEST_F(DdeTest, WhileAScanWaitsDocumentCommandsAreRefused) {
    // These three together are a scan that has stopped to wait for its user. Commands that touch a
    // document are refused then, while AUTOCLOSE, BRINGTOFRONT and SCANNEW are still accepted, the
    // last as the answer to the waiting scan.
    ScanRunning = -1;
    frmProgress.Shown = true;
    frmProgress.ScannerWait = -1;
    for (const char* text :
         {"[LOADIMAGEFILE(\"/a.tif\")]", "[FINDTAB(\"x\")]", "[PRINT]", "[SEND]"})
        EXPECT_FALSE(execute(text)) << text;
    EXPECT_TRUE(execute("[AUTOCLOSE]"));
    EXPECT_TRUE(execute("[BRINGTOFRONT]"));
    EXPECT_TRUE(execute("[SCANNEW]"));
    EXPECT_EQ(frmProgress.CommandPressed, 3);
    // Runs whatever a refused command might have left queued; no open, print or send may follow
    // later.
    pump();
    EXPECT_TRUE(taken().empty());
}

}  // namespace
