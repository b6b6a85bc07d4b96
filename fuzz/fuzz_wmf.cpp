// A metafile from outside (a file, the clipboard, a program's bytes): read
// and checked by SetMetaFileBitsEx, then, when it reads, its bytes given
// back and its records played onto a small colour DC and into a metafile
// DC of our own, whose recording is read back too.
#include <win/gdi.h>
#include <win/metafile.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using namespace win;

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HMETAFILE mf = SetMetaFileBitsEx(UINT(size), data);
    if (!mf) return 0;
    std::vector<uint8_t> bytes(GetMetaFileBitsEx(mf, 0, nullptr));
    check(!bytes.empty() && bytes.size() <= size);
    check(GetMetaFileBitsEx(mf, UINT(bytes.size()), bytes.data()) == bytes.size());
    HDC dc = CreateCompatibleDC(HDC());
    HBITMAP bm = CreateBitmap(48, 40, 1, 24, nullptr);
    HGDIOBJ old = SelectObject(dc, bm);
    check(PlayMetaFile(dc, mf));
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
    // Recorded again: what a metafile DC writes must read.
    HDC again = CreateMetaFileA(nullptr);
    check(PlayMetaFile(again, mf));
    HMETAFILE copy = CloseMetaFile(again);
    check(bool(copy));
    DeleteMetaFile(copy);
    DeleteMetaFile(mf);
    return 0;
}
