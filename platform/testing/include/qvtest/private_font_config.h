// A font configuration of its own for a test: a fresh folder holding links
// to the chosen test fonts (Debian's fonts-liberation2, fonts-dejavu-core,
// fonts-urw-base35) and a fontconfig file that lists that folder only, with
// a cache folder of its own and no other rules.
//
//   qvtest::PrivateFontConfig fonts;   // Liberation and DejaVu
//   ASSERT_TRUE(fonts.ok());
//   ... CreateFontIndirectA(...), EnumFontFamiliesA(...) ...
//
// While the object lives FONTCONFIG_FILE names its file and fontconfig is
// set up from it; the GDI layer's fonts follow (the process's own fonts
// stay installed). The destructor puts the variable back, sets fontconfig up
// again and removes the folder.
#ifndef QVTEST_PRIVATE_FONT_CONFIG_H
#define QVTEST_PRIVATE_FONT_CONFIG_H

#include <string>

namespace qvtest {

class PrivateFontConfig {
  public:
    enum Fonts : unsigned {
        Liberation = 1,  // Liberation Sans, Serif and Mono (TrueType)
        DejaVu = 2,      // the DejaVu core fonts (TrueType)
        UrwCff = 4,      // the URW base 35 fonts with CFF outlines (OpenType)
        UrwType1 = 8,    // the same as Type 1 fonts
    };
    explicit PrivateFontConfig(unsigned fonts = Liberation | DejaVu);
    ~PrivateFontConfig();
    PrivateFontConfig(const PrivateFontConfig&) = delete;
    PrivateFontConfig& operator=(const PrivateFontConfig&) = delete;

    // Every font folder asked for had fonts.
    bool ok() const { return ok_; }
    const std::string& folder() const { return folder_; }
    // The path, in the folder, of a test font by its file name
    // ("DejaVuSans.ttf"); "" when the configuration does not hold it.
    std::string fontFile(const std::string& name) const;

  private:
    std::string folder_;
    std::string oldValue_;
    bool hadValue_ = false;
    bool ok_ = true;
};

}  // namespace qvtest

#endif
