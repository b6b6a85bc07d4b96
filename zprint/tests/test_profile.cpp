// Printer identification by both roads, the profile's switches and the band
// limits, read from profile files written here.
#include <gtest/gtest.h>
#include <win/system.h>

#include "printtest.h"
#include "zprprof.h"
#include "zprtest.h"

namespace {

using namespace zpr;
using namespace zprtest;

// The section is the text from the last backslash up to the first dot after it, so "\x\a.b.c"
// gives "a", not "a.b". A path without a backslash gives an empty section even when it holds a
// file name, as the bare "NAME.DLL" row shows.
TEST(Profile, SectionIsTheDataFilesBaseName) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\WINNT\\system32\\spool\\drivers\\w32x86\\2\\NAME.DLL", "NAME"},
        {"\\etc\\cups\\ppd\\mono-test.ppd", "mono-test"},
        {"\\x\\NOEXT", "NOEXT"},
        {"\\x\\a.b.c", "a"},
        {"NAME.DLL", ""},
        {"", ""},
        {"\\x\\", ""},
    };
    for (const auto& [path, section] : cases) EXPECT_EQ(sectionOfDataFile(path), section) << path;
}

TEST(Profile, PrinterIdentifiedByItsDriverOrItsPrinterPortsEntry) {
    useQueues();
    // In these version words the high bit marks a system that is not NT, the low byte is the major
    // and the next byte the minor version: 0x80000A03 is 3.10.
    const win::DWORD nt = win::GetVersion(), win95 = 0x80000004u, win31 = 0x80000A03u;
    struct Case {
        const char* device;
        win::DWORD version;
        const char* driverName;
        const char* section;
    };
    // For 3.10 the expected driver name is the device name itself; the other versions expect the
    // queue's driver, while the section is the same by either road. Unknown and empty names must
    // leave both fields empty.
    const Case cases[] = {
        {kPrinter, nt, kDriver, kSection},
        {"engine printer", nt, kDriver, kSection},
        {printtest::kMono, nt, "Test Mono Laser", "mono-test"},
        {printtest::kColour, win95, "Test Colour Inkjet", "colour-test"},
        {"PDF", nt, "Quorvane PDF", "PDF"},
        {kLongPrinter, nt, longDriverName().c_str(), "long"},
        {printtest::kMono, win31, printtest::kMono, "mono-test"},
        {kPrinter, win31, kPrinter, kSection},
        {"No Such Printer", nt, "", ""},
        {"No Such Printer", win31, "", ""},
        {"", nt, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " " + std::to_string(c.version));
        const PrinterId id = identifyPrinter(c.device, c.version);
        EXPECT_EQ(id.driverName, c.driverName);
        EXPECT_EQ(id.section, c.section);
    }
    // The null name stands outside the table because the trace message builds a std::string from
    // the device name, which a null pointer does not allow.
    EXPECT_EQ(identifyPrinter(nullptr, nt).section, "");
}

TEST(Profile, SwitchesComeFromThePrintersSection) {
    useQueues();
    struct Case {
        const char* name;
        const char* text;  // null: no path given
        uint32_t flags;
    };
    // ErrorDiffusion is on unless its key is 0; the other switches are off unless their key is
    // nonzero, so 2 and -1 count as on. "every key" therefore expects four flags without
    // kErrorDiffusion, and keys under [mono-test] change nothing for this printer.
    const Case cases[] = {
        {"no path", nullptr, kErrorDiffusion},
        {"empty file", "", kErrorDiffusion},
        {"every key",
         "[engine]\nOpaqueColorBlts=1\nOpaqueBinaryBlts=2\nOpaquePatBlts=1\nTopToBottom=-1\n"
         "ErrorDiffusion=0\n",
         kOpaqueColorBlts | kOpaqueBinaryBlts | kOpaquePatBlts | kTopToBottom},
        {"keys of zero", "[engine]\nOpaqueColorBlts=0\nTopToBottom=0\n", kErrorDiffusion},
        {"another driver's section", "[mono-test]\nOpaqueColorBlts=1\nErrorDiffusion=0\n",
         kErrorDiffusion},
        {"names in other letter case", "[ENGINE]\nopaquebinaryblts = 1\n",
         kOpaqueBinaryBlts | kErrorDiffusion},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case with text reuses one file name; writing truncates the file, so no key of an
        // earlier case survives into the next.
        const std::string path = c.text ? writeProfile("switches.ini", c.text) : "";
        const ZprProfile profile(kPrinter, c.text ? path.c_str() : nullptr, win::GetVersion());
        ASSERT_TRUE(profile.valid());
        EXPECT_EQ(profile.driverName(), kDriver);
        EXPECT_EQ(profile.flags(), c.flags);
    }
    // Nothing may create this file: a path without a file has to give the same default flags as no
    // path. Validity hangs on the printer, not on the file, hence the unknown name below.
    const std::string missing = printtest::scratch() + "/missing.ini";
    EXPECT_EQ(ZprProfile(kPrinter, missing.c_str(), win::GetVersion()).flags(), kErrorDiffusion);
    EXPECT_FALSE(ZprProfile("No Such Printer", missing.c_str(), win::GetVersion()).valid());
}

TEST(Profile, BandLimitsByDriverName) {
    struct Case {
        const char* name;
        const char* text;  // null: no path given
        int32_t bandSize;
        int32_t limit;  // for kDriver
    };
    // The limit is looked up under the driver's name in [LimitBandSize], so BandSize=5 under
    // [engine] leaves the default 100. An entry of 200 is used as it is, 0 stands for the band
    // size (64 if BandSize=64, else 100), and both a missing entry and 32767 give 0, no limit.
    const Case cases[] = {
        {"no path", nullptr, 100, 0},
        {"no section", "[engine]\nBandSize=5\n", 100, 0},
        {"the driver's rows", "[LimitBandSize]\nEngine Driver=200\n", 100, 200},
        {"0 takes BandSize", "[LimitBandSize]\nBandSize=64\nEngine Driver=0\n", 64, 64},
        {"0 takes the default BandSize", "[LimitBandSize]\nEngine Driver=0\n", 100, 100},
        {"no entry, no limit", "[LimitBandSize]\nBandSize=64\nOther Driver=10\n", 64, 0},
        {"the absent marker", "[LimitBandSize]\nEngine Driver=32767\n", 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.text ? writeProfile("bands.ini", c.text) : "";
        const ZprBandLimit limit(c.text ? path.c_str() : nullptr);
        EXPECT_EQ(limit.bandSize(), c.bandSize);
        EXPECT_EQ(limit.lookup(kDriver), c.limit);
    }
}

// The numbers on either side of the tested range, 0 and 12, must give an empty string and not
// null, which EXPECT_STREQ tells apart.
TEST(Profile, StringTable) {
    EXPECT_STREQ(zprString(1), "OpaqueColorBlts");
    EXPECT_STREQ(zprString(8), "DEFAULT.ZLP");
    EXPECT_STREQ(zprString(9), "LimitBandSize");
    EXPECT_STREQ(zprString(11), "OpaquePatBlts");
    EXPECT_STREQ(zprString(0), "");
    EXPECT_STREQ(zprString(12), "");
}

}  // namespace
