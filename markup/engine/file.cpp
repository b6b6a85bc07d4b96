// The annotation file: writer, reader with the upgrades by build, and the
// save and open by name.
#include "engine/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <win/dib.h>
#include <win/gdiobj.h>
#include <win/handlefile.h>
#include <win/paint.h>
#include <win/palette.h>

#include <atomic>
#include <bitset>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/handle.h"
#include "engine/memory.h"
#include "engine/record.h"
#include "engine/resources.h"
#include "engine/store.h"

namespace mkp {

namespace {

using win::HFILE;

// The ids the written records name, compared on 16 bits.
struct NamedIds {
    std::bitset<65536> strings, fonts, bitmaps;
};

// A short write counts as a failure, so a full disk is noticed at the entry that no longer fits.
bool put(HFILE file, const void* bytes, uint32_t n) {
    return win::_lwrite(file, static_cast<const char*>(bytes), n) == n;
}

bool seekTo(HFILE file, uint32_t position) {
    return win::_llseek(file, win::LONG(position), 0) == win::LONG(position);
}

// The colours of a bitmap's own 4- or 8-bit format, as a DIB colour table.
void ownColours(uint32_t bitCount, win::RGBQUAD* table) {
    std::memset(table, 0, MKP_dib_table_bytes(bitCount));
    if (bitCount == 4) {
        // Written as 0xRRGGBB and split below into blue, green and red, the byte order of RGBQUAD:
        // 0x800000 becomes blue 0, green 0, red 0x80.
        static constexpr uint32_t kSixteen[16] = {
            0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
            0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
        for (int i = 0; i < 16; ++i)
            table[i] = {uint8_t(kSixteen[i]), uint8_t(kSixteen[i] >> 8), uint8_t(kSixteen[i] >> 16),
                        0};
    } else if (bitCount == 8) {
        win::PALETTEENTRY e[20] = {};
        auto palette = win::HPALETTE(win::GetStockObject(win::DEFAULT_PALETTE).value);
        win::GetPaletteEntries(palette, 0, 20, e);
        // The 20 system colours sit at the two ends of the 256-entry table: entries 0 to 9 stay in
        // place, and 10 to 19 go to 246 to 255. The entries between stay zero from the memset.
        for (int i = 0; i < 20; ++i)
            table[i < 10 ? i : 236 + i] = {e[i].peBlue, e[i].peGreen, e[i].peRed, 0};
    }
}

// Writes one bitmap entry; its byte count through `bytes`.
MKP_error_code writeBitmap(HFILE file, win::HDC screen, uint16_t id, win::HBITMAP bitmap,
                           uint32_t* bytes) {
    MKP_dib_header info{};
    if (!MKP_dib_prepare(screen, bitmap, &info)) return MKP_ERR_FILE_WRITE;
    const uint32_t size = info.header.biSizeImage;
    // At least one byte is requested, so a null result means that memory ran out and not that the
    // size was zero.
    auto* bits = static_cast<uint8_t*>(MKP_mem_alloc(size != 0 ? size : 1));
    if (bits == nullptr) return MKP_ERR_FILE_WRITE;
    const bool fetched = MKP_dib_fetch(screen, bitmap, &info, bits);
    const uint32_t table = MKP_dib_table_bytes(info.header.biBitCount);
    // An entry is the 16-bit id, the 40-byte header, the colour table and the rows. The chain
    // stops at the first failure, and the buffer is freed either way.
    const bool ok = fetched && put(file, &id, 2) && put(file, &info.header, 40) &&
                    put(file, info.table, table) && put(file, bits, size);
    MKP_mem_free(bits);
    *bytes = 42 + table + size;
    return ok ? MKP_SUCCESS : MKP_ERR_FILE_WRITE;
}

// The sections after the header; the counts and byte sums into the header.
MKP_error_code writeSections(Annotation* ann, HFILE file, uint32_t start, uint8_t* header,
                             win::LONG* end) {
    auto field = [header](uint32_t offset, uint32_t value) {
        MKP_rec_put<uint32_t>(header, offset, value);
    };
    // Moving by 0 from the current position returns that position without changing it.
    auto position = [file]() { return win::_llseek(file, 0, 1); };
    // Three sets of 65536 bits take 24 KB, so they go on the heap; the guard below frees them on
    // every return path.
    auto* named = new (std::nothrow) NamedIds;
    if (named == nullptr) return MKP_ERR_FILE_WRITE;
    struct Free {
        NamedIds* n;
        ~Free() { delete n; }
    } freeNamed{named};

    uint32_t count = 0, bytes = 0;
    MKP_list_iterator it{};
    uint32_t id = 0;
    // Objects come first because this pass also collects the ids of the strings, fonts and bitmaps
    // they use, which the later sections filter by.
    for (int more = MKP_store_last(ann, &it, &id); more; more = MKP_store_previous(ann, &it, &id)) {
        uint8_t* rec = MKP_store_record(ann, id);
        const uint32_t length = MKP_rec_length(rec);
        if (!put(file, &id, 4) || !put(file, rec, length)) return MKP_ERR_FILE_WRITE;
        // A null result means that this record has no such field, so nothing is marked for it.
        if (uint8_t* f = MKP_record_string_id(rec))
            named->strings.set(MKP_rec_get<uint32_t>(f, 0) & 0xFFFF);
        if (uint8_t* f = MKP_record_font_id(rec)) named->fonts.set(MKP_rec_get<uint16_t>(f, 0));
        if (uint8_t* f = MKP_record_bitmap_id(rec))
            named->bitmaps.set(MKP_rec_get<uint32_t>(f, 0) & 0xFFFF);
        ++count;
        bytes += length;
    }
    // A section has three header fields in a row: its count, its offset from the start of the
    // header, and a byte sum. MKP_file_read goes by the counts and reads the sections in sequence,
    // so their order here must match the order there.
    field(kFileOffObjects, count);
    field(kFileOffObjects + 4, kFileHeaderSize);
    field(kFileOffObjects + 8, bytes);

    // Offsets are relative to start, so an annotation may begin in the middle of a file.
    field(kFileOffStrings + 4, uint32_t(position() - win::LONG(start)));
    count = bytes = 0;
    uint16_t sid = 0;
    const char* text = nullptr;
    for (int more = MKP_res_string_first(ann, &it, &sid, &text); more;
         more = MKP_res_string_next(ann, &it, &sid, &text)) {
        // Strings that no written record names are left out, so the file does not carry unused
        // resources.
        if (!named->strings.test(sid)) continue;
        // The length includes the terminating zero, which readStrings requires as the last byte:
        // "abc" is written with length 4.
        const auto n = uint32_t(std::strlen(text) + 1);
        if (!put(file, &sid, 2) || !put(file, &n, 4) || !put(file, text, n))
            return MKP_ERR_FILE_WRITE;
        ++count;
        bytes += n + 2;
    }
    field(kFileOffStrings, count);
    field(kFileOffStrings + 8, bytes);

    field(kFileOffFonts + 4, uint32_t(position() - win::LONG(start)));
    count = 0;
    uint32_t fid = 0;
    const win::LOGFONTA* font = nullptr;
    for (int more = MKP_res_font_first(ann, &it, &fid, &font); more;
         more = MKP_res_font_next(ann, &it, &fid, &font)) {
        if (!named->fonts.test(fid & 0xFFFF)) continue;
        if (!put(file, &fid, 4) || !put(file, font, sizeof *font)) return MKP_ERR_FILE_WRITE;
        ++count;
    }
    field(kFileOffFonts, count);
    // A font entry has a fixed size: 4 bytes of id and 60 of LOGFONTA.
    field(kFileOffFonts + 8, count * 64);

    field(kFileOffBitmaps + 4, uint32_t(position() - win::LONG(start)));
    count = bytes = 0;
    uint16_t bid = 0;
    win::HBITMAP bitmap{};
    win::HDC screen = win::GetDC(win::HWND());
    MKP_error_code result = MKP_SUCCESS;
    // An error ends the loop instead of returning from it, so the screen DC is still released
    // below.
    for (int more = MKP_res_bitmap_first(ann, &it, &bid, &bitmap); more && result == 0;
         more = MKP_res_bitmap_next(ann, &it, &bid, &bitmap)) {
        if (!named->bitmaps.test(bid)) continue;
        uint32_t entry = 0;
        result = writeBitmap(file, screen, bid, bitmap, &entry);
        ++count;
        bytes += entry;
    }
    win::ReleaseDC(win::HWND(), screen);
    if (result != MKP_SUCCESS) return result;
    field(kFileOffBitmaps, count);
    field(kFileOffBitmaps + 8, bytes);
    *end = position();
    return MKP_SUCCESS;
}

// Reads exactly n bytes, counting them off the bytes the file has left.
struct Reader {
    HFILE file;
    uint64_t left;
    MKP_error_code error = MKP_SUCCESS;
    // Checks a size taken from the file before memory is allocated for it. The count is 64-bit, so
    // products of 32-bit counts can be passed without wrapping.
    bool fits(uint64_t n) {
        if (n <= left) return true;
        error = MKP_ERR_FILE_INVALID;
        return false;
    }
    bool read(void* to, uint32_t n) {
        if (!fits(n)) return false;
        if (win::_lread(file, to, n) != n) {
            error = MKP_ERR_FILE_READ;
            return false;
        }
        // Reduced after a complete read, so left matches the file position as long as reads
        // succeed.
        left -= n;
        return true;
    }
    // Returns false so that a caller can set the error and leave in one statement.
    bool fail(MKP_error_code e) {
        error = e;
        return false;
    }
};

// The changes of older builds of version 1.0, applied to a record in place.
void upgrade(uint8_t* rec, uint32_t length, uint32_t version) {
    // Records of a version other than 1.0 pass through unchanged. The low byte is the build:
    // 0x0001000A is build 10.
    if ((version & 0xFFFFFF00) != 0x00010000) return;
    const uint32_t build = version & 0xFF;
    const uint16_t code = MKP_rec_code(rec);
    // The field at 36 is two bytes long, so the record needs at least 38 bytes before it may be
    // written.
    if (build < 8 && code == MKP_OBJECT_BUTTON && length >= 38) {
        MKP_rec_put<uint16_t>(rec, 34, 0);
        MKP_rec_put<uint16_t>(rec, 36, 0);
    }
    if (build < 14 && code == MKP_OBJECT_ARROW && length >= 38) MKP_rec_put<uint16_t>(rec, 36, 10);
    // The steps add up. An arrow from build 10 gets both the value 10 at offset 36 and the cleared
    // lock and tag, while a button from that build gets the clearing alone.
    if (build < 31) {
        MKP_rec_put<uint16_t>(rec, kOffLock, 0);
        MKP_rec_put<uint32_t>(rec, kOffTag, 0);
    }
}

// Adds the records to the store under their saved ids. On failure the objects added so far stay in
// the annotation, and MKP_file_read destroys it as a whole.
bool readObjects(Annotation* ann, Reader& in, uint32_t count, uint32_t version) {
    // An object takes at least 4 bytes of id and a header, so an impossible count fails here
    // before the loop starts.
    if (!in.fits(uint64_t(count) * (4 + kHeaderSize))) return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t head[2];
        // Reads the id together with the first four bytes of the record, which are its length. The
        // length must be known before the buffer can be allocated.
        if (!in.read(head, 8)) return false;
        const uint32_t id = head[0], length = head[1];
        // Ids share their type with negative error codes, so one with the top bit set is refused,
        // as is a duplicate. The check on kHeaderSize comes first and keeps length - 4 from
        // wrapping.
        if (length < kHeaderSize || !in.fits(length - 4) || int32_t(id) < 0 ||
            MKP_store_exists(ann, id))
            return in.fail(MKP_ERR_FILE_INVALID);
        auto* rec = static_cast<uint8_t*>(MKP_mem_alloc(length));
        if (rec == nullptr) return in.fail(MKP_ERR_OUT_OF_MEMORY);
        MKP_rec_put<uint32_t>(rec, kOffLength, length);
        if (!in.read(rec + 4, length - 4)) {
            MKP_mem_free(rec);
            return false;
        }
        // Runs before the record is added, so the store receives it in its current form.
        upgrade(rec, length, version);
        MKP_error_code e = MKP_store_add_with_id(ann, rec, id);
        if (e == MKP_ERR_INVALID_VALUE) e = MKP_ERR_FILE_INVALID;  // length not its type's
        // The record is freed here if the store refuses it; after success it belongs to the store.
        if (e < 0) {
            MKP_mem_free(rec);
            return in.fail(e);
        }
    }
    return true;
}

bool readStrings(Annotation* ann, Reader& in, uint32_t count) {
    // The smallest entry is 7 bytes: 2 of id, 4 of length and a lone terminating zero.
    if (!in.fits(uint64_t(count) * 7)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t id = 0;
        uint32_t n = 0;
        if (!in.read(&id, 2) || !in.read(&n, 4)) return false;
        if (n == 0 || !in.fits(n) || MKP_res_string_get(ann, id) != nullptr)
            return in.fail(MKP_ERR_FILE_INVALID);
        auto* text = static_cast<char*>(MKP_mem_alloc(n));
        if (text == nullptr) return in.fail(MKP_ERR_OUT_OF_MEMORY);
        // Without a zero in the last byte, later uses of the text as a C string would run past the
        // buffer.
        if (!in.read(text, n) || text[n - 1] != '\0') {
            MKP_mem_free(text);
            // A failed read has already set its own error; if none is set, the read worked and the
            // terminator was missing.
            return in.fail(in.error != 0 ? in.error : MKP_ERR_FILE_INVALID);
        }
        if (MKP_res_string_add_with_id(ann, id, text) < 0)  // frees the text
            return in.fail(MKP_ERR_OUT_OF_MEMORY);
    }
    return true;
}

bool readFonts(Annotation* ann, Reader& in, uint32_t count) {
    if (!in.fits(uint64_t(count) * 64)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = 0;
        win::LOGFONTA font{};
        if (!in.read(&id, 4) || !in.read(&font, sizeof font)) return false;
        // Ids are written as 32 bits but kept as 16, so a larger one is refused rather than cut.
        // The face name must end inside its fixed array.
        if (id > 0xFFFF || std::memchr(font.lfFaceName, 0, sizeof font.lfFaceName) == nullptr)
            return in.fail(MKP_ERR_FILE_INVALID);
        if (MKP_res_font_set(ann, uint16_t(id), font) < 0) return in.fail(MKP_ERR_OUT_OF_MEMORY);
    }
    return true;
}

bool readBitmaps(Annotation* ann, Reader& in, uint32_t count) {
    // 42 bytes are the id and the header, the least that a bitmap entry can take.
    if (!in.fits(uint64_t(count) * 42)) return false;
    win::HDC screen = win::GetDC(win::HWND());
    bool ok = true;
    for (uint32_t i = 0; i < count && ok; ++i) {
        uint16_t id = 0;
        win::BITMAPINFOHEADER h{};
        if (!in.read(&id, 2) || !in.read(&h, 40)) {
            ok = false;
            break;
        }
        // A result of 0 stands for a header that cannot be used, so it is rejected together with
        // duplicate ids and bodies larger than the rest of the file.
        const uint64_t body = MKP_dib_body_bytes(h);
        if (body == 0 || MKP_res_bitmap_get(ann, id) != win::HBITMAP() || !in.fits(body)) {
            ok = in.fail(MKP_ERR_FILE_INVALID);
            break;
        }
        // The header, colour table and rows are placed in one block, the packed layout that
        // MKP_dib_bitmap expects.
        auto* dib = static_cast<uint8_t*>(MKP_mem_alloc(size_t(40 + body)));
        if (dib == nullptr) {
            ok = in.fail(MKP_ERR_OUT_OF_MEMORY);
            break;
        }
        std::memcpy(dib, &h, 40);
        ok = in.read(dib + 40, uint32_t(body));
        win::HBITMAP bitmap{};
        if (ok && (bitmap = MKP_dib_bitmap(screen, dib)) == win::HBITMAP())
            ok = in.fail(MKP_ERR_FILE_INVALID);
        MKP_mem_free(dib);
        if (ok && MKP_res_bitmap_set(ann, id, bitmap) < 0) ok = in.fail(MKP_ERR_OUT_OF_MEMORY);
        // The bitmap still belongs to this function if storing it failed; once stored, it must not
        // be deleted here.
        if (!ok && bitmap != win::HBITMAP()) win::DeleteObject(bitmap);
    }
    win::ReleaseDC(win::HWND(), screen);
    return ok;
}

// Gives temporary names a different number for each save in this process; it is atomic so that
// saves on several threads do not draw the same one.
std::atomic<uint32_t> temporaryCounter{0};

}  // namespace

uint32_t MKP_dib_table_bytes(uint32_t bitCount) noexcept {
    // Four bytes per colour: 1 bit gives 8 bytes, 4 bits 64 and 8 bits 1024. For 16 and 24 bits
    // the mask removes the shifted bit, which leaves no table.
    return ((uint32_t(1) << (bitCount & 31)) & 0x7FF) * 4;
}

// Fills the header for writing the bitmap as a DIB. False means that the handle is not a usable
// bitmap or that GDI refused the format.
bool MKP_dib_prepare(win::HDC screen, win::HBITMAP bitmap, MKP_dib_header* info) noexcept {
    win::BITMAP bm{};
    if (win::GetObject(bitmap, sizeof bm, &bm) == 0) return false;
    *info = MKP_dib_header{};
    info->header.biSize = 40;
    info->header.biWidth = bm.bmWidth;
    info->header.biHeight = bm.bmHeight;
    info->header.biPlanes = 1;
    // Planes times bits per pixel gives the depth: 4 planes of 1 bit count as 4 bits, while 16 or
    // 32 bits are written as 24.
    uint32_t bitCount = uint32_t(bm.bmPlanes) * bm.bmBitsPixel;
    // The DIB layer reads bitmaps as 1, 4, 8 or 24 bits.
    if (bitCount != 1 && bitCount != 4 && bitCount != 8) bitCount = 24;
    info->header.biBitCount = win::WORD(bitCount);
    ownColours(bitCount, info->table);
    auto* bi = reinterpret_cast<win::BITMAPINFO*>(info);
    // With a null buffer GetDIBits copies no rows but completes the header, including the
    // biSizeImage that writeBitmap allocates by.
    if (win::GetDIBits(screen, bitmap, 0, win::UINT(bm.bmHeight), nullptr, bi,
                       win::DIB_RGB_COLORS) == 0)
        return false;
    // Zero means a full colour table for the depth, which is what writeBitmap puts in the file.
    info->header.biClrUsed = 0;
    return true;
}

// Expects info as MKP_dib_prepare left it and a buffer of at least biSizeImage bytes.
bool MKP_dib_fetch(win::HDC screen, win::HBITMAP bitmap, MKP_dib_header* info,
                   uint8_t* bits) noexcept {
    auto* bi = reinterpret_cast<win::BITMAPINFO*>(info);
    const bool ok = win::GetDIBits(screen, bitmap, 0, win::UINT(info->header.biHeight), bits, bi,
                                   win::DIB_RGB_COLORS) != 0;
    // GetDIBits keeps biClrUsed; the table written is always the full one.
    info->header.biClrUsed = 0;
    return ok;
}

// Computes the size of the table and rows from the header fields, without relying on the
// biSizeImage stored in the file. Heights below 1 are refused, so top-down DIBs are not accepted.
uint64_t MKP_dib_body_bytes(const win::BITMAPINFOHEADER& h) noexcept {
    const uint32_t bc = h.biBitCount;
    const bool depthKnown = bc == 1 || bc == 4 || bc == 8 || bc == 16 || bc == 24 || bc == 32;
    if (h.biSize != 40 || h.biPlanes != 1 || !depthKnown || h.biWidth < 1 || h.biHeight < 1)
        return 0;
    // Rows are padded to 4 bytes: 5 pixels at 24 bits are 120 bits, which become 16 bytes. The
    // 64-bit product below holds even the largest width and height.
    const uint64_t row = (uint64_t(uint32_t(h.biWidth)) * bc + 31) / 32 * 4;
    const uint64_t bits = row * uint64_t(uint32_t(h.biHeight));
    // The limit keeps the table plus the rows within 32 bits, the size type that the read calls
    // take.
    if (bits > 0x7FFFFFFF) return 0;
    return MKP_dib_table_bytes(bc) + bits;
}

// Takes a block laid out as 40 header bytes, the colour table and the rows. The header must have
// passed MKP_dib_body_bytes first, as the depths accepted there have tables that fit into Info.
// The caller owns the returned bitmap.
win::HBITMAP MKP_dib_bitmap(win::HDC screen, const uint8_t* packed) noexcept {
    win::BITMAPINFOHEADER h;
    std::memcpy(&h, packed, 40);
    // The table is always the full one, whatever the header's count says.
    h.biClrUsed = 0;
    struct Info {
        win::BITMAPINFOHEADER header;
        win::RGBQUAD table[256];
    } info{};
    info.header = h;
    const uint32_t table = MKP_dib_table_bytes(h.biBitCount);
    std::memcpy(info.table, packed + 40, table);
    const auto* bi = reinterpret_cast<const win::BITMAPINFO*>(&info);
    // Creates a bitmap that suits the screen, with no contents yet; SetDIBits then converts the
    // rows into it.
    win::HBITMAP bitmap = win::CreateDIBitmap(screen, &h, 0, nullptr, nullptr, win::DIB_RGB_COLORS);
    if (bitmap == win::HBITMAP()) return bitmap;
    if (win::SetDIBits(screen, bitmap, 0, win::UINT(h.biHeight), packed + 40 + table, bi,
                       win::DIB_RGB_COLORS) == 0) {
        // Without its rows the bitmap is useless, so it is deleted and the caller sees a null
        // handle.
        win::DeleteObject(bitmap);
        return win::HBITMAP();
    }
    return bitmap;
}

// Writes at the current file position. Room for the header is skipped first and filled in last,
// because its counts and offsets are known once the sections are written.
MKP_error_code MKP_file_write(Annotation* ann, int32_t file, MKP_file_fn callback,
                              uint32_t user) noexcept {
    const win::LONG start = win::_llseek(file, 0, 1);
    if (start == win::HFILE_ERROR) return MKP_ERR_FILE_HANDLE_INVALID;
    const auto s = uint32_t(start);
    if (!seekTo(file, s + kFileHeaderSize)) return MKP_ERR_FILE_HANDLE_INVALID;
    uint8_t header[kFileHeaderSize] = {};
    win::LONG end = 0;
    // If a section fails, the function returns before the header is written, so a magic number is
    // not left in front of incomplete data.
    if (MKP_error_code e = writeSections(ann, file, s, header, &end); e != MKP_SUCCESS) return e;
    MKP_rec_put<uint32_t>(header, 0, kFileHeaderSize);
    MKP_rec_put<uint32_t>(header, 4, kFileMagic);
    MKP_rec_put<uint32_t>(header, kFileOffVersion, kFileVersion);
    MKP_rec_put<uint16_t>(header, kFileOffLock, ann->current_lock);
    if (!seekTo(file, s)) return MKP_ERR_FILE_HANDLE_INVALID;
    if (!put(file, header, kFileHeaderSize)) return MKP_ERR_FILE_WRITE;
    if (callback != nullptr) {
        // Writing the header moved the position back to the front, so it goes to the end of the
        // sections before the callback adds its own data.
        if (!seekTo(file, uint32_t(end))) return MKP_ERR_FILE_HANDLE_INVALID;
        callback(file, user);
    }
    return MKP_SUCCESS;
}

// Writes a temporary file and renames it over the target, so a failed save leaves the old file as
// it was.
MKP_error_code MKP_file_save(Annotation* ann, const char* name, MKP_file_fn callback,
                             uint32_t user) noexcept {
    const std::string target = name;
    const size_t slash = target.rfind('/');
    // The temporary file goes into the folder of the target because rename() does not work across
    // file systems. In process 123 the first save of "docs/a" uses "docs/.a.123.0.tmp".
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".%ld.%u.tmp", long(getpid()), temporaryCounter++);
    const std::string temporary = folder + "/." + base + suffix;

