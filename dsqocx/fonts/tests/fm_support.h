// Helpers of the font technology's tests: faces built from the fixture PFR
// font under a family name of the test's choice and installed for the
// process, descriptors of hand-made faces, and a counter of the fonts the
// text engine creates.
#pragma once

#include <gtest/gtest.h>
#include <win/font.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fonts/fontdescriptor.h"
#include "fonts/tests/ttfcheck.h"
#include "fonts/testsupport/dejavu.h"
#include "fonts/testsupport/pfrassembler.h"
#include "fonts/textengine.h"

namespace fmtest {

// The fixture PFR font ("Test Sans PFR", DejaVu's codes 32 to 126).
inline const std::vector<uint8_t>& fixturePfr() {
    static const std::vector<uint8_t> pfr = [] {
        dsqtest::DejaVuFace face;
        return face.ok() ? dsqtest::assemblePfr(dsqtest::ttfFixtureDef(face))
                         : std::vector<uint8_t>{};
    }();
    return pfr;
}

// TrueType fonts of the fixture under other family names, installed with
// AddFontResourceA for the object's life.
class FamilyFonts {
  public:
    explicit FamilyFonts(const std::vector<std::string>& families) {
        folder_ = std::filesystem::temp_directory_path() /
                  ("qvfm-" + std::to_string(::getpid()) + "-" + std::to_string(serial()++));
        std::filesystem::create_directories(folder_);
        for (const std::string& family : families) {
            dsqtest::TtfBuildOptions o;
            o.family = family.c_str();
            if (dsqtest::buildTtf(fixturePfr(), o) != 0) continue;
            const std::string path = folder_ + "/" + std::to_string(files_.size()) + ".ttf";
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(dsqtest::memoryFile().bytes.data()),
                       static_cast<std::streamsize>(dsqtest::memoryFile().bytes.size()));
            if (win::AddFontResourceA(path.c_str()) > 0) files_.push_back(path);
        }
    }
    ~FamilyFonts() {
        for (const std::string& f : files_) win::RemoveFontResourceA(f.c_str());
        std::filesystem::remove_all(folder_);
    }
    size_t count() const { return files_.size(); }

  private:
    static int& serial() {
        static int n = 0;
        return n;
    }
    std::string folder_;
    std::vector<std::string> files_;
};

// A face of a hand-made list: its name, weight, italic flag, pitch, family
// class and width class, metrics already known (so scoring measures
// nothing), its sample width.
inline dsq::FontDescriptorC* face(const char* name, int16_t weight = 400, bool italic = false,
                                  uint32_t pitch = 1, uint32_t familyClass = 0,
                                  uint32_t widthClass = 0, dsq::Fixed sample = 0x1000000,
                                  uint32_t charSet = dsq::kCharSetAnsi) {
    auto* d = new dsq::FontDescriptorC(name, weight, italic, false, false, charSet, familyClass,
                                       pitch, widthClass, sample);
    d->height = 0xD0000;
    if (widthClass) d->widthClass = widthClass;
    return d;
}

// Counts the fonts and measurements of the text engine and records the
// LOGFONTs of the fonts while it lives.
class EngineCounter {
  public:
    EngineCounter() {
        dsq::TextEngineHooks h;
        h.onCreateFont = [](const win::LOGFONTA& f, void* u) {
            static_cast<EngineCounter*>(u)->fonts.push_back(f);
        };
        h.onMeasure = [](void* u) { ++static_cast<EngineCounter*>(u)->measures; };
        h.user = this;
        dsq::SetTextEngineHooks(&h);
    }
    ~EngineCounter() { dsq::SetTextEngineHooks(nullptr); }
    void reset() {
        fonts.clear();
        measures = 0;
    }
    std::vector<win::LOGFONTA> fonts;
    int measures = 0;
};

}  // namespace fmtest
