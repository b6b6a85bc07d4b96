// Writes the seed corpus of fuzz_mkp_file into the folder named: annotation
// files made by our writer (empty, one Text, every type with 1-, 8- and
// 24-bit Stamp bitmaps), the same files marked as builds 7, 13, 30 and 93,
// and one with private data after it; and, into a second folder, the
// private clipboard blocks our copy makes of them.
#include <markup/mkp.h>
#include <win/clipboard.h>
#include <win/gdiobj.h>
#include <win/handlefile.h>
#include <win/memory.h>

#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/clipboard.h"
#include "engine/handle.h"
#include "engine/selection.h"
#include "engine/store.h"
#include "mkp_test.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes contents(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

bool write(const std::string& name, const Bytes& bytes) {
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

void appendPrivate(int32_t file, uint32_t) {
    win::_lwrite(file, "private data of the caller", 27);
}

std::string clipFolder;

// The block that copying every object of the annotation puts on the
// clipboard, as a seed.
bool clipSeed(const char* name, MKP_annotation_handle a) {
    mkp::Annotation* ann = mkp::MKP_annotation_block(a);
    mkp::MKP_list_iterator it{};
    uint32_t id = 0;
    for (int more = mkp::MKP_store_first(ann, &it, &id); more;
         more = mkp::MKP_store_next(ann, &it, &id))
        mkp::MKP_sel_add(ann, id);
    if (mkp::MKP_clip_copy_selected(ann) != MKP_SUCCESS || !win::OpenClipboard(win::HWND()))
        return false;
    auto block = win::HGLOBAL(win::GetClipboardData(ann->clipboard_format).value);
    Bytes bytes;
    if (block) {
        const auto* p = static_cast<const uint8_t*>(win::GlobalLock(block));
        bytes.assign(p, p + win::GlobalSize(block));
        win::GlobalUnlock(block);
    }
    win::CloseClipboard();
    return !bytes.empty() && write(clipFolder + "/" + name, bytes);
}

// Saves the annotation as a seed (and destroys it); false on failure.
bool seed(const std::string& folder, const char* name, MKP_annotation_handle a,
          MKP_file_fn callback = nullptr) {
    const std::string path = folder + "/" + name;
    const bool ok =
        MKP_annotation_save(a, path.c_str(), callback, 0) == MKP_SUCCESS && clipSeed(name, a);
    MKP_annotation_destroy(a);
    return ok;
}

MKP_annotation_handle fresh() {
    return MKP_annotation_handle(MKP_annotation_create());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <file folder> <clipboard folder>\n", argv[0]);
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    const std::string folder = argv[1];
    clipFolder = argv[2];
    bool ok = seed(folder, "empty", fresh());

    MKP_annotation_handle a = fresh();
    MKP_object_text_set_next(a, "abc");
    const MKP_indirect_block box = mkptest::corners(MKP_OBJECT_TEXT, 10, 10, 400, 60);
    ok &= MKP_object_create_indirect(a, &box) >= 0;
    ok &= seed(folder, "text", a);

    a = fresh();
    mkptest::addEveryType(a, true);
    const uint8_t one[4 * 8] = {0xF0, 0, 0, 0, 0x0F, 0, 0, 0, 0xAA, 0, 0, 0, 0x55, 0, 0, 0,
                                0xF0, 0, 0, 0, 0x0F, 0, 0, 0, 0xAA, 0, 0, 0, 0x55, 0, 0, 0};
    MKP_object_bitmap_set_next(a, win::CreateBitmap(8, 8, 1, 1, one));
    const MKP_indirect_block stamp = mkptest::corners(MKP_OBJECT_STAMP, 250, 240, 300, 290);
    ok &= MKP_object_create_indirect(a, &stamp) >= 0;
    ok &= seed(folder, "every-type", a);

    a = fresh();
    mkptest::addEveryType(a, false);
    ok &= seed(folder, "private-data", a, appendPrivate);

    const Bytes every = contents(folder + "/every-type");
    for (uint8_t build : {7, 13, 30, 93}) {
        Bytes b = every;
        if (b.size() < 256) return 1;
        b[8] = build;
        ok &= write(folder + "/build-" + std::to_string(build), b);
    }
    return ok ? 0 : 1;
}
