// A registry of its own for a test: a fresh, empty store folder that
// QV_REGISTRY_DIR points at while the object lives.
//
//   qvtest::TempRegistryRoot registry;   // the registry starts empty
//   ... RegCreateKeyExA(HKEY_CURRENT_USER, ...) ...
//   registry.seed(win::HKEY_CURRENT_USER, "[Software\\...]\n\"x\"=sz:\"1\"\n");
//
// The constructor commits whatever the process left pending (in the store
// used before) and forgets every open key and loaded store; the destructor
// does the same, removes the folder and puts QV_REGISTRY_DIR back. Child
// processes started meanwhile inherit the variable and so use the same store.
#ifndef QVTEST_TEMP_REGISTRY_ROOT_H
#define QVTEST_TEMP_REGISTRY_ROOT_H

#include <win/registry.h>

#include <string>

namespace qvtest {

class TempRegistryRoot {
  public:
    TempRegistryRoot();
    ~TempRegistryRoot();
    TempRegistryRoot(const TempRegistryRoot&) = delete;
    TempRegistryRoot& operator=(const TempRegistryRoot&) = delete;

    // The store folder.
    const std::string& folder() const { return folder_; }
    // The store file of a root ("<folder>/user.reg" for HKEY_CURRENT_USER).
    std::string file(win::HKEY root) const;
    // Imports store-format lines (the header and end line are added) into a
    // root; the registry's result.
    win::LONG seed(win::HKEY root, const std::string& lines) const;
    // Forgets the loaded stores (committing first), as a new process would
    // start: the next call reads the files again.
    void restart() const;

  private:
    std::string folder_;
    std::string oldValue_;
    bool hadValue_ = false;
};

}  // namespace qvtest

#endif