    struct stat old {};
    const bool existed = ::stat(name, &old) == 0;
    win::OFSTRUCT of{};

    // The temporary file is held under an exclusive lock while it is made;
    // readers of the name see the old file until the rename, then the new.
    HFILE file = win::OpenFile(temporary.c_str(), &of,
                               win::OF_CREATE | win::OF_WRITE | win::OF_SHARE_EXCLUSIVE);
    if (file == win::HFILE_ERROR) return MKP_ERR_FILE_CREATION;
    MKP_error_code result = MKP_file_write(ann, file, callback, user);
    // Closing can report a write error that was held back, so it counts as a failure of the save,
    // but it does not replace an earlier error.
    if (win::_lclose(file) == win::HFILE_ERROR && result == MKP_SUCCESS)
        result = MKP_ERR_FILE_WRITE;
    if (result == MKP_SUCCESS) {
        // The data is flushed to disk before the rename; otherwise a crash could leave the new
        // name with empty or partial contents.
        const int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0) result = MKP_ERR_FILE_WRITE;
        if (fd >= 0) ::close(fd);
    }
    // A new file would not have the permissions of the one it replaces, so they are copied before
    // it takes over the name.
    if (result == MKP_SUCCESS && existed && ::chmod(temporary.c_str(), old.st_mode & 07777) != 0)
        result = MKP_ERR_FILE_WRITE;
    if (result == MKP_SUCCESS && ::rename(temporary.c_str(), name) != 0)
        result = MKP_ERR_FILE_WRITE;
    // Removes the temporary file on each failure after it was created; once renamed, that name no
    // longer exists.
    if (result != MKP_SUCCESS) ::unlink(temporary.c_str());
    return result;
}

