// Roots named by text, and importing and exporting files of the store's
// format.
#include <unistd.h>
#include <win/codepage.h>
#include <win/registry.h>

#include <cerrno>
#include <cstring>

#include "regstate.h"
#include "storefile.h"

namespace win {

using detail::KeyPath;
using detail::RegChange;
using detail::Registry;
using detail::RegKey;

namespace {

// Creates every key of an imported tree below the path and sets its values.
void importKey(detail::Store& store, const RegKey& key, KeyPath& path) {
    // The key has to exist before its values are set, since SetValue does not create it. The top
    // of the tree is the root, which has no path and always exists. Keys and values that the
    // imported tree does not name stay as they are.
    if (!path.empty()) store.change(RegChange{RegChange::Kind::CreateKey, path, {}, 0, {}});
    for (const detail::RegValue& v : key.values) {
        store.change(RegChange{RegChange::Kind::SetValue, path, v.name, v.type, v.data});
    }
    for (const auto& sub : key.subkeys) {
        // One path is shared by the whole recursion; each push is undone after the subkey, so path
        // is the same on return as on entry.
        path.push_back(sub->name);
        importKey(store, *sub, path);
        path.pop_back();
    }
}

}  // namespace

// Takes the name of a root in any letter case, or its handle value in decimal, signed or unsigned.
// With 32 bits, "-2147483648" and "2147483648" both mean 0x80000000. Anything else gives the null
// handle.
HKEY regRootFromText(LPCSTR text) noexcept {
    if (text == nullptr) return HKEY();
    static constexpr struct {
        const char* name;
        HKEY key;
    } kNames[] = {{"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
                  {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
                  {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE}};
    for (const auto& n : kNames) {
        if (_mbsicmp(text, n.name) == 0) return n.key;
    }
    const char* p = text;
    const bool negative = *p == '-';
    if (negative) ++p;
    uint64_t n = 0;
    size_t digits = 0;
    // Eleven digits cannot overflow 64 bits and are more than any 32-bit number needs. A twelfth
    // digit stays unread, so the test for the end of the text below refuses it.
    for (; *p >= '0' && *p <= '9' && digits < 11; ++p, ++digits) n = n * 10 + (*p - '0');
    if (digits == 0 || *p != '\0' || (negative ? n > 0x80000000u : n > 0xFFFFFFFFu)) return HKEY();
    const auto value = static_cast<uint32_t>(negative ? 0x100000000u - n : n);
    for (const auto& k : kNames) {
        if (k.key.value == value) return k.key;
    }
    return HKEY();
}

// The file is read and parsed before the lock is taken and before the store is touched: a missing
// or malformed file changes nothing, and other calls do not wait for the reading.
LONG regImportFile(HKEY root, LPCSTR path) noexcept {
    return detail::guarded([&]() -> DWORD {
        if (path == nullptr) return ERROR_INVALID_PARAMETER;
        Registry& r = Registry::get();
        if (r.storeOf(root) == nullptr) return ERROR_INVALID_HANDLE;
        detail::FileData file;
        if (!detail::readWholeFile(path, false, &file)) {
            return file.error == ENOENT ? ERROR_FILE_NOT_FOUND : SetLastErrorFromErrno(file.error);
        }
        RegKey tree;
        detail::StoreFileError error;
        // tooLarge is tested first because readWholeFile hands back no bytes for such a file.
        if (file.tooLarge || !detail::readStoreText(file.bytes, &tree, &error)) {
            return ERROR_BAD_FORMAT;
        }
        std::lock_guard<std::mutex> lock(r.mutex);
        detail::Store& store = *r.storeOf(root);
        // Picks up what other processes wrote, so that the import is laid over the current tree.
        store.refresh();
        KeyPath at;
        importKey(store, tree, at);
        // The whole import goes out in one write, together with any changes of this store still
        // waiting for a handle to close.
        return r.commit(&store);
    });
}

namespace detail {

// The text comes from the tree in memory, so it includes changes that are not committed yet. The
// lock is held only while the text is made, not while a caller writes it out.
DWORD exportText(HKEY root, LPCSTR key, std::string* text) {
    Registry& r = Registry::get();
    if (r.storeOf(root) == nullptr) return ERROR_INVALID_HANDLE;
    KeyPath path;
    if (!splitKeyPath(key, &path)) return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> lock(r.mutex);
    Store& store = *r.storeOf(root);
    store.refresh();
    if (findKey(store.root(), path) == nullptr) return ERROR_FILE_NOT_FOUND;
    *text = writeStoreText(*store.root(), path);
    // Text over the limit is refused because regImportFile would not take such a file back.
    return text->size() > kMaxStoreFileSize ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
}

}  // namespace detail

LONG regExportFile(HKEY root, LPCSTR key, LPCSTR path) noexcept {
    return detail::guarded([&]() -> DWORD {
        if (path == nullptr || *path == '\0') return ERROR_INVALID_PARAMETER;
        std::string text;
        if (DWORD err = detail::exportText(root, key, &text)) return err;
        const std::string target(path);
        // The temporary file lies beside the target, so the rename stays within one file system,
        // and the process id keeps two exporting processes apart. Unlike the store's own files, an
        // export gets mode 0666 less the umask, and no backup.
        return detail::replaceFile(target, target + ".tmp-" + std::to_string(getpid()), text, 0666,
                                   false, nullptr);
    });
}

}  // namespace win
