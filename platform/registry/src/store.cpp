// The file store of a root: loading, reloading, commits, damaged files.
#include "store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <win/error.h>
#include <win/system.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "storefile.h"

namespace win::detail {

namespace {

// Atomic because it is set without the registry's lock while another thread may be loading.
std::atomic<StoreLoadHook> loadHook{nullptr};

// Two equal identities are taken to mean the same, unaltered file. Times are in nanoseconds: 5 s
// and 7 ns become 5000000007. The change time also catches a rewrite of equal size whose
// modification time was set back.
FileIdentity identityOf(const struct stat& st) {
    FileIdentity id;
    id.exists = true;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = st.st_size;
    id.modified = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
    id.changed = int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
    return id;
}

// Any failure of stat gives the default identity, the same one that stands for a missing file.
FileIdentity identityAt(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? identityOf(st) : FileIdentity{};
}

DWORD errorOf(int err) {
    return SetLastErrorFromErrno(err);
}

// Makes the folder and its missing parents (mode 0700).
int makeFolders(const std::string& folder) {
    // Starts at 1 so that a leading "/" is not taken for a folder: "/a/b" makes "/a", then "/a/b".
    // Parents that exist already are fine.
    for (size_t pos = 1; pos <= folder.size(); ++pos) {
        if (pos != folder.size() && folder[pos] != '/') continue;
        std::string part = folder.substr(0, pos);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    }
    // EEXIST is also what mkdir says of a plain file by that name, so the result is checked to be
    // a folder.
    struct stat st;
    if (stat(folder.c_str(), &st) != 0) return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

// write may take only part of the bytes, so it is repeated from where it stopped. On failure errno
// holds the reason; a write of 0 bytes sets none itself and is given ENOSPC.
bool writeAll(int fd, const std::string& bytes) {
    for (size_t done = 0; done < bytes.size();) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// A rename lasts through a power cut only once its folder is synced too. Failures are ignored,
// since the file is already in place by then.
void syncFolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "."
                         : slash == 0               ? "/"
                                                    : path.substr(0, slash);
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// The exclusive lock of a store, held for its lifetime.
class StoreLock {
  public:
    // Closing the descriptor releases the lock. The lock file itself is left behind for the next
    // user.
    ~StoreLock() {
        if (fd_ >= 0) close(fd_);
    }
    // Waits until the lock is free. It is taken on a file of its own, not on the store file: that
    // one is replaced by rename, and a lock on it would stay with the old file.
    int take(const std::string& path) {
        fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) return errno;
        while (flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) return errno;
        }
        return 0;
    }

  private:
    int fd_ = -1;
};

// "<path>.damaged-<UTC time>", with a number after it when that is taken.
std::string asideName(const std::string& path) {
    time_t now = time(nullptr);
    struct tm t;
    gmtime_r(&now, &t);
    char stamp[32];
    strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &t);
    std::string base = path + ".damaged-" + stamp;
    std::string name = base;
    struct stat st;
    // lstat counts a dangling symbolic link as taken as well. The second file of the same second
    // ends in "-2", the third in "-3".
    for (int n = 2; lstat(name.c_str(), &st) == 0; ++n) name = base + "-" + std::to_string(n);
    return name;
}

std::string fileNameOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The tree of a file read whole, or null (with the reason) for a damaged one.
std::shared_ptr<RegKey> treeOf(const FileData& file, std::string* reason) {
    // Parsing fills a fresh tree, so a half-read one is dropped on failure and never reaches the
    // store.
    auto tree = std::make_shared<RegKey>();
    StoreFileError error;
    if (file.tooLarge) {
        *reason = "the file is larger than 64 MiB";
        return nullptr;
    }
    if (readStoreText(file.bytes, tree.get(), &error)) return tree;
    *reason =
        error.line != 0 ? "line " + std::to_string(error.line) + ": " + error.reason : error.reason;
    return nullptr;
}

}  // namespace

// False means that nothing usable was read and error says why. A file over the limit still gives
// true, with tooLarge set and no bytes. With keepOpen the descriptor passes to the caller, who has
// to keep or close it.
bool readWholeFile(const std::string& path, bool keepOpen, FileData* file) {
    *file = FileData{};
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        file->error = errno;
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        file->error = S_ISDIR(st.st_mode) ? EISDIR : errno != 0 ? errno : EINVAL;
        close(fd);
        return false;
    }
    // Taken from the open descriptor, not from the path, so it belongs to the bytes read even if
    // the path is replaced meanwhile.
    file->identity = identityOf(st);
    if (static_cast<uint64_t>(st.st_size) > kMaxStoreFileSize) {
        file->tooLarge = true;
    } else {
        // Read to the end (at most one byte over the limit), whatever the
        // size said.
        file->bytes.resize(static_cast<size_t>(st.st_size) + 1);
        size_t done = 0;
        for (;;) {
            if (done == file->bytes.size()) {
                // The buffer grows to at most one byte over the limit, so it can be full at that
                // size only when the file really is too large.
                if (file->bytes.size() > kMaxStoreFileSize) {
                    file->tooLarge = true;
                    break;
                }
                file->bytes.resize(std::min(file->bytes.size() * 2, kMaxStoreFileSize + 1));
            }
            ssize_t n = read(fd, file->bytes.data() + done, file->bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                file->error = errno;
                close(fd);
                return false;
            }
            if (n == 0) break;
            done += static_cast<size_t>(n);
        }
        file->bytes.resize(done);
    }
    if (file->tooLarge) file->bytes.clear();
    if (keepOpen) {
        file->fd = fd;
    } else {
        close(fd);
    }
    return true;
}

