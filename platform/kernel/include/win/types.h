/* Windows-shaped scalar types, records and handle types shared by every
   platform layer. Handles are 32-bit values (see <win/handles.h> for what
   the bits mean).

   In C++ everything lives in namespace win and each kind of handle is its
   own type, so passing a bitmap where a module is expected does not
   compile. A handle converts implicitly to the more general handle of its
   family (any handle to HANDLE, a bitmap to HGDIOBJ) and back only
   explicitly: HBITMAP(h.value).

   In C (C11) the same names are global and every handle is its plain 32-bit
   value; the records have the same layout and handles are passed the same
   way, so C and C++ callers share the libraries. Headers written for both
   name these types WIN_TYPE(RECT), WIN_TYPE(HDC): win::RECT in C++, RECT
   in C. */
#ifndef WIN_TYPES_H
#define WIN_TYPES_H

#ifdef __cplusplus
#include <cstddef>
#include <cstdint>
#include <type_traits>
#define WIN_TYPE(name) win::name
namespace win {
#else
#include <stddef.h>
#include <stdint.h>
#define WIN_TYPE(name) name
#endif

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef uint32_t UINT;
typedef int32_t INT;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int32_t BOOL;
typedef char CHAR;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef size_t SIZE_T;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef uint32_t COLORREF; /* 0x00BBGGRR */
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef uint8_t* LPBYTE;
typedef uint32_t* LPDWORD;

typedef struct POINT {
    LONG x;
    LONG y;
} POINT;
typedef struct SIZE {
    LONG cx;
    LONG cy;
} SIZE;
typedef struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT;
/* 100-nanosecond intervals since 1601-01-01, in two halves. */
typedef struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
} FILETIME;

/* An exported routine as GetProcAddress hands it out; cast it to its real
   type (void (*)() casts to any function type without a warning). */
typedef void (*FARPROC)(void);

#ifdef __cplusplus

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;
inline constexpr DWORD MAX_PATH = 260;

// Tags name the kind of a handle type. A tag derived from another makes its
// handles convert to the other's handles (HBITMAP -> HGDIOBJ -> HANDLE).
struct AnyHandleTag {};

template <class Tag>
struct Handle {
    uint32_t value = 0;

    constexpr Handle() = default;
    // Accepts NULL, 0 and nullptr.
    constexpr Handle(std::nullptr_t) {}
    constexpr explicit Handle(uint32_t v) : value(v) {}
    template <
        class Other,
        std::enable_if_t<std::is_base_of_v<Tag, Other> && !std::is_same_v<Tag, Other>, int> = 0>
    constexpr Handle(Handle<Other> other) : value(other.value) {}

    constexpr explicit operator bool() const { return value != 0; }
    friend constexpr bool operator==(Handle a, Handle b) { return a.value == b.value; }
    friend constexpr bool operator!=(Handle a, Handle b) { return a.value != b.value; }
};

struct GlobalMemoryTag : AnyHandleTag {};
struct ModuleTag : AnyHandleTag {};
struct WindowTag : AnyHandleTag {};
struct MenuTag : AnyHandleTag {};
struct CursorTag : AnyHandleTag {};
struct IconTag : AnyHandleTag {};
struct DeviceContextTag : AnyHandleTag {};
struct GdiObjectTag : AnyHandleTag {};
struct BitmapTag : GdiObjectTag {};
struct PaletteTag : GdiObjectTag {};
struct PenTag : GdiObjectTag {};
struct BrushTag : GdiObjectTag {};
struct FontTag : GdiObjectTag {};
struct RegionTag : GdiObjectTag {};
struct MetafileTag : AnyHandleTag {};
struct EnhMetafileTag : AnyHandleTag {};
struct RegistryKeyTag : AnyHandleTag {};

using HANDLE = Handle<AnyHandleTag>;
using HGLOBAL = Handle<GlobalMemoryTag>;
using HMODULE = Handle<ModuleTag>;
using HINSTANCE = HMODULE;
using HWND = Handle<WindowTag>;
using HMENU = Handle<MenuTag>;
using HCURSOR = Handle<CursorTag>;
using HICON = Handle<IconTag>;
using HDC = Handle<DeviceContextTag>;
using HGDIOBJ = Handle<GdiObjectTag>;
using HBITMAP = Handle<BitmapTag>;
using HPALETTE = Handle<PaletteTag>;
using HPEN = Handle<PenTag>;
using HBRUSH = Handle<BrushTag>;
using HFONT = Handle<FontTag>;
using HRGN = Handle<RegionTag>;
using HMETAFILE = Handle<MetafileTag>;
using HENHMETAFILE = Handle<EnhMetafileTag>;
using HKEY = Handle<RegistryKeyTag>;

// Passed and returned exactly as the plain 32-bit value C callers use.
static_assert(sizeof(HGLOBAL) == 4 && alignof(HGLOBAL) == 4 &&
              std::is_trivially_copyable_v<HGLOBAL> && std::is_standard_layout_v<HGLOBAL> &&
              std::is_trivially_destructible_v<HGLOBAL>);

}  // namespace win

#else

#define TRUE 1
#define FALSE 0
#define MAX_PATH 260

typedef uint32_t HANDLE;
typedef uint32_t HGLOBAL;
typedef uint32_t HMODULE;
typedef uint32_t HINSTANCE;
typedef uint32_t HWND;
typedef uint32_t HMENU;
typedef uint32_t HCURSOR;
typedef uint32_t HICON;
typedef uint32_t HDC;
typedef uint32_t HGDIOBJ;
typedef uint32_t HBITMAP;
typedef uint32_t HPALETTE;
typedef uint32_t HPEN;
typedef uint32_t HBRUSH;
typedef uint32_t HFONT;
typedef uint32_t HRGN;
typedef uint32_t HMETAFILE;
typedef uint32_t HENHMETAFILE;
typedef uint32_t HKEY;

#endif

#endif
