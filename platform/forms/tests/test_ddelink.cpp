// DDE links: a form serving (App.EXEName, LinkTopic) with LinkMode 1 gets
// the executes of a label of another process (a child run of this program)
// linked with "QVIMAGE|IMGCOMMAND" and LinkMode 2; the handler's Cancel
// decides the answer; LinkMode 0 ends the conversation.
#include <fcntl.h>
#include <forms/controls.h>
#include <forms/ddelink.h>
#include <forms/runtime.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <win/dde.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "forms_test.h"

extern char** environ;

using namespace win;
using namespace win::forms;

namespace {

// Set for the child run: the file it writes its results to.
constexpr char kChildVariable[] = "QV_FORMS_DDE_CHILD";

class ImagingForm : public Form {
  public:
    ImagingForm() : Form("frmImaging") {}
    FormLink Link{*this};
};

class LinkForm : public Form {
  public:
    LinkForm() : Form("frmLink") {}
    Label* lblLink = nullptr;
    std::unique_ptr<ControlLink> link;

  protected:
    void Design() override {
        lblLink = &Add<Label>("lblLink");
        link = std::make_unique<ControlLink>(*lblLink);
    }
};

// What one step of the child answered: "ok" or the error number.
std::string attempt(const std::function<void()>& step) {
    try {
        step();
        return "ok";
    } catch (const Error& e) {
        return std::to_string(e.Number);
    }
}

// The client half, run by the test below in a child run of this program:
// before any test, the environment does the client's steps, writes what
// each answered and ends the process.
class ChildClient : public ::testing::Environment {
  public:
    void SetUp() override {
        run(std::getenv(kChildVariable));
        _exit(0);
    }

  private:
    static void run(const char* out) {
        std::ofstream results(out);
        LinkForm frm;
        Load(frm);
        ControlLink& link = *frm.link;
        results << attempt([&] { link.LinkExecute("[EARLY]"); }) << "\n";
        link.SetLinkTopic("QVIMAGE|IMGCOMMAND");
        results << attempt([&] { link.SetLinkMode(vbLinkManual); }) << "\n";
        results << attempt([&] { link.LinkExecute("[ACCEPT(\"C:\\a b.tif\")]"); }) << "\n";
        results << attempt([&] { link.LinkExecute("[PRINT]"); }) << "\n";
        results << attempt([&] { link.SetLinkMode(vbLinkNone); }) << "\n";
        results << attempt([&] { link.LinkExecute("[AFTER]"); }) << "\n";
        // A server slower than LinkTimeout: 286, and the conversation is over.
        results << attempt([&] { link.SetLinkMode(vbLinkManual); }) << "\n";
        link.SetLinkTimeout(2);
        results << attempt([&] { link.LinkExecute("[SLOW]"); }) << "\n";
        results << attempt([&] { link.LinkExecute("[PRINT]"); }) << "\n";
        link.SetLinkMode(vbLinkNone);
        link.SetLinkTopic("QVIMAGE|NOSUCHTOPIC");
        link.SetLinkTimeout(1);
        results << attempt([&] { link.SetLinkMode(vbLinkManual); }) << "\n";
        results << attempt([&] { link.SetLinkMode(vbLinkAutomatic); }) << "\n";
        Unload(frm);
    }
};
[[maybe_unused]] const auto* const childClient =
    std::getenv(kChildVariable) ? ::testing::AddGlobalTestEnvironment(new ChildClient) : nullptr;

class DdeLink : public formstest::FormsTest {};

TEST_F(DdeLink, FormServesALabelOfAnotherProcess) {
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const std::string before = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    setenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit().constData(), 1);
    App.SetProgramFile(runtime.path().toStdString() + "/qvimage");

    ImagingForm frm;
    Load(frm);
    std::vector<std::string> commands;
    frm.Link.LinkExecute = [&](const std::string& command, int& cancel) {
        EXPECT_EQ(cancel, -1);  // refused unless the handler accepts
        commands.push_back(command);
        if (command.find("ACCEPT") != std::string::npos) cancel = 0;
        if (command == "[SLOW]") std::this_thread::sleep_for(std::chrono::milliseconds(800));
    };
    EXPECT_EQ(attempt([&] { frm.Link.SetLinkMode(5); }), "380");
    frm.Link.SetLinkTopic("IMGCOMMAND");
    frm.Link.SetLinkMode(vbLinkSource);
    EXPECT_EQ(frm.Link.LinkMode(), vbLinkSource);

    const std::string resultFile = runtime.path().toStdString() + "/child.txt";
    setenv(kChildVariable, resultFile.c_str(), 1);
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    std::string filter = "--gtest_filter=DdeLink.FormServesALabelOfAnotherProcess";
    char* argv[] = {self, filter.data(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, self, nullptr, nullptr, argv, environ), 0);
    unsetenv(kChildVariable);
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        DoEvents();
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "the child did not end";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    std::ifstream in(resultFile);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"293", "ok", "ok", "285", "ok", "293", "ok", "286",
                                               "291", "282", "380"}));
    EXPECT_EQ(commands,
              (std::vector<std::string>{"[ACCEPT(\"C:\\a b.tif\")]", "[PRINT]", "[SLOW]"}));

    // Unloading the form ends its server.
    Unload(frm);
    EXPECT_EQ(frm.Link.LinkMode(), vbLinkNone);
    DdeConversation* late = DdeConnect("QVIMAGE", "IMGCOMMAND", 100);
    EXPECT_EQ(late, nullptr);
    DdeDisconnect(late);
    App.SetProgramFile({});
    if (before.empty())
        unsetenv("XDG_RUNTIME_DIR");
    else
        setenv("XDG_RUNTIME_DIR", before.c_str(), 1);
}

}  // namespace
