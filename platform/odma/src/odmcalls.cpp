// The dispatcher: the provider module is loaded by the first registration
// and unloaded by the last unregistration; each call is forwarded with its
// texts copied through bounded buffers of the dispatcher's own.
#include <win/module.h>
#include <win/odma.h>
#include <win/registry.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace win {
namespace {

using RegisterAppFn = ODMSTATUS (*)(ODMHANDLE*, WORD, LPSTR, DWORD, LPVOID);
using UnRegisterAppFn = void (*)(ODMHANDLE);
using SelectDocFn = ODMSTATUS (*)(ODMHANDLE, LPSTR, LPDWORD);
using OpenDocFn = ODMSTATUS (*)(ODMHANDLE, DWORD, LPSTR, LPSTR);
using SaveDocFn = ODMSTATUS (*)(ODMHANDLE, LPSTR, LPSTR);
using CloseDocFn = ODMSTATUS (*)(ODMHANDLE, LPSTR, DWORD, DWORD, LPVOID, WORD);
using NewDocFn = ODMSTATUS (*)(ODMHANDLE, LPSTR, DWORD, LPSTR, LPSTR);
using SaveAsFn = ODMSTATUS (*)(ODMHANDLE, LPSTR, LPSTR, LPSTR, ODMSAVEASCALLBACK, LPVOID);
using ActivateFn = ODMSTATUS (*)(ODMHANDLE, WORD, LPSTR);

// The module and its nine entry points are filled and cleared together. The count covers
// successful registrations only, and the module stays loaded as long as it is above zero. Read and
// changed under the lock.
struct Provider {
    HMODULE module = nullptr;
    int registrations = 0;
    RegisterAppFn registerApp = nullptr;
    UnRegisterAppFn unRegisterApp = nullptr;
    SelectDocFn selectDoc = nullptr;
    OpenDocFn openDoc = nullptr;
    SaveDocFn saveDoc = nullptr;
    CloseDocFn closeDoc = nullptr;
    NewDocFn newDoc = nullptr;
    SaveAsFn saveAs = nullptr;
    ActivateFn activate = nullptr;
};

// Recursive: a provider's dialog may run a loop that calls again.
std::recursive_mutex lock;
Provider provider;

// The pointer's own type gives the cast, so each entry point gets the signature of its field.
// provider.module must already be set.
template <class Fn>
bool resolve(Fn& fn, const char* name) {
    fn = reinterpret_cast<Fn>(GetProcAddress(provider.module, name));
    return fn != nullptr;
}

// The whole record is reset, not just the module, so that no entry point is left pointing into
// unloaded code.
void unload() {
    if (provider.module) FreeLibrary(provider.module);
    provider = Provider{};
}

// Loads the configured provider with all nine calls; false when there is none.
bool load() {
    // Later registrations share the loaded module and do not read the registry again, so a changed
    // provider key takes effect only after an unload.
    if (provider.module) return true;
    char path[4096];
    LONG size = sizeof path;
    // A relative path is refused before any attempt to load it.
    if (RegQueryValueA(HKEY_LOCAL_MACHINE, odmProviderKey, path, &size) != ERROR_SUCCESS ||
        path[0] != '/')
        return false;
    provider.module = LoadLibraryA(path);
    if (!provider.module) return false;
    // Stops at the first missing name. The module is then unloaded below, so a provider with eight
    // of the nine calls counts as none.
    if (resolve(provider.registerApp, "ODMRegisterApp") &&
        resolve(provider.unRegisterApp, "ODMUnRegisterApp") &&
        resolve(provider.selectDoc, "ODMSelectDoc") && resolve(provider.openDoc, "ODMOpenDoc") &&
        resolve(provider.saveDoc, "ODMSaveDoc") && resolve(provider.closeDoc, "ODMCloseDoc") &&
        resolve(provider.newDoc, "ODMNewDoc") && resolve(provider.saveAs, "ODMSaveAs") &&
        resolve(provider.activate, "ODMActivate"))
        return true;
    unload();
    return false;
}

// A text handed to or filled by the provider: the caller's text (up to
// ODM_DOCID_MAX - 1 characters) in a buffer far larger than the calls
// allow, written back cut to the caller's ODM_DOCID_MAX characters.
class Text {
  public:
    explicit Text(LPSTR caller) : caller_(caller) {
        // The buffer starts zeroed, so the copy is terminated without a further step. strnlen
        // stops at 254 even if the caller's text has no terminator.
        if (caller_) std::memcpy(buffer_, caller_, strnlen(caller_, ODM_DOCID_MAX - 1));
    }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    // A null text stays null, so the provider can tell an omitted argument from an empty one.
    LPSTR get() { return caller_ ? buffer_ : nullptr; }
    void giveBack() {
        if (!caller_) return;
        // Bounds the strlen below even when the provider filled the buffer to its last byte.
        buffer_[sizeof buffer_ - 1] = '\0';
        // An answer of 300 characters is copied as 254, with the terminator at index 254, the last
        // of the caller's 255. The caller's buffer must have that full size, whatever text it held
        // before.
        const size_t length = std::min<size_t>(std::strlen(buffer_), ODM_DOCID_MAX - 1);
        std::memcpy(caller_, buffer_, length);
        caller_[length] = '\0';
    }

