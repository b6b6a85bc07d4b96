// Date-time stamps: the field check, the display form and stamping.
#include <gtest/gtest.h>
#include <win/system.h>

#include <ctime>

#include "core/datetime.h"

namespace dsq {
namespace {

// A field is held against its range only once all its characters are there: "19981" has half a
// month and passes, while "19981301" has the whole month 13 and fails. The year must be complete,
// so "199" is refused.
TEST(DateTimeStamp, ChecksCompleteFieldsOnly) {
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"19980230", true},  // the day is held against 31 only
        {"1998", true},
        {"199", false},
        {"19981", true},  // the fifth character plays no part
        {"19981301", false},
        {"19981200", false},
        {"19980101235960", false},
        {"19980101000000X", false},
        {"19980101000000Z", true},
        {"19980101000000z", true},
        {"19980101000000+05'30'", true},
        {"19980101000000-05'30'", true},
        {"19980101000000+24'30'", false},
        {"19980101000000+05'60'", false},
        {"19980101000000+05'30x", false},
        {"19980101000000+05x30'", false},
        // Twenty characters: the zone minutes are not yet a complete field.
        {"19980101000000+05'30", true},
        {"199a", false},
        {"1998x1", false},
    };
    for (const Case& c : cases) EXPECT_EQ(DateTimeStampC(c.text).IsValid(), c.valid) << c.text;
}

TEST(DateTimeStamp, DisplaysValidStampsAndKeepsOthers) {
    // The same string serves all three calls, which shows that FormatDisplay replaces what it held
    // and does not append.
    std::string out;
    DateTimeStampC("19980704153000").FormatDisplay(out);
    EXPECT_EQ(out, "07/04/98  15:30:00");
    // A missing day or time leaves its place empty, but the separators stay.
    DateTimeStampC("199807").FormatDisplay(out);
    EXPECT_EQ(out, "07//98  ::");
    DateTimeStampC("19981301").FormatDisplay(out);
    EXPECT_EQ(out, "19981301");
}

std::time_t fixedNow = 0;
void fixedClock(int64_t* seconds, uint16_t* milliseconds) {
    *seconds = fixedNow;
    *milliseconds = 0;
}

TEST(DateTimeStamp, StampsTheKernelClockInLocalTime) {
    std::tm when{};
    when.tm_year = 98;
    when.tm_mon = 4;
    when.tm_mday = 5;
    when.tm_hour = 9;
    when.tm_min = 7;
    when.tm_sec = 3;
    // A negative value lets mktime settle daylight saving itself, so the stamp reads 09:07:03 in
    // whatever zone the test runs.
    when.tm_isdst = -1;
    fixedNow = std::mktime(&when);
    // The old clock is put back at the end. The checks between are EXPECT, not ASSERT, so a
    // failing one still reaches that step.
    win::ClockFn old = win::SetClock(fixedClock);
    DateTimeStampC stamp;
    stamp.StampNow();
    EXPECT_EQ(stamp.text, "19980505090703");
    stamp.StampNow();  // appends
    EXPECT_EQ(stamp.text, "1998050509070319980505090703");
    stamp.SetNow();
    EXPECT_EQ(stamp.text, "19980505090703");
    win::SetClock(old);
}

}  // namespace
}  // namespace dsq
