// Enumerating the installed fonts, and the fonts the process installs for
// itself: font-resource files, AddFontResourceA and RemoveFontResourceA.
#include <sys/stat.h>
#include <unistd.h>
#include <win/error.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "fonttest.h"

namespace {

using namespace win;
using fonttest::faceOf;
using fonttest::logFont;
using fonttest::metricsOf;
using fonttest::Selected;
using gditest::OwnedDc;
namespace fs = std::filesystem;

// Checks that fonts a process adds show up in enumeration, in mapping and in already selected
// fonts, and that they vanish again when removed. Most checks read the state through enumerate(),
// which turns the callback interface into a vector of Seen records, and count(), which tallies the
// records of one face. The Installing tests give each case a scratch folder, add a file from it,
// look at the enumeration and the realised face, then remove the file. Additions are process-wide
// state, so a test that adds a font removes it again before it ends.
struct Seen {
    std::string face;
    LONG weight;
    BYTE italic;
    DWORD type;
    LONG tmWeight;
};

// Collects what EnumFontFamiliesA reports, in callback order. A null family lists the families,
// and a name lists the faces of that one. The lambda captures nothing, so that it converts to a
// plain function pointer; the vector reaches it as the LPARAM instead.
std::vector<Seen> enumerate(HDC dc, const char* family) {
    std::vector<Seen> seen;
    EnumFontFamiliesA(
        dc, family,
        [](const LOGFONTA* lf, const TEXTMETRICA* tm, DWORD type, LPARAM data) -> int {
            // Both structures are copied into the record here, so the tests don't depend on the
            // callback's pointers after it returns.
            reinterpret_cast<std::vector<Seen>*>(data)->push_back(
                {lf->lfFaceName, lf->lfWeight, lf->lfItalic, type, tm->tmWeight});
            // A nonzero answer asks for the next font; 0 would end the enumeration after the first
            // record.
            return 1;
        },
        LPARAM(&seen));
    return seen;
}

// The comparison is exact and case-sensitive, so "DejaVu Sans Condensed" does not count towards
// "DejaVu Sans".
int count(const std::vector<Seen>& seen, const std::string& face) {
    return int(
        std::count_if(seen.begin(), seen.end(), [&](const Seen& s) { return s.face == face; }));
}

class Enumeration : public fonttest::LiberationAndDejaVu {};

TEST_F(Enumeration, FamiliesOnceThenTheFacesOfOne) {
    OwnedDc dc(CreateCompatibleDC(nullptr));
    const std::vector<Seen> families = enumerate(dc, nullptr);
    EXPECT_EQ(count(families, "Liberation Sans"), 1);
    EXPECT_EQ(count(families, "DejaVu Sans"), 1);
    EXPECT_EQ(count(families, "DejaVu Sans Condensed"), 1);
    for (const Seen& s : families) {
        EXPECT_EQ(s.type, TRUETYPE_FONTTYPE) << s.face;
        // rfind with position 0 can match only at the start, which makes it a prefix test. Any
        // other family here would mean that fonts outside the private configuration leak in.
        EXPECT_TRUE(s.face.rfind("Liberation", 0) == 0 || s.face.rfind("DejaVu", 0) == 0) << s.face;
        if (s.face == "Liberation Sans") {
            EXPECT_EQ(s.weight, 400);
            EXPECT_EQ(s.italic, 0);
        }
    }

    std::vector<Seen> faces = enumerate(dc, "Liberation Sans");
    ASSERT_EQ(faces.size(), 4u);
    // Counts each pair of weight and italic flag instead of only noting it, so a face listed twice
    // shows up as a 2 and not just as a missing style.
    std::map<std::pair<LONG, int>, int> styles;
    for (const Seen& s : faces) {
        EXPECT_EQ(s.face, "Liberation Sans");
        EXPECT_EQ(s.type, TRUETYPE_FONTTYPE);
        EXPECT_EQ(s.tmWeight, s.weight);
        ++styles[{s.weight, s.italic}];
    }
    const std::map<std::pair<LONG, int>, int> expected{
        {{400, 0}, 1}, {{400, 1}, 1}, {{700, 0}, 1}, {{700, 1}, 1}};
    EXPECT_EQ(styles, expected);
    // Family names match without regard to case.
    EXPECT_EQ(enumerate(dc, "liberation sans").size(), 4u);
    EXPECT_TRUE(enumerate(dc, "Arial").empty());  // substitutes are not installed
}

TEST_F(Enumeration, TheProcedureStopsItAndItsAnswerIsKept) {
    OwnedDc dc(CreateCompatibleDC(nullptr));
    int calls = 0;
    const int answer = EnumFontFamiliesA(
        dc, nullptr,
        [](const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM data) -> int {
            // The first call makes the count 1 and answers 7, which continues; the second makes it
            // 2 and answers 0, which stops. The result must therefore be 0 after exactly two
            // calls, although more families are installed.
            return ++*reinterpret_cast<int*>(data) == 2 ? 0 : 7;
        },
        LPARAM(&calls));
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(calls, 2);
    // With no matching family the callback never runs and the result is 1. The callback answers 0
    // so that a stray call would change the result.
    EXPECT_EQ(EnumFontFamiliesA(
                  dc, "No Such Family",
                  [](const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM) { return 0; }, 0),
              1);
    EXPECT_EQ(EnumFontFamiliesA(dc, nullptr, nullptr, 0), 0);
    // Here the callback answers 1, so a result of 0 can come only from the refusal of the unknown
    // device context.
    EXPECT_EQ(EnumFontFamiliesA(
                  HDC(0x777), nullptr,
                  [](const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM) { return 1; }, 0),
              0);
}

// Uses no font fixture, because the two blocks each need a font configuration of their own. Within
// a block the Selected object is declared after the configuration and so is destroyed before it,
// while the device context outlives both.
TEST(EnumerationKinds, CffFontsAreTrueTypeAndType1FontsDeviceFonts) {
    fonttest::needGuiApplication();
    OwnedDc dc(CreateCompatibleDC(nullptr));
    {
        qvtest::PrivateFontConfig fonts(qvtest::PrivateFontConfig::UrwCff);
        ASSERT_TRUE(fonts.ok());
        const std::vector<Seen> faces = enumerate(dc, "Nimbus Sans");
        ASSERT_EQ(faces.size(), 4u);
        for (const Seen& s : faces) EXPECT_EQ(s.type, TRUETYPE_FONTTYPE);
        Selected f(dc, logFont("Nimbus Sans", -20));
        EXPECT_EQ(faceOf(dc), "Nimbus Sans");
        EXPECT_NE(metricsOf(dc).tmPitchAndFamily & TMPF_TRUETYPE, 0);
    }
    {
        qvtest::PrivateFontConfig fonts(qvtest::PrivateFontConfig::UrwType1);
        ASSERT_TRUE(fonts.ok());
        const std::vector<Seen> faces = enumerate(dc, "Nimbus Sans");
        ASSERT_FALSE(faces.empty());
        for (const Seen& s : faces) EXPECT_EQ(s.type, DEVICE_FONTTYPE);
        Selected f(dc, logFont("Nimbus Sans", -20));
        const TEXTMETRICA tm = metricsOf(dc);
        EXPECT_EQ(tm.tmPitchAndFamily & TMPF_TRUETYPE, 0);
        EXPECT_NE(tm.tmPitchAndFamily & TMPF_DEVICE, 0);
        OUTLINETEXTMETRICA otm;
        // Outline metrics exist for TrueType fonts only, so a device font gets 0 here even though
        // the buffer is large enough.
        EXPECT_EQ(GetOutlineTextMetricsA(dc, sizeof otm, &otm), 0u);
    }
}

// Liberation installed; DejaVu Sans and the font-resource files come from a
// folder of the test's own.
class Installing : public fonttest::WithFonts<qvtest::PrivateFontConfig::Liberation> {
  protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so the template has to be a writable
        // string, and folder_ takes its value only afterwards.
        std::string base = fs::temp_directory_path() / "qvfontres-XXXXXX";
        ASSERT_NE(mkdtemp(base.data()), nullptr);
        folder_ = base;
        dejavu_ = folder_ + "/DejaVuSans.ttf";
        // The private configuration holds Liberation alone, so this copy is the only way DejaVu
        // Sans can enter a test, and its path is one that nothing else has added.
        fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", dejavu_);
    }
    // Takes the copied fonts, resource files and links with it; a symbolic link is deleted itself,
    // not followed.
    void TearDown() override { fs::remove_all(folder_); }

