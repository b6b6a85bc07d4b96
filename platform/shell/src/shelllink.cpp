// The shell-link object: a built-in class whose Load reads a shortcut file
// of any of the kinds shelllinkread.h knows, or a symbolic link.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#include <win/combase.h>
#include <win/comobject.h>
#include <win/error.h>
#include <win/oleauto.h>
#include <win/shelllink.h>
#include <win/shelllinkread.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace win {
namespace {

// A shortcut bigger than this is no shortcut.
constexpr off_t kMaxLinkFile = 1 << 20;

HRESULT notFound() {
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
}

// The folder part of a path, by its last slash: "/a/b" gives "/a", "/b" gives "/", and a bare "b"
// gives ".".
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The whole file, when it is a regular one of at most kMaxLinkFile bytes.
HRESULT readSmallFile(const std::string& path, std::vector<uint8_t>& bytes) {
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one. The kind and size are checked on the open
    // descriptor, so they belong to the very file that is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? notFound() : E_FAIL;
    struct stat st {};
    HRESULT hr = S_OK;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxLinkFile) {
        hr = E_FAIL;
    } else {
        bytes.resize(size_t(st.st_size));
        size_t done = 0;
        // read may return less than asked for, so the loop goes on until the buffer is full or no
        // more bytes come. The resize after it drops the part that was not filled, as when the
        // file shrank after fstat.
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += size_t(n);
        }
        bytes.resize(done);
    }
    ::close(fd);
    return hr;
}

