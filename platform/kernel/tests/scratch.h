// The scratch folder of a kernel test program. Before any test runs, HOME,
// XDG_DATA_HOME, XDG_RUNTIME_DIR (mode 0700), TMPDIR, QV_WINDOWS_DIR and
// QV_SYSTEM_DIR all point into it (and QV_DEBUG_OUTPUT is cleared); it is
// removed when the program ends.
#ifndef KERNEL_TESTS_SCRATCH_H
#define KERNEL_TESTS_SCRATCH_H

#include <string>

namespace kerneltest {

// The scratch folder itself.
const std::string& scratch();
// scratch() + "/" + name.
std::string inScratch(const std::string& name);
// Writes a file whole (made or replaced).
void writeFile(const std::string& path, const std::string& bytes);
// The whole file, or "" when it cannot be read.
std::string readFile(const std::string& path);
// A new empty folder in the scratch folder.
std::string freshFolder(const std::string& name);
// The path with its slashes written as backslashes.
std::string backslashed(std::string path);

// Sets (or, with null, removes) an environment variable for one scope.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

}  // namespace kerneltest

#endif
