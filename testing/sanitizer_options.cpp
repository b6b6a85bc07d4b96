// Sanitizer settings that the tests rely on, compiled into every test program
// so that it behaves the same when run by hand as under ctest. The sanitizers
// read these first and ASAN_OPTIONS / UBSAN_OPTIONS from the environment
// after them: the user's settings are added to these and win where they
// name the same option.
#define QV_SANITIZER_HOOK extern "C" __attribute__((visibility("default"), used))

// Tests ask for sizes that cannot be allocated and expect the library's
// error code, not the sanitizer's abort.
QV_SANITIZER_HOOK const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}

QV_SANITIZER_HOOK const char* __ubsan_default_options() {
    return "print_stacktrace=1";
}

// SANE keeps the search path of its configuration in every backend it
// loads, and loses it when sane_exit unloads the backend; the frames of an
// unloaded backend have no names, so these are known by the library's entry
// points that load backends (named when the whole stack of an allocation is
// kept: fast_unwind_on_malloc=0). The test backend's reader may lose its
// line buffer when a scan is cancelled. fontconfig loses a block while it
// parses the system's font configuration (which the font tests load again
// when they are done with their own). Weak: a program may give its own.
extern "C" __attribute__((visibility("default"), used, weak)) const char*
__lsan_default_suppressions() {
    return "leak:sane_dll_get_devices\n"
           "leak:sane_dll_open\n"
           "leak:libsane-test.so\n"
           "leak:libfontconfig.so\n";
}
