#include "twain_test.h"

#include <gtest/gtest.h>
#include <win/user.h>

#include <cstdlib>
#include <filesystem>

#include "scratch.h"

namespace twaintest {

void useSane(const std::string& testConf, const std::string& backends) {
    const std::string folder = kerneltest::inScratch("sane");
    std::filesystem::create_directories(folder);
    kerneltest::writeFile(folder + "/dll.conf", backends);
    kerneltest::writeFile(folder + "/test.conf", testConf);
    setenv("SANE_CONFIG_DIR", folder.c_str(), 1);
}

void setDefaultSource(const std::string& name) {
    const std::string config = kerneltest::inScratch("config");
    std::filesystem::create_directories(config + "/quorvane");
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    const std::string file = config + "/quorvane/twain.ini";
    if (name.empty()) {
        std::filesystem::remove(file);
    } else {
        kerneltest::writeFile(file, "[Sources]\nDefault=" + name + "\n");
    }
}

win::HWND parentWindow() {
    static const char* className = [] {
        win::WNDCLASSA wc{};
        wc.lpfnWndProc = win::DefWindowProcA;
        wc.lpszClassName = "QvTwainTestParent";
        EXPECT_NE(win::RegisterClassA(&wc), 0);
        return wc.lpszClassName;
    }();
    return win::CreateWindowExA(0, className, "", 0, 0, 0, 0, 0, win::HWND_MESSAGE, win::HMENU(),
                                win::HINSTANCE(), nullptr);
}

}  // namespace twaintest
