// Outside bytes pasted as the private clipboard block. A block that pastes
// must paint, and copying what was pasted must give a block that pastes the
// same records again.
#include <markup/mkp.h>
#include <win/clipboard.h>
#include <win/gdi.h>
#include <win/memory.h>
#include <win/user.h>

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>

#include "engine/clipboard.h"
#include "engine/handle.h"
#include "engine/record.h"
#include "engine/store.h"
#include "mkp_paste.h"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    mkpfuzz::startQt("fuzz_mkp_clip");
    using namespace mkp;
    const MKP_error_code made = ::MKP_annotation_create();
    if (made <= 0) return 0;
    const auto handle = MKP_annotation_handle(made);
    Annotation* ann = MKP_annotation_block(handle);
    mkpfuzz::putBlock(ann->clipboard_format, data, size);
    const MKP_error_code pasted = MKP_clip_paste(ann, win::HWND());
    const bool fits = MKP_clip_check(data, size) == MKP_SUCCESS;
    check(pasted != MKP_ERR_CLIPBOARD_CORRUPTED || !fits);
    if (pasted == MKP_SUCCESS) {
        mkpfuzz::paintAll(ann);
        // What was pasted is the selection: its copy pastes again.
        check(MKP_clip_copy_selected(ann) == MKP_SUCCESS);
        const MKP_error_code again = ::MKP_annotation_create();
        if (again > 0) {
            Annotation* other = MKP_annotation_block(MKP_annotation_handle(again));
            check(MKP_clip_paste(other, win::HWND()) == MKP_SUCCESS);
            ::MKP_annotation_destroy(MKP_annotation_handle(again));
        }
    }
    ::MKP_annotation_destroy(handle);
    return 0;
}
