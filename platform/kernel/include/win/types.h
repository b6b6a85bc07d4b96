// Windows-shaped scalar types, records and handle types shared by every
// platform layer. Handles are 32-bit values (see <win/handles.h> for what the
// bits mean); each kind of handle is its own type, so passing a bitmap where
// a module is expected does not compile. A handle converts implicitly to the
// more general handle of its family (any handle to HANDLE, a bitmap to
// HGDIOBJ) and back only explicitly: HBITMAP(h.value).
#ifndef WIN_TYPES_H
#define WIN_TYPES_H

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace win {

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using INT = int32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using BOOL = int32_t;
using CHAR = char;
using SHORT = int16_t;
using USHORT = uint16_t;
using SIZE_T = size_t;
using INT_PTR = intptr_t;
using UINT_PTR = uintptr_t;
using LONG_PTR = intptr_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using COLORREF = uint32_t;  // 0x00BBGGRR
using LPSTR = char*;
using LPCSTR = const char*;
using LPVOID = void*;
using LPCVOID = const void*;
using LPBYTE = uint8_t*;
using LPDWORD = uint32_t*;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;
inline constexpr DWORD MAX_PATH = 260;

struct POINT {
    LONG x;
    LONG y;
};
struct SIZE {
    LONG cx;
    LONG cy;
};
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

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
    template <class Other>
    requires(std::is_base_of_v<Tag, Other> &&
             !std::is_same_v<Tag, Other>) constexpr Handle(Handle<Other> other)
        : value(other.value) {}

    constexpr explicit operator bool() const { return value != 0; }
    friend constexpr bool operator==(Handle, Handle) = default;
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
using HKEY = Handle<RegistryKeyTag>;

static_assert(sizeof(HGLOBAL) == 4 && std::is_trivially_copyable_v<HGLOBAL> &&
              std::is_standard_layout_v<HGLOBAL>);

// An exported routine as GetProcAddress hands it out; cast it to its real type
// (void (*)() casts to any function type without a warning).
using FARPROC = void (*)();

}  // namespace win

#endif
