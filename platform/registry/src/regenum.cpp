// Enumerating values and subkeys, and the counts of a key.
#include <win/registry.h>

#include <algorithm>
#include <cstring>

#include "regstate.h"

namespace win {

using detail::KeyRef;
using detail::onKey;
using detail::Registry;

namespace {

// The caller has already checked that the name is shorter than the incoming *size, so there is
// room for the terminator. On return *size counts the characters without the NUL: "Path" writes
// five bytes and answers 4.
void copyName(const std::string& name, LPSTR buffer, LPDWORD size) {
    std::memcpy(buffer, name.data(), name.size());
    buffer[name.size()] = '\0';
    *size = static_cast<DWORD>(name.size());
}

// The empty class of a key, into a class buffer when one is given.
DWORD emptyClass(LPSTR keyClass, LPDWORD classSize) {
    if (keyClass == nullptr) {
        if (classSize != nullptr) *classSize = 0;
        return ERROR_SUCCESS;
    }
    // Even an empty class needs one byte for its terminator, so a buffer of size 0 is too small.
    if (*classSize == 0) return ERROR_MORE_DATA;
    keyClass[0] = '\0';
    *classSize = 0;
    return ERROR_SUCCESS;
}

// Keys carry no time of their last write, so a caller who asks for one gets zero.
void noTime(FILETIME* time) {
    if (time != nullptr) *time = FILETIME{0, 0};
}

}  // namespace

// Indexes follow creation order. A value set again keeps its index, while deleting one moves those
// after it down. The type is written even when the answer is ERROR_MORE_DATA.
LONG RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved,
                   LPDWORD type, LPBYTE data, LPDWORD dataSize) noexcept {
    if (name == nullptr || nameSize == nullptr || reserved != nullptr ||
        (data != nullptr && dataSize == nullptr)) {
        return ERROR_INVALID_PARAMETER;
    }
    return onKey(key, KEY_QUERY_VALUE, [&](Registry&, KeyRef& ref) -> DWORD {
        if (index >= ref.key->values.size()) return ERROR_NO_MORE_ITEMS;
        const detail::RegValue& v = ref.key->values[index];
        if (type != nullptr) *type = v.type;
        // Strictly less, because the terminator needs a place too: a name of 4 characters needs
        // *nameSize of at least 5.
        const bool nameFits = v.name.size() < *nameSize;
        const bool dataFits = data == nullptr || v.data.size() <= *dataSize;
        // Both buffers are judged before either is filled, so a short one leaves name and data
        // untouched. Only the needed data size is reported; *nameSize stays as the caller set it.
        if (!nameFits || !dataFits) {
            if (dataSize != nullptr) *dataSize = static_cast<DWORD>(v.data.size());
            return ERROR_MORE_DATA;
        }
        copyName(v.name, name, nameSize);
        return detail::copyOut(v.data, data, dataSize);
    });
}

// Subkeys are kept by folded name, so creating or deleting one between two calls shifts the
// indexes after it. A caller that deletes while enumerating should ask for index 0 again or go
// from the last index down.
LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved,
                   LPSTR keyClass, LPDWORD classSize, FILETIME* lastWrite) noexcept {
    if (name == nullptr || nameSize == nullptr || reserved != nullptr ||
        (keyClass != nullptr && classSize == nullptr)) {
        return ERROR_INVALID_PARAMETER;
    }
    return onKey(key, KEY_ENUMERATE_SUB_KEYS, [&](Registry&, KeyRef& ref) -> DWORD {
        if (index >= ref.key->subkeys.size()) return ERROR_NO_MORE_ITEMS;
        const std::string& subName = ref.key->subkeys[index]->name;
        // The class buffer is tested here together with the name, so emptyClass below cannot fail
        // and its result needs no check. A failure writes nothing at all.
        if (subName.size() >= *nameSize || (keyClass != nullptr && *classSize == 0)) {
            return ERROR_MORE_DATA;
        }
        copyName(subName, name, nameSize);
        emptyClass(keyClass, classSize);
        noTime(lastWrite);
        return ERROR_SUCCESS;
    });
}

// size is this function's own copy, so the caller does not learn the length of the name from it.
LONG RegEnumKeyA(HKEY key, DWORD index, LPSTR name, DWORD size) noexcept {
    return RegEnumKeyExA(key, index, name, &size, nullptr, nullptr, nullptr, nullptr);
}

LONG RegQueryInfoKeyA(HKEY key, LPSTR keyClass, LPDWORD classSize, LPDWORD reserved,
                      LPDWORD subKeys, LPDWORD maxSubKeyLength, LPDWORD maxClassLength,
                      LPDWORD values, LPDWORD maxValueNameLength, LPDWORD maxValueSize,
                      LPDWORD securityDescriptorSize, FILETIME* lastWrite) noexcept {
    if (reserved != nullptr || (keyClass != nullptr && classSize == nullptr)) {
        return ERROR_INVALID_PARAMETER;
    }
    return onKey(key, KEY_QUERY_VALUE, [&](Registry&, KeyRef& ref) -> DWORD {
        // Comes first, so that a class buffer without room fails the call before any count is
        // written.
        if (DWORD err = emptyClass(keyClass, classSize)) return err;
        const detail::RegKey& k = *ref.key;
        size_t longestKey = 0, longestName = 0, largest = 0;
        // Lengths leave out the terminator: if the longest name is "Path" the answer is 4, and a
        // buffer for RegEnumKeyExA needs 5.
        for (const auto& sub : k.subkeys) longestKey = std::max(longestKey, sub->name.size());
        for (const auto& v : k.values) {
            longestName = std::max(longestName, v.name.size());
            largest = std::max(largest, v.data.size());
        }
        // Each output is optional; a null pointer skips it.
        auto put = [](LPDWORD p, size_t n) {
            if (p != nullptr) *p = static_cast<DWORD>(n);
        };
        put(subKeys, k.subkeys.size());
        put(maxSubKeyLength, longestKey);
        put(maxClassLength, 0);
        put(values, k.values.size());
        put(maxValueNameLength, longestName);
        put(maxValueSize, largest);
        put(securityDescriptorSize, 0);
        noTime(lastWrite);
        return ERROR_SUCCESS;
    });
}

}  // namespace win
