// The registry: keys and values under three roots, kept per user in a file
// store.
//
// Each root is one text file in the store folder: $QV_REGISTRY_DIR when set,
// else $XDG_CONFIG_HOME/quorvane/registry (XDG_CONFIG_HOME defaulting to
// ~/.config): "classes.reg" (HKEY_CLASSES_ROOT), "user.reg"
// (HKEY_CURRENT_USER) and "machine.reg" (HKEY_LOCAL_MACHINE). All three
// belong to the user; nothing is written system-wide.
//
// Names of keys and values compare without regard to letter case (by the
// ANSI code page) and keep the case they were created with; "/" is an
// ordinary character, "\" separates the components of a key path. Values keep
// their creation order (setting one again keeps its place); subkeys
// enumerate in the order of their names compared without case. Data are the
// caller's bytes whatever the type: a REG_SZ set without its terminator reads
// back without one.
//
// Changes are made in memory and committed to the file when the key handle
// that made them is closed (a close commits every pending change of its
// root), when a change is made directly through a root handle (at the end of
// that call), and at process exit. A commit takes the store's lock, reads the
// file again when another process replaced it (so changes of both survive),
// writes the whole file to a temporary file, flushes it, keeps the current
// file as "<name>.bak" and renames the new one over it. Every call reads the
// file again when it was replaced meanwhile. A damaged file is moved aside
// as "<name>.damaged-<time>" and the ".bak" generation taken when that one is
// whole (said through OutputDebugStringA).
//
// Limits: key name components 255 characters, paths 512 components, value
// names 16383 characters, data 1 MiB, a store file 64 MiB; calls beyond them
// fail with ERROR_INVALID_PARAMETER.
//
// Results are the error codes of <win/error.h>: ERROR_SUCCESS,
// ERROR_FILE_NOT_FOUND (no such key or value), ERROR_ACCESS_DENIED (a handle
// without the access, or a key with subkeys to delete), ERROR_INVALID_HANDLE
// (a value that names no open key: never issued, closed, or another kind of
// handle), ERROR_INVALID_PARAMETER, ERROR_MORE_DATA (a buffer too small),
// ERROR_NO_MORE_ITEMS (an index past the end) and ERROR_KEY_DELETED (the key
// was deleted through another handle or by another process: every call but
// RegCloseKey). A commit that cannot write the store answers the error of
// the file system (ERROR_ACCESS_DENIED, ERROR_DISK_FULL, ...) and keeps the
// changes pending for the next commit. All calls may be made from any
// thread.
#ifndef WIN_REGISTRY_H
#define WIN_REGISTRY_H

#include <win/error.h>
#include <win/types.h>

namespace win {

using REGSAM = DWORD;
struct SECURITY_ATTRIBUTES;

// The predefined roots. They are always open: closing one succeeds and
// changes nothing.
inline constexpr HKEY HKEY_CLASSES_ROOT = HKEY(0x80000000u);
inline constexpr HKEY HKEY_CURRENT_USER = HKEY(0x80000001u);
inline constexpr HKEY HKEY_LOCAL_MACHINE = HKEY(0x80000002u);

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;

// Access rights of a key handle. A handle refuses what its rights do not
// allow with ERROR_ACCESS_DENIED: reading values and key information needs
// KEY_QUERY_VALUE, setting and deleting values KEY_SET_VALUE, creating and
// deleting subkeys KEY_CREATE_SUB_KEY, enumerating subkeys
// KEY_ENUMERATE_SUB_KEYS.
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_EXECUTE = KEY_READ;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;
inline constexpr REGSAM MAXIMUM_ALLOWED = 0x02000000;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Opens the subkey (a path below key; null or "" opens key itself again)
// with the rights asked for and answers its new handle in *result (0 on
// failure). options must be 0. Never creates anything.
LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, HKEY* result) noexcept;
// RegOpenKeyExA with every right; a null or "" subkey answers key itself.
LONG RegOpenKeyA(HKEY key, LPCSTR subKey, HKEY* result) noexcept;
// Opens the subkey, creating every missing component of its path (which
// needs KEY_CREATE_SUB_KEY on key), and answers its handle with the rights
// asked for. *disposition (when not null) becomes REG_CREATED_NEW_KEY or
// REG_OPENED_EXISTING_KEY. reserved must be 0 and options
// REG_OPTION_NON_VOLATILE; the class text and security attributes are not
// kept. The creation is committed when the new handle is closed.
LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options,
                     REGSAM access, const SECURITY_ATTRIBUTES* security, HKEY* result,
                     LPDWORD disposition) noexcept;
