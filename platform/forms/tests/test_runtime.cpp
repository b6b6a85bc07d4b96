// The run-time objects and helpers: App, the previous instance, file
// helpers with their errors, the number helpers, date formats, printers.
#include <fcntl.h>
#include <forms/helpers.h>
#include <forms/runtime.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>
#include <win/printqueue.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "forms_test.h"

// Calls the run-time helpers directly and compares what they return, or the number of the Error
// they throw, with fixed values. The file helpers work in a scratch folder that the fixture makes
// and removes again around a test. The previous-instance check needs two live processes: the
// parent copies its environment through environ, adds a marker variable, spawns its own binary
// with a filter for the child test and reads the outcome from the exit status. POSIX leaves the
// declaration of environ to the program, hence this line.
extern char** environ;

namespace formstest {
namespace {

using namespace win::forms;

TEST(Numbers, HelpersPassTheirTable) {
    struct V {
        const char* text;
        double value;
    };
    // Val skips blanks, so "1 2 3" reads as 123, and stops at the first character that cannot
    // continue the number, so "-12.5e1x" gives -125. Four hex digits are taken as a signed 16-bit
    // value: &HFFFF is 65535 - 65536 = -1, while &HFF stays 255.
    for (const V& c : {V{"250%", 250}, V{"abc", 0}, V{"  -12.5e1x", -125}, V{"1 2 3", 123},
                       V{"&HFF", 255}, V{"&HFFFF", -1}, V{"&O17", 15}, V{"", 0}, V{".5", 0.5}})
        EXPECT_EQ(Val(c.text), c.value) << c.text;
    // Halves go to the even neighbour, not away from zero: 2.5 gives 2 but 3.5 gives 4. The CLng
    // lines repeat this with 1000000.5 and 1000001.5, both of which a double holds exactly.
    EXPECT_EQ(CInt(2.5), 2);
    EXPECT_EQ(CInt(3.5), 4);
    EXPECT_EQ(CInt(-2.5), -2);
    EXPECT_EQ(CLng(1e6 + 0.5), 1000000);
    EXPECT_EQ(CLng(1e6 + 1.5), 1000002);
    EXPECT_THROW(CInt(32767.5), Error);
    EXPECT_THROW(CLng(3e9), Error);
    // Fix cuts toward zero and Int goes down to the next lower whole number, so the two differ for
    // negative values alone.
    EXPECT_EQ(Fix(-2.7), -2);
    EXPECT_EQ(Int(-2.7), -3);
    EXPECT_EQ(Fix(2.7), 2);
    EXPECT_EQ(Int(2.7), 2);
    EXPECT_EQ(Hex(255), "FF");
    // A negative number that fits 16 bits gets four digits. -70000 does not fit, so it is written
    // in 32 bits: 4294967296 - 70000 is FFFEEE90.
    EXPECT_EQ(Hex(-1), "FFFF");
    EXPECT_EQ(Hex(-70000), "FFFEEE90");
    // Subtracting 2^32 turns the unsigned constant into the negative number with the same 32 bits,
    // -2147467259.
    EXPECT_EQ(Hex(0x80004005 - 4294967296.0), "80004005");
}

TEST(Numbers, DateFormats) {
    // One-digit parts show the padding: "mm" gives 08 where "m" gives 8. Minutes are spelled "nn",
    // because "mm" means the month.
    DateTime d{1997, 8, 14, 9, 5, 7};
    EXPECT_EQ(Format(d, "mm/dd/yy"), "08/14/97");
    EXPECT_EQ(Format(d, "mm/dd/yyyy hh:nn:ss"), "08/14/1997 09:05:07");
    EXPECT_EQ(Format(d, "yyyy-mm-dd"), "1997-08-14");
    EXPECT_EQ(Format(d, "m/d/yy"), "8/14/97");
}

class Files : public ::testing::Test {
  protected:
    Files() {
        // The process id in the name keeps test processes that run at the same time out of each
        // other's folder.
        dir_ =
            std::filesystem::temp_directory_path() / ("forms_files_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    ~Files() override { std::filesystem::remove_all(dir_); }
    std::string path(const char* name) const { return (dir_ / name).string(); }
    std::filesystem::path dir_;
};

TEST_F(Files, DateLengthCopyAndKill) {
    std::string f = path("QVIMAGE.EXE");
    // The temporary stream is closed at the end of this statement, so the ten bytes are on disk
    // before utime sets the date. A later write would change the date again.
    std::ofstream(f) << "0123456789";
    // tm counts years from 1900 and months from 0, so 97 and 7 mean August 1997. With tm_isdst at
    // -1 mktime works out daylight saving itself, and noon keeps an hour's shift from changing the
    // day.
    struct tm tm {};
    tm.tm_year = 97;
    tm.tm_mon = 7;
    tm.tm_mday = 14;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    struct utimbuf times {};
    times.actime = times.modtime = mktime(&tm);
    ASSERT_EQ(utime(f.c_str(), &times), 0);
    EXPECT_EQ(Format(FileDateTime(f), "mm/dd/yy"), "08/14/97");
    EXPECT_EQ(FileLen(f), 10);
    std::string copy = path("copy.exe");
    // The target starts with 28 bytes, so a length of 10 after the copy proves that the old tail
    // is gone and not just overwritten at the front.
    std::ofstream(copy) << "old contents that are longer";
    FileCopy(f, copy);
    EXPECT_EQ(FileLen(copy), 10);
    Kill(copy);
    EXPECT_FALSE(std::filesystem::exists(copy));
    struct Case {
        std::function<void()> call;
        long error;
    };
    // A missing file and a missing folder on the way to the target give different errors. The copy
    // was killed above, so its path names no file when the fourth case uses it as a target.
    const Case cases[] = {
        {[&] { FileLen(path("none")); }, vbErrFileNotFound},
        {[&] { FileDateTime(path("none")); }, vbErrFileNotFound},
        {[&] { Kill(path("none")); }, vbErrFileNotFound},
        {[&] { FileCopy(path("none"), copy); }, vbErrFileNotFound},
        {[&] { FileCopy(f, path("no/such/folder/x")); }, vbErrPathNotFound},
        {[&] { Shell(""); }, vbErrInvalidCall},
        {[&] { Shell(path("none")); }, vbErrFileNotFound},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            // ADD_FAILURE records the failure without leaving the loop, so the remaining cases
            // still run.
            ADD_FAILURE() << "no error " << c.error;
        } catch (const Error& e) {
            EXPECT_EQ(e.Number, c.error);
        }
    }
    // A failed copy leaves no temporary file behind.
    size_t files = 0;
    // The one file counted is the source itself; a true is_regular_file adds 1 to the sum.
    for (auto& e : std::filesystem::directory_iterator(dir_)) files += e.is_regular_file();
    EXPECT_EQ(files, 1u);
}

TEST(App, PathNameAndTitle) {
    // On Linux this link leads to the running binary, which has to be called forms_tests for the
    // name checks to hold.
    std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(App.Path(), std::filesystem::path(exe).parent_path().string());
    EXPECT_EQ(App.EXEName(), "forms_tests");
    EXPECT_EQ(App.Title(), "forms_tests");
    App.SetVersionTable({2, 1, 7});
    EXPECT_EQ(App.Major(), 2);
    EXPECT_EQ(App.Minor(), 1);
    EXPECT_EQ(App.Revision(), 7);
    // A second object takes the made-up program path, so App keeps the real one for the tests that
    // follow.
    AppObject other;
    other.SetProgramFile("/opt/quorvane/qvimage");
    EXPECT_EQ(other.Path(), "/opt/quorvane");
    EXPECT_EQ(other.EXEName(), "qvimage");
}

// Run in a second process by the test below.
TEST(App, ChildSeesPrevInstance) {
    // In an ordinary run no earlier instance exists and the check below would fail, so the test
    // runs just when its parent has set the variable.
    if (std::getenv("FORMS_TEST_CHILD") == nullptr)
        GTEST_SKIP() << "run by PrevInstanceInSecondProcess";
    EXPECT_TRUE(App.PrevInstance());
}

TEST(App, PrevInstanceInSecondProcess) {
    // The parent has to be the first instance. It then stays alive in waitpid while the child
    // looks, which gives the child an instance to find.
    EXPECT_FALSE(App.PrevInstance());
    std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=App.ChildSeesPrevInstance";
    char* argv[] = {exe.data(), filter.data(), nullptr};
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    env.emplace_back("FORMS_TEST_CHILD=1");
    // The pointers lead into the strings of env, so they are taken after its last emplace_back:
    // growing the vector may move the strings. The list ends with a null pointer, as posix_spawn
    // expects.
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The exit status has a meaning just for a process that ended normally, so WIFEXITED is asked
    // first. A test binary returns 0 when no test failed.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(Printers, DeviceDriverAndPort) {
    win::PrinterQueue q{};
    q.name = "Office Laser";
    q.makeAndModel = "Generic PCL";
    q.ppdName = "office.ppd";
    q.deviceUri = "ipp://localhost/printers/office";
    q.colour = win::FALSE;
    q.dpiX = q.dpiY = 300;
    q.paperWidth = 2159;
    q.paperLength = 2794;
    q.isDefault = win::TRUE;
    ASSERT_TRUE(win::SetPrinterQueues(&q, 1));
    std::vector<Printer> list = Printers.List();
    // The reset stands before the checks, because a failing ASSERT returns from the test and would
    // leave the made-up queue for later tests. The list is a vector of its own and can be read
    // afterwards.
    win::SetPrinterQueues(nullptr, 0);
    ASSERT_GE(list.size(), 2u);  // with the PDF queue
    bool found = false;
    for (const Printer& p : list)
        if (p.DeviceName == "Office Laser") {
            found = true;
            // The driver name is the ppdName without its extension, and the port is the fixed text
            // "CUPS:" rather than the device URI.
            EXPECT_EQ(p.DriverName, "office");
            EXPECT_EQ(p.Port, "CUPS:");
        }
    EXPECT_TRUE(found);
    EXPECT_THROW(Printers(99), Error);
}

}  // namespace
}  // namespace formstest
