// The debug trace, through a copy of the built module loaded from a folder
// of this test's own, so that the INI files it puts beside the module are
// read by nobody else.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <win/folders.h>
#include <win/system.h>
#include <zimage/zimage.h>

#include <filesystem>
#include <string>
#include <vector>

#include "scratch.h"

namespace {

namespace fs = std::filesystem;

// The module is loaded at run time and not linked, so its exports are reached through these
// pointers. Taking their types from the header keeps the signatures in step with it.
struct Module {
    void* handle = nullptr;
    std::string folder;
    decltype(&ZI_InitInstance) init = nullptr;
    decltype(&ZI_EndInstance) end = nullptr;
    decltype(&ZI_CreateImage) createImage = nullptr;
    decltype(&ZI_GetWidth) getWidth = nullptr;
};

// Global because the sink is a plain function that makes no use of its context pointer.
std::vector<std::string> g_debugger;

void captureDebugger(void*, const char* text) {
    g_debugger.emplace_back(text);
}

class TraceTest : public ::testing::Test {
  protected:
    // Loads the module once for the whole suite; the tests share it and differ in the INI files
    // they write.
    static void SetUpTestSuite() {
        module_.folder = kerneltest::freshFolder("module");
        const std::string copy = module_.folder + "/libZimage.so";
        fs::copy_file(ZIMAGE_FILE, copy, fs::copy_options::overwrite_existing);
        // RTLD_NOW reports unresolved symbols here and not in the middle of a test, and RTLD_LOCAL
        // keeps the module's symbols out of later lookups by other libraries.
        module_.handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module_.handle, nullptr) << dlerror();
        // The parameter is a reference to the field, so the reference is stripped to get the
        // pointer type for the cast. A name that is not found fails with that name.
        auto bind = [](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(
                dlsym(module_.handle, name));
            ASSERT_NE(fn, nullptr) << name;
        };
        bind(module_.init, "ZI_InitInstance");
        bind(module_.end, "ZI_EndInstance");
        bind(module_.createImage, "ZI_CreateImage");
        bind(module_.getWidth, "ZI_GetWidth");
        // Only the exports leave the module.
        EXPECT_EQ(dlsym(module_.handle, "ZiReportProgress"), nullptr);
        EXPECT_EQ(dlsym(module_.handle, "pxmCreateImage"), nullptr);
    }

    void SetUp() override {
        // Stops before a null export pointer could be called.
        ASSERT_NE(module_.handle, nullptr);
        clean();
        // Set after the cleaning, so a test begins with an empty capture.
        win::SetDebugOutputSink(captureDebugger, nullptr);
    }
    void TearDown() override { win::SetDebugOutputSink(nullptr, nullptr); }

    // No INI file, no log, nothing captured.
    void clean() {
        char buffer[win::MAX_PATH];
        ASSERT_GT(win::GetWindowsDirectoryA(buffer, sizeof buffer), 0u);
        windows_ = buffer;
        // Both folders are searched for INI files and can receive a log, so both are emptied.
        // Removing a file that does not exist is no error.
        for (const std::string& folder : {module_.folder, windows_})
            for (const char* name : {"LMAPIDEB.INI", "LmApi.log", "trace.log"})
                fs::remove(folder + "/" + name);
        g_debugger.clear();
    }

    // Starts an instance, calls two exports and ends it.
    void session() {
        ZI_Handle h = 0, image = 0;
        ASSERT_EQ(module_.init(0, nullptr, &h), ZI_OK);
        ASSERT_EQ(module_.createImage(h, 5, 5, 300, 300, ZI_TYPE_GREY8, &image), ZI_OK);
        // Reads the width with instance 0; the image handle is enough for this call.
        ASSERT_EQ(module_.getWidth(0, image), 5u);
        ASSERT_EQ(module_.end(h), ZI_OK);
    }

    static Module module_;
    std::string windows_;
};

Module TraceTest::module_;

constexpr char kSession[] = "start ZIMAGE session\r\n";
// The calls logged at level 2. ZI_InitInstance has no line of its own; the session line stands for
// it.
constexpr char kCalls[] = "ZI_CreateImage\r\nZI_GetWidth\r\nZI_EndInstance\r\n";

