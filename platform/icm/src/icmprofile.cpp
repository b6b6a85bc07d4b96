// Profiles: opened from files, their headers read and written, closed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "icm_internal.h"

namespace {

// Profile files are big-endian: 61 63 73 70 gives 0x61637370. The bytes are widened before the
// shift because a byte of 0x80 or more, promoted to int, would run into the sign bit at << 24.
uint32_t word32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
uint16_t word16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

// The file's header, big-endian words turned to host order.
IcmProfileHeader decodeHeader(const uint8_t* p) {
    // Reads 128 bytes at fixed offsets without checking a length; icmOpenProfileBytes() refuses
    // shorter input before it calls here.
    IcmProfileHeader h{};
    h.size = word32(p + 0);
    h.cmm = word32(p + 4);
    h.version = word32(p + 8);
    h.deviceClass = word32(p + 12);
    h.colorSpace = word32(p + 16);
    h.connectionSpace = word32(p + 20);
    for (int i = 0; i < 6; ++i) h.dateTime[i] = word16(p + 24 + 2 * i);
    h.signature = word32(p + 36);
    h.platform = word32(p + 40);
    h.flags = word32(p + 44);
    h.manufacturer = word32(p + 48);
    h.model = word32(p + 52);
    h.attributes[0] = word32(p + 56);
    h.attributes[1] = word32(p + 60);
    h.quality = word32(p + 64);
    for (int i = 0; i < 3; ++i) h.illuminant[i] = static_cast<int32_t>(word32(p + 68 + 4 * i));
    h.creator = word32(p + 80);
    // The identifier and the reserved part are plain bytes, so they are copied without swapping.
    // They end at 84 + 16 = 100 and 100 + 28 = 128, the end of the header.
    std::memcpy(h.profileId, p + 84, sizeof h.profileId);
    std::memcpy(h.reserved, p + 100, sizeof h.reserved);
    return h;
}

// Reads a whole regular file of at most kIcmLargestProfile bytes.
IcmStatus readFile(const char* path, std::unique_ptr<uint8_t[]>* bytes, size_t* size) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    // A missing file, or a path that leads through something that is no folder, is "not found";
    // other failures, such as denied access, are "cannot open".
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ICM_ERR_NOT_FOUND : ICM_ERR_CANNOT_OPEN;
    // The pessimistic default covers folders, devices, empty or oversized files and short reads;
    // only a complete read changes it to ICM_OK.
    IcmStatus status = ICM_ERR_CANNOT_OPEN;
    struct stat st {};
    // The open descriptor is examined, not the path, so type and size belong to the very file that
    // is read. The size is tested for being positive before the cast to unsigned.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
        static_cast<uint64_t>(st.st_size) <= kIcmLargestProfile) {
        const auto want = static_cast<size_t>(st.st_size);
        bytes->reset(new (std::nothrow) uint8_t[want]);
        if (!*bytes) {
            status = ICM_ERR_NO_MEMORY;
        } else {
            size_t got = 0;
            // read() may deliver less than asked, so it goes on from got. An interrupted call is
            // repeated; end of file or an error ends the loop, and a file that shrank meanwhile
            // fails the got == want test.
            while (got < want) {
                const ssize_t n = read(fd, bytes->get() + got, want - got);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                got += static_cast<size_t>(n);
            }
            *size = got;
            if (got == want) status = ICM_OK;
        }
    }
    close(fd);
    return status;
}

}  // namespace

