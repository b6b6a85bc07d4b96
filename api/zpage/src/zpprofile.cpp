// Profiles: private deep copies of the caller's profile records.
#include "zpprofile.h"

#include <cstring>
#include <new>

#include "zpexcept.h"

namespace {

// A zeroed block of the record's data size; the kind's own block lies at
// its start.
void* newBlock(int32_t dataSize) {
    void* block = ::operator new(size_t(dataSize));
    // Only the leading kind's block is filled in later, so with a larger dataSize the bytes past
    // it read as zero, not as the caller's bytes.
    memset(block, 0, size_t(dataSize));
    return block;
}

char* copyText(const char* text) {
    if (!text) return nullptr;
    const size_t length = strlen(text);
    char* copy = new char[length + 1];
    memcpy(copy, text, length + 1);
    return copy;
}

}  // namespace

// The old data is freed before the record is read, so record must not point into this profile's
// own block. m_data is set only after the last step that can raise, so a failure leaves the
// profile empty.
void CProfile::CopyFrom(const ZP_PROFILE_S& record) {
    Release();
    m_size = int32_t(sizeof(ZP_PROFILE_S));
    if (!record.data) return;
    if (record.kind == ZP_PROFILE_FILE) {
        if (record.dataSize < int32_t(sizeof(ZP_PROFILEFILE))) ZpRaise(kZpBadArgument);
        ZP_PROFILEFILE from;
        memcpy(&from, record.data, sizeof from);
        void* block = newBlock(record.dataSize);
        ZP_PROFILEFILE to{nullptr, from.quality};
        try {
            to.path = copyText(from.path);
        } catch (...) {
            ::operator delete(block);
            throw;
        }
        memcpy(block, &to, sizeof to);
        m_data = block;
    } else if (record.kind == ZP_PROFILE_BRIGHTNESS_CONTRAST) {
        if (record.dataSize < int32_t(sizeof(ZP_PROFILEBC))) ZpRaise(kZpBadArgument);
        ZP_PROFILEBC from;
        memcpy(&from, record.data, sizeof from);
        void* block = newBlock(record.dataSize);
        ZP_PROFILEBC to{from.contrast, from.brightness, nullptr};
        // A null table stays null. Otherwise exactly 768 bytes are read from it, whatever dataSize
        // says, so the caller's table must be at least that long.
        if (from.table) {
            uint8_t* table;
            try {
                table = new uint8_t[768];
            } catch (...) {
                ::operator delete(block);
                throw;
            }
            memcpy(table, from.table, 768);
            to.table = table;
        }
        memcpy(block, &to, sizeof to);
        m_data = block;
    } else {
        ZpRaise(kZpBadArgument);
    }
    // Release picks the block layout by m_kind, so the kind must change together with m_data. A
    // record refused above leaves the old kind in place.
    m_kind = record.kind;
    m_dataSize = record.dataSize;
}

// May be called repeatedly: after the first call m_data is null and nothing is freed twice. A null
// path or table is fine for delete[].
void CProfile::Release() {
    if (m_data) {
        if (m_kind == ZP_PROFILE_FILE) {
            ZP_PROFILEFILE block;
            memcpy(&block, m_data, sizeof block);
            delete[] block.path;
        } else if (m_kind == ZP_PROFILE_BRIGHTNESS_CONTRAST) {
            ZP_PROFILEBC block;
            memcpy(&block, m_data, sizeof block);
            delete[] block.table;
        }
        ::operator delete(m_data);
    }
    m_data = nullptr;
    m_dataSize = 0;
}