    std::string folder_, dejavu_;
};

TEST_F(Installing, AddedFontsAppearAndGoAndRealisedFontsFollow) {
    OwnedDc dc(CreateCompatibleDC(nullptr));
    EXPECT_EQ(count(enumerate(dc, nullptr), "DejaVu Sans"), 0);
    Selected f(dc, logFont("DejaVu Sans", -16));
    // The face standing in for the absent DejaVu Sans is remembered, not assumed, so that the end
    // of the test can check that exactly this one returns.
    const std::string before = faceOf(dc);
    EXPECT_NE(before, "DejaVu Sans");

    ASSERT_EQ(AddFontResourceA(dejavu_.c_str()), 1);
    EXPECT_EQ(count(enumerate(dc, nullptr), "DejaVu Sans"), 1);
    EXPECT_EQ(enumerate(dc, "DejaVu Sans").size(), 1u);
    EXPECT_EQ(faceOf(dc), "DejaVu Sans");  // the selected font follows

    // Added twice, removed twice.
    ASSERT_EQ(AddFontResourceA(dejavu_.c_str()), 1);
    // Additions of a file are counted: two additions less one removal leave one, so the face
    // stays. The next removal brings the count to zero and the font goes, and a third finds
    // nothing to remove.
    EXPECT_TRUE(RemoveFontResourceA(dejavu_.c_str()));
    EXPECT_EQ(faceOf(dc), "DejaVu Sans");
    EXPECT_TRUE(RemoveFontResourceA(dejavu_.c_str()));
    EXPECT_EQ(count(enumerate(dc, nullptr), "DejaVu Sans"), 0);
    EXPECT_EQ(faceOf(dc), before);
    EXPECT_FALSE(RemoveFontResourceA(dejavu_.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(Installing, AddedFontsWinForTheirFamilyName) {
    // The installed Liberation Sans has four faces; an added file of that
    // family (its bold face alone) is all the family then has.
    const std::string bold = folder_ + "/Bold.ttf";
    fs::copy_file("/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf", bold);
    OwnedDc dc(CreateCompatibleDC(nullptr));
    Selected f(dc, logFont("Liberation Sans", -16, 400));
    EXPECT_EQ(metricsOf(dc).tmWeight, 400);
    ASSERT_EQ(AddFontResourceA(bold.c_str()), 1);
    // The font still asks for weight 400, but the family now consists of the added bold face, so
    // the selected font reports 700. Removing the file brings back the installed regular face
    // without a new SelectObject.
    EXPECT_EQ(metricsOf(dc).tmWeight, 700);
    EXPECT_EQ(enumerate(dc, "Liberation Sans").size(), 1u);
    EXPECT_TRUE(RemoveFontResourceA(bold.c_str()));
    EXPECT_EQ(metricsOf(dc).tmWeight, 400);
    EXPECT_EQ(enumerate(dc, "Liberation Sans").size(), 4u);
}

TEST_F(Installing, FontResourceFilesNameTheirFontFile) {
    const std::string fot = folder_ + "/tmp0001.FOT";
    // The font file is given as a bare name plus its folder; further down the full path goes in
    // the name argument and the folder is null.
    ASSERT_TRUE(CreateScalableFontResourceA(0, fot.c_str(), "DejaVuSans.ttf", folder_.c_str()));
    OwnedDc dc(CreateCompatibleDC(nullptr));
    ASSERT_EQ(AddFontResourceA(fot.c_str()), 1);
    EXPECT_EQ(count(enumerate(dc, nullptr), "DejaVu Sans"), 1);
    {
        Selected f(dc, logFont("DejaVu Sans", -16));
        EXPECT_EQ(faceOf(dc), "DejaVu Sans");
    }
    // The same file by another name is listed once.
    ASSERT_EQ(AddFontResourceA(dejavu_.c_str()), 1);
    EXPECT_EQ(enumerate(dc, "DejaVu Sans").size(), 1u);
    // By the name it was added by, or by its font file.
    EXPECT_TRUE(RemoveFontResourceA(dejavu_.c_str()));
    // The file had been added twice, once through the resource and once directly, so one addition
    // remains after this first removal.
    EXPECT_EQ(count(enumerate(dc, nullptr), "DejaVu Sans"), 1);
    EXPECT_TRUE(RemoveFontResourceA(dejavu_.c_str()));  // the font file the resource named
    EXPECT_EQ(count(enumerate(dc, nullptr), "DejaVu Sans"), 0);
    // Both additions were already taken back through the font file's path, so the resource's own
    // name has nothing left to remove.
    EXPECT_FALSE(RemoveFontResourceA(fot.c_str()));

    // Hidden: selected, not enumerated.
    const std::string hidden = folder_ + "/hidden.fot";
    // The first argument, 1 instead of 0, makes the resource hidden: its font can be selected by
    // name but does not appear in the enumeration.
    ASSERT_TRUE(CreateScalableFontResourceA(1, hidden.c_str(), dejavu_.c_str(), nullptr));
    ASSERT_EQ(AddFontResourceA(hidden.c_str()), 1);
    EXPECT_EQ(count(enumerate(dc, nullptr), "DejaVu Sans"), 0);
    {
        Selected f(dc, logFont("DejaVu Sans", -16));
        EXPECT_EQ(faceOf(dc), "DejaVu Sans");
    }
    EXPECT_TRUE(RemoveFontResourceA(hidden.c_str()));
}

TEST_F(Installing, FontResourceFilesAreMadeAnewOnly) {
    const std::string fot = folder_ + "/a.fot";
    ASSERT_TRUE(CreateScalableFontResourceA(0, fot.c_str(), dejavu_.c_str(), nullptr));
    // The size is kept to show that the refused second call neither truncates nor rewrites the
    // existing file.
    const auto size = fs::file_size(fot);
    EXPECT_FALSE(CreateScalableFontResourceA(0, fot.c_str(), dejavu_.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_EQ(fs::file_size(fot), size);

    // Never through a symbolic link, dangling or not.
    const std::string victim = folder_ + "/victim";
    { std::ofstream(victim) << "keep"; }
    const std::string link = folder_ + "/link.fot", dangling = folder_ + "/dangling.fot";
    fs::create_symlink(victim, link);
    // Creating a file through this link would make its target appear, so the test later checks
    // that "nothing" still does not exist.
    fs::create_symlink(folder_ + "/nothing", dangling);
    EXPECT_FALSE(CreateScalableFontResourceA(0, link.c_str(), dejavu_.c_str(), nullptr));
    EXPECT_FALSE(CreateScalableFontResourceA(0, dangling.c_str(), dejavu_.c_str(), nullptr));
    EXPECT_FALSE(fs::exists(folder_ + "/nothing"));
    std::string kept;
    // Reads the target of the first link back, which would differ if the call had written through
    // it.
    std::ifstream(victim) >> kept;
    EXPECT_EQ(kept, "keep");

    // The font file must be a TrueType or OpenType font.
    EXPECT_FALSE(
        CreateScalableFontResourceA(0, (folder_ + "/b.fot").c_str(), victim.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_BAD_FORMAT);
    // A refused font must not leave a resource file behind.
    EXPECT_FALSE(fs::exists(folder_ + "/b.fot"));
    EXPECT_FALSE(CreateScalableFontResourceA(0, (folder_ + "/c.fot").c_str(),
                                             (folder_ + "/none.ttf").c_str(), nullptr));
    EXPECT_FALSE(CreateScalableFontResourceA(0, nullptr, dejavu_.c_str(), nullptr));
}

TEST_F(Installing, WhatIsNoFontIsNotAdded) {
    const std::string junk = folder_ + "/junk.fot";
    {
        // A resource file whose path length runs past its end.
        std::ofstream out(junk, std::ios::binary);
        // The length is given explicitly because the data contains zero bytes, at which a string
        // insertion would stop. The enclosing block closes the stream, so the bytes are in the
        // file before it is added.
        out.write("QVFONTRS\x01\x00\x00\x00\xFF\x00\x00\x00/x", 18);
    }
    EXPECT_EQ(AddFontResourceA(junk.c_str()), 0);
    EXPECT_EQ(GetLastError(), ERROR_BAD_FORMAT);
    { std::ofstream(folder_ + "/text.ttf") << "not a font"; }
    EXPECT_EQ(AddFontResourceA((folder_ + "/text.ttf").c_str()), 0);
    EXPECT_EQ(AddFontResourceA((folder_ + "/missing.ttf").c_str()), 0);
    EXPECT_EQ(AddFontResourceA(nullptr), 0);
    EXPECT_EQ(AddFontResourceA(""), 0);
    // A Type 1 font is not a TrueType or OpenType font.
    EXPECT_EQ(AddFontResourceA("/usr/share/fonts/type1/urw-base35/C059-Roman.t1"), 0);
}

TEST_F(Installing, PathsTakeBackslashesAndTheRootDrive) {
    // With a temporary folder /tmp/x this becomes C:\tmp\x\DejaVuSans.ttf. The removal then uses
    // the slash form, so both spellings have to lead to the same file.
    std::string windows = "C:" + dejavu_;
    std::replace(windows.begin(), windows.end(), '/', '\\');
    ASSERT_EQ(AddFontResourceA(windows.c_str()), 1);
    EXPECT_TRUE(RemoveFontResourceA(dejavu_.c_str()));
}

}  // namespace
