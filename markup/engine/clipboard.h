// Deleting objects with undo, and copy, cut and paste through the private
// clipboard format: a 256-byte header, then per object its record and the
// text, font and packed DIB it names.
#ifndef MARKUP_ENGINE_CLIPBOARD_H
#define MARKUP_ENGINE_CLIPBOARD_H

#include <markup/mkp.h>
#include <win/types.h>

#include <cstdint>

namespace mkp {

struct Annotation;

inline constexpr uint32_t kClipHeaderSize = 256;
inline constexpr uint32_t kClipVersion = 0x00010000;

// 0 (also with nothing selected: nothing is recorded).
MKP_error_code MKP_clip_delete_selected(Annotation* ann, win::HWND host) noexcept;
// 0, or -32 for an unknown id.
MKP_error_code MKP_clip_delete_one(Annotation* ann, win::HWND host, uint32_t id) noexcept;
// 0, -1, or -17 when the clipboard cannot be opened.
MKP_error_code MKP_clip_copy_selected(Annotation* ann) noexcept;
MKP_error_code MKP_clip_copy_one(Annotation* ann, uint32_t id) noexcept;
// The copy's error, else 0 once deleted.
MKP_error_code MKP_clip_cut_selected(Annotation* ann, win::HWND host) noexcept;
MKP_error_code MKP_clip_cut_one(Annotation* ann, win::HWND host, uint32_t id) noexcept;
// 0, -1, -17, -18 when the format is not on the clipboard, -19 for a block
// that is not one of ours or does not fit its size (nothing pasted), or the
// store's error.
MKP_error_code MKP_clip_paste(Annotation* ann, win::HWND host) noexcept;
// 1 when the private format is on the clipboard, else 0.
int MKP_clip_paste_available(Annotation* ann) noexcept;

// Whether a block of `size` bytes is one to paste: our magic (-19 when not),
// and every entry inside the block (-19 when not); 0 when it is.
MKP_error_code MKP_clip_check(const uint8_t* block, size_t size) noexcept;

}  // namespace mkp

#endif
