// Component creation: the apartment, class objects of registered modules and
// of the platform's built-in classes, class identifiers and ProgIDs, task
// memory.
//
// In-process only, one apartment: the thread that calls CoInitialize first
// (the user-interface thread) until its last CoUninitialize. A registered
// class lives in a module named by the InprocServer32 default value under
// HKEY_CLASSES_ROOT\CLSID\{clsid}, an absolute path, loaded through the
// kernel's module loader and asked by its export DllGetClassObject; a
// module stays loaded until CoFreeUnusedLibraries finds that its
// DllCanUnloadNow answers S_OK (or the apartment ends).
#ifndef WIN_COMBASE_H
#define WIN_COMBASE_H

#include <win/comtypes.h>

namespace win {

inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
inline constexpr DWORD COINIT_MULTITHREADED = 0x0;
inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
inline constexpr DWORD CLSCTX_ALL = 0x17;

// Enters the apartment: S_OK the first time on the thread, S_FALSE for each
// further call (each wants its CoUninitialize). RPC_E_WRONG_THREAD on a
// thread other than the apartment's while it lives; RPC_E_CHANGED_MODE for
// COINIT_MULTITHREADED (there is one single-threaded apartment).
HRESULT CoInitialize(LPVOID reserved) noexcept;
HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit) noexcept;
// Leaves the apartment; the last call of its thread ends it and unloads the
// modules whose DllCanUnloadNow answers S_OK.
void CoUninitialize() noexcept;

// The class object of a class, asked for by interface: a built-in class
// (below) first, else the registered module's DllGetClassObject. Only
// in-process contexts are served (CLASS_E_CLASSNOTAVAILABLE otherwise).
// REGDB_E_CLASSNOTREG when the class has no InprocServer32 entry;
// CO_E_DLLNOTFOUND when the entry is not an absolute path or the module
// does not load; CO_E_ERRORINDLL when it has no DllGetClassObject;
// CO_E_NOTINITIALIZED outside the apartment; else the module's answer.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, LPVOID serverInfo, REFIID iid,
                         LPVOID* object) noexcept;
// A new object of the class through its class object (IClassFactory). An
// outer object is refused (CLASS_E_NOAGGREGATION). *object is null on
// failure.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
                         LPVOID* object) noexcept;
// Unloads every module loaded for classes whose DllCanUnloadNow answers S_OK.
void CoFreeUnusedLibraries() noexcept;

// Built-in classes: objects of the platform itself, created without any
// registry entry. create answers a new object by interface (as
// IClassFactory::CreateInstance does). Registration is for the life of the
// process (from static initialisation of the layer that owns the class);
// a second registration of a class identifier answers FALSE and changes
// nothing.
using BuiltInCreate = HRESULT (*)(REFIID iid, void** object);
BOOL comAddBuiltInClass(REFCLSID clsid, LPCSTR progId, BuiltInCreate create) noexcept;

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (hex digits either case) into a
// GUID; CO_E_CLASSSTRING for anything else (*clsid then GUID_NULL).
HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid) noexcept;
HRESULT IIDFromString(LPCOLESTR text, IID* iid) noexcept;
// The same from ANSI text; FALSE for a malformed one.
BOOL guidFromText(LPCSTR text, GUID* guid) noexcept;
// The braced upper-case form into a task-memory string (CoTaskMemFree);
// E_OUTOFMEMORY.
HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text) noexcept;
HRESULT StringFromIID(REFIID iid, LPOLESTR* text) noexcept;
// The braced form into a buffer; the characters written with the
// terminator (39), or 0 when the buffer is smaller.
int StringFromGUID2(REFGUID guid, LPOLESTR text, int size) noexcept;
// The braced form as 38 ANSI characters and a terminator into text[39].
void guidToText(REFGUID guid, char text[39]) noexcept;
// The class of a ProgID: a built-in class's, else the CLSID default value of
// HKEY_CLASSES_ROOT\<ProgID>. CO_E_CLASSSTRING when there is none (or it
// does not read as a GUID).
HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid) noexcept;
HRESULT clsidFromProgIdA(LPCSTR progId, CLSID* clsid) noexcept;
// The ProgID of a class into a task-memory string: a built-in class's, else
// the ProgID default value under its CLSID key; REGDB_E_CLASSNOTREG.
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId) noexcept;

// Task memory, for blocks that pass from callee to caller. CoTaskMemAlloc
// answers null when memory runs out; CoTaskMemFree takes null.
LPVOID CoTaskMemAlloc(SIZE_T bytes) noexcept;
LPVOID CoTaskMemRealloc(LPVOID block, SIZE_T bytes) noexcept;
void CoTaskMemFree(LPVOID block) noexcept;

}  // namespace win

#endif
