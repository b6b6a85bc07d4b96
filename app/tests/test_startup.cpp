// The start of the built program offscreen with folders of the test's own:
// a second start hands its requests to the instance that runs (this test,
// holding the instance lock and serving the topic) and ends; a first start
// of a store never written seeds it, prints and ends; and Main ending
// with status 1 without the settings key.
#include <fcntl.h>
#include <forms/form.h>
#include <forms/loop.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <win/dde.h>

#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "frmImaging.h"
#include "frmImaging_life.h"
#include "qvimage_test.h"
#include "startup.h"

extern char** environ;

namespace {

using namespace qvimage;

// Sets an environment variable for the object's life.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

class StartupTest : public qvimagetest::QvimageTest {
  protected:
    StartupTest()
        : runtime_("XDG_RUNTIME_DIR", runtimeDir()), leaks_("LSAN_OPTIONS", leakOptions()) {}

    // The leak the font library keeps for the process, as the test programs
    // know it.
    std::string leakOptions() {
        const std::string file = dir_.path().toStdString() + "/lsan.supp";
        std::ofstream(file) << "leak:libfontconfig.so\n";
        return "suppressions=" + file;
    }

    std::string runtimeDir() {
        const std::string d = dir_.path().toStdString() + "/run";
        mkdir(d.c_str(), 0700);
        return d;
    }
    // Starts the program with the arguments in the folder; answers its pid.
    pid_t spawn(const std::vector<std::string>& args, const std::string& folder = "/") {
        std::vector<std::string> all{QVIMAGE_PROGRAM};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, all[0].c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        return rc == 0 ? pid : -1;
    }
    // Runs this side's message loop until the program ends; its exit status
    // (-1 when it did not end normally within the bound).
    static int waitServing(pid_t pid, bool serve = true) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int status = 0;
        while (std::chrono::steady_clock::now() < end) {
            if (waitpid(pid, &status, WNOHANG) == pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            if (serve) win::forms::DoEvents();
            usleep(2000);
        }
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    static void record(void* self, win::LPCSTR command, win::DWORD length, win::BOOL* accepted) {
        static_cast<StartupTest*>(self)->received_.emplace_back(command, length);
        *accepted = win::TRUE;
    }
    // Runs a second start against this process as the first instance.
    std::vector<std::string> secondStart(const std::vector<std::string>& args,
                                         const std::string& folder = "/") {
        win::InstanceLockHandle* lock = win::InstanceLock("qvimage");
        EXPECT_TRUE(lock);
        win::DdeServer* server = win::DdeStartServer("QVIMAGE", "IMGCOMMAND", record, this);
        EXPECT_TRUE(server);
        received_.clear();
        EXPECT_EQ(waitServing(spawn(args, folder)), 0);
        win::DdeStopServer(server);
        win::ReleaseInstanceLock(lock);
        return received_;
    }

    QTemporaryDir dir_;
    ScopedEnv runtime_;
    ScopedEnv leaks_;
    std::vector<std::string> received_;
};

TEST_F(StartupTest, ASecondStartSendsItsRequestsAndEnds) {
    EXPECT_EQ(secondStart({"/PRINT", "/FILE=/home/u/q/a b.tif"}),
              (std::vector<std::string>{"[LOADIMAGEFILE(\"/home/u/q/a b.tif\")]", "[PRINT]"}));
    EXPECT_EQ(secondStart({"/AUTOCLOSE", "/SCANNEW", "/SEND"}),
              (std::vector<std::string>{"[AUTOCLOSE]", "[SCANNEW]", "[SEND]"}));
    EXPECT_EQ(secondStart({}), std::vector<std::string>{"[BRINGTOFRONT]"});
    const std::string folder = dir_.path().toStdString();
    EXPECT_EQ(secondStart({"docs/a.tif"}, folder),
              std::vector<std::string>{"[LOADIMAGEFILE(\"" + folder + "/docs/a.tif\")]"});
}

TEST_F(StartupTest, ASecondStartEndsWhenTheInstanceNeverAnswers) {
    win::InstanceLockHandle* lock = win::InstanceLock("qvimage");
    ASSERT_TRUE(lock);
    win::DdeServer* server = win::DdeStartServer("QVIMAGE", "IMGCOMMAND", record, this);
    ASSERT_TRUE(server);
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(waitServing(spawn({"/PRINT", "/SEND", "/FILE=/a.tif"}), false), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - begin,
              std::chrono::milliseconds(2 * win::DDE_TIMEOUT + 3000));
    EXPECT_TRUE(received_.empty());
    win::DdeStopServer(server);
    win::ReleaseInstanceLock(lock);
}

TEST_F(StartupTest, AFirstStartSeedsTheStoreAndEndsAfterPrinting) {
    const std::string store = dir_.path().toStdString() + "/store";
    ScopedEnv storeDir("QV_REGISTRY_DIR", store);
    EXPECT_EQ(waitServing(spawn({"/PRINT", "/AUTOCLOSE"})), 0);
    EXPECT_TRUE(std::filesystem::exists(store) && !std::filesystem::is_empty(store))
        << "the store is seeded";
}

TEST_F(StartupTest, MainWithoutTheSettingsKeyEndsWithStatusOne) {
    win::forms::Unload(frmImaging);
    ConnectLifeHandlers();
    EXPECT_EQ(Main({"/FILE=/a.tif"}), 1);
    ASSERT_EQ(ui_.boxes().size(), 1u);
    EXPECT_EQ(ui_.boxes()[0].request.caption, "Installation");
    EXPECT_EQ(win::forms::Forms.Count(), 0);
    frmImaging.Load = nullptr;
    frmImaging.Activate = nullptr;
    frmImaging.Unload = nullptr;
}

}  // namespace
