// Test support around the source manager: a private SANE configuration
// with SANE's test backend, the user's default source, and a
// message-only window for a session's parent.
#ifndef TWAIN_TESTS_TWAIN_TEST_H
#define TWAIN_TESTS_TWAIN_TEST_H

#include <gtest/gtest.h>
#include <win/types.h>

#include <string>

namespace twaintest {

// SANE's test backend with two devices, "test:0" and "test:1".
inline constexpr char kTwoDevices[] = "number_of_devices 2\n";

// Points SANE at a configuration of the test's own (SANE_CONFIG_DIR in the
// scratch folder): dll.conf naming only the test backend ("" for no
// backend at all) and test.conf holding testConf. SANE reads it when the
// first manager session starts it.
void useSane(const std::string& testConf = kTwoDevices, const std::string& backends = "test\n");

// Writes the user's default source into our settings (XDG_CONFIG_HOME in the
// scratch folder); "" removes it.
void setDefaultSource(const std::string& name);

// A message-only window of the calling thread whose procedure does the
// default handling; destroyed by the caller.
win::HWND parentWindow();

// SANE's two test devices, no default source of the user's, and a parent
// window of the test's thread; what the thread's queue still holds at the
// end is dropped.
class SessionTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    win::HWND window_;
};

}  // namespace twaintest

#endif
