// SANE is shared by the modules that open its devices: one module letting go
// of SANE must not end it under a device another module still holds.
#include <qvsane/saneuse.h>
#include <sane/sane.h>

#include <gtest/gtest.h>

#include <vector>

#include "twain_test.h"

namespace {

const char kConf[] =
    "number_of_devices 1\nmode Gray\ndepth 8\nthree-pass false\nresolution_min 1.0\n"
    "resolution_max 1200.0\nresolution_quant 1.0\nresolution 25.0\ntest-picture \"Color pattern\"\n"
    "read-limit false\nread-delay false\nnon-blocking false\ngeometry_min 0.0\n"
    "geometry_max 200.0\ngeometry_quant 1.0\ntl_x 0.0\ntl_y 0.0\nbr_x 40.0\nbr_y 30.0\n";

// Reads one whole frame of an open device; the number of bytes, or -1.
long readFrame(SANE_Handle device) {
    if (sane_start(device) != SANE_STATUS_GOOD) return -1;
    std::vector<SANE_Byte> buffer(4096);
    long total = 0;
    for (;;) {
        SANE_Int got = 0;
        const SANE_Status status = sane_read(device, buffer.data(), SANE_Int(buffer.size()), &got);
        if (status == SANE_STATUS_EOF) break;
        if (status != SANE_STATUS_GOOD) return -1;
        total += got;
    }
    sane_cancel(device);
    return total;
}

TEST(SaneUse, OneUserLettingGoKeepsTheOthersDevicesOpen) {
    twaintest::useSane(kConf);
    ASSERT_EQ(qvSaneUses(), 0);
    ASSERT_TRUE(qvSaneAcquire());
    SANE_Handle device = nullptr;
    ASSERT_EQ(sane_open("test:0", &device), SANE_STATUS_GOOD);
    const long first = readFrame(device);
    ASSERT_GT(first, 0);

    // Another module starts and ends its own use meanwhile.
    ASSERT_TRUE(qvSaneAcquire());
    EXPECT_EQ(qvSaneUses(), 2);
    qvSaneRelease();
    EXPECT_EQ(qvSaneUses(), 1);

    EXPECT_EQ(readFrame(device), first);
    sane_close(device);
    qvSaneRelease();
    EXPECT_EQ(qvSaneUses(), 0);
    qvSaneRelease();  // without a use: ignored
    EXPECT_EQ(qvSaneUses(), 0);
}

}  // namespace
