// Helpers of the font and text tests: the Qt GUI application that glyph
// runs need, the private font configuration, fonts made and selected for a
// scope, and pixels compared.
#pragma once

#include <gtest/gtest.h>
#include <qvtest/private_font_config.h>
#include <win/gdi.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gditest.h"

namespace fonttest {

// Makes the process's Qt GUI application (offscreen) on first use.
void needGuiApplication();

// A LOGFONTA of a face, height, weight and italic flag.
win::LOGFONTA logFont(const char* face, win::LONG height, win::LONG weight = 400,
                      bool italic = false);

// A font selected into a DC for a scope; the old font comes back and the
// font is deleted at its end.
class Selected {
  public:
    Selected(win::HDC dc, const win::LOGFONTA& font);
    ~Selected();
    Selected(const Selected&) = delete;
    win::HFONT font() const { return font_; }

  private:
    win::HDC dc_;
    win::HFONT font_;
    win::HGDIOBJ old_;
};

// GetTextFaceA as a string.
std::string faceOf(win::HDC dc);
win::TEXTMETRICA metricsOf(win::HDC dc);

// Tests with a private font configuration of the given fonts, made once for
// the suite, and a Qt GUI application.
template <unsigned Fonts>
class WithFonts : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        needGuiApplication();
        fonts_ = std::make_unique<qvtest::PrivateFontConfig>(Fonts);
        ASSERT_TRUE(fonts_->ok()) << "the test fonts are missing: run scripts/install-deps.sh";
    }
    static void TearDownTestSuite() { fonts_.reset(); }
    static const qvtest::PrivateFontConfig& fonts() { return *fonts_; }

  private:
    static inline std::unique_ptr<qvtest::PrivateFontConfig> fonts_;
};
using LiberationAndDejaVu =
    WithFonts<qvtest::PrivateFontConfig::Liberation | qvtest::PrivateFontConfig::DejaVu>;

// The colour pixels of a DC, rows top down.
std::vector<win::COLORREF> pixels(win::HDC dc, int width, int height);
// The smallest rectangle around the pixels that are not `paper`; empty
// (right <= left) when there are none.
win::RECT inkBox(const std::vector<win::COLORREF>& pixels, int width, win::COLORREF paper);

}  // namespace fonttest
