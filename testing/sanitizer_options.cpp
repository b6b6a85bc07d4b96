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
