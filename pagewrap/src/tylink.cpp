// Shortcut resolution through the shell-link object, and the host helpers:
// a memory copy and two instance handles.
#include <win/codepage.h>
#include <win/combase.h>
#include <win/error.h>
#include <win/module.h>
#include <win/objidl.h>
#include <win/shelllink.h>
#include <win/window.h>

#include <algorithm>
#include <climits>
#include <new>
#include <string>

#include "tyconv.h"

using namespace korvanta;

namespace {

// The target of a loaded and resolved link into target[0..size): the whole
// path and its terminator, or ERROR_INSUFFICIENT_BUFFER (and nothing
// written) when it does not fit, a cut path naming another file.
win::HRESULT targetPath(win::IShellLinkA* link, char* target, int32_t size, int32_t flags) {
    win::WIN32_FIND_DATAA find{};
    if (!target || size < 1) return link->GetPath(target, size, &find, win::DWORD(flags));
    // Room for one character more than the caller's buffer tells a path that
    // fits from one that was cut.
    const int64_t needed = std::min<int64_t>(int64_t(size) + 1, INT_MAX);
    std::string room;
    for (int64_t chars = std::min<int64_t>(needed, 1024);; chars = std::min(needed, chars * 2)) {
        room.assign(size_t(chars), '\0');
        const win::HRESULT hr = link->GetPath(room.data(), int(chars), &find, win::DWORD(flags));
        if (win::FAILED(hr)) return hr;
        const size_t length = std::strlen(room.c_str());
        if (length + 1 < size_t(chars) || chars == needed) {
            if (length >= size_t(size))
                return win::HRESULT_FROM_WIN32(win::ERROR_INSUFFICIENT_BUFFER);
            std::memcpy(target, room.c_str(), length + 1);
            return hr;
        }
    }
}

// Loads the shortcut file, resolves it and copies its target: the result of
// the last step that ran.
win::HRESULT resolveLink(win::IShellLinkA* link, win::IPersistFile* file, win::HWND window,
                         const char* path, char* target, int32_t size, int32_t pathFlags,
                         int32_t resolveFlags) {
    win::WCHAR wide[win::MAX_PATH];
    if (win::MultiByteToWideChar(win::CP_ACP, 0, path, -1, wide, int(win::MAX_PATH)) == 0)
        return win::HRESULT_FROM_WIN32(win::GetLastError());
    win::HRESULT hr = file->Load(wide, win::STGM_READ);
    if (win::FAILED(hr)) return hr;
    hr = link->Resolve(window, win::DWORD(resolveFlags));
    if (win::FAILED(hr)) return hr;
    return targetPath(link, target, size, pathFlags);
}

}  // namespace

/* The target of the shortcut file at path (a Windows shortcut, a desktop
   link entry or a symbolic link) into target, a buffer of size characters:
   a component result, 0 or above on success. A failure is the result of the
   step that failed (entering the component apartment, making the
   shell-link object, loading the file, resolving the link, or a target that
   does not fit the buffer) and leaves target empty. No user interface is
   shown. */
int32_t GetLinkInfo(win::HWND window, const char* path, char* target, int32_t size,
                    int32_t pathFlags, int32_t resolveFlags) {
    if (target && size > 0) target[0] = '\0';
    win::HRESULT hr = win::CoInitialize(nullptr);
    if (win::FAILED(hr)) return hr;
    win::IShellLinkA* link = nullptr;
    hr = win::CoCreateInstance(win::CLSID_ShellLink, nullptr, win::CLSCTX_INPROC_SERVER,
                               win::IID_IShellLinkA, reinterpret_cast<void**>(&link));
    if (win::SUCCEEDED(hr)) {
        win::IPersistFile* file = nullptr;
        hr = link->QueryInterface(win::IID_IPersistFile, reinterpret_cast<void**>(&file));
        if (win::SUCCEEDED(hr)) {
            try {
                hr = resolveLink(link, file, window, path, target, size, pathFlags, resolveFlags);
            } catch (const std::bad_alloc&) {
                hr = win::E_OUTOFMEMORY;
            }
            file->Release();
        }
        link->Release();
    }
    win::CoUninitialize();
    return hr;
}

/* Copies length bytes; overlapping ranges as through a buffer. */
void VBCopyData(const void* source, void* destination, int32_t length) {
    if (length > 0) std::memmove(destination, source, size_t(length));
}

/* The program's module handle. */
int32_t VBGetInstance(void) {
    return int32_t(win::ProgramModule().value);
}

/* The instance handle the window was created with; 0 for a bad window. */
int32_t VBGetWndInstance(win::HWND window) {
    return int32_t(win::GetWindowLongPtrA(window, win::GWLP_HINSTANCE));
}
