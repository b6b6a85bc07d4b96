// The execute strings of the topic "IMGCOMMAND" and Timer1.
#include "frmImaging_dde.h"

#include <forms/controls.h>
#include <forms/ddelink.h>
#include <forms/form.h>
#include <forms/loop.h>
#include <forms/subclass.h>
#include <strings.h>

#include <cctype>

#include "forward_calls.h"
#include "frmImaging.h"
#include "frmImaging_messages.h"
#include "later_calls.h"
#include "workspace/doctable.h"

namespace qvimage {

namespace {

// Turns execute strings into actions on the main window. frmImaging_LinkExecute has ParseExecute
// split the string and name the command, turns some commands away while a scan runs, and sets
// Cancel to 0 only when it reaches its end. Opening a file and starting a new scan are merely set
// off here and run later, through the deferred event of SubClass(0) and Timer1; printing and
// sending run inside the call. The window's AutoClose links two requests: one sets it, and a
// following PRINT or SEND uses it up.
char upperChar(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// Ignores case because an unquoted FINDTAB argument arrives upper-cased from TokenizeExecute;
// unequal lengths are ruled out first.
bool iequals(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

// Walks the string once, with k the token being filled. [FINDTAB("a,b")] gives token 0 FINDTAB;
// the opening parenthesis moves k to 1, the quoted comma is kept, and the closing parenthesis
// moves k to 2, so token 1 is a,b and Quoted[1] is true.
bool TokenizeExecute(const std::string& command, ExecuteTokens& tokens) {
    tokens = ExecuteTokens{};
    if (command.size() > kMaxExecuteLength) return false;
    size_t k = 0;
    bool quoted = false;
    for (char c : command) {
        if (!quoted && (c == '[' || c == ']')) continue;
        if (!quoted && (c == '(' || c == ')' || c == '\\' || c == ',')) {
            // Closing parentheses count too; the tenth separator would need Token[10], past the
            // array's end.
            if (++k >= kTokenCount) return false;
            continue;
        }
        std::string& t = tokens.Token[k];
        if (c == '"' && t.empty()) {
            quoted = true;
            tokens.Quoted[k] = true;
            continue;
        }
        if (c == '"' && quoted) {
            quoted = false;
            continue;
        }
        if (t.size() == kMaxTokenLength) return false;
        t += quoted ? c : upperChar(c);
    }
    return true;
}

DdeCommand ParseExecute(const std::string& command, std::string& argument) {
    argument.clear();
    ExecuteTokens t;
    if (!TokenizeExecute(command, t)) return DdeCommand::Refused;
    std::string c = t.Token[0];
    // A quoted command keeps its case in the tokenizer, so it is folded here before the
    // comparisons.
    for (char& ch : c) ch = upperChar(ch);
    if (c == "AUTOCLOSE") return DdeCommand::AutoClose;
    if (c == "BRINGTOFRONT") return DdeCommand::BringToFront;
    if (c == "SCANNEW") return DdeCommand::ScanNew;
    if (c == "PRINT") return DdeCommand::Print;
    if (c == "SEND") return DdeCommand::Send;
    if (c == "FINDTAB") {
        argument = t.Token[1];
        return DdeCommand::FindTab;
    }
    if (c == "LOADIMAGEFILE") {
        // Unquoted, a path would arrive upper-cased: another file.
        if (!t.Quoted[1]) return DdeCommand::Refused;
        argument = t.Token[1];
        if (!argument.empty() && argument.front() == '"') argument.erase(0, 1);
        if (!argument.empty() && argument.back() == '"') argument.pop_back();
        return DdeCommand::LoadImageFile;
    }
    return DdeCommand::Refused;
}

namespace {

FrmImaging& W() {
    return frmImaging;
}

void restoreAndFocus() {
    if (W().WindowState() == win::forms::vbMinimized) W().SetWindowState(win::forms::vbNormal);
    W().SetFocus();
}

bool findTab(const std::string& id) {
    // Starts at 1: setEmptySlot marks slot 0 in use with an empty identifier, which an empty
    // argument would match.
    for (int slot = 1; slot <= kMaxDocuments; ++slot) {
        const DocumentRecord& d = DocumentTable[static_cast<size_t>(slot)];
        if (!d.InUse || !iequals(d.OdmaDocId, id)) continue;
        win::forms::Tabs& tabs = W().TabStrip->Tabs();
        const std::string tag = std::to_string(slot);
        for (int i = 1; i <= tabs.Count(); ++i)
            if (tabs(i).Tag() == tag) tabs(i).SetSelected(true);
        return true;
    }
    return false;
}

// PRINT and SEND: the command, then the current tab closed when AutoClose
// was set over the link.
void runThenClose(void (*command)()) {
    command();
    if (W().AutoClose) {
        // Cleared before the close, so one AUTOCLOSE serves one command.
        W().AutoClose = 0;
        mnuClose_Click();
    }
}

}  // namespace

void frmImaging_LinkExecute(const std::string& CmdStr, int& Cancel) {
    std::string argument;
    const DdeCommand command = ParseExecute(CmdStr, argument);
    // While a scan waits for the user, commands that change or read the
    // current document would act under the scan.
    if (ScanRunning && (command == DdeCommand::LoadImageFile || command == DdeCommand::FindTab ||
                        command == DdeCommand::Print || command == DdeCommand::Send))
        return;
    switch (command) {
        case DdeCommand::Refused:
            return;
        case DdeCommand::AutoClose:
            W().AutoClose = -1;
            break;
        case DdeCommand::LoadImageFile:
            // The record is filled before the property is set, since that sets off the event which
            // reads it.
            W().PendingOpen.FromDde = -1;
            W().PendingOpen.Count = 1;
            W().PendingOpen.Names[0] = argument;
            (*W().SubClass)(0).SetProperty(win::forms::kSubClassDeferred, kDeferredOpen);
            break;
        case DdeCommand::FindTab:
            if (!findTab(argument)) return;
            break;
        case DdeCommand::BringToFront:
            restoreAndFocus();
            break;
        case DdeCommand::ScanNew:
            if (!frmProgress.Visible())
                W().Timer1->SetEnabled(true);
            else if (frmProgress.ScannerWait)
                frmProgress.CommandPressed = 3;
            break;
        case DdeCommand::Print:
            runThenClose(PrintDocument);
            break;
        case DdeCommand::Send:
            runThenClose(SendDocument);
            break;
    }
    Cancel = 0;
}

void Timer1_Timer() {
    // Makes the timer one-shot: a tick during the scan would otherwise start another.
    W().Timer1->SetEnabled(false);
    for (win::forms::Form* f : win::forms::Forms.List()) {
        // A loaded scan form ends the search even when hidden; the menu command runs only when no
        // such form is loaded.
        if (f->Name() != "frmImgScan") continue;
        if (f->Visible()) frmImgScan_StartScan();
        return;
    }
    mnuScanNewFile_Click();
}

void ConnectDdeHandlers() {
    W().Link.LinkExecute = [](const std::string& cmd, int& cancel) {
        frmImaging_LinkExecute(cmd, cancel);
    };
    W().Timer1->TimerEvent = [](int) { Timer1_Timer(); };
    W().Link.SetLinkTopic("IMGCOMMAND");
    // Set last, as this makes the window a source; the handler and the topic are in place by then.
    W().Link.SetLinkMode(win::forms::vbLinkSource);
}

}  // namespace qvimage