// The new content is written and synced under the temporary name, then renamed over the path.
// Other processes see the whole old file or the whole new one, and a failure before the rename
// leaves the old one in place.
DWORD replaceFile(const std::string& path, const std::string& temporary, const std::string& bytes,
                  unsigned mode, bool keepBackup, RegCommitHook hook) noexcept {
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return errorOf(errno);
    if (!writeAll(fd, bytes) || fsync(fd) != 0) {
        // Saved at once, because close and unlink may overwrite errno.
        int err = errno;
        close(fd);
        unlink(temporary.c_str());
        return errorOf(err);
    }
    if (close(fd) != 0) {
        int err = errno;
        unlink(temporary.c_str());
        return errorOf(err);
    }
    if (hook != nullptr) hook(RegCommitStep::TemporaryWritten);
    if (keepBackup && access(path.c_str(), F_OK) == 0) {
        // The current file becomes the backup by a second name, so that
        // there is a whole file at the path at every moment.
        const std::string backup = path + ".bak", linked = path + ".bak.tmp";
        // link fails when its target name exists, so a leftover from an interrupted run is cleared
        // first. Going through this second name lets rename replace an older backup in one step.
        // Failing to keep a backup does not stop the commit.
        unlink(linked.c_str());
        if (link(path.c_str(), linked.c_str()) == 0 &&
            rename(linked.c_str(), backup.c_str()) != 0) {
            unlink(linked.c_str());
        }
    }
    if (hook != nullptr) hook(RegCommitStep::BackupKept);
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        int err = errno;
        unlink(temporary.c_str());
        return errorOf(err);
    }
    if (hook != nullptr) hook(RegCommitStep::Renamed);
    syncFolderOf(path);
    return ERROR_SUCCESS;
}

void setStoreLoadHook(StoreLoadHook hook) noexcept {
    loadHook.store(hook);
}

// The first variable that is set wins, and its folder is used as it stands. The others give a base
// to which a fixed subfolder is added; XDG_CONFIG_HOME counts only when absolute. The last resort
// is the user's entry in the password database.
std::string storeFolder() {
    if (const char* dir = std::getenv("QV_REGISTRY_DIR"); dir != nullptr && *dir != '\0') {
        return dir;
    }
    std::string base;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || *home == '\0') {
            const struct passwd* pw = getpwuid(getuid());
            home = pw != nullptr ? pw->pw_dir : "/";
        }
        base = std::string(home) + "/.config";
    }
    return base + "/quorvane/registry";
}

Store::~Store() {
    if (fd_ >= 0) close(fd_);
}

// Pending changes are dropped, so commit first. The generation goes on counting instead of
// starting over, which keeps it different from any number noted earlier.
void Store::reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    loaded_ = false;
    identity_ = FileIdentity{};
    readError_ = 0;
    journal_.clear();
    root_ = std::make_shared<RegKey>();
    ++generation_;
}

// The paths are worked out once, at first use; a changed environment is noticed only after reset.
// Later calls cost one stat, and the file is read again only when its identity differs.
void Store::refresh() {
    if (!loaded_) {
        folder_ = storeFolder();
        path_ = folder_ + "/" + fileName_;
        loaded_ = true;
        load(false);
    } else if (identityAt(path_) != identity_) {
        load(false);
    }
}

// Takes over the descriptor and clears it in file so that it is not closed twice. Holding the file
// open keeps its inode number from being given to a new file, which could otherwise pass for the
// old one.
void Store::keepFile(FileData& file) {
    if (fd_ >= 0) close(fd_);
    fd_ = file.fd;
    file.fd = -1;
    identity_ = file.identity;
}

