// Test fixture with a counting context: the progress poll answers "go on",
// and every block the test allocated must be freed when it ends.
#pragma once

#include <gtest/gtest.h>

#include "pxmtest.h"

namespace pxmtest {

class ContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        progressGoOn();
        ctx = makeContext(stats);
        ASSERT_NE(ctx, nullptr);
    }
    void TearDown() override {
        progressGoOn();
        destroyContext(ctx);
        EXPECT_EQ(stats.liveBlocks, 0);
    }
    AllocStats stats;
    PxmContext* ctx = nullptr;
};

}  // namespace pxmtest
