// Reading dialog templates (dlgtemplate.cpp): the checked form of a
// template's bytes that the dialog manager builds its windows from.
#ifndef USER_DLGTEMPLATE_READ_H
#define USER_DLGTEMPLATE_READ_H

#include <win/dlgtemplate.h>

#include <cstddef>
#include <string>
#include <vector>

namespace win::user {

// A menu, class or text field: an ordinal, or ANSI text.
struct TemplateField {
    bool ordinal = false;
    WORD number = 0;
    std::string text;
};

struct DialogItemSpec {
    DWORD style = 0, exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    WORD id = 0;
    std::string className;  // the class name (an atom read as its class's name)
    TemplateField text;
    const unsigned char* data = nullptr;  // creation data, its size word first
    size_t dataSize = 0;
};

struct DialogSpec {
    DWORD style = 0, exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    TemplateField menu, className;  // className empty: the dialog class
    std::string caption;
    bool hasFont = false;
    WORD pointSize = 0;
    std::string face;
    std::vector<DialogItemSpec> items;
};

// Reads a template of `size` bytes. False (nothing read outside the bytes)
// for a template that ends early, holds more items than fit, a text without
// its terminator, a size above 32767 units or an unknown class atom.
bool readDialogTemplate(const void* bytes, size_t size, DialogSpec* out) noexcept;

// The size of a template a DialogTemplate holds or a resource the dialog
// calls loaded; false for other memory.
bool knownTemplateSize(const void* bytes, size_t* size) noexcept;
// Registers (or drops) the bytes of a template whose size is known.
void noteTemplate(const void* bytes, size_t size, bool known) noexcept;

}  // namespace win::user

#endif
