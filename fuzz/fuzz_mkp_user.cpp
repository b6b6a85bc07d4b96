// Outside bytes pasted as the private clipboard block into an annotation
// with a type of the annotation control registered (code 4097): its records
// come from the block, so every operation of the type reads them.
#include <markup/mkp.h>
#include <win/clipboard.h>
#include <win/gdi.h>
#include <win/memory.h>
#include <win/user.h>

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "control/mkpctrl.h"
#include "engine/clipboard.h"
#include "engine/handle.h"
#include "engine/store.h"
#include "mkp_paste.h"

namespace {

int32_t collect(MKP_annotation_handle, uint32_t id, uint16_t, uintptr_t user) {
    reinterpret_cast<std::vector<uint32_t>*>(user)->push_back(id);
    return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    mkpfuzz::startQt("fuzz_mkp_user");
    using namespace mkp;
    const MKP_error_code made = ::MKP_annotation_create();
    if (made <= 0) return 0;
    const auto handle = MKP_annotation_handle(made);
    Annotation* ann = MKP_annotation_block(handle);
    MKP_user_object_type type;
    MKP_user_type_fill(&type, 4097);
    ::MKP_annotation_user_object_add(handle, &type);
    mkpfuzz::putBlock(ann->clipboard_format, data, size);
    if (MKP_clip_paste(ann, win::HWND()) == MKP_SUCCESS) {
        mkpfuzz::paintAll(ann);
        std::vector<uint32_t> ids;
        ::MKP_annotation_enumerate(handle, &collect, reinterpret_cast<uintptr_t>(&ids));
        for (uint32_t id : ids) {
            MKP_store_hit_test(ann, {10, 10});
            MKP_store_mirror(ann, id, 40);
            for (uint16_t attribute = 1; attribute <= 9; ++attribute) {
                uintptr_t value = 0;
                MKP_store_attribute_get(ann, id, attribute, &value);
            }
        }
    }
    ::MKP_annotation_destroy(handle);
    return 0;
}