// Load fills target_, which GetPath and Resolve then answer from. Everything that would change or
// save the link answers E_NOTIMPL.
class ShellLink final : public RefCounted<ShellLink, IShellLinkA, IPersistFile> {
  public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        IUnknown* found = nullptr;
        // Both interfaces derive from IUnknown, so the cast has to pick one. IID_IUnknown takes
        // the IShellLinkA side every time, as COM tells objects apart by that pointer.
        if (iid == IID_IUnknown || iid == IID_IShellLinkA)
            found = static_cast<IShellLinkA*>(this);
        else if (iid == IID_IPersistFile || iid == IID_IPersist)
            found = static_cast<IPersistFile*>(this);
        return answerInterface(found, object);
    }
    ULONG AddRef() override { return RefCounted::AddRef(); }
    ULONG Release() override { return RefCounted::Release(); }

    // IShellLinkA
    HRESULT GetPath(LPSTR file, int size, WIN32_FIND_DATAA* find, DWORD) override {
        if (file == nullptr || size < 1) return E_INVALIDARG;
        // The check above keeps size - 1 from wrapping. With size 5 the target "/a/bc" is cut to
        // "/a/b" and its terminator; the answer is still S_OK.
        const size_t n = std::min(target_.size(), size_t(size) - 1);
        std::memcpy(file, target_.data(), n);
        file[n] = 0;
        if (find != nullptr) {
            std::memset(find, 0, sizeof *find);
            // Without a slash rfind gives npos, and npos + 1 is 0, so the whole target is the
            // name. The memset has already put down the terminator, as at most one byte less than
            // the buffer is copied.
            const std::string name = target_.substr(target_.rfind('/') + 1);
            const size_t m = std::min(name.size(), sizeof find->cFileName - 1);
            std::memcpy(find->cFileName, name.data(), m);
        }
        return target_.empty() ? S_FALSE : S_OK;
    }
    HRESULT GetIDList(LPVOID*) override { return E_NOTIMPL; }
    HRESULT SetIDList(LPCVOID) override { return E_NOTIMPL; }
    HRESULT GetDescription(LPSTR, int) override { return E_NOTIMPL; }
    HRESULT SetDescription(LPCSTR) override { return E_NOTIMPL; }
    HRESULT GetWorkingDirectory(LPSTR, int) override { return E_NOTIMPL; }
    HRESULT SetWorkingDirectory(LPCSTR) override { return E_NOTIMPL; }
    HRESULT GetArguments(LPSTR, int) override { return E_NOTIMPL; }
    HRESULT SetArguments(LPCSTR) override { return E_NOTIMPL; }
    HRESULT GetHotkey(WORD*) override { return E_NOTIMPL; }
    HRESULT SetHotkey(WORD) override { return E_NOTIMPL; }
    HRESULT GetShowCmd(int*) override { return E_NOTIMPL; }
    HRESULT SetShowCmd(int) override { return E_NOTIMPL; }
    HRESULT GetIconLocation(LPSTR, int, int*) override { return E_NOTIMPL; }
    HRESULT SetIconLocation(LPCSTR, int) override { return E_NOTIMPL; }
    HRESULT SetRelativePath(LPCSTR, DWORD) override { return E_NOTIMPL; }
    HRESULT Resolve(HWND, DWORD) override {
        struct stat st {};
        // stat follows symbolic links, so a target that is itself a dangling link is not found.
        // Any other stat failure gets the same answer.
        if (target_.empty() || ::stat(target_.c_str(), &st) != 0) return notFound();
        return S_OK;
    }
    HRESULT SetPath(LPCSTR) override { return E_NOTIMPL; }

    // IPersistFile
    HRESULT GetClassID(CLSID* clsid) override {
        if (clsid == nullptr) return E_POINTER;
        *clsid = CLSID_ShellLink;
        return S_OK;
    }
    HRESULT IsDirty() override { return S_FALSE; }
    HRESULT Load(LPCOLESTR fileName, DWORD) override {
        // Cleared before anything can fail, so after a failed Load the object counts as empty and
        // GetPath answers S_FALSE instead of the earlier target.
        target_.clear();
        file_.clear();
        if (fileName == nullptr) return E_INVALIDARG;
        size_t length = 0;
        while (fileName[length] != 0) ++length;
        std::string path;
        // Running out of memory becomes an HRESULT here. The target is built in a local string and
        // moved into the object only when the whole load succeeded.
        try {
            path = ansiFromWide(fileName, length);
            std::string found;
            const HRESULT hr = loadTarget(path, found);
            if (FAILED(hr)) return hr;
            target_ = std::move(found);
            file_ = std::move(path);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }
    HRESULT Save(LPCOLESTR, BOOL) override { return E_NOTIMPL; }
    HRESULT SaveCompleted(LPCOLESTR) override { return E_NOTIMPL; }
    HRESULT GetCurFile(LPOLESTR*) override { return E_NOTIMPL; }

  private:
    // Takes one step only: a symbolic link gives the path it holds, even when that path is another
    // link or a shortcut file. lstat is needed for this, since stat would describe the file at the
    // end of the link.
    static HRESULT loadTarget(const std::string& path, std::string& target) {
        if (path.empty()) return E_INVALIDARG;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            return errno == ENOENT || errno == ENOTDIR ? notFound() : E_FAIL;
        if (S_ISLNK(st.st_mode)) {
            char buffer[PATH_MAX];
            const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
            // readlink writes no terminator and cuts a long path without an error, so a completely
            // filled buffer is refused as possibly cut.
            if (n <= 0 || size_t(n) >= sizeof buffer) return E_FAIL;
            const std::string to(buffer, size_t(n));
            // A relative link counts from the folder it lies in: "/a/b/link" holding "../c"
            // becomes "/a/b/../c", then "/a/c".
            target = normalPath(to[0] == '/' ? to : folderOf(path) + "/" + to);
            return S_OK;
        }
        std::vector<uint8_t> bytes;
        const HRESULT hr = readSmallFile(path, bytes);
        if (FAILED(hr)) return hr;
        // The shortcut reader goes first because it demands a fixed binary header, which a text
        // entry cannot match; such bytes fall through to the desktop reader.
        if (shortcutTarget(bytes.data(), bytes.size(), folderOf(path), target)) return S_OK;
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (desktopLinkTarget(text, target)) return S_OK;
        target.clear();
        return E_FAIL;
    }

    // Empty means that nothing is loaded; GetPath and Resolve both test for it.
    std::string target_;
    std::string file_;
};

HRESULT createShellLink(REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    ShellLink* link = new (std::nothrow) ShellLink();
    if (link == nullptr) return E_OUTOFMEMORY;
    const HRESULT hr = link->QueryInterface(iid, object);
    // Gives back the creator's own use, so that the caller is left with just the one
    // QueryInterface handed out.
    link->Release();
    return hr;
}

// The initializer is what matters: it enters the class in the table of built-in classes during
// static initialization, before main.
const BOOL registered = comAddBuiltInClass(CLSID_ShellLink, nullptr, &createShellLink);

}  // namespace
}  // namespace win
