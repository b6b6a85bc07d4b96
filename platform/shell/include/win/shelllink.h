// The shell-link object: a shortcut loaded from a file, resolved and asked
// for its target.
//
// Load takes a freedesktop link file (a ".desktop" entry of Type=Link whose
// URL is a file: URL), a symbolic link, or a Windows shortcut file (its
// local base path, else its relative path against the link's folder; a
// drive path "C:\a\b" becomes "/a/b"). The object is a built-in class,
// created by CoCreateInstance(CLSID_ShellLink, ..., IID_IShellLinkA).
#ifndef WIN_SHELLLINK_H
#define WIN_SHELLLINK_H

#include <win/comtypes.h>
#include <win/objidl.h>

namespace win {

inline constexpr CLSID CLSID_ShellLink = {0x00021401, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IShellLinkA = {0x000214EE, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Resolve flags: no user interface; any match.
inline constexpr DWORD SLR_NO_UI = 0x1;
inline constexpr DWORD SLR_ANY_MATCH = 0x2;
// GetPath flags (the target here is always a plain path).
inline constexpr DWORD SLGP_SHORTPATH = 0x1;
inline constexpr DWORD SLGP_UNCPRIORITY = 0x2;
inline constexpr DWORD SLGP_RAWPATH = 0x4;

struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
};

struct IShellLinkA : IUnknown {
    // The target into file[0..size): cut to size - 1 characters and a
    // terminator. S_FALSE and "" when nothing is loaded; E_INVALIDARG for a
    // null buffer or a size below 1. find (when given) is cleared and gets
    // the target's last name.
    virtual HRESULT GetPath(LPSTR file, int size, WIN32_FIND_DATAA* find, DWORD flags) = 0;
    virtual HRESULT GetIDList(LPVOID* idList) = 0;
    virtual HRESULT SetIDList(LPCVOID idList) = 0;
    virtual HRESULT GetDescription(LPSTR name, int size) = 0;
    virtual HRESULT SetDescription(LPCSTR name) = 0;
    virtual HRESULT GetWorkingDirectory(LPSTR dir, int size) = 0;
    virtual HRESULT SetWorkingDirectory(LPCSTR dir) = 0;
    virtual HRESULT GetArguments(LPSTR args, int size) = 0;
    virtual HRESULT SetArguments(LPCSTR args) = 0;
    virtual HRESULT GetHotkey(WORD* hotkey) = 0;
    virtual HRESULT SetHotkey(WORD hotkey) = 0;
    virtual HRESULT GetShowCmd(int* show) = 0;
    virtual HRESULT SetShowCmd(int show) = 0;
    virtual HRESULT GetIconLocation(LPSTR path, int size, int* index) = 0;
    virtual HRESULT SetIconLocation(LPCSTR path, int index) = 0;
    virtual HRESULT SetRelativePath(LPCSTR path, DWORD reserved) = 0;
    // S_OK when the loaded target exists; HRESULT_FROM_WIN32
    // (ERROR_FILE_NOT_FOUND) when it does not or nothing is loaded. No user
    // interface is shown, whatever the flags.
    virtual HRESULT Resolve(HWND window, DWORD flags) = 0;
    virtual HRESULT SetPath(LPCSTR file) = 0;

  protected:
    ~IShellLinkA() = default;
};

}  // namespace win

#endif
