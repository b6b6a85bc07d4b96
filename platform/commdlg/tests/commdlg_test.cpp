/*
 * Gives the dialog tests throwaway folders under the system's temporary directory and points
 * printing at one of them. A TempFolder owns its folder for the object's life, while PrintSandbox
 * keeps its path in one static string that SetUp fills and TearDown and folder() read, so folder()
 * is empty before SetUp. The variables SetUp changes belong to the whole process and stay changed
 * after TearDown.
 */
#include "commdlg_test.h"

#include <win/printqueue.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace commdlgtest {

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "commdlg.XXXXXX").string();
    // mkdtemp replaces the X's in place; on failure path_ stays empty and the destructor removes
    // nothing.
    if (char* made = mkdtemp(pattern.data())) path_ = made;
    EXPECT_FALSE(path_.empty());
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::folder(const std::string& relative) const {
    std::string p = path_ + "/" + relative;
    std::filesystem::create_directories(p);
    return p;
}

std::string TempFolder::file(const std::string& relative) const {
    std::string p = path_ + "/" + relative;
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    if (FILE* f = std::fopen(p.c_str(), "wb")) {
        std::fputs("x", f);
        std::fclose(f);
    }
    return p;
}

namespace {
std::string& sandbox() {
    static std::string folder;
    return folder;
}
}  // namespace

void PrintSandbox::SetUp() {
    std::string base = std::filesystem::temp_directory_path() / "qvcommdlg-XXXXXX";
    ASSERT_NE(mkdtemp(base.data()), nullptr);
    sandbox() = base;
    for (const char* sub : {"home/Documents", "config", "windows"})
        std::filesystem::create_directories(base + "/" + sub);
    setenv("HOME", (base + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
    setenv("QV_WINDOWS_DIR", (base + "/windows").c_str(), 1);
    setenv("CUPS_SERVER", (base + "/no-server.sock").c_str(), 1);
    // Either variable could bring in a default printer from the user's own session.
    unsetenv("PRINTER");
    unsetenv("LPDEST");
}

void PrintSandbox::TearDown() {
    win::SetPrinterQueues(nullptr, 0);
    std::error_code ec;
    std::filesystem::remove_all(sandbox(), ec);
}

const std::string& PrintSandbox::folder() {
    return sandbox();
}

}  // namespace commdlgtest
