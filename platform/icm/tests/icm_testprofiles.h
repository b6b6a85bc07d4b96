// Profiles for tests, made by the colour library: sRGB, a linear-light RGB
// with sRGB's primaries (it changes every mid tone), sRGB as an input
// profile whose media white is D65 (so that only an absolute colorimetric
// match into it moves white), and a grey profile with a 2.2 gamma. Never
// taken from the system.
#pragma once

#include <icm/icm.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace icmtest {

enum class Profile { Srgb, LinearRgb, ScannerRgb, Grey };

// The profile as the bytes of a profile file.
std::vector<uint8_t> profileBytes(Profile which);

// A fresh temporary folder holding srgb.icc, linear.icc, scanner.icc and
// grey.icc;
// removed with everything in it at destruction.
class ProfileFolder {
  public:
    ProfileFolder();
    ~ProfileFolder();
    ProfileFolder(const ProfileFolder&) = delete;
    ProfileFolder& operator=(const ProfileFolder&) = delete;

    const std::string& folder() const { return folder_; }
    std::string path(Profile which) const;
    // Writes bytes as a file of the folder and answers its path.
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const;

  private:
    std::string folder_;
};

// A profile set of the references, source first (count and last filled).
class ProfileSet {
  public:
    explicit ProfileSet(const std::vector<IcmProfileRef>& refs);
    IcmProfileSet* get() { return reinterpret_cast<IcmProfileSet*>(storage_.data()); }

  private:
    std::vector<std::max_align_t> storage_;
};

}  // namespace icmtest
