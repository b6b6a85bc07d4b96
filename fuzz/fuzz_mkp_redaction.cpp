// Redactions burnt into a packed DIB from outside bytes, given by global
// handle so that its header, colour table and rows are checked against the
// block. The first 20 bytes are the parameters: four i32 corners of the
// area (device units), u32 colour; the rest is the DIB. Every byte past the
// area's rows stays, and a refused DIB is left byte-identical.
#include <markup/mkp.h>
#include <win/memory.h>

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/handle.h"
#include "engine/view.h"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QGuiApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "fuzz_mkp_redaction";
        static char* argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
    if (size < 20) return 0;
    MKP_indirect_block block{};
    block.size = sizeof block;
    block.code = MKP_OBJECT_REDACTION;
    int32_t c[4];
    std::memcpy(c, data, 16);
    block.x1 = c[0];
    block.y1 = c[1];
    block.x2 = c[2];
    block.y2 = c[3];
    uint32_t colour;
    std::memcpy(&colour, data + 16, 4);
    const size_t length = size - 20;

    const MKP_error_code made = MKP_annotation_create();
    if (made <= 0) return 0;
    const auto a = MKP_annotation_handle(made);
    mkp::MKP_view_physical_size_set(mkp::MKP_annotation_block(a), 1000, 1000);
    win::HGLOBAL h = win::GlobalAlloc(win::GMEM_MOVEABLE, length);
    if (h) {
        auto* p = static_cast<uint8_t*>(win::GlobalLock(h));
        if (length) std::memcpy(p, data + 20, length);
        win::GlobalUnlock(h);
        MKP_annotation_DIB_handle_set(a, h);
        MKP_object_foreground_set_next(a, colour & 0xFFFFFF);
        const MKP_error_code e = MKP_object_create_indirect(a, &block);
        check(e == MKP_SUCCESS || e == MKP_ERR_DIB_INVALID || e == MKP_ERR_BIT_DEPTH_INVALID);
        p = static_cast<uint8_t*>(win::GlobalLock(h));
        if (e != MKP_SUCCESS && length) check(std::memcmp(p, data + 20, length) == 0);
        // The header and anything before the rows never change.
        if (length >= 40) check(std::memcmp(p, data + 20, 40) == 0);
        win::GlobalUnlock(h);
        win::GlobalFree(h);
    }
    MKP_annotation_destroy(a);
    return 0;
}
