// The dispatch point of a recording DC: drawing calls reach its recorder
// with their arguments and draw nothing; state calls are recorded and
// applied.
#include <gtest/gtest.h>
#include <win/gdi.h>

#include "gdi_internal.h"
#include "gditest.h"

namespace {

using namespace win;
using gditest::OwnedDc;

struct Log : gdi::CallRecorder {
    std::vector<std::pair<gdi::GdiCall, std::vector<int32_t>>> calls;
    std::vector<size_t> dataSizes;
    bool refuse = false;
    bool record(gdi::Dc&, const gdi::Call& call) override {
        calls.emplace_back(call.id(), std::vector<int32_t>(call.args().begin(), call.args().end()));
        dataSizes.push_back(call.data(0).size());
        return !refuse;
    }
};

TEST(CallRecorder, TakesTheCallsOfItsDc) {
    OwnedDc dc(CreateScreenDC(8, 8, 24, 1));
    auto* log = new Log;
    gdi::locked(0, [&] {
        gdi::findDc(dc)->recorder.reset(log);
        return 0;
    });
    EXPECT_TRUE(LineTo(dc, 5, 6));
    EXPECT_EQ(SetROP2(dc, R2_XORPEN), R2_COPYPEN);
    const POINT pts[] = {{0, 0}, {7, 7}, {0, 7}};
    EXPECT_TRUE(Polygon(dc, pts, 3));
    EXPECT_TRUE(Rectangle(dc, 1, 2, 3, 4));
    ASSERT_EQ(log->calls.size(), 4u);
    EXPECT_EQ(log->calls[0].first, gdi::GdiCall::LineTo);
    EXPECT_EQ(log->calls[0].second, (std::vector<int32_t>{5, 6}));
    EXPECT_EQ(log->calls[1].first, gdi::GdiCall::SetROP2);
    EXPECT_EQ(GetROP2(dc), R2_XORPEN);  // applied too
    EXPECT_EQ(log->calls[2].first, gdi::GdiCall::Polygon);
    EXPECT_EQ(log->dataSizes[2], sizeof pts);
    EXPECT_EQ(log->calls[3].second, (std::vector<int32_t>{1, 2, 3, 4}));
    // Nothing was drawn.
    for (COLORREF px : gditest::readDc(dc, 8, 8)) EXPECT_EQ(px, RGB(255, 255, 255));
    // A recording that fails fails the call.
    log->refuse = true;
    EXPECT_FALSE(Ellipse(dc, 0, 0, 4, 4));
    EXPECT_EQ(SetBkMode(dc, TRANSPARENT), 0);
}

}  // namespace
