// The GDI port's escape channel to the format's own printer driver, on a
// printer of the GDI layer whose 8423 handler is the fake driver.
#include <gtest/gtest.h>
#include <win/gdi.h>
#include <win/printqueue.h>

#include <cstdlib>
#include <cstring>

#include "core/streams.h"
#include "gdiport_fixture.h"
#include "render/print/driverrecord.h"
#include "render/print/testsupport/fakedriver.h"

namespace {

using namespace dsq;
using dsq::testing::DrawingPort;
using dsq::testing::RecordingPrinter;
using dsq::testsupport::FakeDriverC;
using Bytes = std::vector<uint8_t>;

// The same name registers the queue, opens the DC and is handed to each FakeDriverC, so it must
// match in all three places for the port's escapes to reach the fake.
constexpr char kDriverQueue[] = "Driver Test";

// Little-endian words: the opening marker 0xFFFF, then items that each carry a length word of 2
// before their value (type 0, a zero, the queried 7, a zero answer), then the closing marker
// 0xFFFE. That makes 2 + 4 * 4 + 2 = 20 bytes.
const Bytes kQueryForPageItems{0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
                               0x02, 0x00, 0x07, 0x00, 0x02, 0x00, 0x00, 0x00, 0xFE, 0xFF};

// Each test gets a new printer DC on the one registered queue. The fake driver is left to the test
// itself, because whether and when a handler exists before the port first asks is part of what is
// tested.
class DriverEscape : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Replaces any value from the environment, so that CUPS lookups go to a socket that does
        // not exist and not to a print server of the machine running the tests.
        setenv("CUPS_SERVER", "/nonexistent/qv-driver-test.sock", 1);
        // Static, so the entry outlives this function for as long as the suite may refer to it.
        static const win::PrinterQueue queue{
            kDriverQueue, "Test Driver", "test.ppd", nullptr,  win::FALSE, 50,
            50,           2159,          2794,       win::TRUE};
        ASSERT_TRUE(win::SetPrinterQueues(&queue, 1));
    }
    static void TearDownTestSuite() { win::SetPrinterQueues(nullptr, 0); }

    void SetUp() override {
        hdc = win::CreateDCA(nullptr, kDriverQueue, nullptr, nullptr);
        ASSERT_NE(hdc, nullptr);
        dc.Attach(hdc);
    }
    void TearDown() override {
        // The wrapper gives up the handle first, so it is never left holding a deleted DC.
        dc.Detach();
        win::DeleteDC(hdc);
    }

    win::HDC hdc = nullptr;
    afx::Dc dc;
};

// A handler is registered for the queue, so only the port's kind can keep the driver's call count
// at zero.
TEST_F(DriverEscape, ScreenPortNeverAsks) {
    FakeDriverC driver(kDriverQueue);
    DrawingPort port(dc, DrawPortKind::Screen);
    EXPECT_EQ(port.QueryDriverEscape(), 0);
    EXPECT_EQ(port.QueryDriverEscape(), 0);
    EXPECT_EQ(port.DriverAccepts(7), 0);
    DriverRecord record;
    EXPECT_EQ(port.CallDriverEscape(record), -1);
    EXPECT_EQ(driver.calls, 0);
}

TEST_F(DriverEscape, PrinterWithoutHandlerAsksOnce) {
    DrawingPort port(dc, DrawPortKind::Printer);
    DriverRecord record;
    EXPECT_EQ(port.CallDriverEscape(record), -1);
    // A handler registered later is not asked again by this port.
    FakeDriverC driver(kDriverQueue);
    // Makes a repeated question visible: had the port asked again, DriverAccepts would return 1
    // below.
    driver.accepts[7] = 1;
    EXPECT_EQ(port.DriverAccepts(7), 0);
    EXPECT_EQ(port.QueryDriverEscape(), 0);
    EXPECT_EQ(driver.calls, 0);
    // A new port asks afresh.
    DrawingPort next(dc, DrawPortKind::Printer);
    EXPECT_NE(next.QueryDriverEscape(), 0);
}

TEST_F(DriverEscape, AcceptsSendsTheQueryAndReadsTheAnswer) {
    struct Case {
        // The answer travels as one 16-bit word and is read as signed, so 0xFFFF comes back as -1.
        int32_t accepts;
        int32_t expected;
    } cases[] = {{1, 1}, {0xFFFF, -1}, {0, 0}};
    for (const Case& c : cases) {
        FakeDriverC driver(kDriverQueue);
        driver.accepts[7] = c.accepts;
        DrawingPort port(dc, DrawPortKind::Printer);
        EXPECT_EQ(port.DriverAccepts(7), c.expected) << c.accepts;
        ASSERT_EQ(driver.requests.size(), 1u);
        EXPECT_EQ(driver.requests[0], kQueryForPageItems);
    }
}

