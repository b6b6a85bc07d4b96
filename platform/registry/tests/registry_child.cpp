// The second process of the registry tests: one registry action per run,
// on the store folder it inherits (QV_REGISTRY_DIR).
//
//   registry_child set ROOT KEY NAME TEXT        sets a REG_SZ (no NUL) and closes
//   registry_child set-open ROOT KEY NAME TEXT   the same, never closing the key
//   registry_child sets ROOT KEY PREFIX COUNT    COUNT values PREFIX0..., one commit each
//   registry_child kill-at STEP ROOT KEY NAME TEXT  set, killed at a step of the commit
//   registry_child get ROOT KEY NAME             prints the value's data
//   registry_child keys ROOT KEY                 prints the subkeys' names, one a line
//   registry_child delete ROOT KEY SUBKEY        deletes a subkey
//
// Exit status 0 when the registry answered ERROR_SUCCESS; otherwise its
// error is printed and the status is 1 (2 for a wrong command line).
#include <signal.h>
#include <win/registry.h>
#include <win/registry_testing.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace win;

namespace {

int killStep = 0;

void killAtStep(RegCommitStep step) {
    if (static_cast<int>(step) == killStep) raise(SIGKILL);
}

int check(LONG err, const char* what) {
    if (err == ERROR_SUCCESS) return 0;
    std::fprintf(stderr, "registry_child: %s: %d\n", what, static_cast<int>(err));
    return 1;
}

int setText(HKEY root, const char* key, const char* name, const char* text, bool close) {
    HKEY h;
    if (int r = check(RegCreateKeyExA(root, key, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                      KEY_ALL_ACCESS, nullptr, &h, nullptr),
                      "create")) {
        return r;
    }
    if (int r = check(RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                     static_cast<DWORD>(std::strlen(text))),
                      "set")) {
        return r;
    }
    return close ? check(RegCloseKey(h), "close") : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const std::string command = argv[1];
    const bool killing = command == "kill-at";
    if (killing) {
        killStep = std::atoi(argv[2]);
        regSetCommitHook(killAtStep);
        ++argv, --argc;
    }
    const HKEY root = regRootFromText(argv[2]);
    const char* key = argv[3];
    if (!root) return 2;
    if ((command == "set" || killing) && argc == 6)
        return setText(root, key, argv[4], argv[5], true);
    if (command == "set-open" && argc == 6) return setText(root, key, argv[4], argv[5], false);
    if (command == "sets" && argc == 6) {
        for (int i = 0, n = std::atoi(argv[5]); i < n; ++i) {
            std::string name = argv[4] + std::to_string(i);
            if (int r = setText(root, key, name.c_str(), name.c_str(), true)) return r;
        }
        return 0;
    }
    HKEY h;
    if (int r = check(RegOpenKeyExA(root, key, 0, KEY_ALL_ACCESS, &h), "open")) return r;
    int result = 2;
    if (command == "get" && argc == 5) {
        char data[1024];
        DWORD size = sizeof data;
        result = check(
            RegQueryValueExA(h, argv[4], nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size),
            "query");
        if (result == 0) std::fwrite(data, 1, size, stdout);
    } else if (command == "keys" && argc == 4) {
        char name[256];
        for (DWORD i = 0; RegEnumKeyA(h, i, name, sizeof name) == ERROR_SUCCESS; ++i) {
            std::printf("%s\n", name);
        }
        result = 0;
    } else if (command == "delete" && argc == 5) {
        result = check(RegDeleteKeyA(h, argv[4]), "delete");
    }
    int closed = check(RegCloseKey(h), "close");
    return result != 0 ? result : closed;
}
