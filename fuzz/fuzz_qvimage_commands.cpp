// Commands from outside the program: execute strings of other programs
// through the tokenizer and the main window's command dispatch (the later
// procedures recording what they are asked to do), and argument vectors
// through the command-line reader and the second start's execute strings.
// The first byte chooses: even, the rest is one execute string; odd, the
// rest is arguments separated by NUL bytes. Only the seven commands ever
// act, everything else is refused, no token passes its bound, and every
// file name a second start sends arrives whole.
#include <forms/error.h>
#include <forms/form.h>
#include <forms/loop.h>
#include <win/combase.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "commandline.h"
#include "frmImaging.h"
#include "frmImaging_dde.h"
#include "later_calls.h"

using namespace qvimage;

namespace {

std::vector<std::string> calls;

[[noreturn]] void fail(const char* what) {
    fprintf(stderr, "qvimage commands fuzz: %s\n", what);
    abort();
}

void initialise() {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "fuzz_qvimage_commands";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    win::CoInitialize(nullptr);
    win::forms::Load(frmImaging);
    frmImaging.Show();
    SetLaterCallRecorder([](const std::string& call) { calls.push_back(call); });
    struct EndAtExit {
        ~EndAtExit() {
            win::forms::Unload(frmImaging);
            delete app;
        }
    };
    static thread_local EndAtExit endAtExit;
    (void)endAtExit;
}

void execute(const std::string& text) {
    std::string argument;
    const DdeCommand command = ParseExecute(text, argument);
    if (argument.size() > kMaxTokenLength) fail("argument beyond its bound");
    if (text.size() > kMaxExecuteLength && command != DdeCommand::Refused)
        fail("an overlong string was taken");
    if (command != DdeCommand::LoadImageFile && command != DdeCommand::FindTab && !argument.empty())
        fail("an argument for a command without one");

    frmImaging.AutoClose = 0;
    frmImaging.PendingOpen = PendingOpenRecord{};
    frmImaging.Timer1->SetEnabled(false);
    calls.clear();
    int cancel = -1;
    // As the link's event does, an error of the window layer ends the call.
    try {
        frmImaging_LinkExecute(text, cancel);
    } catch (const win::forms::Error&) {
    }
    const bool changed = frmImaging.AutoClose != 0 || frmImaging.PendingOpen.Count != 0 ||
                         frmImaging.Timer1->Enabled() || !calls.empty();
    if (command == DdeCommand::Refused && (cancel == 0 || changed)) fail("a refused command acted");
    for (const std::string& c : calls)
        if (c != "PrintDocument()" && c != "SendDocument()" && c != "mnuClose_Click()")
            fail("a command ran something else");
    if (command == DdeCommand::LoadImageFile &&
        (frmImaging.PendingOpen.Count != 1 || frmImaging.PendingOpen.Names[0] != argument))
        fail("LOADIMAGEFILE queued another name");
}

void commandLine(const std::vector<std::string>& args) {
    const CommandLineRequests r = ReadCommandLine(args);
    size_t total = 0;
    for (const std::string& a : args) total += a.size() + 1;
    if (r.DocID.size() > total) fail("a file name longer than the line");
    for (int16_t flag : {r.ShowScanNew, r.ShowPrint, r.ShowSend, r.AutoClose})
        if (flag != 0 && flag != -1) fail("a switch that is not a boolean");
    for (const std::string& s : ClientExecuteStrings(args, r, "/work")) {
        if (s == "[AUTOCLOSE]" || s == "[SCANNEW]" || s == "[PRINT]" || s == "[SEND]" ||
            s == "[BRINGTOFRONT]")
            continue;
        const std::string head = "[LOADIMAGEFILE(\"";
        if (s.rfind(head, 0) != 0) fail("an execute string of another kind");
        const std::string name = s.substr(head.size(), s.size() - head.size() - 3);
        std::string back;
        const DdeCommand c = ParseExecute(s, back);
        const bool fits = s.size() <= kMaxExecuteLength && name.size() <= kMaxTokenLength;
        if (fits && (c != DdeCommand::LoadImageFile || back != name))
            fail("a sent file name arrived changed");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (initialise(), true);
    (void)ready;
    if (size == 0) return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if ((data[0] & 1) == 0) {
        execute(rest);
        // The deferred opens and timer ticks queued meanwhile.
        static unsigned inputs = 0;
        if (++inputs % 256 == 0) win::forms::DoEvents();
    } else {
        std::vector<std::string> args;
        size_t at = 0;
        while (at <= rest.size() && !rest.empty()) {
            const size_t nul = rest.find('\0', at);
            args.push_back(
                rest.substr(at, nul == std::string::npos ? std::string::npos : nul - at));
            if (nul == std::string::npos) break;
            at = nul + 1;
        }
        commandLine(args);
    }
    return 0;
}