TEST_F(DriverEscape, TheOutputBufferIsItsOwn) {
    {
        // Success without writing: zeros decode, not the echoed request.
        FakeDriverC driver(kDriverQueue);
        driver.writes = false;
        DrawingPort port(dc, DrawPortKind::Printer);
        EXPECT_EQ(port.DriverAccepts(7), 0);
        DriverRecord record;
        // Had the port let the reply share the request's buffer, type 6 would be read back here
        // instead of 0.
        record.recordType = 6;
        record.value = 4;
        EXPECT_EQ(port.CallDriverEscape(record), 0);
        EXPECT_EQ(record.recordType, 0);
    }
    {
        // A reply longer than the request is cut to the request's size: of
        // a geometry reply to the 20-byte query only the first point comes.
        FakeDriverC driver(kDriverQueue);
        // The 20 bytes that fit are the 10-byte header and the 10 bytes of pointA. So pointA.y
        // arrives as 6, while pointB.x stays 0 instead of 7.
        DriverRecord geometry;
        geometry.recordType = 3;
        geometry.geometry.pointA = {5, 6};
        geometry.geometry.pointB = {7, 8};
        MemoryOutputStreamC out;
        DriverRequestWriter(geometry, out);
        out.Flush();
        driver.rawReply.assign(out.Data(), out.Data() + out.Size());
        DrawingPort port(dc, DrawPortKind::Printer);
        DriverRecord query;
        query.queryValue = 7;
        EXPECT_EQ(port.CallDriverEscape(query), 0);
        EXPECT_EQ(query.recordType, 3);
        EXPECT_EQ(query.geometry.pointA.y, 6);
        EXPECT_EQ(query.geometry.pointB.x, 0);
        EXPECT_EQ(port.DriverAccepts(7), 0);
    }
    {
        FakeDriverC driver(kDriverQueue);
        // A result of 0 from the driver counts as failure: the call gives -1 and the caller's
        // record keeps its value.
        driver.result = 0;
        DrawingPort port(dc, DrawPortKind::Printer);
        DriverRecord record;
        record.recordType = 6;
        record.value = 4;
        EXPECT_EQ(port.CallDriverEscape(record), -1);
        EXPECT_EQ(record.value, 4);
    }
}

TEST_F(DriverEscape, EmptyLabelAndBorrowedStrings) {
    FakeDriverC driver(kDriverQueue);
    // The driver returns the request as its reply, so every string and block sent is also decoded
    // on the way back.
    driver.echo = true;
    DrawingPort port(dc, DrawPortKind::Printer);
    DriverRecord label;
    label.recordType = 2;
    char empty[] = "";
    label.text = empty;
    EXPECT_EQ(port.CallDriverEscape(label), 0);
    EXPECT_EQ(label.text, empty);  // borrowed, kept
    ASSERT_EQ(driver.requests.size(), 1u);
    EXPECT_EQ(driver.requests[0], (Bytes{0xFF, 0xFF, 0x02, 0x00, 0x02, 0x00, 0x02, 0x00, 0x00, 0x00,
                                         0x00, 0x00, 0xFE, 0xFF}));

    // A link with a file block and a label, echoed whole: the caller's
    // pointers stay its own and nothing the reply made is left (LSan).
    DriverRecord link;
    // The comparisons below are of addresses, not contents: equal text in a new allocation would
    // fail them. The pointed-to objects are locals, so the port must not free them either.
    link.recordType = 7;
    link.pageItem.itemKind = 2;
    link.pageItem.link.action.kind = 1;
    char pageLabel[] = "v";
    link.pageItem.link.action.pageLabel = pageLabel;
    DriverFileBlock file;
    std::strcpy(file.name, "Other");
    link.pageItem.link.action.file = &file;
    DriverPlacement placement{1, 4, {1, 2, 3, 4}};
    link.pageItem.placement = &placement;
    EXPECT_EQ(port.CallDriverEscape(link), 0);
    EXPECT_EQ(link.pageItem.link.action.pageLabel, pageLabel);
    EXPECT_EQ(link.pageItem.link.action.file, &file);
    EXPECT_EQ(link.pageItem.placement, &placement);
    EXPECT_EQ(link.recordType, 7);
}

}  // namespace
