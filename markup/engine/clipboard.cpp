// Delete, copy, cut and paste of objects through the private clipboard
// format.
#include "engine/clipboard.h"

#include <win/clipboard.h>
#include <win/memory.h>
#include <win/paint.h>
#include <win/window.h>

#include <cstddef>
#include <cstring>

#include "engine/file.h"
#include "engine/handle.h"
#include "engine/memory.h"
#include "engine/record.h"
#include "engine/resources.h"
#include "engine/selection.h"
#include "engine/store.h"
#include "engine/undo.h"
#include "engine/view.h"

namespace mkp {

namespace {

// SendMessageA returns only after the host's window procedure has handled the message, so the
// record can live on this stack frame. The host must copy whatever it wants to keep past the call.
void notify(Annotation* ann, win::HWND host, uint32_t event, uint16_t code, uint32_t id) {
    MKP_notify_record n{ann->self, code, id};
    win::SendMessageA(host, MKP_NOTIFY, event, reinterpret_cast<win::LPARAM>(&n));
}

// Deselects (recorded), deletes (recorded) and reports one object.
void deleteRecorded(Annotation* ann, win::HWND host, uint32_t id, bool chained) {
    // The undo record for the deselection is written before the deselection itself. Its flag is 0
    // only for the object that opens an undo step, while the deletion below always passes 1.
    // Deleting three objects therefore writes the flags 0,1 then 1,1 then 1,1.
    MKP_undo_record_add(ann, MKP_UNDO_DESELECTED, id, chained ? 1 : 0);
    MKP_sel_deselect_one(ann, host, id);
    // Recorded while the object is still in the store, because MKP_store_delete below takes it
    // out.
    MKP_undo_record_add(ann, MKP_UNDO_DELETED, id, 1);
    // The code has to be read before the delete, as the notification is sent afterwards and still
    // has to name it.
    const uint16_t code = MKP_store_code_get(ann, id);
    MKP_store_delete(ann, id);
    notify(ann, host, MKP_NOTIFY_DELETE, code, id);
}

// The DIB header of a bitmap; a missing bitmap is a 1 x 1 white one, so
// that the entry stays whole. False for the stand-in.
bool dibOf(win::HDC screen, win::HBITMAP bitmap, MKP_dib_header* dib) {
    *dib = MKP_dib_header{};
    if (MKP_dib_prepare(screen, bitmap, dib)) return true;
    // One pixel at one bit is a row padded to 4 bytes, hence the image size of 4. Entry 0 of the
    // table stays black from the clearing above and entry 1 is white. writeEntry fills the bits
    // with 0xFF, so the pixel picks entry 1.
    dib->header = {40, 1, 1, 1, 1, 0, 4, 0, 0, 0, 0};
    dib->table[1] = {255, 255, 255, 0};
    return false;
}

// The bytes of one object's entry; the DIB header through `dib` when the
// record names a bitmap.
uint64_t entryBytes(Annotation* ann, uint8_t* rec, win::HDC screen, MKP_dib_header* dib) {
    // The sum is kept in 64 bits so that copyIds can compare the total with its limit before
    // anything wraps. Each amount added here must match what writeEntry writes, because that
    // function does no bounds checks of its own.
    uint64_t n = MKP_rec_length(rec);
    if (uint8_t* f = MKP_record_string_id(rec)) {
        const char* text = MKP_res_string_get(ann, MKP_rec_get<uint32_t>(f, 0));
        // A 4-byte count, the text and its terminator: "Hi" takes 4 + 3 = 7 bytes. A missing
        // string takes 5, as writeEntry stores it as an empty text.
        n += 4 + (text != nullptr ? std::strlen(text) + 1 : 1);
    }
    // Counted even when the font cannot be found, since writeEntry then stores the default font in
    // its place.
    if (MKP_record_font_id(rec) != nullptr) n += sizeof(win::LOGFONTA);
    if (uint8_t* f = MKP_record_bitmap_id(rec)) {
        dibOf(screen, MKP_res_bitmap_get(ann, MKP_rec_get<uint32_t>(f, 0)), dib);
        n += 40 + MKP_dib_table_bytes(dib->header.biBitCount) + dib->header.biSizeImage;
    }
    return n;
}

// Writes one entry at `out`; false when the work buffer cannot be had.
bool writeEntry(Annotation* ann, uint8_t* rec, win::HDC screen, uint8_t*& out) {
    // The order of record, text, font and bitmap is the order in which walk reads them back. `out`
    // is a reference and moves past each part, so the next entry starts right where this one ends.
    const uint32_t length = MKP_rec_length(rec);
    std::memcpy(out, rec, length);
    out += length;
    if (uint8_t* f = MKP_record_string_id(rec)) {
        const char* text = MKP_res_string_get(ann, MKP_rec_get<uint32_t>(f, 0));
        if (text == nullptr) text = "";
        // The count includes the terminator. walk relies on that: it rejects a count of 0 and a
        // text whose last byte is not zero.
        const auto n = uint32_t(std::strlen(text) + 1);
        std::memcpy(out, &n, 4);
        std::memcpy(out + 4, text, n);
        out += 4 + n;
    }
    if (uint8_t* f = MKP_record_font_id(rec)) {
        // Font ids are 16 bits wide in a record, unlike the 32-bit string and bitmap ids.
        const win::LOGFONTA* font = MKP_res_font_get(ann, MKP_rec_get<uint16_t>(f, 0));
        const win::LOGFONTA fallback = MKP_res_default_font();
        std::memcpy(out, font != nullptr ? font : &fallback, sizeof(win::LOGFONTA));
        out += sizeof(win::LOGFONTA);
    }
    if (uint8_t* f = MKP_record_bitmap_id(rec)) {
        MKP_dib_header dib;
        const win::HBITMAP b = MKP_res_bitmap_get(ann, MKP_rec_get<uint32_t>(f, 0));
        const bool have = dibOf(screen, b, &dib);
        const uint32_t table = MKP_dib_table_bytes(dib.header.biBitCount);
        const uint32_t size = dib.header.biSizeImage;
        uint8_t* bits = out + 40 + table;
        if (have) {
            // Asking for at least one byte keeps an image size of 0 from becoming an empty
            // request, so a null result can be read as a failure.
            auto* work = static_cast<uint8_t*>(MKP_mem_alloc(size != 0 ? size : 1));
            if (work == nullptr) return false;
            const bool fetched = MKP_dib_fetch(screen, b, &dib, work);
            std::memcpy(bits, work, size);
            MKP_mem_free(work);
            // When the pixels cannot be fetched, the entry keeps its announced size and gets all
            // bits set, so the entries after it stay in place.
            if (!fetched) std::memset(bits, 0xFF, size);
        } else {
            std::memset(bits, 0xFF, size);
        }
        // The header and table are copied after the fetch, which receives `dib` by address, so the
        // block gets them in the state the fetch leaves them in.
        std::memcpy(out, &dib.header, 40);
        std::memcpy(out + 40, dib.table, table);
        out += 40 + table + size;
    }
    return true;
}

// Puts the objects (ids in order) on the clipboard.
MKP_error_code copyIds(Annotation* ann, const uint32_t* ids, int32_t count) {
    // Works in two passes over the same ids: the first adds up the sizes, the second writes into a
    // block of exactly that size. The screen DC is shared by both and is released on every way
    // out.
    win::HDC screen = win::GetDC(win::HWND());
    uint64_t bytes = 0;
    for (int32_t i = 0; i < count; ++i) {
        MKP_dib_header dib;
        bytes += entryBytes(ann, MKP_store_record(ann, ids[i]), screen, &dib);
    }
    // Keeps the whole block below 2 GB, which also guarantees that the byte total fits the 32-bit
    // header field at offset 28.
    if (kClipHeaderSize + bytes > 0x7FFFFFFF) {
        win::ReleaseDC(win::HWND(), screen);
        return MKP_ERR_OUT_OF_MEMORY;
    }
    // The clipboard takes memory handles allocated as moveable, so the block has to be locked to
    // get an address for writing.
    win::HGLOBAL block =
        win::GlobalAlloc(win::GMEM_MOVEABLE | win::GMEM_DDESHARE, size_t(kClipHeaderSize + bytes));
    auto* base = block ? static_cast<uint8_t*>(win::GlobalLock(block)) : nullptr;
    if (base == nullptr) {
        if (block) win::GlobalFree(block);
        win::ReleaseDC(win::HWND(), screen);
        return MKP_ERR_OUT_OF_MEMORY;
    }
    // Only the header is cleared, as the entries overwrite the rest. Header fields not set below
    // stay 0.
    std::memset(base, 0, kClipHeaderSize);
    // Offset 0 holds where the entries start. walk follows this value and does not assume 256.
    MKP_rec_put<uint32_t>(base, 0, kClipHeaderSize);
    MKP_rec_put<uint32_t>(base, 4, kAnnotationMarker);
    MKP_rec_put<uint32_t>(base, 8, kClipVersion);
    MKP_rec_put<uint32_t>(base, 20, uint32_t(count));
    MKP_rec_put<uint32_t>(base, 28, uint32_t(bytes));
    uint8_t* out = base + kClipHeaderSize;
    bool ok = true;
    for (int32_t i = 0; i < count && ok; ++i)
        ok = writeEntry(ann, MKP_store_record(ann, ids[i]), screen, out);
    win::ReleaseDC(win::HWND(), screen);
    win::GlobalUnlock(block);
    if (!ok) {
        win::GlobalFree(block);
        return MKP_ERR_OUT_OF_MEMORY;
    }
    // The clipboard is opened only once the block is complete, so running out of memory earlier
    // leaves its previous contents in place.
    if (!win::OpenClipboard(win::HWND())) {
        win::GlobalFree(block);
        return MKP_ERR_CLIPBOARD_UNAVAILABLE;
    }
    win::EmptyClipboard();
    // On success the system owns the block and it must not be freed or written here. On failure it
    // still belongs to this function.
    if (!win::SetClipboardData(ann->clipboard_format, block)) win::GlobalFree(block);
    win::CloseClipboard();
    return MKP_SUCCESS;
}

// Walks the entries of a block: calls `each` with the record, its text
// (or null), its font (or null) and its packed DIB (or null); false as soon
// as an entry does not fit the block or `each` says so.
template <class Each>
bool walk(const uint8_t* block, size_t size, Each each) {
    // The caller must have made sure that the header fields up to offset 23 can be read.
    // MKP_clip_check does so by testing for the full 256 bytes first.
    const uint32_t start = MKP_rec_get<uint32_t>(block, 0);
    const uint32_t count = MKP_rec_get<uint32_t>(block, 20);
    // The entries may not start inside the header fields, which end at byte 32, nor beyond the
    // block. From here on `at` stays at or below `size`, so `size - at` cannot wrap.
    if (start < 32 || start > size) return false;
    size_t at = start;
    for (uint32_t i = 0; i < count; ++i) {
        if (size - at < kHeaderSize) return false;
        const uint8_t* rec = block + at;
        const uint32_t length = MKP_rec_length(rec);
        // The stated length must cover a header, fit the rest of the block and agree with the
        // object code. A record of code 7 with 3 points must be exactly 36 + 24 = 60 bytes. This
        // also makes the fixed field offsets used below lie within the record.
        if (length < kHeaderSize || length > size - at ||
            MKP_record_expected_length(rec, length) != length)
            return false;
        at += length;
        // The helpers that find the fields take a writable record; they only
        // compute offsets.
        auto* r = const_cast<uint8_t*>(rec);
        const char* text = nullptr;
        const uint8_t* font = nullptr;
        const uint8_t* dib = nullptr;
        if (MKP_record_string_id(r) != nullptr) {
            if (size - at < 4) return false;
            const uint32_t n = MKP_rec_get<uint32_t>(block, at);
            // The count must be at least 1 and fit behind its own 4 bytes, and the last byte must
            // be zero. The callback can then use the text as a C string without running out of the
            // block.
            if (n == 0 || n > size - at - 4 || block[at + 4 + n - 1] != 0) return false;
            text = reinterpret_cast<const char*>(block + at + 4);
            at += 4 + n;
        }
        if (MKP_record_font_id(r) != nullptr) {
            if (size - at < sizeof(win::LOGFONTA)) return false;
            font = block + at;
            // A face name without a terminator within its LF_FACESIZE characters is refused, so
            // later readers can treat it as a string.
            if (std::memchr(font + offsetof(win::LOGFONTA, lfFaceName), 0, win::LF_FACESIZE) ==
                nullptr)
                return false;
            at += sizeof(win::LOGFONTA);
        }
        if (MKP_record_bitmap_id(r) != nullptr) {
            if (size - at < 40) return false;
            win::BITMAPINFOHEADER h;
            // Copied out because variable-length records and texts come before it, so the header
            // may sit at an unaligned address.
            std::memcpy(&h, block + at, 40);
            const uint64_t body = MKP_dib_body_bytes(h);
            // A body of 0 counts as a header that cannot be used. Otherwise the table and bits
            // must fit behind the 40 header bytes.
            if (body == 0 || body > size - at - 40) return false;
            dib = block + at;
            at += size_t(40 + body);
        }
        // The pointers handed over lead into the block and are valid only while it stays locked.
        if (!each(rec, length, text, font, dib)) return false;
    }
    // Bytes left after the last entry are accepted, and a count of 0 succeeds without a call.
    return true;
}

}  // namespace

MKP_error_code MKP_clip_check(const uint8_t* block, size_t size) noexcept {
    // The size is tested first because the marker, and then walk, read from the header.
    if (size < kClipHeaderSize || MKP_rec_get<uint32_t>(block, 4) != kAnnotationMarker)
        return MKP_ERR_CLIPBOARD_CORRUPTED;
    const bool fits = walk(
        block, size,
        [](const uint8_t*, uint32_t, const char*, const uint8_t*, const uint8_t*) { return true; });
    return fits ? MKP_SUCCESS : MKP_ERR_CLIPBOARD_CORRUPTED;
}

MKP_error_code MKP_clip_delete_selected(Annotation* ann, win::HWND host) noexcept {
    int32_t count = 0;
    // The ids are copied out first because deleteRecorded deselects objects while the loop runs.
    // Only the first object is unchained, which makes the whole deletion one undo step.
    uint32_t* ids = MKP_sel_snapshot(ann, &count);
    for (int32_t i = 0; i < count; ++i) deleteRecorded(ann, host, ids[i], i > 0);
    MKP_mem_free(ids);
    return MKP_SUCCESS;
}

MKP_error_code MKP_clip_delete_one(Annotation* ann, win::HWND host, uint32_t id) noexcept {
    if (!MKP_store_exists(ann, id)) return MKP_ERR_OBJECT_ID_INVALID;
    deleteRecorded(ann, host, id, false);
    return MKP_SUCCESS;
}

MKP_error_code MKP_clip_copy_selected(Annotation* ann) noexcept {
    int32_t count = 0;
    // An empty selection is not an error: copyIds then puts a block holding only the header on the
    // clipboard.
    uint32_t* ids = MKP_sel_snapshot(ann, &count);
    const MKP_error_code result = copyIds(ann, ids, count);
    MKP_mem_free(ids);
    return result;
}

MKP_error_code MKP_clip_copy_one(Annotation* ann, uint32_t id) noexcept {
    // copyIds reads the record of each id without checking it, so an unknown id has to be stopped
    // here.
    if (!MKP_store_exists(ann, id)) return MKP_ERR_OBJECT_ID_INVALID;
    return copyIds(ann, &id, 1);
}

MKP_error_code MKP_clip_cut_selected(Annotation* ann, win::HWND host) noexcept {
    const MKP_error_code copied = MKP_clip_copy_selected(ann);
    // Nothing is deleted unless the copy succeeded, so a failed cut leaves the objects and their
    // selection as they were.
    if (copied < 0) return copied;
    return MKP_clip_delete_selected(ann, host);
}

MKP_error_code MKP_clip_cut_one(Annotation* ann, win::HWND host, uint32_t id) noexcept {
    const MKP_error_code copied = MKP_clip_copy_one(ann, id);
    if (copied < 0) return copied;
    return MKP_clip_delete_one(ann, host, id);
}

int MKP_clip_paste_available(Annotation* ann) noexcept {
    return win::IsClipboardFormatAvailable(ann->clipboard_format) ? 1 : 0;
}

MKP_error_code MKP_clip_paste(Annotation* ann, win::HWND host) noexcept {
    if (!win::IsClipboardFormatAvailable(ann->clipboard_format)) return MKP_ERR_CLIPBOARD_EMPTY;
    if (!win::OpenClipboard(win::HWND())) return MKP_ERR_CLIPBOARD_UNAVAILABLE;
    // The handle belongs to the clipboard. It is locked for reading and unlocked below, but must
    // not be freed.
    const win::HANDLE data = win::GetClipboardData(ann->clipboard_format);
    const auto block = win::HGLOBAL(data.value);
    const auto* base = block ? static_cast<const uint8_t*>(win::GlobalLock(block)) : nullptr;
    if (base == nullptr) {
        win::CloseClipboard();
        return MKP_ERR_CLIPBOARD_EMPTY;
    }
    // GlobalSize may report more than was asked for at allocation, which is harmless because walk
    // accepts trailing bytes.
    const size_t size = win::GlobalSize(block);
    // The whole block is checked before the selection, the store or the undo records are touched,
    // so a corrupted one changes nothing.
    MKP_error_code result = MKP_clip_check(base, size);
    if (result != MKP_SUCCESS) {
        win::GlobalUnlock(block);
        win::CloseClipboard();
        return result;
    }

    int32_t selected = 0;
    // The old selection is recorded for undo before MKP_sel_clear drops it.
    uint32_t* before = MKP_sel_snapshot(ann, &selected);
    for (int32_t i = 0; i < selected; ++i)
        MKP_undo_record_add(ann, MKP_UNDO_DESELECTED, before[i], i > 0 ? 1 : 0);
    MKP_mem_free(before);
    MKP_sel_clear(ann, host);
    // With two objects selected and one pasted, the flags run 0,1 for the deselections, then 1 for
    // created and 1 for selected. With nothing selected, the first created object opens the step
    // with 0.
    bool chained = selected > 0;
    {
        MKP_host_dc h(ann, host);
        // The return value of walk is not needed: the block has already passed the check, and the
        // callback puts its own errors in `result`. Objects pasted before a failure stay, together
        // with their undo records.
        walk(base, size,
             [&](const uint8_t* source, uint32_t length, const char* text, const uint8_t* font,
                 const uint8_t* dib) {
                 auto* rec = static_cast<uint8_t*>(MKP_mem_alloc(length));
                 if (rec == nullptr) {
                     result = MKP_ERR_OUT_OF_MEMORY;
                     return false;
                 }
                 std::memcpy(rec, source, length);
                 MKP_rec_put<uint16_t>(rec, kOffLock, ann->current_lock);
                 // `id` carries either the last id obtained or a negative error, and each later
                 // step is skipped once it is negative.
                 MKP_error_code id = MKP_SUCCESS;
                 if (text != nullptr) {
                     char* copy = MKP_mem_strdup(text);
                     id = copy != nullptr ? MKP_res_string_add(ann, copy) : MKP_ERR_OUT_OF_MEMORY;
                     // The ids in the copied record refer to the resources of the annotation it
                     // was copied from, so each one is replaced by the id of the newly added
                     // resource.
                     if (id >= 0) MKP_rec_put<uint32_t>(MKP_record_string_id(rec), 0, uint32_t(id));
                 }
                 if (id >= 0 && font != nullptr) {
                     win::LOGFONTA lf;
                     std::memcpy(&lf, font, sizeof lf);
                     id = MKP_res_font_add(ann, lf);
                     if (id >= 0) MKP_rec_put<uint16_t>(MKP_record_font_id(rec), 0, uint16_t(id));
                 }
                 if (id >= 0 && dib != nullptr) {
                     win::HDC screen = win::GetDC(win::HWND());
                     // The host DC is preferred for creating the bitmap, with the screen DC
                     // standing in when there is none.
                     const win::HBITMAP bitmap = MKP_dib_bitmap(h.dc ? h.dc : screen, dib);
                     win::ReleaseDC(win::HWND(), screen);
                     id = bitmap ? MKP_res_bitmap_add(ann, bitmap) : MKP_ERR_OUT_OF_MEMORY;
                     // A bitmap that the resources did not take is still owned here.
                     if (id < 0 && bitmap) win::DeleteObject(bitmap);
                     if (id >= 0) MKP_rec_put<uint32_t>(MKP_record_bitmap_id(rec), 0, uint32_t(id));
                 }
                 // The store takes over `rec` when it succeeds, so it is freed only on the failure
                 // path.
                 if (id >= 0) id = MKP_store_add(ann, rec);
                 if (id < 0) {
                     MKP_mem_free(rec);
                     result = id;
                     return false;
                 }
                 const auto object = uint32_t(id);
                 notify(ann, host, MKP_NOTIFY_CREATE, MKP_rec_code(rec), object);
                 // The flag is off only around the two direct draws and is set back to 1 right
                 // after them.
                 ann->clip_to_paint_rect = 0;
                 if (h.dc) MKP_store_paint_one(ann, h.dc, object);
                 MKP_sel_select_draw(ann, host, object);
                 ann->clip_to_paint_rect = 1;
                 MKP_undo_record_add(ann, MKP_UNDO_CREATED, object, chained ? 1 : 0);
                 MKP_undo_record_add(ann, MKP_UNDO_SELECTED, object, 1);
                 chained = true;
                 return true;
             });
    }
    win::GlobalUnlock(block);
    win::CloseClipboard();
    return result;
}

}  // namespace mkp
