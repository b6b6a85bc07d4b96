// Printers by name: opening, driver information with its size protocol,
// device properties, the profile's printer lists, and the queues a print
// server describes.
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <win/error.h>
#include <win/profile.h>
#include <win/winspool.h>

#include <cstring>
#include <string>
#include <vector>

#include "printer.h"
#include "printtest.h"

namespace {

using namespace win;
using namespace printtest;

// Exercises the printer calls against a known list of queues: a printer is opened by name, its
// driver record is fetched with size checks, and the profile's lists are compared with that
// record. SetPrinterQueues replaces the list that all these calls share, so the fixture calls
// useFakeQueues before and after each of its tests, and a list set by one does not reach the next.
// The tests outside the fixture need no printer: they feed dataFileOf with PPD names and
// queuesFromIpp with a hand-built IPP message, and check the file names and queue records that
// come back.
class Spooler : public ::testing::Test {
  protected:
    void SetUp() override { useFakeQueues(); }
    void TearDown() override { useFakeQueues(); }
};

// Holds a printer handle for one scope. A failed open is reported with the name but does not stop
// the test; the handle is then null and the destructor closes nothing.
struct OpenedPrinter {
    HANDLE h;
    explicit OpenedPrinter(const char* name) {
        EXPECT_TRUE(OpenPrinterA(name, &h, nullptr)) << name;
    }
    ~OpenedPrinter() {
        if (h) ClosePrinter(h);
    }
};

// The driver record through the size protocol the print engine follows.
std::vector<BYTE> driverInfo(HANDLE printer) {
    DWORD needed = 0;
    SetLastError(0);
    // With no buffer the call has to fail, and its one result is the size left in needed.
    EXPECT_FALSE(GetPrinterDriverA(printer, nullptr, 2, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // The 16 spare bytes are a guard. Filled with 0xAB, buffer[0] betrays a write by a refused
    // call and buffer[needed] a write beyond the size given.
    std::vector<BYTE> buffer(needed + 16, 0xAB);
    DWORD again = 0;
    // One byte too few is refused just like no buffer, and the full size is reported again.
    EXPECT_FALSE(GetPrinterDriverA(printer, nullptr, 2, buffer.data(), needed - 1, &again));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(again, needed);
    EXPECT_EQ(buffer[0], 0xAB) << "a refused buffer is left alone";
    EXPECT_TRUE(GetPrinterDriverA(printer, nullptr, 2, buffer.data(), needed, &again));
    EXPECT_EQ(buffer[needed], 0xAB) << "written past the size asked for";
    // The record's string pointers lead into this storage. Returning the local vector moves it or
    // builds it in place, so they stay valid; a copy of the vector would leave them pointing at
    // the first one.
    return buffer;
}

// What the print engine takes as the profile section: the data file's path
// after its last backslash up to its first dot.
std::string profileSection(const char* dataFile) {
    // The path must hold a backslash, since strrchr gives null without one. For
    // \etc\cups\ppd\mono-test.ppd, s is mono-test.ppd and the result is mono-test; a name with no
    // dot is returned whole.
    std::string s = std::strrchr(dataFile, '\\') + 1;
    return s.substr(0, s.find('.'));
}

// Reads one profile value. A missing key gives (none), which keeps it apart from a key with an
// empty value.
std::string profile(const char* section, const char* key) {
    char buffer[128];
    GetProfileStringA(section, key, "(none)", buffer, 127);
    return buffer;
}

TEST_F(Spooler, DriverInformationComesThroughItsSizeProtocol) {
    struct Case {
        const char* printer;
        const char* driver;
        const char* dataFile;
    };
    // The second printer is asked for as "colour test" although its queue is listed as Colour
    // Test, so opening has to ignore case. The third has its extension in capitals.
    const Case cases[] = {
        {kMono, "Test Mono Laser", "\\etc\\cups\\ppd\\mono-test.ppd"},
        {"colour test", "Test Colour Inkjet", "\\etc\\cups\\ppd\\colour-test.ppd"},
        {"PDF", "Quorvane PDF", "\\etc\\cups\\ppd\\PDF.PPD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printer);
        OpenedPrinter p(c.printer);
        const std::vector<BYTE> buffer = driverInfo(p.h);
        DRIVER_INFO_2A info;
        // Only the fixed part is copied out; the strings stay in buffer, which must live as long
        // as info is used.
        std::memcpy(&info, buffer.data(), sizeof info);
        EXPECT_STREQ(info.pName, c.driver);
        EXPECT_STREQ(info.pDataFile, c.dataFile);
        EXPECT_STREQ(info.pEnvironment, kPrinterEnvironment);
        EXPECT_STREQ(info.pDriverPath, "");
        EXPECT_STREQ(info.pConfigFile, "");
        // The strings lie in the buffer.
        EXPECT_GE(reinterpret_cast<const BYTE*>(info.pName), buffer.data() + sizeof info);
        EXPECT_LT(reinterpret_cast<const BYTE*>(info.pConfigFile), buffer.data() + buffer.size());
        // Both ways of identifying the printer give the same profile section.
        const std::string ports = profile("PrinterPorts", c.printer);
        // For kMono the profile line is mono-test,PDF:,15,45, and the part before its first comma
        // must equal the section cut from the data file's path.
        EXPECT_EQ(ports.substr(0, ports.find(',')), profileSection(info.pDataFile));
    }
}

TEST_F(Spooler, RefusesUnknownPrintersAndBadRequests) {
    HANDLE h;
    SetLastError(0);
    EXPECT_FALSE(OpenPrinterA("No Such Printer", &h, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
    // The handle must be null after a failed open, because the destructor of OpenedPrinter decides
    // by it whether to close.
    EXPECT_FALSE(h);
    EXPECT_FALSE(OpenPrinterA(nullptr, &h, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    OpenedPrinter p(kMono);
    BYTE buffer[512];
    DWORD needed;
    struct Case {
        HANDLE printer;
        const char* environment;
        DWORD level;
        LPDWORD needed;
        DWORD error;
    };
    // Each row departs in one argument from a request that succeeds, so the error code shows which
    // check refused it. The two bad handles are a live one with bit 16 flipped and the null one.
    const Case cases[] = {
        {p.h, nullptr, 1, &needed, ERROR_INVALID_LEVEL},
        {p.h, nullptr, 3, &needed, ERROR_INVALID_LEVEL},
        {p.h, "Windows NT x86", 2, &needed, ERROR_INVALID_ENVIRONMENT},
        {p.h, nullptr, 2, nullptr, ERROR_INVALID_PARAMETER},
        {HANDLE(p.h.value ^ 0x10000u), nullptr, 2, &needed, ERROR_INVALID_HANDLE},
        {HANDLE(), nullptr, 2, &needed, ERROR_INVALID_HANDLE},
    };
    for (const Case& c : cases) {
        // Cleared first, so that the code left by the row before cannot pass for this one's.
        SetLastError(0);
        EXPECT_FALSE(
            GetPrinterDriverA(c.printer, c.environment, c.level, buffer, sizeof buffer, c.needed));
        EXPECT_EQ(GetLastError(), c.error) << c.level;
    }
    // The environment may be given by name; null, as in driverInfo, is accepted too.
    EXPECT_TRUE(GetPrinterDriverA(p.h, "linux cups", 2, buffer, sizeof buffer, &needed));

    // A bare handle, because the test closes it itself and OpenedPrinter would close it again.
    HANDLE closed;
    ASSERT_TRUE(OpenPrinterA(kMono, &closed, nullptr));
    EXPECT_TRUE(ClosePrinter(closed));
    // The first close ends the handle's life: closing it again fails, and so does asking for the
    // driver through it.
    EXPECT_FALSE(ClosePrinter(closed));
    EXPECT_FALSE(GetPrinterDriverA(closed, nullptr, 2, buffer, sizeof buffer, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(Spooler, TheProfilesPrinterListsAreTheQueues) {
    // WIN.INI's own lists are stale: they are not read.
    FILE* ini = std::fopen((scratch() + "/windows/WIN.INI").c_str(), "w");
    ASSERT_NE(ini, nullptr);
    std::fputs("[PrinterPorts]\nGone=OLD,LPT1:,15,45\n[windows]\ndevice=Gone,OLD,LPT1:\nBeep=yes\n",
               ini);
    // Closing flushes the text to disk, where the read of Beep below has to find it.
    std::fclose(ini);
    EXPECT_EQ(profile("PrinterPorts", kMono), "mono-test,PDF:,15,45");
    EXPECT_EQ(profile("PrinterPorts", kColour), "colour-test,PDF:,15,45");
    EXPECT_EQ(profile("PrinterPorts", "PDF"), "PDF,PDF:,15,45");
    EXPECT_EQ(profile("PrinterPorts", "Gone"), "(none)");
    EXPECT_EQ(profile("devices", kMono), "mono-test,PDF:");
    // The default printer's line starts with its name and goes on with what the devices list says
    // of it. Beep, in the same section, still comes from the file.
    EXPECT_EQ(profile("windows", "device"), "Mono Test,mono-test,PDF:");
    EXPECT_EQ(profile("windows", "Beep"), "yes");

    char names[256];
    // A null key asks for the key names, each ended by a zero. The count takes in those zeros, 10
    // + 12 + 4 = 26, which is why both strings are built with an explicit length.
    const DWORD n = GetProfileStringA("PrinterPorts", nullptr, "", names, sizeof names);
    EXPECT_EQ(std::string(names, n), std::string("Mono Test\0Colour Test\0PDF\0", 26));

    // A name a profile line cannot carry is left out of the lists but opens.
    PrinterQueue odd = kQueues[0];
    odd.name = "a=b,c";
    ASSERT_TRUE(SetPrinterQueues(&odd, 1));
    // Of the names only PDF is left, three letters and its zero; the odd name would have added six
    // more.
    EXPECT_EQ(GetProfileStringA("PrinterPorts", nullptr, "", names, sizeof names), 4u);
    OpenedPrinter p("A=B,C");
    EXPECT_TRUE(p.h);
}

TEST_F(Spooler, WithoutAPrintServerThePdfQueueIsThere) {
    // No queues at all is a valid list, unlike a list with a bad record, and it removes the fake
    // ones from the profile and from opening alike.
    ASSERT_TRUE(SetPrinterQueues(nullptr, 0));
    EXPECT_EQ(profile("PrinterPorts", "PDF"), "PDF,PDF:,15,45");
    EXPECT_EQ(profile("PrinterPorts", kMono), "(none)");
    EXPECT_EQ(profile("windows", "device"), "PDF,PDF,PDF:") << "the only queue is the default";
    OpenedPrinter p("pdf");
    EXPECT_TRUE(p.h);
    HANDLE h;
    EXPECT_FALSE(OpenPrinterA(kMono, &h, nullptr));
}

TEST_F(Spooler, RefusesQueueListsWithBadRecords) {
    // Builds a record that is good but for the one field that change alters, so a refusal can only
    // be due to that field.
    const auto with = [](auto change) {
        PrinterQueue q = kQueues[0];
        change(q);
        return q;
    };
    const PrinterQueue bad[] = {
        with([](PrinterQueue& q) { q.name = nullptr; }),
        with([](PrinterQueue& q) { q.name = ""; }),
        with([](PrinterQueue& q) { q.name = "two\nlines"; }),
        with([](PrinterQueue& q) { q.dpiX = 9; }),
        with([](PrinterQueue& q) { q.dpiY = 601; }),
        with([](PrinterQueue& q) { q.paperWidth = 99; }),
        with([](PrinterQueue& q) { q.paperLength = 20001; }),
    };
    for (const PrinterQueue& q : bad) {
        SetLastError(0);
        EXPECT_FALSE(SetPrinterQueues(&q, 1));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    HANDLE h;
    EXPECT_TRUE(OpenPrinterA(kColour, &h, nullptr)) << "the list in force stays";
    ClosePrinter(h);
}

TEST_F(Spooler, DocumentPropertiesGiveTheDefaultsAndTakeChanges) {
    // This name has 51 characters, more than the device name field of a DEVMODEA can take.
    PrinterQueue longName = kQueues[0];
    longName.name = "A printer whose name is longer than a DEVMODE holds";
    ASSERT_TRUE(SetPrinterQueues(&longName, 1));
    OpenedPrinter p(longName.name);
    // Mode 0 with no records asks for the size, which is the return value here instead of 1 for
    // success.
    EXPECT_EQ(DocumentPropertiesA(nullptr, p.h, longName.name, nullptr, nullptr, 0),
              LONG(sizeof(DEVMODEA)));
    DEVMODEA dm;
    // The fill differs from each value checked below, so a field the call left unset would show.
    std::memset(&dm, 0x55, sizeof dm);
    ASSERT_EQ(DocumentPropertiesA(nullptr, p.h, nullptr, &dm, nullptr, DM_OUT_BUFFER), 1);
    // The field has 32 bytes, so the name is cut to 31 characters and its closing zero.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(dm.dmDeviceName)),
              std::string(longName.name).substr(0, 31));
    EXPECT_EQ(dm.dmSize, sizeof dm);
    EXPECT_EQ(dm.dmDriverExtra, 0);
    EXPECT_EQ(dm.dmFields, DM_ORIENTATION | DM_COPIES);
    EXPECT_EQ(dm.dmOrientation, DMORIENT_PORTRAIT);
    EXPECT_EQ(dm.dmCopies, 1);

    // Starting from the defaults gives in a valid dmSize, which the call checks.
    DEVMODEA in = dm;
    in.dmFields = DM_ORIENTATION | DM_COPIES;
    in.dmOrientation = DMORIENT_LANDSCAPE;
    in.dmCopies = 3;
    // Zeroed, so that landscape and the 3 copies can only have arrived from in.
    DEVMODEA out{};
    ASSERT_EQ(DocumentPropertiesA(nullptr, p.h, nullptr, &out, &in, DM_IN_BUFFER | DM_OUT_BUFFER),
              1);
    EXPECT_EQ(out.dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(out.dmCopies, 3);

    struct Case {
        const DEVMODEA* in;
        DWORD mode;
        DWORD error;
    };
    DEVMODEA scaled = in;
    // Scaling is not among the fields reported in dmFields above, and asking for it is refused,
    // not ignored.
    scaled.dmFields = DM_SCALE;
    scaled.dmScale = 50;
    DEVMODEA shortRecord = in;
    shortRecord.dmSize = kDevModeMinSize - 1;
    // A prompt and an unknown field are not supported, while a record one byte too short, or
    // missing although DM_IN_BUFFER announces it, is a bad parameter.
    const Case cases[] = {
        {nullptr, DM_OUT_BUFFER | DM_IN_PROMPT, ERROR_NOT_SUPPORTED},
        {&scaled, DM_OUT_BUFFER | DM_IN_BUFFER, ERROR_NOT_SUPPORTED},
        {&shortRecord, DM_OUT_BUFFER | DM_IN_BUFFER, ERROR_INVALID_PARAMETER},
        {nullptr, DM_OUT_BUFFER | DM_IN_BUFFER, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(DocumentPropertiesA(nullptr, p.h, nullptr, &out, c.in, c.mode), -1);
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(DocumentPropertiesA(nullptr, HANDLE(), nullptr, &out, nullptr, DM_OUT_BUFFER), -1);
}

TEST(DataFile, IsTheSafeBaseNameOfThePpd) {
    struct Case {
        const char* ppd;
        const char* dataFile;
    };
    // The name is what follows the last slash or backslash, without leading dots. A space, a
    // punctuation mark such as = or [ and each byte beyond ASCII become an underscore, so the two
    // bytes of the accented letter give two. An extension is added unless one is there in either
    // case, and the second argument serves when nothing is left.
    const Case cases[] = {
        {"lsb/usr/cupsfilters/Generic-PDF_Printer-PDF.ppd", "Generic-PDF_Printer-PDF.ppd"},
        {"drv:///sample.drv/laserjet.ppd", "laserjet.ppd"},
        {"everywhere", "everywhere.ppd"},
        {"", "queue.ppd"},
        {"folder/", "queue.ppd"},
        {"../../etc/passwd", "passwd.ppd"},
        {"a\\b\\HP LaserJet 4.PPD", "HP_LaserJet_4.PPD"},
        {"x/.hidden.ppd", "hidden.ppd"},
        {"x/...", "queue.ppd"},
        {"caf\xC3\xA9=1;[x].ppd", "caf___1__x_.ppd"},
    };
    for (const Case& c : cases) EXPECT_EQ(gdi::dataFileOf(c.ppd, "queue"), c.dataFile) << c.ppd;
    // The fallback name loses its leading dots as well, and if that empties it the name is
    // printer.
    EXPECT_EQ(gdi::dataFileOf("", ".laser"), "laser.ppd");
    EXPECT_EQ(gdi::dataFileOf("", "."), "printer.ppd");
    // A long name is cut to 124 characters before the four of .ppd are added.
    EXPECT_EQ(gdi::dataFileOf(std::string(300, 'n'), "q").size(), 124u + 4);
}

// A print server's answer, built as libcups would receive it.
struct Answer {
    ipp_t* ipp = ippNew();
    ~Answer() { ippDelete(ipp); }
    // Begins a printer. The message is a flat list in which a separator parts one group from the
    // next, so one is added unless the message is still empty; attributes added afterwards belong
    // to this printer.
    void printer(const char* name) {
        if (ippFirstAttribute(ipp) != nullptr) ippAddSeparator(ipp);
        ippAddString(ipp, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, name);
    }
    // Adds to the printer begun last. The tag matters, because a reader may pass over an attribute
    // of the wrong type.
    void text(const char* attr, const char* value, ipp_tag_t tag = IPP_TAG_TEXT) {
        ippAddString(ipp, IPP_TAG_PRINTER, tag, attr, nullptr, value);
    }
};

TEST(ServerQueues, AreReadAsAPeersData) {
    Answer a;
    ippAddString(a.ipp, IPP_TAG_OPERATION, IPP_TAG_CHARSET, "attributes-charset", nullptr, "utf-8");
    a.printer("laser");
    a.text("printer-make-and-model", ("HP\tLaser " + std::string(400, 'x')).c_str());
    a.text("ppd-name", "lsb/hp/laser.ppd", IPP_TAG_NAME);
    ippAddBoolean(a.ipp, IPP_TAG_PRINTER, "color-supported", 0);
    ippAddInteger(a.ipp, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-type", CUPS_PRINTER_COLOR);
    ippAddResolution(a.ipp, IPP_TAG_PRINTER, "printer-resolution-default", IPP_RES_PER_INCH, 1200,
                     600);
    a.text("media-default", "iso_a4_210x297mm", IPP_TAG_KEYWORD);
    a.printer("photo");
    ippAddInteger(a.ipp, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-type", CUPS_PRINTER_COLOR);
    ippAddResolution(a.ipp, IPP_TAG_PRINTER, "printer-resolution-default", IPP_RES_PER_CM, 118,
                     118);
    a.text("media-default", "no-such-size", IPP_TAG_KEYWORD);
    a.printer("bad\nname");
    a.printer("");
    a.printer(std::string(128, 'n').c_str());
    a.printer("laser");  // a second printer of a known name
    a.printer("tiny");
    ippAddResolution(a.ipp, IPP_TAG_PRINTER, "printer-resolution-default", IPP_RES_PER_INCH, 50,
                     50);
    // Still part of tiny's group, as no separator comes before it. Being text and not a name, it
    // must not rename that printer.
    ippAddString(a.ipp, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-name", nullptr, "text-typed");

    const std::vector<gdi::Queue> q = gdi::queuesFromIpp(a.ipp, "photo");
    // Seven printers were sent. Dropped are those with a line break in the name, an empty name, a
    // name of 128 characters, and the second laser.
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[0].name, "laser");
    // The text sent has 409 characters; without the tab 408 remain, and these are cut to 255.
    EXPECT_EQ(q[0].driver.size(), 255u);
    EXPECT_EQ(q[0].driver.substr(0, 8), "HPLaser ") << "control characters dropped";
    EXPECT_EQ(q[0].dataFile, "laser.ppd");
    EXPECT_FALSE(q[0].colour) << "color-supported says more than printer-type";
    // The server said 1200 by 600, and the horizontal value is brought down to 600.
    EXPECT_EQ(q[0].dpiX, 600);
    EXPECT_EQ(q[0].dpiY, 600);
    // Paper is measured in tenths of a millimetre, so 210 mm becomes 2100.
    EXPECT_EQ(q[0].paperWidth, 2100);
    EXPECT_EQ(q[0].paperLength, 2970);
    EXPECT_TRUE(q[0].server);
    EXPECT_FALSE(q[0].isDefault);
    EXPECT_EQ(q[1].name, "photo");
    EXPECT_TRUE(q[1].colour);
    // 118 dots per centimetre are 299.72 per inch, and the fraction is dropped.
    EXPECT_EQ(q[1].dpiX, 299);
    EXPECT_EQ(q[1].paperWidth, 2159) << "an unknown size keeps the default";
    // No ppd-name was sent for this printer, so its file is named after the queue.
    EXPECT_EQ(q[1].dataFile, "photo.ppd");
    EXPECT_TRUE(q[1].isDefault);
    EXPECT_EQ(q[2].name, "tiny");
    EXPECT_EQ(q[2].dpiX, 300) << "below 72 dpi keeps the default";
}

}  // namespace