// RegCreateKeyExA with every right; a null or "" subkey answers key itself.
LONG RegCreateKeyA(HKEY key, LPCSTR subKey, HKEY* result) noexcept;
// Closes a key handle and commits the pending changes of its root when it
// made any (answering the commit's error when that fails; the handle is
// closed all the same).
LONG RegCloseKey(HKEY key) noexcept;
// Deletes the subkey (a path below key; "" is key itself) when it has no
// subkeys of its own: ERROR_ACCESS_DENIED when it has, and for a root. A
// null subkey is ERROR_INVALID_PARAMETER.
LONG RegDeleteKeyA(HKEY key, LPCSTR subKey) noexcept;

// Reads a value (null or "" names the default value). *type (when not null)
// gets its type. With data null, *size (when not null) gets the size of the
// data. Otherwise *size holds the buffer's size: when the data fit they are
// copied and *size becomes their size; when they do not, the buffer is left
// alone, *size becomes the size needed and the answer is ERROR_MORE_DATA.
// reserved must be null; data without size is ERROR_INVALID_PARAMETER.
LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                      LPDWORD size) noexcept;
// Sets a value (null or "" names the default value) to the size bytes of
// data as the given type. reserved is ignored; data may be null only with
// size 0.
LONG RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD size) noexcept;
// Reads the default value of the subkey (null or "" is key itself) as text:
// the data up to their first NUL, with a terminator, "" when the key has no
// default value. *size as for RegQueryValueExA, counting the terminator.
LONG RegQueryValueA(HKEY key, LPCSTR subKey, LPSTR data, LONG* size) noexcept;
// Sets the default value of the subkey (created when missing; null or "" is
// key itself) to the text with its terminator. type must be REG_SZ; size is
// ignored.
LONG RegSetValueA(HKEY key, LPCSTR subKey, DWORD type, LPCSTR data, DWORD size) noexcept;
// Deletes a value (null or "" names the default value); the key and its other
// values stay.
LONG RegDeleteValueA(HKEY key, LPCSTR name) noexcept;

// The value at an index (0 the first, in creation order). *nameSize holds the
// name buffer's size in characters and becomes the name's length without its
// terminator. A name that does not fit, or data that do not fit the data
// buffer (*dataSize then gets the size needed), answer ERROR_MORE_DATA and
// leave the buffers alone. type, data and dataSize as for RegQueryValueExA.
LONG RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved,
                   LPDWORD type, LPBYTE data, LPDWORD dataSize) noexcept;
// The subkey at an index, in the order of the names compared without case.
// *nameSize as for RegEnumValueA. The class, when asked for, is "" (a class
// buffer of size 0 answers ERROR_MORE_DATA); the last write time is not kept
// and reads as 0.
LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved,
                   LPSTR keyClass, LPDWORD classSize, FILETIME* lastWrite) noexcept;
// RegEnumKeyExA into a buffer of size characters.
LONG RegEnumKeyA(HKEY key, DWORD index, LPSTR name, DWORD size) noexcept;
// Counts and longest lengths of a key's subkeys and values (names in
// characters without terminator, data in bytes); every pointer may be null.
// The class is "", the security descriptor size and last write time 0.
LONG RegQueryInfoKeyA(HKEY key, LPSTR keyClass, LPDWORD classSize, LPDWORD reserved,
                      LPDWORD subKeys, LPDWORD maxSubKeyLength, LPDWORD maxClassLength,
                      LPDWORD values, LPDWORD maxValueNameLength, LPDWORD maxValueSize,
                      LPDWORD securityDescriptorSize, FILETIME* lastWrite) noexcept;

// The root a text names: its handle as a signed or unsigned 32-bit decimal
// number ("-2147483647" and "2147483649" are HKEY_CURRENT_USER) or its name
// ("HKEY_CURRENT_USER", letter case aside). A null handle for anything else.
HKEY regRootFromText(LPCSTR text) noexcept;

// Merges a file in the store's own format into a root: every key of the file
// is created and every value set (existing values of the root stay unless the
// file sets them), committed at once. ERROR_INVALID_HANDLE for a key that is
// not a root, ERROR_FILE_NOT_FOUND for a missing file, ERROR_BAD_FORMAT for a
// file that does not read whole (nothing is imported), ERROR_INVALID_PARAMETER
// for a null path.
LONG regImportFile(HKEY root, LPCSTR path) noexcept;
// Writes the key (a path below the root; null or "" is the whole root) and
// everything below it to a file in the store's own format, its paths given
// from the root, so that importing it puts everything back in place. The file
// is replaced as a whole (a temporary file beside it renamed over it).
// ERROR_FILE_NOT_FOUND for a missing key; file system errors as they come.
LONG regExportFile(HKEY root, LPCSTR key, LPCSTR path) noexcept;

}  // namespace win

#endif
