// A library for the module-path test: loaded from a path of its own.
extern "C" int dsqTestModuleAnswer() {
    return 42;
}
