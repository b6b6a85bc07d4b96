// qvreg: the registry store from scripts and tests.
//
//   qvreg import ROOT FILE      merges FILE (the store's format) into ROOT
//   qvreg export ROOT FILE [KEY] writes ROOT (or its KEY) to FILE
//   qvreg dump ROOT [KEY]        prints ROOT (or its KEY) in the store's format
//
// ROOT is HKEY_CLASSES_ROOT, HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE (or the
// handle's number). The store folder is the registry's own
// ($QV_REGISTRY_DIR, else $XDG_CONFIG_HOME/quorvane/registry). Exit status 0
// when done, 1 when the registry refused (its error number is printed), 2
// for a wrong command line.
#include <win/registry.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "regstate.h"

namespace {

int usage() {
    std::fputs(
        "usage: qvreg import ROOT FILE\n"
        "       qvreg export ROOT FILE [KEY]\n"
        "       qvreg dump ROOT [KEY]\n"
        "ROOT: HKEY_CLASSES_ROOT, HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE\n",
        stderr);
    return 2;
}

int done(const char* what, win::LONG err) {
    if (err == win::ERROR_SUCCESS) return 0;
    std::fprintf(stderr, "qvreg: %s failed with error %d\n", what, static_cast<int>(err));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string command = argv[1];
    const win::HKEY root = win::regRootFromText(argv[2]);
    if (!root) {
        std::fprintf(stderr, "qvreg: %s is not a root\n", argv[2]);
        return usage();
    }
    if (command == "import" && argc == 4) return done("import", win::regImportFile(root, argv[3]));
    if (command == "export" && (argc == 4 || argc == 5)) {
        return done("export", win::regExportFile(root, argc == 5 ? argv[4] : nullptr, argv[3]));
    }
    if (command == "dump" && (argc == 3 || argc == 4)) {
        std::string text;
        win::DWORD err = win::detail::exportText(root, argc == 4 ? argv[3] : nullptr, &text);
        if (err == win::ERROR_SUCCESS &&
            std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
            err = win::ERROR_WRITE_FAULT;
        }
        return done("dump", static_cast<win::LONG>(err));
    }
    return usage();
}
