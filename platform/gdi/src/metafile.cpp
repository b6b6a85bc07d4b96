// Metafiles in the Windows Metafile Format: metafile DCs, their files, and
// metafiles read and played.
#include <sys/stat.h>
#include <win/error.h>
#include <win/folders.h>
#include <win/metafile.h>

#include <cstdio>
#include <cstring>

#include "metafiles.h"
#include "metaplay.h"
#include "printjob.h"
#include "wmf.h"

namespace win::gdi {

HandleTable<Metafile, HMETAFILE>& metafiles() {
    // Allocated once and never deleted, so that no destructor runs at exit while other static
    // objects may still use the table.
    static auto* t = new HandleTable<Metafile, HMETAFILE>(HandleKind::Metafile);
    return *t;
}

std::shared_ptr<const std::vector<uint8_t>> metafileBytes(HMETAFILE h) {
    return locked(std::shared_ptr<const std::vector<uint8_t>>(),
                  [&]() -> std::shared_ptr<const std::vector<uint8_t>> {
                      const Metafile* m = metafiles().find(h);
                      if (m == nullptr) {
                          SetLastError(ERROR_INVALID_HANDLE);
                          return nullptr;
                      }
                      // Hands out a share of the bytes, not a reference into the table: a caller
                      // can go on reading them after the lock is released, even if the handle is
                      // deleted meanwhile.
                      return m->bytes;
                  });
}

HDC createSurfacelessDc(const Device& device, std::unique_ptr<CallRecorder> recorder) {
    return locked(HDC(), [&]() -> HDC {
        auto dc = std::make_unique<Dc>();
        dc->kind = DcKind::Information;
        dc->device = device;
        dc->recorder = std::move(recorder);
        return insertDc(std::move(dc));
    });
}

namespace {

// A metafile of checked bytes; null when handles run out.
HMETAFILE insertMetafile(std::vector<uint8_t> bytes) {
    // The caller must hold the GDI lock, as both callers do, since the table is changed here.
    auto m = std::make_unique<Metafile>();
    m->bytes = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    HMETAFILE h = metafiles().insert(std::move(m));
    if (!h) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return h;
}

// A metafile of outside bytes, when they are well formed.
HMETAFILE metafileOf(std::span<const uint8_t> data) {
    // Receives the part of data that checkWmf accepts. That part is copied below, so the metafile
    // does not depend on the caller's buffer.
    std::span<const uint8_t> checked;
    if (!checkWmf(data, &checked)) {
        SetLastError(ERROR_BAD_FORMAT);
        return nullptr;
    }
    return locked(HMETAFILE(), [&] {
        return insertMetafile(std::vector<uint8_t>(checked.begin(), checked.end()));
    });
}

// Files larger than this are no metafiles this layer reads.
constexpr off_t kLargestFile = off_t(1) << 31;

}  // namespace

bool playWmf(HDC dc, const std::vector<uint8_t>& bytes) {
    WmfReader reader(bytes);
    MetaPlayer player(dc, reader.objectSlots());
    // begin must succeed before any record is played; otherwise nothing is drawn and end is not
    // called.
    if (!player.begin()) return false;
    OpView op;
    while (reader.next(&op)) player.play(op);
    player.end();
    // Records are drawn as they are read, so a false answer here does not mean that dc is
    // untouched.
    return !reader.bad();
}

}  // namespace win::gdi

