// A private cache folder for tests of swap files: XDG_CACHE_HOME names a
// fresh folder while the object lives, and the folder goes with it.
#ifndef DSQ_CORE_TESTSUPPORT_CACHEFOLDER_H
#define DSQ_CORE_TESTSUPPORT_CACHEFOLDER_H

#include <optional>
#include <string>
#include <vector>

namespace dsq::testsupport {

class ScopedCacheFolder {
  public:
    ScopedCacheFolder();
    ~ScopedCacheFolder();
    ScopedCacheFolder(const ScopedCacheFolder&) = delete;
    ScopedCacheFolder& operator=(const ScopedCacheFolder&) = delete;

    // The folder of temporary names (it exists once a name was made).
    std::string TempFolder() const;
    // The files in the folder of temporary names, by full path, sorted.
    std::vector<std::string> TempFiles() const;
    // From now on no temporary name can be made: the cache folder is a file.
    void Break();

  private:
    std::string root_;
    std::optional<std::string> old_;
};

}  // namespace dsq::testsupport

#endif
