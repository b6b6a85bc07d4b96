// Test support for scans through SANE's test backend.
//
// The backend produces a frame on a thread of its own, which the cancel at
// the end of every run stops; a thread stopped between its last write and
// its own free loses its buffer. That loss is the backend's: the backend is
// held loaded (so that its frames can be named) and its losses are not
// reported. Programs that scan put PIXTRAN_TEST_SUPPRESSIONS in one source
// and call holdTestBackend() before SANE starts.
#ifndef PIXTRAN_TESTS_PIXTRAN_TEST_H
#define PIXTRAN_TESTS_PIXTRAN_TEST_H

#include <dlfcn.h>
#include <sane/sane.h>

#include <string>

namespace pixtrantest {

inline void holdTestBackend() {
    static void* const backend = [] {
        Dl_info info{};
        std::string folder = "/usr/lib";
        if (dladdr(reinterpret_cast<void*>(&sane_init), &info) != 0 && info.dli_fname != nullptr) {
            folder = info.dli_fname;
            folder = folder.substr(0, folder.rfind('/'));
        }
        return dlopen((folder + "/sane/libsane-test.so.1").c_str(),
                      RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    }();
    (void)backend;
}

}  // namespace pixtrantest

// Defines the sanitizer's suppressions; once in each program.
#define PIXTRAN_TEST_SUPPRESSIONS                                                 \
    extern "C" __attribute__((visibility("default"), used)) const char*          \
    __lsan_default_suppressions() {                                               \
        return "leak:libsane-test.so\n";                                          \
    }

#endif
