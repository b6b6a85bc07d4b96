// Dialog templates in memory (RT_DIALOG resources), and a builder that makes
// one from a C++ table.
//
// Layout, little-endian, sizes in bytes:
// - DLGTEMPLATE (18): style, extended style (DWORD each), item count (WORD),
//   x, y, cx, cy (signed WORDs, dialog units; cx and cy the client area);
// - the menu, the window class and the caption, each an array of 16-bit
//   words: 0 for none (the dialog class for the class), 0xFFFF and an
//   ordinal, or UTF-16 characters up to a 0 word (the caption: the
//   characters and the 0 word);
// - with DS_SETFONT: the point size (WORD) and the face name (UTF-16 up to a
//   0 word);
// - the items, each at the next multiple of 4 bytes from the template's
//   start: DLGITEMTEMPLATE (18): style, extended style, x, y, cx, cy, id
//   (WORD); the class (0xFFFF and an atom: 0x0080 Button, 0x0081 Edit,
//   0x0082 Static, 0x0083 ListBox, 0x0084 ScrollBar, 0x0085 ComboBox; or a
//   class name in UTF-16 up to a 0 word); the text (0xFFFF and an ordinal,
//   such as the icon of an SS_ICON static, or UTF-16 up to a 0 word); the
//   creation data: a WORD count of its bytes including that word (0: none),
//   handed to the control's WM_CREATE as lpCreateParams.
// Sizes (cx, cy) above 32767 units and other atoms are refused. Texts are
// ANSI in the calls; the template holds them as UTF-16.
#ifndef WIN_DLGTEMPLATE_H
#define WIN_DLGTEMPLATE_H

#include <win/types.h>

#include <cstddef>
#include <initializer_list>
#include <vector>

namespace win {

// Dialog styles (with the WS_ styles of <win/window.h>).
inline constexpr DWORD DS_ABSALIGN = 0x0001;  // x, y are screen coordinates
inline constexpr DWORD DS_SETFONT = 0x0040;
inline constexpr DWORD DS_MODALFRAME = 0x0080;
inline constexpr DWORD DS_CONTROL = 0x0400;  // a child dialog inside another
inline constexpr DWORD DS_CENTER = 0x0800;
inline constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000;

#pragma pack(push, 2)
struct DLGTEMPLATE {
    DWORD style;
    DWORD dwExtendedStyle;
    WORD cdit;
    SHORT x;
    SHORT y;
    SHORT cx;
    SHORT cy;
};
struct DLGITEMTEMPLATE {
    DWORD style;
    DWORD dwExtendedStyle;
    SHORT x;
    SHORT y;
    SHORT cx;
    SHORT cy;
    WORD id;
};
#pragma pack(pop)
static_assert(sizeof(DLGTEMPLATE) == 18 && sizeof(DLGITEMTEMPLATE) == 18);

// The class atoms of the standard controls in templates.
inline constexpr WORD kDialogButton = 0x0080;
inline constexpr WORD kDialogEdit = 0x0081;
inline constexpr WORD kDialogStatic = 0x0082;
inline constexpr WORD kDialogListBox = 0x0083;
inline constexpr WORD kDialogScrollBar = 0x0084;
inline constexpr WORD kDialogComboBox = 0x0085;

// One control of a built template. `className` is a class name ("Button",
// "Edit", "Static", "ListBox", "ScrollBar" and "ComboBox" are written as
// their atoms); `text` may be MAKEINTRESOURCEA(n) for an ordinal (the icon
// of an SS_ICON static). The id -1 is written as 0xFFFF.
struct DialogItem {
    LPCSTR className;
    int id;
    LPCSTR text;
    DWORD style;
    int x, y, cx, cy;
    DWORD exStyle = 0;
};

// The dialog itself; with a face the template gets DS_SETFONT.
struct DialogHeader {
    DWORD style;
    int x, y, cx, cy;
    LPCSTR caption = "";
    LPCSTR face = nullptr;
    WORD pointSize = 8;
    DWORD exStyle = 0;
    LPCSTR className = nullptr;  // the dialog class when null
};

// A template built from a table, for a module's resource table or for the
// Indirect calls:
//
//   const win::DialogTemplate kPrinting(
//       {WS_POPUP | WS_CAPTION | DS_MODALFRAME, 6, 18, 149, 96, "", "MS Sans Serif", 8},
//       {{"Static", -1, "Printing", WS_CHILD | WS_VISIBLE | SS_CENTER, 8, 9, 133, 8}, ...});
//   const win::ResourceEntry kResources[] = {
//       {win::RT_DIALOG, 10000, kPrinting.data(), kPrinting.size()}};
//
// (the template must be defined before the table that names its bytes).
// While it lives, DialogBoxIndirectParamA and CreateDialogIndirectParamA
// know its size. An empty template (size 0) stands for a table that could
// not be written (no memory, more than 65535 items).
class DialogTemplate {
  public:
    DialogTemplate(const DialogHeader& header, std::initializer_list<DialogItem> items) noexcept;
    ~DialogTemplate();
    DialogTemplate(const DialogTemplate&) = delete;
    DialogTemplate& operator=(const DialogTemplate&) = delete;

    const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(bytes_.data()); }
    const void* data() const { return bytes_.data(); }
    DWORD size() const { return static_cast<DWORD>(bytes_.size()); }

  private:
    std::vector<unsigned char> bytes_;
};

}  // namespace win

#endif
