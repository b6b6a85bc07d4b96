// The private cache folder of the swap-file tests.
#include "core/testsupport/cachefolder.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace dsq::testsupport {

namespace fs = std::filesystem;

// Points XDG_CACHE_HOME at a fresh folder and puts the old value back at the end. The variable
// belongs to the whole process, so objects of this class must end in the reverse order of their
// making.
ScopedCacheFolder::ScopedCacheFolder() {
    std::string base = (fs::temp_directory_path() / "qvdsqcache-XXXXXX").string();
    if (mkdtemp(base.data()) == nullptr) throw std::runtime_error("no scratch folder");
    root_ = base;
    // An unset variable leaves old_ empty, so the destructor unsets it again.
    if (const char* old = std::getenv("XDG_CACHE_HOME")) old_ = old;
    setenv("XDG_CACHE_HOME", (root_ + "/cache").c_str(), 1);
}

ScopedCacheFolder::~ScopedCacheFolder() {
    if (old_)
        setenv("XDG_CACHE_HOME", old_->c_str(), 1);
    else
        unsetenv("XDG_CACHE_HOME");
    // With an error code the removal does not throw from the destructor.
    std::error_code ec;
    fs::remove_all(root_, ec);
}

std::string ScopedCacheFolder::TempFolder() const {
    return root_ + "/cache/quorvane/tmp";
}

std::vector<std::string> ScopedCacheFolder::TempFiles() const {
    std::vector<std::string> files;
    // A folder that does not exist yet gives an empty list, not an exception.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(TempFolder(), ec))
        files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

void ScopedCacheFolder::Break() {
    std::ofstream(root_ + "/not-a-folder") << "x";
    setenv("XDG_CACHE_HOME", (root_ + "/not-a-folder").c_str(), 1);
}

}  // namespace dsq::testsupport