// Reads an annotation from the current position and returns its new handle, or a negative error.
// No annotation is left behind on failure.
MKP_error_code MKP_file_read(int32_t file, MKP_file_fn callback, uint32_t user) noexcept {
    const win::LONG start = win::_llseek(file, 0, 1);
    if (start == win::HFILE_ERROR) return MKP_ERR_FILE_HANDLE_INVALID;
    const win::LONG size = win::_llseek(file, 0, 2);
    if (size == win::HFILE_ERROR || !seekTo(file, uint32_t(start)))
        return MKP_ERR_FILE_HANDLE_INVALID;
    // The limit is what lies between the current position and the end of the file, so earlier
    // contents are not counted.
    Reader in{file, size > start ? uint64_t(size - start) : 0};
    uint8_t header[kFileHeaderSize];
    if (in.left < kFileHeaderSize || !in.read(header, kFileHeaderSize)) return MKP_ERR_FILE_READ;
    if (MKP_rec_get<uint32_t>(header, 4) != kFileMagic) return MKP_ERR_FILE_INVALID;

    const MKP_error_code handle = MKP_annotation_create();
    if (handle < 0) return MKP_ERR_OUT_OF_MEMORY;
    Annotation* ann = MKP_annotation_block(MKP_annotation_handle(handle));
    ann->current_lock = MKP_rec_get<uint16_t>(header, kFileOffLock);
    // Reads a 32-bit header field at the given offset; it is used for the version as well as for
    // the four counts.
    const auto count = [&header](uint32_t offset) { return MKP_rec_get<uint32_t>(header, offset); };
    const bool ok = readObjects(ann, in, count(kFileOffObjects), count(kFileOffVersion)) &&
                    readStrings(ann, in, count(kFileOffStrings)) &&
                    readFonts(ann, in, count(kFileOffFonts)) &&
                    readBitmaps(ann, in, count(kFileOffBitmaps));
    // The reading stops at the first section that fails, and in.error then holds the reason.
    // Destroying the annotation drops whatever was already loaded.
    if (!ok) {
        MKP_annotation_destroy(MKP_annotation_handle(handle));
        return in.error;
    }
    // The position is now just after the last bitmap, where the callback of MKP_file_write began
    // its own data.
    if (callback != nullptr) callback(file, user);
    return handle;
}

MKP_error_code MKP_file_open(const char* name, MKP_file_fn callback, uint32_t user) noexcept {
    win::OFSTRUCT of{};
    // Others may read the file at the same time, but writers are shut out while it is being
    // loaded.
    HFILE file = win::OpenFile(name, &of, win::OF_READ | win::OF_SHARE_DENY_WRITE);
    if (file == win::HFILE_ERROR) return MKP_ERR_FILE_OPEN;
    const MKP_error_code result = MKP_file_read(file, callback, user);
    // Closed after success and failure alike, and after the callback, which still needs the open
    // file.
    win::_lclose(file);
    return result;
}

}  // namespace mkp
