/*
 * Builds small ICC profiles with Little CMS and offers them to tests as bytes or as files.
 * profileBytes() makes a profile and serialises it in memory; ProfileFolder writes one file of
 * each kind into a fresh temporary folder and removes the folder when destroyed. ProfileSet lays
 * out profile references in the variable-length record that CWConcatColorWorld() reads. Failures
 * while making or writing profiles are thrown as runtime_error.
 */
#include "icm_testprofiles.h"

#include <lcms2.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace icmtest {

namespace {

// The caller closes the returned handle.
cmsHPROFILE makeProfile(Profile which) {
    switch (which) {
        case Profile::Srgb:
            return cmsCreate_sRGBProfile();
        case Profile::LinearRgb: {
            cmsCIExyY white;
            cmsWhitePointFromTemp(&white, 6504);
            const cmsCIExyYTRIPLE primaries = {
                {0.6400, 0.3300, 1.0}, {0.3000, 0.6000, 1.0}, {0.1500, 0.0600, 1.0}};
            // One curve serves all three channels. It can be freed once the profile is made,
            // because the profile keeps its own copy.
            cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
            cmsToneCurve* curves[3] = {linear, linear, linear};
            cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
            cmsFreeToneCurve(linear);
            return p;
        }
        // An sRGB profile relabelled as an input device, with the white of 6504 K written as its
        // media white point.
        case Profile::ScannerRgb: {
            cmsHPROFILE p = cmsCreate_sRGBProfile();
            cmsCIExyY white;
            cmsWhitePointFromTemp(&white, 6504);
            cmsCIEXYZ media;
            cmsxyY2XYZ(&media, &white);
            cmsSetDeviceClass(p, cmsSigInputClass);
            cmsWriteTag(p, cmsSigMediaWhitePointTag, &media);
            return p;
        }
        case Profile::Grey: {
            cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
            cmsHPROFILE p = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
            cmsFreeToneCurve(gamma);
            return p;
        }
    }
    return nullptr;
}

const char* fileName(Profile which) {
    switch (which) {
        case Profile::Srgb:
            return "srgb.icc";
        case Profile::LinearRgb:
            return "linear.icc";
        case Profile::ScannerRgb:
            return "scanner.icc";
        case Profile::Grey:
            return "grey.icc";
    }
    return "";
}

}  // namespace

// Storage is counted in max_align_t units to keep the record aligned; the + 1 makes up for the
// division rounding down. With a record of 8 bytes, two 8-byte references and 32-byte units, 24 /
// 32 + 1 gives one unit.
ProfileSet::ProfileSet(const std::vector<IcmProfileRef>& refs)
    : storage_((sizeof(IcmProfileSet) + refs.size() * sizeof(IcmProfileRef)) /
                   sizeof(std::max_align_t) +
               1) {
    IcmProfileSet* set = get();
    set->count = static_cast<uint16_t>(refs.size());
    // An empty list gives count 0 and last 65535, a set that CWConcatColorWorld() refuses.
    set->last = static_cast<uint16_t>(refs.size() - 1);
    for (size_t i = 0; i < refs.size(); ++i) set->profiles[i] = refs[i];
}

std::vector<uint8_t> profileBytes(Profile which) {
    cmsHPROFILE p = makeProfile(which);
    if (p == nullptr) throw std::runtime_error("profile not made");
    cmsUInt32Number size = 0;
    std::vector<uint8_t> bytes;
    // The first call only asks for the size, the second fills the buffer. A failure of either
    // leaves bytes empty, which is tested after the profile is closed so that the throw does not
    // leak it.
    if (cmsSaveProfileToMem(p, nullptr, &size)) {
        bytes.resize(size);
        if (!cmsSaveProfileToMem(p, bytes.data(), &size)) bytes.clear();
    }
    cmsCloseProfile(p);
    if (bytes.empty()) throw std::runtime_error("profile not saved");
    return bytes;
}

ProfileFolder::ProfileFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "icmtest.XXXXXX").string();
    // mkdtemp() replaces the six X in place, so it needs a writable string, and pattern holds the
    // real name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    folder_ = pattern;
    for (Profile p : {Profile::Srgb, Profile::LinearRgb, Profile::ScannerRgb, Profile::Grey})
        write(fileName(p), profileBytes(p));
}

ProfileFolder::~ProfileFolder() {
    // The overload with an error code is used so that a failed removal does not throw out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

std::string ProfileFolder::path(Profile which) const {
    return folder_ + "/" + fileName(which);
}

std::string ProfileFolder::write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    const std::string file = folder_ + "/" + name;
    FILE* f = std::fopen(file.c_str(), "wb");
    if (f == nullptr) throw std::runtime_error("cannot write " + file);
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose is evaluated first, so the file is closed even when the write fell short.
    if (std::fclose(f) != 0 || !ok) throw std::runtime_error("cannot write " + file);
    return file;
}

}  // namespace icmtest
