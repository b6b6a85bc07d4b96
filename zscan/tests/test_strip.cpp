// The strip read of ZS_ScanOneStrip: its checks and the re-spacing of rows
// when the caller's stride is wider than the source's.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "zsscan.h"

namespace {

// A source whose strips are rows of one byte value each (row n: 'a' + n).
class RowSource : public CScanDriver {
  public:
    int Initialize(const char*) override { return 0; }
    int DeInitialize() override { return 0; }
    int GetScannerCapInfo(ZS_CAPINFO_S*) override { return 0; }
    int BeginScan(ZS_SETUP_S*, ZS_SCANINFO_S*) override { return 0; }
    // Notes the size asked for, then fills whole rows only, counting each in rowsScanned; a tail
    // shorter than a row stays as it was. The stride > 0 test matters: with stride 0 the size
    // condition would hold for every row and the loop would not end.
    int ScanOneStrip(ZS_SCANINFO_S* info, uint8_t* buffer, uint32_t bytes) override {
        asked.push_back(bytes);
        const uint32_t stride = info->sourceBytesPerRow;
        for (uint32_t row = 0; stride > 0 && (row + 1) * stride <= bytes; ++row) {
            std::memset(buffer + row * stride, 'a' + row, stride);
            ++info->rowsScanned;
        }
        return answer;
    }
    int EndScan(ZS_SCANINFO_S*) override { return 0; }
    int GetChoiceString(int32_t, int32_t, char*, uint16_t*) override { return 0; }
    int GetChoiceCount(int32_t, int32_t*) override { return 0; }
    int SetScanRefresh(int32_t, int32_t) override { return 0; }
    int IsValidResolution(int32_t) override { return 0; }
    int IsValidBrightness(int32_t, int32_t) override { return 0; }
    int IsValidContrast(int32_t, int32_t) override { return 0; }
    int IsValidColorType(int32_t) override { return 0; }
    int IsValidScanType(int32_t) override { return 0; }
    int CanTwoPassScan() override { return 0; }
    int HasSheetInADF() override { return 0; }
    int GetLastError(char*) override { return 0; }
    int ProcessScannerMessage(const win::MSG*) override { return 0; }
    int GetScannerID(char*, uint32_t, uint32_t*) override { return 0; }

    std::vector<uint32_t> asked;
    // Returned by each strip read whatever was written, so a test can pair delivered rows with any
    // result code.
    int answer = ZS_OK;
};

// Zeroes the rest, so rowsScanned starts at 0 and shows exactly what one read added.
ZS_SCANINFO_S info(uint32_t stride, uint32_t sourceStride) {
    ZS_SCANINFO_S i{};
    i.dwSize = sizeof i;
    i.bytesPerRow = stride;
    i.sourceBytesPerRow = sourceStride;
    return i;
}

TEST(ScanOneStrip, RowsMoveToTheCallersStrideAndRowZeroStays) {
    RowSource source;
    source.answer = ZS_ENDOFDATA;  // rows of a last strip count all the same
    ZS_SCANINFO_S i = info(10, 6);
    std::vector<uint8_t> buffer(34, '.');  // three caller rows and 4 bytes more
    EXPECT_EQ(ZsReadStrip(source, &i, buffer.data(), 34), ZS_ENDOFDATA);
    // 34 / 10 gives 3 whole caller rows, so the source is asked for 3 * 6 = 18 bytes, not for 34.
    ASSERT_EQ(source.asked, std::vector<uint32_t>{18});
    EXPECT_EQ(i.rowsScanned, 3u);
    // Row 0 in place, rows 1 and 2 at the caller's stride; between them what
    // the source wrote before the move stays.
    const std::string got(buffer.begin(), buffer.end());
    // The source leaves rows at 0, 6 and 12; they end at 0, 10 and 20. Row 2 has to move before
    // row 1, because row 1's new place (10 to 15) covers the start of row 2's old one (12 to 17).
    // Bytes 6 to 9 and 16 to 17 are the leftovers.
    EXPECT_EQ(got, "aaaaaabbbbbbbbbbcc..cccccc........");
}

TEST(ScanOneStrip, EqualStridesGiveTheSourceTheWholeBuffer) {
    // Stride 0 must not end in a division by zero, and with stride 8 the 4 bytes after two whole
    // rows are still offered to the source.
    for (uint32_t stride : {0u, 8u}) {
        SCOPED_TRACE(stride);
        RowSource source;
        ZS_SCANINFO_S i = info(stride, stride);
        std::vector<uint8_t> buffer(20);
        EXPECT_EQ(ZsReadStrip(source, &i, buffer.data(), 20), ZS_OK);
        EXPECT_EQ(source.asked, std::vector<uint32_t>{20});
    }
}

TEST(ScanOneStrip, BadArgumentsNeverReachTheSource) {
    RowSource source;
    std::vector<uint8_t> buffer(16);
    // The narrow case has a caller stride of 4 under a source stride of 8, so a source row would
    // not fit into a caller row.
    ZS_SCANINFO_S good = info(8, 8), wrongSize = info(8, 8), narrow = info(4, 8);
    wrongSize.dwSize = 44;
    EXPECT_EQ(ZsReadStrip(source, nullptr, buffer.data(), 16), ZS_BADPARAMETER);
    EXPECT_EQ(ZsReadStrip(source, &good, nullptr, 16), ZS_BADPARAMETER);
    EXPECT_EQ(ZsReadStrip(source, &wrongSize, buffer.data(), 16), ZS_BADPARAMETER);
    EXPECT_EQ(ZsReadStrip(source, &narrow, buffer.data(), 16), ZS_BADPARAMETER);
    EXPECT_TRUE(source.asked.empty());
}

TEST(ScanOneStrip, ABufferSmallerThanACallerRowAsksForNothing) {
    RowSource source;
    ZS_SCANINFO_S i = info(12, 8);
    std::vector<uint8_t> buffer(11, '.');
    EXPECT_EQ(ZsReadStrip(source, &i, buffer.data(), 11), ZS_OK);
    // 11 / 12 gives 0 rows. The source is still called, with 0 bytes, and its answer is passed on
    // as success.
    EXPECT_EQ(source.asked, std::vector<uint32_t>{0});
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "...........");
}

}  // namespace