IcmStatus icmOpenProfileBytes(const void* bytes, size_t size, IcmProfileRef* profile) {
    if (profile == nullptr || bytes == nullptr) return ICM_ERR_BAD_ARGUMENT;
    *profile = nullptr;
    // The lower bound keeps the size word and decodeHeader() inside the buffer; the upper one, 64
    // MiB, also keeps the cast to the library's 32-bit size lossless.
    if (size < sizeof(IcmProfileHeader) || size > kIcmLargestProfile) return ICM_ERR_CANNOT_OPEN;
    // A profile whose header claims more bytes than there are was cut short.
    if (word32(static_cast<const uint8_t*>(bytes)) > size) return ICM_ERR_CANNOT_OPEN;
    auto made = std::unique_ptr<IcmProfile>(new (std::nothrow) IcmProfile);
    if (!made) return ICM_ERR_NO_MEMORY;
    // The library works on its own copy of the bytes, which lets CMOpenProfile() drop its buffer
    // on return.
    made->lcms = cmsOpenProfileFromMemTHR(nullptr, bytes, static_cast<cmsUInt32Number>(size));
    if (made->lcms == nullptr) return ICM_ERR_CANNOT_OPEN;
    made->header = decodeHeader(static_cast<const uint8_t*>(bytes));
    *profile = made.release();
    return ICM_OK;
}

extern "C" {

IcmStatus CMOpenProfile(IcmProfileRef* profile, const IcmProfileLocation* location) {
    if (profile == nullptr || location == nullptr) return ICM_ERR_BAD_ARGUMENT;
    *profile = nullptr;
    // The search for the terminator is bounded by the field, so open() never sees an unterminated
    // path. The longest usable path has 255 characters.
    if (location->kind != ICM_FILE_LOCATION || location->path[0] == '\0' ||
        std::memchr(location->path, '\0', sizeof location->path) == nullptr)
        return ICM_ERR_BAD_LOCATION;
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
    const IcmStatus read = readFile(location->path, &bytes, &size);
    if (read != ICM_OK) return read;
    return icmOpenProfileBytes(bytes.get(), size, profile);
}

IcmStatus CMGetProfileHeader(IcmProfileRef profile, IcmProfileHeader* header) {
    if (profile == nullptr || header == nullptr) return ICM_ERR_BAD_ARGUMENT;
    *header = profile->header;
    return ICM_OK;
}

// Updates both the library's profile and the stored header. CWConcatColorWorld() takes intent and
// quality from the stored one, so a change acts on worlds made later, not on existing ones.
IcmStatus CMSetProfileHeader(IcmProfileRef profile, const IcmProfileHeader* header) {
    if (profile == nullptr || header == nullptr) return ICM_ERR_BAD_ARGUMENT;
    cmsHPROFILE p = profile->lcms;
    cmsSetEncodedICCversion(p, header->version);
    cmsSetDeviceClass(p, static_cast<cmsProfileClassSignature>(header->deviceClass));
    cmsSetColorSpace(p, static_cast<cmsColorSpaceSignature>(header->colorSpace));
    cmsSetPCS(p, static_cast<cmsColorSpaceSignature>(header->connectionSpace));
    cmsSetHeaderFlags(p, header->flags);
    cmsSetHeaderManufacturer(p, header->manufacturer);
    cmsSetHeaderModel(p, header->model);
    // The high word comes first: attributes {1, 2} become 0x0000000100000002.
    cmsSetHeaderAttributes(p, cmsUInt64Number{header->attributes[0]} << 32 | header->attributes[1]);
    cmsSetHeaderRenderingIntent(p, header->quality);
    // The library's setter takes a pointer to non-const bytes, so it gets a local copy instead of
    // the caller's const header.
    uint8_t id[sizeof header->profileId];
    std::memcpy(id, header->profileId, sizeof id);
    cmsSetHeaderProfileID(p, id);
    profile->header = *header;
    return ICM_OK;
}

// The record is deleted even when the library reports a failed close, so the reference is dead
// after the call whatever the status.
IcmStatus CMCloseProfile(IcmProfileRef profile) {
    if (profile == nullptr) return ICM_ERR_BAD_ARGUMENT;
    const cmsBool closed = cmsCloseProfile(profile->lcms);
    delete profile;
    return closed ? ICM_OK : ICM_ERR_CANNOT_OPEN;
}

}  // extern "C"
