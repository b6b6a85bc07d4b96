// Two processes on one store: what one commits the other reads, changes of
// both survive, and a commit killed at any step leaves a whole store.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <qvtest/temp_registry_root.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <win/registry.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "registry_test.h"
#include "store.h"

// Tests the store with real second processes: start launches registry_child with this process's
// environment, through which it finds the same store folder, and finish reads its output to the
// end and then collects its status. On top of these, run reduces a child to success or failure and
// childRead fetches one value as another process sees it. The tests interleave such children with
// calls made here, so what matters is when each side closes its key, since that is when its
// changes reach the file. Two hooks, one in each process, place events at exact points of a load
// or a commit.
extern char** environ;

using namespace win;
using regtest::createKey;
using regtest::queryBytes;
using regtest::setBytes;

namespace {

class Processes : public ::testing::Test {
  protected:
    qvtest::TempRegistryRoot registry;
};

// A started process and the read end of its output pipe. Each one must go through finish exactly
// once, which closes the descriptor and reaps the process.
struct Child {
    pid_t pid = -1;
    int output = -1;
};

// Starts registry_child with the arguments; its output comes through a pipe.
Child start(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::string program = REGISTRY_CHILD;
    argv.push_back(program.data());
    // posix_spawn takes pointers to writable strings. They point into these copies, so the vector
    // must not change before the spawn.
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    // Close-on-exec keeps the pipe ends out of other children running at the same time. A write
    // end held by one of them would keep finish waiting for the end of this child's output. The
    // copy made on descriptor 1 does not carry the flag and stays open in the child.
    EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    Child child;
    EXPECT_EQ(posix_spawn(&child.pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // As long as this process held the write end, the read in finish would never report the end.
    close(fds[1]);
    child.output = fds[0];
    return child;
}

// Waits for the child: its wait status, and its output in *out.
int finish(Child child, std::string* out = nullptr) {
    std::string text;
    char buffer[512];
    // The output is drained before the wait. A child blocked on a full pipe could not exit, and
    // waiting for it first would hang both.
    for (ssize_t n; (n = read(child.output, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    close(child.output);
    int status = 0;
    while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (out != nullptr) *out = text;
    return status;
}

// Runs a child to its end: true when it ended with status 0.
bool run(const std::vector<std::string>& args, std::string* out = nullptr) {
    // A child ended by a signal fails WIFEXITED and counts as a failure, like any nonzero status.
    int status = finish(start(args), out);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Any failure of the child gives "<missing>", the same mark queryBytes uses. Only its standard
// output is piped, so error messages do not mix with the value.
std::string childRead(const char* root, const char* key, const char* name) {
    std::string out;
    return run({"get", root, key, name}, &out) ? out : "<missing>";
}

// Looks for a store file set aside as damaged, known by ".damaged-" in its name.
bool damagedFileIn(const std::string& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().find(".damaged-") != std::string::npos) return true;
    }
    return false;
}

}  // namespace

TEST_F(Processes, ChildReadsWhatTheParentCommitted) {
    HKEY key = createKey(HKEY_CURRENT_USER, "Software\\Pellworth\\Quorvane Imaging\\Scanning");
    ASSERT_EQ(setBytes(key, "Scanner", REG_SZ, "Alpha"), ERROR_SUCCESS);
    // Not committed before the close.
    EXPECT_EQ(childRead("HKEY_CURRENT_USER", "Software\\Pellworth\\Quorvane Imaging\\Scanning",
                        "Scanner"),
              "<missing>");
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(childRead("HKEY_CURRENT_USER", "software\\pellworth\\quorvane imaging\\scanning",
                        "SCANNER"),
              "Alpha");
}

TEST_F(Processes, LetterCaseIsKeptAcrossProcesses) {
    // The parent has the store loaded before the child replaces it.
    HKEY h;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
    ASSERT_TRUE(run({"set", "HKEY_LOCAL_MACHINE", "SOFTWARE\\WOI\\O/i", "Scanner", "Alpha"}));
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\WOI\\O/I", 0, KEY_READ, &h),
              ERROR_SUCCESS);
    EXPECT_EQ(queryBytes(h, "scanner"), "Alpha");
    RegCloseKey(h);
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\WOI", 0, KEY_READ, &h), ERROR_SUCCESS);
    char name[16];
    ASSERT_EQ(RegEnumKeyA(h, 0, name, sizeof name), ERROR_SUCCESS);
    EXPECT_STREQ(name, "O/i");
    RegCloseKey(h);
    std::string keys;
    // The root is passed as a number here, -2147483646 being HKEY_LOCAL_MACHINE.
    ASSERT_TRUE(run(
        {
            "keys",
            "-2147483646",
            "software",
        },
        &keys));
    EXPECT_EQ(keys, "WOI\n");
}

TEST_F(Processes, ChangesOfBothProcessesToOneKeySurvive) {
    HKEY key = createKey(HKEY_CURRENT_USER, "Shared");
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // The empty key is already in the file. This second handle then holds a change not yet
    // committed while the child commits its own to the same key.
    key = createKey(HKEY_CURRENT_USER, "Shared");
    ASSERT_EQ(setBytes(key, "Parent", REG_SZ, "p"), ERROR_SUCCESS);
    ASSERT_TRUE(run({"set", "HKEY_CURRENT_USER", "Shared", "Child", "c"}));
    // The parent reads the child's value at once, and commits on top of it.
    EXPECT_EQ(queryBytes(key, "Child"), "c");
    EXPECT_EQ(queryBytes(key, "Parent"), "p");
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(childRead("HKEY_CURRENT_USER", "Shared", "Parent"), "p");
    EXPECT_EQ(childRead("HKEY_CURRENT_USER", "Shared", "Child"), "c");
}

TEST_F(Processes, WritersAtTheSameTimeLoseNothing) {
    constexpr int kChildren = 4, kEach = 20;
    std::vector<Child> children;
    for (int i = 0; i < kChildren; ++i) {
        // The children start without waiting for each other, so they race among themselves and
        // with the loop below. Their value names differ, c0_0 to c3_19, so a lost update shows up
        // as a missing value.
        children.push_back(start({"sets", "HKEY_CURRENT_USER", "Race",
                                  "c" + std::to_string(i) + "_", std::to_string(kEach)}));
    }
    for (int i = 0; i < kEach; ++i) {
        // Opened and closed in every round, which gives 20 separate commits instead of one.
        HKEY key = createKey(HKEY_CURRENT_USER, "Race");
        std::string name = "parent_" + std::to_string(i);
        ASSERT_EQ(setBytes(key, name.c_str(), REG_SZ, name), ERROR_SUCCESS);
        ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    }
    for (Child& c : children) {
        int status = finish(c);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Makes the count below come from the file and not from what this process had in memory.
    registry.restart();
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Race", 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                               nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    // Four children and the parent with 20 values each make 100.
    EXPECT_EQ(values, static_cast<DWORD>((kChildren + 1) * kEach));
    EXPECT_EQ(queryBytes(key, "c3_19"), "c3_19");
    RegCloseKey(key);
    EXPECT_FALSE(damagedFileIn(registry.folder()));
}

// Another process makes the file after this one found none and before it
// took the empty tree as its own: the first commit here must read that file
// rather than write over it.
std::atomic<bool> commitOfAnotherArmed{false};

void commitOfAnother() {
    // The exchange disarms the hook as it fires, so the child runs only once even if another load
    // calls the hook again.
    if (!commitOfAnotherArmed.exchange(false)) return;
    EXPECT_TRUE(run({"set", "HKEY_CURRENT_USER", "Race", "other", "o"}));
}

TEST_F(Processes, AFileMadeWhileTheFirstLoadFindsNoneIsNotWrittenOver) {
    commitOfAnotherArmed = true;
    detail::setStoreLoadHook(commitOfAnother);
    // The first use of the store in this test. It triggers the load, and with it the hook, which
    // lets the child create the file in between.
    HKEY key = createKey(HKEY_CURRENT_USER, "Race");
    detail::setStoreLoadHook(nullptr);
    // Shows that the hook really ran. Without this check the test could pass with no race at all.
    ASSERT_FALSE(commitOfAnotherArmed);
    ASSERT_EQ(setBytes(key, "mine", REG_SZ, "m"), ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(childRead("HKEY_CURRENT_USER", "Race", "other"), "o");
    EXPECT_EQ(childRead("HKEY_CURRENT_USER", "Race", "mine"), "m");
}

TEST_F(Processes, ACommitKilledAtAnyStepLeavesOldOrNewContent) {
    // The step number is the one registry_child compares with the commit step to kill itself. The
    // new content counts from step 3 on; before that the old must still be there.
    const struct {
        const char* step;
        const char* expected;
    } steps[] = {{"1", "old"}, {"2", "old"}, {"3", "new"}};
    for (const auto& s : steps) {
        qvtest::TempRegistryRoot store;
        HKEY key = createKey(HKEY_CURRENT_USER, "Killed");
        ASSERT_EQ(setBytes(key, "v", REG_SZ, "old"), ERROR_SUCCESS);
        ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
        // A second generation, so that the backup differs from the file.
        ASSERT_EQ(setBytes(HKEY_CURRENT_USER, "generation", REG_SZ, "2"), ERROR_SUCCESS);

        int status = finish(start({"kill-at", s.step, "HKEY_CURRENT_USER", "Killed", "v", "new"}));
        // Had the child not reached the step, it would have exited normally, and the round would
        // prove nothing.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << s.step;

        // Set up before the restart, so that anything reported while the store is loaded again is
        // caught. Nothing may be: a killed commit is not damage.
        regtest::DebugOutput debug;
        store.restart();
        ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Killed", 0, KEY_ALL_ACCESS, &key),
                  ERROR_SUCCESS)
            << s.step;
        EXPECT_EQ(queryBytes(key, "v"), s.expected) << s.step;
        // This value came with the second commit. It would be missing if the load had fallen back
        // to the content from before that commit.
        EXPECT_EQ(queryBytes(HKEY_CURRENT_USER, "generation"), "2") << s.step;
        EXPECT_EQ(debug.text(), "") << s.step;
        EXPECT_FALSE(damagedFileIn(store.folder())) << s.step;
        // The store goes on: the next commit is read by the next process.
        ASSERT_EQ(setBytes(key, "v", REG_SZ, "third"), ERROR_SUCCESS);
        ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
        EXPECT_EQ(childRead("HKEY_CURRENT_USER", "Killed", "v"), "third") << s.step;
    }
}

TEST_F(Processes, ExitCommitsWhatWasNeverClosed) {
    // The child sets the value and returns from main without closing the key, so the commit has to
    // happen during its normal exit.
    ASSERT_TRUE(run({"set-open", "HKEY_CURRENT_USER", "Open", "v", "kept"}));
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Open", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(queryBytes(key, "v"), "kept");
    RegCloseKey(key);
}

TEST_F(Processes, KeyDeletedByAnotherProcess) {
    RegCloseKey(createKey(HKEY_CURRENT_USER, "Parent\\Doomed"));
    HKEY doomed;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Parent\\Doomed", 0, KEY_ALL_ACCESS, &doomed),
              ERROR_SUCCESS);
    ASSERT_TRUE(run({"delete", "HKEY_CURRENT_USER", "Parent", "Doomed"}));
    // The handle was opened before the child ran. The call has to notice what the other process
    // committed, or it would write into a key that no longer exists.
    EXPECT_EQ(setBytes(doomed, "v", REG_SZ, "x"), ERROR_KEY_DELETED);
    // Even when another key of its name comes back.
    RegCloseKey(createKey(HKEY_CURRENT_USER, "Parent\\Doomed"));
    EXPECT_EQ(setBytes(doomed, "v", REG_SZ, "x"), ERROR_KEY_DELETED);
    EXPECT_EQ(RegCloseKey(doomed), ERROR_SUCCESS);
}