  private:
    LPSTR caller_;
    char buffer_[4 * 1024] = {};
};

}  // namespace

extern "C" {

ODMSTATUS ODMRegisterApp(ODMHANDLE* handle, WORD version, LPSTR appId, DWORD envData,
                         LPVOID reserved) {
    std::lock_guard guard(lock);
    // Cleared before loading, so a caller without a provider gets a null handle and not its old
    // value.
    if (handle) *handle = nullptr;
    if (!load()) return ODM_E_NODMS;
    Text app(appId);
    const ODMSTATUS status = provider.registerApp(handle, version, app.get(), envData, reserved);
    // A refused registration unloads the module only when no earlier one still uses it.
    if (status == ODM_SUCCESS)
        ++provider.registrations;
    else if (provider.registrations == 0)
        unload();
    return status;
}

void ODMUnRegisterApp(ODMHANDLE handle) {
    std::lock_guard guard(lock);
    // An unregistration too many is ignored. Without this test the entry point could be null and
    // the count would fall below zero.
    if (provider.registrations == 0) return;
    provider.unRegisterApp(handle);
    // The provider hears of the unregistration first, because its code may be gone after the
    // unload.
    if (--provider.registrations == 0) unload();
}

ODMSTATUS ODMSelectDoc(ODMHANDLE handle, LPSTR docId, LPDWORD flags) {
    std::lock_guard guard(lock);
    // Without a registration the entry points may be null, so each forwarded call tests the count
    // before using one.
    if (provider.registrations == 0) return ODM_E_NODMS;
    Text id(docId);
    const ODMSTATUS status = provider.selectDoc(handle, id.get(), flags);
    // Given back whatever the status, so a text that comes with a refusal reaches the caller too.
    id.giveBack();
    return status;
}

ODMSTATUS ODMOpenDoc(ODMHANDLE handle, DWORD flags, LPSTR docId, LPSTR docLocation) {
    std::lock_guard guard(lock);
    if (provider.registrations == 0) return ODM_E_NODMS;
    Text id(docId), location(docLocation);
    const ODMSTATUS status = provider.openDoc(handle, flags, id.get(), location.get());
    // Only the location is an answer here. Changes the provider makes to the document id stay in
    // the copy.
    location.giveBack();
    return status;
}

ODMSTATUS ODMSaveDoc(ODMHANDLE handle, LPSTR docId, LPSTR newDocId) {
    std::lock_guard guard(lock);
    if (provider.registrations == 0) return ODM_E_NODMS;
    Text id(docId), newId(newDocId);
    const ODMSTATUS status = provider.saveDoc(handle, id.get(), newId.get());
    // The old id is input and the new one is the answer, so only the new one is written back.
    newId.giveBack();
    return status;
}

ODMSTATUS ODMCloseDoc(ODMHANDLE handle, LPSTR docId, DWORD activeTime, DWORD pagesPrinted,
                      LPVOID sessionData, WORD dataLength) {
    std::lock_guard guard(lock);
    if (provider.registrations == 0) return ODM_E_NODMS;
    Text id(docId);
    // Nothing is given back, since the id is only input. The session data goes through as the
    // caller's own pointer.
    return provider.closeDoc(handle, id.get(), activeTime, pagesPrinted, sessionData, dataLength);
}

ODMSTATUS ODMNewDoc(ODMHANDLE handle, LPSTR docId, DWORD flags, LPSTR format, LPSTR docLocation) {
    std::lock_guard guard(lock);
    if (provider.registrations == 0) return ODM_E_NODMS;
    Text id(docId), type(format), location(docLocation);
    const ODMSTATUS status = provider.newDoc(handle, id.get(), flags, type.get(), location.get());
    // The new document's id is the answer. Format and location are passed in only.
    id.giveBack();
    return status;
}

ODMSTATUS ODMSaveAs(ODMHANDLE handle, LPSTR docId, LPSTR newDocId, LPSTR format,
                    ODMSAVEASCALLBACK callback, LPVOID instanceData) {
    std::lock_guard guard(lock);
    if (provider.registrations == 0) return ODM_E_NODMS;
    Text id(docId), newId(newDocId), type(format);
    const ODMSTATUS status =
        provider.saveAs(handle, id.get(), newId.get(), type.get(), callback, instanceData);
    // The id of the saved copy is the only text written back. The callback and its instance data
    // are forwarded untouched.
    newId.giveBack();
    return status;
}

ODMSTATUS ODMActivate(ODMHANDLE handle, WORD action, LPSTR docId) {
    std::lock_guard guard(lock);
    if (provider.registrations == 0) return ODM_E_NODMS;
    Text id(docId);
    return provider.activate(handle, action, id.get());
}

}  // extern "C"

}  // namespace win
