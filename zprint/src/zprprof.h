// Print profiles: which printer driver a device name stands for, the
// switches its section of the profile INI file sets, and the band height
// limits of section "LimitBandSize".
#pragma once

#include <win/types.h>

#include <cstdint>
#include <string>

namespace zpr {

// Strings of the module by id (1-11); "" for other ids.
const char* zprString(int id);
inline constexpr int kStrOpaqueColorBlts = 1;
inline constexpr int kStrOpaqueBinaryBlts = 2;
inline constexpr int kStrTopToBottom = 3;
inline constexpr int kStrErrorDiffusion = 4;
inline constexpr int kStrLimitBandSize = 9;
inline constexpr int kStrBandSize = 10;
inline constexpr int kStrOpaquePatBlts = 11;

// Profile switches.
inline constexpr uint32_t kOpaqueColorBlts = 1;
inline constexpr uint32_t kOpaqueBinaryBlts = 2;
inline constexpr uint32_t kOpaquePatBlts = 4;
inline constexpr uint32_t kErrorDiffusion = 8;
inline constexpr uint32_t kTopToBottom = 16;

// The printer's identity: its driver's name and the profile section that
// describes it (empty: the printer has no profile).
struct PrinterId {
    std::string driverName;
    std::string section;
};

// Identifies the printer named `device` the way the platform of `version`
// (a GetVersion word) allows: on NT and 4.0 by its driver's data file, on
// older platforms by its [PrinterPorts] entry of the Windows profile.
PrinterId identifyPrinter(const char* device, win::DWORD version);

// The profile section of a driver data file's path: the text after its last
// backslash up to the first dot; empty for a path without a backslash.
std::string sectionOfDataFile(const std::string& path);

class ZprProfile {
  public:
    // The profile of the printer `device` read from the INI file at path
    // (null: every switch takes its default).
    ZprProfile(const char* device, const char* path, win::DWORD version);

    bool valid() const { return !id_.section.empty(); }
    bool has(uint32_t flag) const { return (flags_ & flag) != 0; }
    uint32_t flags() const { return flags_; }
    const std::string& driverName() const { return id_.driverName; }
    const std::string& section() const { return id_.section; }

  private:
    PrinterId id_;
    uint32_t flags_ = kErrorDiffusion;
};

class ZprBandLimit {
  public:
    explicit ZprBandLimit(const char* path);

    // The default band height (key "BandSize", 100 when absent).
    int32_t bandSize() const { return bandSize_; }
    // The band height for a driver: 0 (no limit) when the driver has no
    // entry, "BandSize" for an entry of 0, else the entry's rows.
    int32_t lookup(const std::string& driverName) const;

  private:
    std::string path_;
    bool hasPath_ = false;
    int32_t bandSize_ = 100;
};

}  // namespace zpr
