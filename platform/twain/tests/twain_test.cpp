#include "twain_test.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <win/user.h>

#include <cstdlib>
#include <filesystem>

#include "scratch.h"

extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libsane-test.so\n";
}

// The test backend reads in a process it forks, which leaves by exit(): its
// leak check would find the parent's memory, or wait for good on a lock that
// another thread of the parent held when it forked. Only the test program
// itself is checked.
namespace {
const pid_t g_testProgram = getpid();
}
extern "C" __attribute__((visibility("default"), used)) int __lsan_is_turned_off() {
    return getpid() != g_testProgram ? 1 : 0;
}

namespace twaintest {

void useSane(const std::string& testConf, const std::string& backends) {
    // SANE caches its configuration path in every library that carries its
    // configuration code and never frees it: loaded privately (as the
    // manager loads it), each backend keeps a copy that is lost when SANE
    // unloads the backend, and SANE's own copy is lost when the manager is
    // unloaded; LeakSanitizer cannot name frames of unloaded libraries. Held
    // loaded in the global scope, as by a program that links it, SANE
    // lends the backends its one cache and keeps it.
    static void* const sane = dlopen("libsane.so.1", RTLD_NOW | RTLD_GLOBAL);
    ASSERT_NE(sane, nullptr) << dlerror();
    // The test backend's reader, ended by sane_cancel just after it sent a
    // frame's last bytes, may leave its line buffer behind: kept loaded, the
    // backend is named in the leak report and that leak is suppressed below.
    static void* const backend = [] {
        void* b = nullptr;
        for (const char* path : {"libsane-test.so.1", SANE_BACKEND_DIR "/libsane-test.so.1"}) {
            if ((b = dlopen(path, RTLD_NOW | RTLD_NODELETE)) != nullptr) break;
        }
        return b;
    }();
    (void)backend;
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

void SessionTest::SetUp() {
    useSane();
    setDefaultSource("");
    window_ = parentWindow();
    ASSERT_TRUE(window_);
}

void SessionTest::TearDown() {
    win::DestroyWindow(window_);
    win::MSG msg;
    while (win::PeekMessageA(&msg, win::HWND(), 0, 0, win::PM_REMOVE)) {
    }
}

}  // namespace twaintest
