// Test support of the imaging controls: a fixture with its own registry
// root and temporary folder, the module loaded and registered, controls
// made through its class factories, members called by dispatch number, and
// fixture files written through the page API.
#ifndef IMGCTL_TESTS_IMGCTL_TEST_H
#define IMGCTL_TESTS_IMGCTL_TEST_H

#include <afx/controlbase.h>
#include <afx/controlsite.h>
#include <gtest/gtest.h>
#include <imgctl/imgctl.h>
#include <qvtest/temp_registry_root.h>
#include <qvtest/virtual_clock.h>
#include <signal.h>
#include <sys/resource.h>
#include <win/combase.h>
#include <win/module.h>
#include <win/oleauto.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "afxtest.h"

namespace imgtest {

using afxtest::boolean;
using afxtest::i4;
win::VARIANT text(const std::string& v);  // a new BSTR (cleared by the helpers)

// A dispatch call's outcome: the result code, the value, and for an
// exception its code and text.
struct Answer {
    Answer() { win::VariantInit(&value); }
    ~Answer() { win::VariantClear(&value); }
    Answer(Answer&& o) noexcept
        : hr(o.hr), value(o.value), scode(o.scode), description(std::move(o.description)) {
        win::VariantInit(&o.value);
    }
    Answer& operator=(Answer&& o) noexcept {
        if (this != &o) {
            win::VariantClear(&value);
            hr = o.hr;
            value = o.value;
            scode = o.scode;
            description = std::move(o.description);
            win::VariantInit(&o.value);
        }
        return *this;
    }
    win::HRESULT hr = win::E_FAIL;
    win::VARIANT value{};
    win::SCODE scode = 0;
    std::string description;
    win::LONG asLong() const;
    std::string asText() const;
    bool asBool() const;
};

// Members by DISPID; arguments in declaration order (cleared afterwards).
Answer call(win::IDispatch* d, win::DISPID id, std::vector<win::VARIANT> args = {});
Answer get(win::IDispatch* d, win::DISPID id, std::vector<win::VARIANT> index = {});
Answer put(win::IDispatch* d, win::DISPID id, win::VARIANT value,
           std::vector<win::VARIANT> index = {});

// ---- Fixture files ----------------------------------------------------------

// A bilevel page of width x height at dpi whose content depends on tag:
// `bars` black bars across and the tag's bits as squares along the top.
int32_t makeTaggedPage(int width, int height, int dpi, int tag, int bars);
// Writes pages with the page API: page k (from 1) tagged tagBase + k with k
// bars; file type as ZP_OpenFile takes it. 0 or the page API's result.
int32_t writeTaggedFile(const std::string& path, int32_t fileType, int pages, int width, int height,
                        int dpi, int tagBase);
// The pixels (packed rows) and resolution of segment 1 of page n, and the
// page's segment count.
struct PagePixels {
    int32_t segments = 0;
    int32_t width = 0, height = 0, xDpi = 0, yDpi = 0;
    std::vector<uint8_t> bits;
    bool operator==(const PagePixels& o) const {
        return segments == o.segments && width == o.width && height == o.height && xDpi == o.xDpi &&
               yDpi == o.yDpi && bits == o.bits;
    }
};
std::vector<PagePixels> readAllPages(const std::string& path);
std::vector<uint8_t> fileBytes(const std::string& path);
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// A disk that takes k bytes and no more: the process's file size limit
// (SIGXFSZ ignored) while the object lives.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        previous_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit old_{};
    void (*previous_)(int) = nullptr;
};

// ---- Fixture ----------------------------------------------------------------

class ControlTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // A new control through its class factory (the caller releases it).
    win::IDispatch* create(const win::CLSID& clsid);
    std::string path(const std::string& name) const { return folder_ + "/" + name; }

    qvtest::TempRegistryRoot registry_;
    win::HMODULE module_;
    std::string folder_;
};

// An event a hosted control raised, its arguments as longs.
struct Event {
    win::DISPID id;
    std::vector<win::LONG> args;
};

// A control hosted by a site in a form window (1000 x 900) on the virtual
// clock, its events recorded.
class HostedControlTest : public ControlTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<qvtest::VirtualClock> clock_;
    win::HWND form_;
    afx::ControlSite site_;
    std::vector<Event> events_;
};

}  // namespace imgtest

#endif
