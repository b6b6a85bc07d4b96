// The installed-font list on private font configurations: families by key,
// faces stored once, the old raster names left out, an empty list refilled
// on every query; and the character set the full constructor takes from it.
#include <fonttest.h>
#include <gtest/gtest.h>
#include <win/codepage.h>

#include <cstring>
#include <string>

#include "fonts/fontmanager.h"
#include "fonts/installedfonts.h"
#include "fonts/tests/fm_support.h"

namespace {

using namespace dsq;
using qvtest::PrivateFontConfig;

// Includes the URW fonts in both their CFF and Type 1 forms, which gives the list duplicate faces
// to merge.
constexpr unsigned kAllFonts = PrivateFontConfig::Liberation | PrivateFontConfig::DejaVu |
                               PrivateFontConfig::UrwCff | PrivateFontConfig::UrwType1;

class AllFonts : public fonttest::WithFonts<kAllFonts> {};

// Counts entries that match exactly in face name, weight and style. The list is filled first
// because GetCount alone does not enumerate; a result above 1 means a face was stored twice.
int32_t countFaces(InstalledFontListC& list, const char* face, int16_t weight, uint16_t style) {
    list.EnsureFilled();
    int32_t n = 0;
    for (int32_t i = 0; i < list.GetCount(); ++i) {
        const FontDescriptorC& d = list.GetDescriptor(i);
        n += d.faceName == face && d.nominalWeight == weight && d.styleFlags == style;
    }
    return n;
}

TEST_F(AllFonts, FamiliesSortedAndFoundWithoutRegardToCase) {
    FontManagerC manager(nullptr, 0, 0);
    InstalledFontListC& list = *manager.GetInstalledFonts();
    ASSERT_GT(list.GetFamilyCount(), 10);
    // Strictly less for each neighbouring pair proves both the order and that no two keys differ
    // only in case.
    for (int32_t i = 1; i < list.GetFamilyCount(); ++i)
        EXPECT_LT(win::_mbsicmp(list.GetFamily(i - 1)->familyKey.c_str(),
                                list.GetFamily(i)->familyKey.c_str()),
                  0);
    const int32_t sans = list.FindFamilyIndex("dejavusans");
    ASSERT_GE(sans, 0);
    EXPECT_EQ(list.GetFamily(sans)->familyKey, "DejaVuSans");
    EXPECT_EQ(list.FindFamilyIndex("DEJAVUSANS"), sans);
    EXPECT_EQ(list.FindFamilyIndex("NoSuchFamily"), -1);

    // DejaVu Sans and its condensed faces are one family; all TrueType.
    const FontFamilyC& family = *list.GetFamily(sans);
    bool condensed = false;
    for (int32_t i = 0; i < family.GetFaceCount(); ++i) {
        const FontDescriptorC& d = family.GetFaceDescriptor(i);
        EXPECT_TRUE(d.flags & kFontTrueType) << d.faceName;
        EXPECT_EQ(d.styleFlags & (kStyleUnderline | kStyleStrikeOut), 0);
        // GetFaceIndex translates a position within the family into a position in the whole list,
        // and both routes must lead to the same face.
        EXPECT_EQ(list.GetDescriptor(family.GetFaceIndex(i)).faceName, d.faceName);
        if (d.faceName == "DejaVu Sans Condensed") {
            condensed = true;
            EXPECT_EQ(d.widthClass, 3u);
        }
    }
    EXPECT_TRUE(condensed);

    // Found by family key, face name, weight and style.
    FontDescriptorC bold("DejaVu Sans", 700, false, true, true, kCharSetAnsi, 0, 0, 0, 0);
    // The two flags set after the italic one do not prevent the match, although listed faces carry
    // neither underline nor strikeout.
    const int32_t index = list.FindIndex(bold);
    ASSERT_GE(index, 0);
    EXPECT_EQ(list.GetDescriptor(index).nominalWeight, 700);
    bold.faceName = "Dejavu Sans";
    // Only the case of one letter changed. The family lookup ignores case, but the face name is
    // compared exactly, so nothing is found.
    EXPECT_EQ(list.FindIndex(bold), -1);
}

TEST_F(AllFonts, UrwFacesOfBothKindsAreStoredOnceAsTrueType) {
    FontManagerC manager(nullptr, 0, 0);
    InstalledFontListC& list = *manager.GetInstalledFonts();
    // Both font kinds supply this face, yet one entry remains; the loop below shows that it is the
    // TrueType one.
    EXPECT_EQ(countFaces(list, "URW Bookman", 300, 0), 1);
    // The family is found without the URW of its face name, just as Nimbus Mono PS is found below
    // without its suffix.
    const int32_t at = list.FindFamilyIndex("Bookman");
    ASSERT_GE(at, 0);
    const FontFamilyC& family = *list.GetFamily(at);
    for (int32_t i = 0; i < family.GetFaceCount(); ++i)
        EXPECT_TRUE(family.GetFaceDescriptor(i).flags & kFontTrueType);
    EXPECT_EQ(countFaces(list, "Nimbus Mono PS", 400, 0), 1);
    EXPECT_GE(list.FindFamilyIndex("NimbusMono"), 0);
}

class Type1Fonts : public fonttest::WithFonts<PrivateFontConfig::UrwType1> {};

TEST_F(Type1Fonts, DeviceFacesAreListedWithoutTheTrueTypeBit) {
    FontManagerC manager(nullptr, 0, 0);
    InstalledFontListC& list = *manager.GetInstalledFonts();
    // The same face as in the previous test, now present only as Type 1: it is still listed, but
    // no TrueType entry takes its place.
    ASSERT_EQ(countFaces(list, "URW Bookman", 300, 0), 1);
    const int32_t index =
        list.FindIndex(FontDescriptorC("URW Bookman", 300, false, false, false, 0, 0, 0, 0, 0));
    ASSERT_GE(index, 0);
    EXPECT_FALSE(list.GetDescriptor(index).flags & kFontTrueType);
}

class DejaVuFonts : public fonttest::WithFonts<PrivateFontConfig::DejaVu> {};

TEST_F(DejaVuFonts, OldRasterNamesAreNeverListed) {
    fmtest::FamilyFonts added({"Courier New", "Helv", "Tms Rmn"});
    // All three fonts must really have been added; otherwise the missing Helv and Tms Rmn would
    // prove nothing. Courier New is the control that has to show up.
    ASSERT_EQ(added.count(), 3u);
    FontManagerC manager(nullptr, 0, 0);
    InstalledFontListC& list = *manager.GetInstalledFonts();
    EXPECT_GE(list.FindFamilyIndex("CourierNew"), 0);
    EXPECT_EQ(list.FindFamilyIndex("Helv"), -1);
    EXPECT_EQ(list.FindFamilyIndex("TmsRmn"), -1);
    // Walks the faces as well, so a raster name cannot hide under some other family key.
    for (int32_t i = 0; i < list.GetCount(); ++i) {
        EXPECT_NE(list.GetDescriptor(i).faceName, "Helv");
        EXPECT_NE(list.GetDescriptor(i).faceName, "Tms Rmn");
    }
}

TEST_F(DejaVuFonts, FullConstructorTakesTheCharacterSetOfTheLastFaceOfTheName) {
    FontManagerC manager(nullptr, 0, 0);
    InstalledFontListC& list = *manager.GetInstalledFonts();
    // Not filled by the constructor.
    FontDescriptorC before("DejaVu Sans", 400, false, false, false, 0, 0, 0, 0, 0);
    // A character set of 0 asks the constructor to look in the list. That lookup does not trigger
    // an enumeration, so with an unfilled list the code stays 0.
    EXPECT_EQ(before.charSetCode, 0u);
    EXPECT_EQ(list.GetCount(), 0);
    list.EnsureFilled();
    // Added last, in different case and with weight 900, so the symbol set can only be picked up
    // by a search that ignores case and weight and lets the last match win.
    list.AddFace(fmtest::face("DEJAVU SANS", 900, false, 1, 0, 0, 0, kCharSetSymbol));
    FontDescriptorC after("dejavu sans", 400, false, false, false, 0, 0, 0, 0, 0);
    EXPECT_EQ(after.charSetCode, kCharSetSymbol);
    // A character set that is given explicitly is kept, even though the list holds faces of this
    // name.
    FontDescriptorC given("DejaVu Sans", 400, false, false, false, kCharSetOem, 0, 0, 0, 0);
    EXPECT_EQ(given.charSetCode, kCharSetOem);
}

// Counts the enumerations.
class CountingList : public InstalledFontListC {
  public:
    // Counts first and then runs the real enumeration, so the list behaves as usual while the test
    // sees how often it is filled.
    void Enumerate() override {
        ++enumerations;
        InstalledFontListC::Enumerate();
    }
    int enumerations = 0;
};

class NoFonts : public fonttest::WithFonts<0> {};

TEST_F(NoFonts, AnEmptyListIsEnumeratedOnEveryQuery) {
    // The manager works on this list, and the raw pointer is kept only to read the counter while
    // the manager is alive.
    auto* list = new CountingList;
    FontManagerC manager(list, 0, 0);
    EXPECT_EQ(list->GetFamilyCount(), 0);
    EXPECT_EQ(list->FindFamilyIndex("DejaVuSans"), -1);
    // One enumeration for each of the two queries and none from constructing the manager. Another
    // query placed before this line would shift the count.
    EXPECT_EQ(list->enumerations, 2);
    FontDescriptorC d("Arial", 400, false, false, false, kCharSetAnsi, 2, 0, 0, 0);
    EXPECT_EQ(list->MatchFont(d), -1);
    // MatchFont adds exactly one more, so it fills the list once per call and not once per lookup
    // step.
    EXPECT_EQ(list->enumerations, 3);
    // The substitute is then the document's own descriptor.
    FontDescriptorC out;
    manager.FindSubstitute(nullptr, d, out);
    EXPECT_TRUE(out.IsEqual(d));
}

}  // namespace