TEST_F(TraceTest, NoIniFileWritesNothing) {
    session();
    EXPECT_FALSE(fs::exists(module_.folder + "/LmApi.log"));
    EXPECT_FALSE(fs::exists(windows_ + "/LmApi.log"));
    EXPECT_TRUE(g_debugger.empty());
}

TEST_F(TraceTest, LevelsFromTheIniFiles) {
    const struct {
        const char* moduleIni;   // null: none
        const char* windowsIni;  // null: none
        // The log is written beside the INI file that supplied the level.
        const char* logFolder;   // "module", "windows" or null for no log
        // The expected text of the log file and, equally, of the debugger output.
        std::string log;
    } cases[] = {
        {"[ZIMAGE]\nLOG=1\n", nullptr, "module", kSession},
        {"[ZIMAGE]\nLOG=2\nLOGFILE=trace.log\n", nullptr, "module", std::string(kSession) + kCalls},
        {nullptr, "[ZIMAGE]\nLOG=2\n", "windows", std::string(kSession) + kCalls},
        // An empty level beside the module: the Windows folder decides.
        {"[ZIMAGE]\nLOG=\n", "[ZIMAGE]\nLOG=1\n", "windows", kSession},
        {"[ZSCAN]\nLOG=2\n", "[ZIMAGE]\nLOG=1\n", "windows", kSession},
        // A level given beside the module holds, 0 and text included.
        {"[ZIMAGE]\nLOG=0\n", "[ZIMAGE]\nLOG=2\n", nullptr, ""},
        {"[ZIMAGE]\nLOG=abc\n", "[ZIMAGE]\nLOG=2\n", nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.moduleIni ? c.moduleIni : "-") + " / " +
                     (c.windowsIni ? c.windowsIni : "-"));
        // Cases share both folders, so files of the case before would decide this one.
        clean();
        if (c.moduleIni) kerneltest::writeFile(module_.folder + "/LMAPIDEB.INI", c.moduleIni);
        if (c.windowsIni) kerneltest::writeFile(windows_ + "/LMAPIDEB.INI", c.windowsIni);
        session();
        // The file name follows from the INI text: a case that names trace.log expects it, the
        // others expect the default.
        const std::string name =
            c.moduleIni && std::string(c.moduleIni).find("trace.log") != std::string::npos
                ? "trace.log"
                : "LmApi.log";
        const std::string inModule = module_.folder + "/" + name;
        const std::string inWindows = windows_ + "/" + name;
        if (!c.logFolder) {
            EXPECT_FALSE(fs::exists(inModule));
            EXPECT_FALSE(fs::exists(inWindows));
            EXPECT_TRUE(g_debugger.empty());
            continue;
        }
        const bool module = std::string(c.logFolder) == "module";
        EXPECT_EQ(kerneltest::readFile(module ? inModule : inWindows), c.log);
        // The folder that did not supply the level must stay without a log.
        EXPECT_FALSE(fs::exists(module ? inWindows : inModule));
        std::string debugger;
        // The pieces are joined before the comparison, so it does not matter how the text was
        // divided among the calls.
        for (const std::string& line : g_debugger) debugger += line;
        EXPECT_EQ(debugger, c.log);
    }
}

TEST_F(TraceTest, EveryStartEmptiesTheLog) {
    kerneltest::writeFile(module_.folder + "/LMAPIDEB.INI", "[ZIMAGE]\nLOG=2\n");
    // Leaves a log of four lines. The next start must reduce it to the session line, which is read
    // while that instance is still open.
    session();
    ZI_Handle h = 0;
    ASSERT_EQ(module_.init(0, nullptr, &h), ZI_OK);
    EXPECT_EQ(kerneltest::readFile(module_.folder + "/LmApi.log"), kSession);
    ASSERT_EQ(module_.end(h), ZI_OK);
}

TEST_F(TraceTest, ALogFileWithAFolderIsTakenAsGiven) {
    // A third folder, neither the module's nor the Windows one, shows that the path is not
    // attached to the folder of the INI file.
    const std::string logs = kerneltest::freshFolder("logs");
    kerneltest::writeFile(
        windows_ + "/LMAPIDEB.INI",
        "[ZIMAGE]\nLOG=1\nLOGFILE=" + kerneltest::backslashed(logs) + "\\mine.log\n");
    session();
    EXPECT_EQ(kerneltest::readFile(logs + "/mine.log"), kSession);
}

}  // namespace