// Builds the new tree aside and swaps it in at the end. locked tells that the caller already holds
// the store's lock.
void Store::load(bool locked) {
    std::shared_ptr<RegKey> tree;
    FileData file;
    readError_ = 0;
    const bool read = readWholeFile(path_, true, &file);
    if (StoreLoadHook hook = loadHook.load()) hook();
    if (read) {
        std::string reason;
        tree = treeOf(file, &reason);
        if (tree != nullptr) {
            keepFile(file);
        } else {
            if (file.fd >= 0) close(file.fd);
            tree = mend(reason, locked);
        }
    } else {
        // A missing file is an empty store; one that cannot be read stays
        // as it is (and is never replaced) until it can. The empty tree
        // stands for no file, not for one another process may have made
        // since: taking that one's identity would let the next commit write
        // over it unread.
        tree = std::make_shared<RegKey>();
        if (file.error == ENOENT) {
            forgetFile();
        } else {
            readError_ = file.error;
            // Remembers which file could not be read, so refresh tries again only when it changes;
            // a chmod is enough, as it moves the change time.
            pinFile();
        }
    }
    // Changes not yet written are made again on the new tree, in their first order. One that no
    // longer applies, such as a value set in a key another process deleted, is passed over.
    for (const RegChange& c : journal_) applyChange(*tree, c);
    root_ = std::move(tree);
    // Tells open handles that their key pointers belong to an earlier tree.
    ++generation_;
}

std::shared_ptr<RegKey> Store::mend(const std::string& reason, bool locked) {
    StoreLock lock;
    // With locked set the lock must not be taken again: a second flock through another descriptor
    // would wait for the first, even within one process.
    if (!locked && makeFolders(folder_) == 0) lock.take(path_ + ".lock");

    // Another process may have mended it meanwhile.
    FileData file;
    std::string why = reason;
    if (readWholeFile(path_, true, &file)) {
        if (auto tree = treeOf(file, &why)) {
            keepFile(file);
            return tree;
        }
        if (file.fd >= 0) close(file.fd);
    } else {
        pinFile();
        return std::make_shared<RegKey>();
    }

    const std::string name = fileNameOf(path_);
    const std::string aside = asideName(path_);
    const bool moved = rename(path_.c_str(), aside.c_str()) == 0;
    // Read right after the rename, before other calls can change errno.
    const int moveError = errno;
    FileData backup;
    std::string backupReason;
    std::shared_ptr<RegKey> tree;
    if (readWholeFile(path_ + ".bak", false, &backup)) tree = treeOf(backup, &backupReason);

    std::string message = "Registry: the store file " + path_ + " is damaged (" + why + "); ";
    message += moved ? "it was moved aside as " + fileNameOf(aside)
                     : "it could not be moved aside (" + std::string(strerror(moveError)) + ")";
    if (tree != nullptr) {
        message += "; its backup " + name + ".bak is used in its place.\n";
        // Puts the backup's content back at the path, without making a new backup, so the .bak
        // file stays as it is. The tree is used even when this write fails.
        if (moved) replaceFile(path_, path_ + ".tmp", backup.bytes, 0600, false, nullptr);
    } else {
        message += "; there is no whole backup " + name + ".bak: the store starts empty.\n";
        tree = std::make_shared<RegKey>();
    }
    OutputDebugStringA(message.c_str());
    // Takes the identity of whatever is at the path now, so that the next refresh does not see the
    // mending itself as a foreign change.
    pinFile();
    return tree;
}

void Store::pinFile() {
    if (fd_ >= 0) close(fd_);
    fd_ = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd_ >= 0 && fstat(fd_, &st) == 0) {
        identity_ = identityOf(st);
    } else {
        // A file that cannot be opened may still be found by stat, and its identity is enough to
        // notice a later change.
        identity_ = identityAt(path_);
    }
}

void Store::forgetFile() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    identity_ = FileIdentity{};
}

bool Store::change(RegChange change) {
    // Applied first, so that the journal holds only changes that took effect, in the order in
    // which load makes them again.
    if (!applyChange(*root_, change)) return false;
    journal_.push_back(std::move(change));
    return true;
}

// Writes the whole tree, not only the changes. Any failure before the end keeps the journal, so a
// later commit can try again.
DWORD Store::commit(RegCommitHook hook) {
    if (journal_.empty()) return ERROR_SUCCESS;
    // The file was there but could not be read, so the tree lacks its content, and writing it
    // would wipe that out.
    if (readError_ != 0) return errorOf(readError_);
    if (int err = makeFolders(folder_)) return errorOf(err);
    StoreLock lock;
    if (int err = lock.take(path_ + ".lock")) return errorOf(err);
    // Checked under the lock, when no other commit can come between. If another process added key
    // A while B is pending here, the reload brings A in, B is made again on top, and both are
    // written.
    if (identityAt(path_) != identity_) load(true);
    // Asked again because the reload may have failed to read the file.
    if (readError_ != 0) return errorOf(readError_);

    const std::string text = writeStoreText(*root_);
    if (text.size() > kMaxStoreFileSize) {
        OutputDebugStringA(
            ("Registry: " + path_ + " would grow beyond 64 MiB; the changes are not written.\n")
                .c_str());
        return ERROR_INVALID_PARAMETER;
    }
    if (DWORD err = replaceFile(path_, path_ + ".tmp", text, 0600, true, hook)) return err;
    // Done while the lock is still held, so the store takes its own new file for known. The
    // generation stays the same, and open handles keep their keys without a search.
    pinFile();
    journal_.clear();
    return ERROR_SUCCESS;
}

}  // namespace win::detail
