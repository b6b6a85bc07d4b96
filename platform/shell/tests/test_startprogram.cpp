// Program start: the program runs on its own while the caller goes on, gets
// each argument whole, and the failures answer their codes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <win/error.h>
#include <win/shell.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

using namespace win;

namespace {

class StartProgramTest : public ::testing::Test {
  protected:
    std::string folder;
    void SetUp() override {
        char pattern[] = "/tmp/qv-shell-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + folder + "'").c_str()); }
    // A file that cannot be opened reads as "", not as an error, so a test has to compare the text
    // to notice.
    std::string read(const std::string& path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }
};

TEST_F(StartProgramTest, StartsWithoutWaitingAndPassesTheArgumentWhole) {
    // Both the program's folder and the document have a space in their names. A start that went
    // through an unquoted command line would split them, and the script would not report a count
    // of 1.
    const std::string bin = folder + "/ocr dir/bin";
    ASSERT_EQ(std::system(("mkdir -p '" + bin + "'").c_str()), 0);
    const std::string program = bin + "/ocr";
    {
        // Waits for the test's go-ahead, then writes its argument count and
        // arguments, one a line.
        std::ofstream script(program);
        // $0 is the script's own path, so its files lie beside it. The output is written under
        // another name and then moved, so .out is complete as soon as it exists.
        script << "#!/bin/sh\nwhile [ ! -e \"$0.go\" ]; do sleep 0.01; done\n"
                  "{ echo $#; for a in \"$@\"; do echo \"$a\"; done; } > \"$0.out.tmp\"\n"
                  "mv \"$0.out.tmp\" \"$0.out\"\n";
    }
    ASSERT_EQ(chmod(program.c_str(), 0700), 0);
    const std::string document = folder + "/a b.tif";
    const LPCSTR args[] = {document.c_str()};
    ASSERT_EQ(StartProgram(program.c_str(), args, 1, 1), ERROR_SUCCESS);
    EXPECT_FALSE(exists(program + ".out"));  // still waiting: the start did not
    // Lets the script go on. A StartProgram that waited for its program would never have got here.
    std::ofstream(program + ".go").close();
    // Waits at most about 1000 times 10 ms, 10 seconds. After that read() gives "" and the
    // comparison fails.
    for (int i = 0; i < 1000 && !exists(program + ".out"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(read(program + ".out"), "1\n" + document + "\n");
}

TEST_F(StartProgramTest, FailuresAnswerTheirCodes) {
    const std::string plain = folder + "/not-runnable";
    std::ofstream(plain) << "x";
    // Without an execute bit the file is found but cannot be run, which must answer access denied,
    // not file not found.
    chmod(plain.c_str(), 0600);
    const struct {
        std::string program;
        DWORD result;
    } cases[] = {
        {folder + "/missing/ocr", ERROR_FILE_NOT_FOUND},
        {"qv-no-such-program-on-path", ERROR_FILE_NOT_FOUND},
        {plain, ERROR_ACCESS_DENIED},
        {"", ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StartProgram(c.program.c_str(), nullptr, 0, 1), c.result) << c.program;
}

}  // namespace
