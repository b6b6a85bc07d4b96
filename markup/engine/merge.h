// Metafile export and merging into the page image: both paint every object
// at page resolution (device units are pixels of the page image), with the
// virtual size set back to what it was afterwards, an unset one as unset.
#ifndef MARKUP_ENGINE_MERGE_H
#define MARKUP_ENGINE_MERGE_H

#include <markup/mkp.h>
#include <win/types.h>

namespace mkp {

struct Annotation;

// Paints every object (no selection frames) into dc at page resolution.
void MKP_render_page(Annotation* ann, win::HDC dc) noexcept;

// A metafile file of the page: 0, or -20 when it cannot be made or closed.
MKP_error_code MKP_wmf_save(Annotation* ann, const char* name) noexcept;
// The page as a CF_METAFILEPICT picture on the clipboard (mapping mode 1,
// extents the physical size): 0, -1, -17, -20.
MKP_error_code MKP_wmf_copy(Annotation* ann) noexcept;
// Paints every object into the background image: 0; -42 without one; -23
// for a DIB the section cannot take or that exceeds its global block; -24
// for a DDB that is not a bitmap; -1 when no memory DC can be had.
MKP_error_code MKP_merge(Annotation* ann) noexcept;

}  // namespace mkp

#endif
