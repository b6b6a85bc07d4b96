// Outside bytes read as an annotation file from an open file. A file that
// is read must paint, and what the writer makes of the annotation must read
// back with the same records in the same order, ids and current lock.
#include <markup/mkp.h>
#include <sys/mman.h>
#include <unistd.h>
#include <win/gdi.h>
#include <win/handlefile.h>
#include <win/user.h>

#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/handle.h"
#include "engine/record.h"
#include "engine/store.h"

namespace {

// Loads the input through a handle file, paints the annotation onto a small bitmap, saves it to a
// second in-memory file and loads that again. Input that does not open ends the run quietly, but
// once it has opened, a failed save or reload, or any difference in the compared state, traps.
// Both annotations stay alive until the comparisons are done.
void check(bool ok) {
    if (!ok) __builtin_trap();
}

// An anonymous in-memory file opened by name as a handle file.
struct MemoryFile {
    int fd = -1;
    win::HFILE file = win::HFILE_ERROR;
    // On failure file stays HFILE_ERROR, which callers can test. Size 0 skips the write, so data
    // may then be null.
    explicit MemoryFile(const uint8_t* data, size_t size) {
        fd = memfd_create("mkp_file", MFD_CLOEXEC);
        if (fd < 0) return;
        if (size != 0 && write(fd, data, size) != ssize_t(size)) return;
        // Opening through /proc/self/fd gives a separate file description with its own offset, so
        // reading starts at 0 although the write moved fd to the end.
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        win::OFSTRUCT of{};
        file = win::OpenFile(path.c_str(), &of, win::OF_READWRITE | win::OF_SHARE_DENY_NONE);
    }
    ~MemoryFile() {
        if (file != win::HFILE_ERROR) win::_lclose(file);
        if (fd >= 0) close(fd);
    }
};

using Records = std::vector<std::pair<uint32_t, std::vector<uint8_t>>>;

// Walks from the last record back to the first, copying the bytes, so comparing two results covers
// ids, contents and order.
Records recordsOf(MKP_annotation_handle handle) {
    mkp::Annotation* ann = mkp::MKP_annotation_block(handle);
    Records out;
    mkp::MKP_list_iterator it{};
    uint32_t id = 0;
    for (int more = mkp::MKP_store_last(ann, &it, &id); more;
         more = mkp::MKP_store_previous(ann, &it, &id)) {
        const uint8_t* r = mkp::MKP_store_record(ann, id);
        out.emplace_back(id, std::vector<uint8_t>(r, r + mkp::MKP_rec_length(r)));
    }
    return out;
}

void readRest(int32_t file, uint32_t) {
    char rest[64];
    // A short read ends the loop: 130 bytes take reads of 64, 64 and 2, while 128 need a third
    // that returns 0.
    while (win::_lread(file, rest, sizeof rest) == sizeof rest) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QGuiApplication* app = [] {
        // Qt reads the platform name while the application is constructed, so it is set first.
        // argc and argv are static because QGuiApplication keeps referring to them.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "fuzz_mkp_file";
        static char* argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
    MemoryFile in(data, size);
    if (in.file == win::HFILE_ERROR) return 0;
    const MKP_error_code opened = MKP_annotation_open_fd(in.file, readRest, 0);
    if (opened <= 0) return 0;
    const auto handle = MKP_annotation_handle(opened);

    win::HDC screen = win::GetDC(win::HWND());
    win::HDC dc = win::CreateCompatibleDC(screen);
    win::HBITMAP canvas = win::CreateCompatibleBitmap(screen, 96, 96);
    win::HGDIOBJ held = win::SelectObject(dc, canvas);
    mkp::MKP_store_paint_all(mkp::MKP_annotation_block(handle), dc);
    // The canvas has to leave the DC before it can be deleted.
    win::SelectObject(dc, held);
    win::DeleteObject(canvas);
    win::DeleteDC(dc);
    win::ReleaseDC(win::HWND(), screen);

    MemoryFile out(nullptr, 0);
    check(MKP_annotation_save_fd(handle, out.file, nullptr, 0) == MKP_SUCCESS);
    // Saving left the offset behind the written data; reading back through the same handle needs
    // it at 0.
    check(win::_llseek(out.file, 0, 0) == 0);
    const MKP_error_code again = MKP_annotation_open_fd(out.file, nullptr, 0);
    check(again > 0);
    check(recordsOf(MKP_annotation_handle(again)) == recordsOf(handle));
    check(mkp::MKP_annotation_block(MKP_annotation_handle(again))->current_lock ==
          mkp::MKP_annotation_block(handle)->current_lock);
    ::MKP_annotation_destroy(MKP_annotation_handle(again));
    ::MKP_annotation_destroy(handle);
    return 0;
}
