// CProfile: the owned form of a ZP_PROFILE_S, with a private deep copy of
// its data block. Used for the manager's default profile and for each
// page's profile.
#ifndef ZPAGE_ZPPROFILE_H
#define ZPAGE_ZPPROFILE_H

#include <zpage/zprecords.h>

#include <cstdint>

class CProfile {
public:
    // Kind 1, no data.
    CProfile() = default;
    CProfile(const CProfile&) = delete;
    CProfile& operator=(const CProfile&) = delete;
    ~CProfile() { Release(); }

    // Releases the own data, then copies the record: a null data pointer
    // leaves the profile empty with its kind unchanged. Raises 4 (the
    // profile then left empty) for a kind other than 1 and 2, or a data size
    // below the kind's block; 2 when out of memory.
    void CopyFrom(const ZP_PROFILE_S& record);
    // Frees the data block and what it points to; the kind stays.
    void Release();

    // The profile as a record; its data block is the profile's own.
    ZP_PROFILE_S Record() const { return {m_size, m_kind, m_data, m_dataSize}; }

    int32_t Size() const { return m_size; }
    int32_t Kind() const { return m_kind; }
    const void* Data() const { return m_data; }
    int32_t DataSize() const { return m_dataSize; }

private:
    int32_t m_size = int32_t(sizeof(ZP_PROFILE_S));
    int32_t m_kind = ZP_PROFILE_FILE;
    void* m_data = nullptr;
    int32_t m_dataSize = 0;
};

#endif
