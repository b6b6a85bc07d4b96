#include "twain_test.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>
#include <win/user.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "scratch.h"

// Weak: a test program may give suppressions of its own.
extern "C" __attribute__((visibility("default"), used, weak)) const char*
__lsan_default_suppressions() {
    return "leak:libsane-test.so\n";
}

// The test backend reads in a thread of its own, which sane_cancel cancels
// at once (asynchronous cancellation): caught inside the allocator, the
// thread would leave the allocator's lock held and the program would hang
// (at the latest in the leak check at exit). Here its cancellation waits
// for the next cancellation point, such as its write to the pipe.
extern "C" __attribute__((visibility("default"))) int pthread_setcanceltype(int type, int* old) {
    using Fn = int (*)(int, int*);
    static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "pthread_setcanceltype"));
    if (real == nullptr) return ENOSYS;
    (void)type;
    return real(PTHREAD_CANCEL_DEFERRED, old);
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
