// The recording stub: found on PATH by name, records each argument as it
// was passed (blanks and shell characters included), hides, and puts PATH
// back.
#include <gtest/gtest.h>
#include <qvtest/stub_on_path.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace {

// Starts a program by name through PATH, as the layers do; its exit status,
// or -1 when it did not start.
int run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(StubOnPath, RecordsArgumentsAsPassed) {
    const std::string before = ::getenv("PATH") ? ::getenv("PATH") : "";
    {
        qvtest::StubOnPath stub("qv-stub-probe", 3);
        EXPECT_EQ(std::string(::getenv("PATH")), stub.folder() + ":" + before);
        const std::vector<std::string> first = {"--attach", "/t/x y/$(touch z);.tif"};
        const std::vector<std::string> second = {"", "a\nb", "'\"\\"};
        EXPECT_EQ(run({"qv-stub-probe", first[0], first[1]}), 3);
        EXPECT_EQ(run({"qv-stub-probe", second[0], second[1], second[2]}), 3);
        EXPECT_EQ(run({"qv-stub-probe"}), 3);
        ASSERT_TRUE(stub.waitForCalls(3));
        const auto calls = stub.calls();
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_EQ(calls[0], first);
        EXPECT_EQ(calls[1], second);
        EXPECT_TRUE(calls[2].empty());
        EXPECT_NE(::access("z", F_OK), 0);

        stub.hide();
        EXPECT_EQ(run({"qv-stub-probe"}), -1);
        EXPECT_FALSE(stub.waitForCalls(4, 0));
    }
    EXPECT_EQ(std::string(::getenv("PATH")), before);
}

}  // namespace
