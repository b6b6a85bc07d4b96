// Converters for clipboard formats whose data is a GDI object rather than a
// plain block of bytes (CF_METAFILEPICT: a block naming a metafile;
// CF_ENHMETAFILE: an enhanced metafile). The layer that makes those objects
// registers one per format; the clipboard uses it to check the handle given
// to SetClipboardData, to offer the data to other programs in their forms
// (image/svg+xml, image/png, ...) and to release the handle when it lets the
// data go. A format without a converter cannot be set.
#ifndef WIN_CLIPCONVERT_H
#define WIN_CLIPCONVERT_H

#include <win/types.h>

namespace win {

// Called by render once per form offered: the MIME type and its bytes.
using ClipboardEmit = void (*)(void* context, const char* mimeType, const void* bytes, SIZE_T size);

struct ClipboardConverter {
    // TRUE when the handle holds data of the format.
    BOOL (*accept)(UINT format, HANDLE data) noexcept;
    // Writes the forms other programs read, while SetClipboardData runs.
    void (*render)(UINT format, HANDLE data, ClipboardEmit out, void* context) noexcept;
    // Frees the handle (and what it names): the clipboard is emptied or
    // another program's data replaced it.
    void (*release)(UINT format, HANDLE data) noexcept;
};

// Registers (or with null removes) the converter of a format; the record
// must stay valid while registered. FALSE for format 0.
BOOL SetClipboardConverter(UINT format, const ClipboardConverter* converter) noexcept;
// The registered converter, or null.
const ClipboardConverter* GetClipboardConverter(UINT format) noexcept;

}  // namespace win

#endif
