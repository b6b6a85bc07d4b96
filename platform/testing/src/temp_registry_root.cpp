// A store folder of its own for a test.
#include <qvtest/temp_registry_root.h>
#include <unistd.h>
#include <win/registry_testing.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace qvtest {

// Stores that are already open are closed before the variable points to the new folder.
TempRegistryRoot::TempRegistryRoot() {
    win::regCloseStores();
    std::string base = std::filesystem::temp_directory_path() / "qvregistry-XXXXXX";
    if (mkdtemp(base.data()) == nullptr) throw std::runtime_error("cannot make " + base);
    folder_ = base;
    if (const char* old = std::getenv("QV_REGISTRY_DIR")) {
        oldValue_ = old;
        hadValue_ = true;
    }
    setenv("QV_REGISTRY_DIR", folder_.c_str(), 1);
}

// The stores are closed while their folder still exists, and only then is the variable put back
// and the folder deleted.
TempRegistryRoot::~TempRegistryRoot() {
    win::regCloseStores();
    if (hadValue_) {
        setenv("QV_REGISTRY_DIR", oldValue_.c_str(), 1);
    } else {
        unsetenv("QV_REGISTRY_DIR");
    }
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

// Any root other than the two named here maps to the user file.
std::string TempRegistryRoot::file(win::HKEY root) const {
    const char* name = root == win::HKEY_CLASSES_ROOT    ? "classes.reg"
                       : root == win::HKEY_LOCAL_MACHINE ? "machine.reg"
                                                         : "user.reg";
    return folder_ + "/" + name;
}

// Wraps the lines in the header and END that make a whole file, adding a line break only where the
// last line lacks one, then imports it under root and returns the import's result.
win::LONG TempRegistryRoot::seed(win::HKEY root, const std::string& lines) const {
    const std::string path = folder_ + "/seed.reg";
    {
        // The block closes the stream, so the import reads a complete file.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << "QVREG 1\n"
            << lines << (lines.empty() || lines.back() == '\n' ? "" : "\n") << "END\n";
    }
    win::LONG err = win::regImportFile(root, path.c_str());
    std::filesystem::remove(path);
    return err;
}

// Folder and variable stay as they are; only the open stores are closed.
void TempRegistryRoot::restart() const {
    win::regCloseStores();
}

}  // namespace qvtest
