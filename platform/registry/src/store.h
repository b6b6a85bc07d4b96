// One root's file store: its tree in memory, the changes not yet committed,
// loading, reloading, commits and the mending of a damaged file.
#ifndef WIN_REGISTRY_STORE_H
#define WIN_REGISTRY_STORE_H

#include <sys/types.h>
#include <win/registry_testing.h>
#include <win/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "keytree.h"

namespace win::detail {

// What tells one file from another at a path: a file replaced by rename has
// another inode (the store keeps the file it read open, so its inode number
// is not reused), one edited in place another time or size.
struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modified = 0;  // nanoseconds
    int64_t changed = 0;
    bool operator==(const FileIdentity&) const = default;
};

// A file read whole (at most kMaxStoreFileSize bytes).
struct FileData {
    FileIdentity identity;
    int fd = -1;    // kept open when asked for
    int error = 0;  // errno of a file that could not be read
    bool tooLarge = false;
    std::string bytes;
};
bool readWholeFile(const std::string& path, bool keepOpen, FileData* file);

// Writes bytes to the temporary file, flushes it and renames it over path;
// with keepBackup the current file is kept as path + ".bak" first. The hook
// (when not null) is called after each step. Answers 0 or the error.
DWORD replaceFile(const std::string& path, const std::string& temporary, const std::string& bytes,
                  unsigned mode, bool keepBackup, RegCommitHook hook) noexcept;

// The store folder: $QV_REGISTRY_DIR, else $XDG_CONFIG_HOME/quorvane/registry.
std::string storeFolder();

// For tests: called by every load once the file has been read (or found
// missing or unreadable), before the store takes it; null removes it.
using StoreLoadHook = void (*)();
void setStoreLoadHook(StoreLoadHook hook) noexcept;

class Store {
  public:
    explicit Store(const char* fileName) : fileName_(fileName) {}
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Loads the file at the first use and again whenever it was replaced;
    // every use starts with it.
    void refresh();
    const std::shared_ptr<RegKey>& root() const { return root_; }
    // Counts the trees: a new one comes with every load.
    uint64_t generation() const { return generation_; }

    // Makes a change on the tree and keeps it for the next commit; false
    // when it does not apply.
    bool change(RegChange change);
    bool pending() const { return !journal_.empty(); }
    // Writes the tree with the pending changes to the file (under the lock,
    // on the file as another process may have left it). 0 or the error.
    DWORD commit(RegCommitHook hook);
    // Forgets the tree and the pending changes.
    void reset();

  private:
    // Reads the file into a new tree and makes the pending changes on it.
    void load(bool locked);
    // The tree of a damaged file's backup, after moving the file aside.
    std::shared_ptr<RegKey> mend(const std::string& reason, bool locked);
    // Keeps the file read (open, so that its inode is not reused) as the one
    // the tree stands for; pinFile does so for the file now at the path.
    void keepFile(FileData& file);
    void pinFile();
    // Stands for no file: a file that appears later is read.
    void forgetFile();

    const char* fileName_;
    bool loaded_ = false;
    std::string folder_;
    std::string path_;
    std::shared_ptr<RegKey> root_ = std::make_shared<RegKey>();
    FileIdentity identity_;
    int fd_ = -1;
    int readError_ = 0;  // the file is there but cannot be read: never replace it
    std::vector<RegChange> journal_;
    uint64_t generation_ = 0;
};

}  // namespace win::detail

#endif