namespace win {

using namespace gdi;

HDC CreateMetaFileA(LPCSTR file) noexcept try {
    auto sink = std::make_unique<WmfSink>();
    if (file != nullptr) {
        // The file is opened before the DC is made, so a path that cannot be opened fails here and
        // not at CloseMetaFile. Without a file the records are kept in memory only.
        sink->file = openFileSink(file);
        if (!sink->file) return nullptr;
    }
    Device device;
    device.technology = DT_METAFILE;
    return createSurfacelessDc(device, std::make_unique<MetaRecorder>(std::move(sink)));
} catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

HMETAFILE CloseMetaFile(HDC hdc) noexcept try {
    // Declared outside the lambda because sink points into the recorder this DC owns: the DC must
    // live until the file has been written and committed below.
    std::unique_ptr<Dc> dc;
    std::vector<uint8_t> bytes;
    WmfSink* sink = nullptr;
    const bool taken = locked(false, [&] {
        Dc* d = findDc(hdc);
        MetaRecorder* r = d != nullptr ? metaRecorderOf(*d) : nullptr;
        // Only a DC recording into a WmfSink passes. An unknown handle, a DC that doesn't record
        // or one with another kind of sink fails with ERROR_INVALID_HANDLE and stays in the table.
        sink = r != nullptr ? dynamic_cast<WmfSink*>(&r->sink()) : nullptr;
        if (sink == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        // The bytes are finished while the DC is still in the table; takeDc then retires the
        // handle, so the DC is gone even if writing the file fails later.
        bytes = sink->finish(sink->file ? wmf::kDisk : wmf::kMemory, r->objectSlots());
        dc = takeDc(hdc);
        return true;
    });
    if (!taken) return nullptr;
    // The file is written outside the lock; the DC is gone already.
    if (sink->file &&
        (!sink->file->write(reinterpret_cast<const char*>(bytes.data()), bytes.size()) ||
         !sink->file->commit()))
        return nullptr;
    // Reached only when there is no file or it has been committed. The handle holds the same bytes
    // in memory, so the file is not read again.
    return locked(HMETAFILE(), [&] { return insertMetafile(std::move(bytes)); });
} catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

BOOL DeleteMetaFile(HMETAFILE metafile) noexcept {
    return locked(FALSE, [&]() -> BOOL {
        // Drops only the table's share of the bytes; a playback in progress keeps its own.
        if (metafiles().remove(metafile)) return TRUE;
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    });
}

HMETAFILE GetMetaFileA(LPCSTR file) noexcept try {
    if (file == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::string path = ToNativePath(file);
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        SetLastErrorFromErrno(errno);
        return nullptr;
    }
    struct stat st {};
    std::vector<uint8_t> data;
    // Only a regular file has a size that tells how much to read. The limit is tested before the
    // buffer is allocated.
    bool ok = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size < kLargestFile;
    if (ok) {
        data.resize(size_t(st.st_size));
        // A short read counts as failure, so a file that shrank after fstat is not taken for a
        // complete metafile.
        ok = std::fread(data.data(), 1, data.size(), f) == data.size();
    }
    std::fclose(f);
    if (!ok) {
        SetLastError(ERROR_BAD_FORMAT);
        return nullptr;
    }
    return metafileOf(data);
} catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

HMETAFILE SetMetaFileBitsEx(UINT size, const BYTE* data) noexcept try {
    if (data == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return metafileOf({data, size});
} catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

UINT GetMetaFileBitsEx(HMETAFILE metafile, UINT size, LPVOID data) noexcept {
    const auto bytes = metafileBytes(metafile);
    if (!bytes) return 0;
    // The size must fit the UINT returned; a truncated one would make the caller allocate too
    // little.
    if (bytes->size() > UINT_MAX) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    const UINT need = UINT(bytes->size());
    // A null buffer asks for the size needed. Otherwise the copy is all or nothing: a buffer that
    // is too small receives no bytes.
    if (data == nullptr) return need;
    if (size < need) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(data, bytes->data(), need);
    return need;
}

BOOL PlayMetaFile(HDC hdc, HMETAFILE metafile) noexcept try {
    // This share keeps the bytes alive during playback, which runs after metafileBytes has
    // released the lock.
    const auto bytes = metafileBytes(metafile);
    return bytes && playWmf(hdc, *bytes) ? TRUE : FALSE;
} catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
}

}  // namespace win
