// Face matching: on hand-made lists (faces added with AddFace) the alias,
// look-alike and class tables and the fallbacks, the score and the match
// cache; on the private configuration the faces documents naming the
// common Windows faces get, and the fonts a cold match measures.
#include <fonttest.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fonts/fontmanager.h"
#include "fonts/installedfonts.h"
#include "fonts/tests/fm_support.h"

namespace {

using namespace dsq;
using fmtest::face;

// A list that is never enumerated: its faces are the test's.
class HandList : public InstalledFontListC {
  public:
    // The test allocates the faces with new and hands the pointers over. No test deletes a face
    // after giving it to a list.
    explicit HandList(const std::vector<FontDescriptorC*>& faces) {
        for (FontDescriptorC* d : faces) AddFace(d);
    }
    // Doing nothing here keeps the system's own fonts out, so a match can land just on the faces a
    // test put in.
    void Enumerate() override {}
};

// The face name the list matches for a document font.
std::string matched(HandList& list, FontDescriptorC document) {
    // A negative index means no match. It becomes an empty string, so a failed match shows up as a
    // wrong name instead of indexing the list with -1.
    const int32_t index = list.MatchFont(document);
    return index < 0 ? "" : list.GetDescriptor(index).faceName;
}

// Builds a document font whose height (13.0 in 16.16) and sample width (256.0) are already set, so
// a match need not measure the document itself. The cold-match test at the end relies on this when
// it expects exactly four fonts.
FontDescriptorC document(const char* name, uint32_t familyClass = 0, uint32_t pitch = 0,
                         int16_t weight = 400) {
    FontDescriptorC d(name, weight, false, false, false, kCharSetAnsi, familyClass, pitch, 0,
                      0x1000000);
    d.height = 0xD0000;
    return d;
}

TEST(FaceMatch, FamilyByAliasLookAlikeCutAndClass) {
    struct Case {
        const char* trace;
        std::vector<const char*> installed;
        FontDescriptorC doc;
        const char* face;
    };
    // This document and the next carry family class 0 and no pitch, so nothing but a word inside
    // the name can steer the match.
    FontDescriptorC condensed = document("Zork Condensed");
    // The odd capitals check that the keyword is found whatever its case.
    FontDescriptorC fancy = document("Fancy ScRiPt Face");
    // The order in which faces are installed must not decide. Arial gets Helvetica although Monaco
    // and Geneva were added earlier, and Zork of class 1, with no roman face present, ends at
    // family 0, which is Yak although Zebra was added first. "Swiss 721 BT" appears twice: with
    // its look-alike installed it gets Newton Bold, without it the search goes on to the aliases
    // and finds Helvetica.
    const Case cases[] = {
        {"alias", {"Helvetica", "Times"}, document("Times New Roman"), "Times"},
        {"alias order", {"Monaco", "Geneva", "Helvetica"}, document("Arial"), "Helvetica"},
        {"look-alike",
         {"Triumvirate", "Newton Bold", "Helvetica"},
         document("Swiss 721 BT", 0, 0, 700),
         "Newton Bold"},
        {"cut then alias",
         {"Monaco", "Geneva", "Helvetica"},
         document("Swiss 721 BT"),
         "Helvetica"},
        {"cut look-alike", {"Helvetica", "ACaslon"}, document("Caslon 999"), "ACaslon"},
        {"look-alike too", {"Times", "Univers"}, document("Swiss 742 Medium"), "Univers"},
        {"class list", {"Times", "Univers"}, document("Chicago"), "Univers"},
        {"script", {"Times", "Coronet"}, fancy, "Coronet"},
        {"condensed", {"Times", "Univers"}, condensed, "Univers"},
        {"fixed pitch", {"Times", "Helvetica", "Cour"}, document("Zork", 1, 2), "Cour"},
        {"swiss", {"Times", "Helvetica", "Cour"}, document("Zork", 2), "Helvetica"},
        {"roman", {"Helvetica", "Varitimes", "Cour"}, document("Zork", 1), "Varitimes"},
        {"decorative", {"Helvetica", "Varitimes"}, document("Zork", 5), "Varitimes"},
        {"helv in the key", {"Helvetica", "Varitimes"}, document("ZorkHelvish", 5), "Helvetica"},
        {"family 0", {"Zebra", "Yak"}, document("Zork", 1), "Yak"},
        {"exact", {"Zork", "Times"}, document("Zork", 1), "Zork"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace);
        std::vector<FontDescriptorC*> faces;
        for (const char* name : c.installed) faces.push_back(face(name));
        // Each case has a list of its own, so no answer can come from a match cached by an earlier
        // case.
        HandList list(faces);
        EXPECT_EQ(matched(list, c.doc), c.face);
    }
}

// The alias leads Times New Roman to the Times family, and the score then chooses among its four
// faces.
TEST(FaceMatch, BestFaceOfTheFamilyByScore) {
    HandList list({face("Times", 400), face("Times Bold", 700), face("Times Italic", 400, true),
                   face("Times Bold Italic", 700, true)});
    struct Case {
        int16_t weight;
        bool italic;
        const char* face;
    };
    // Weights between the installed ones go to the nearer face: 600 is 100 away from 700 but 200
    // from 400, so it gets the bold italic, while 300 is nearest to 400 and gets the regular
    // italic.
    for (const Case& c : {Case{400, false, "Times"}, Case{700, false, "Times Bold"},
                          Case{600, true, "Times Bold Italic"}, Case{300, true, "Times Italic"}}) {
        FontDescriptorC d("Times New Roman", c.weight, c.italic, false, false, kCharSetAnsi, 1, 0,
                          0, 0x1000000);
        d.height = 0xD0000;
        EXPECT_EQ(matched(list, d), c.face) << c.weight << " " << c.italic;
    }
}

TEST(FaceMatch, Score) {
    // Score works on the two descriptors passed to it, so the face in this list plays no part in
    // the results.
    HandList list({face("Unused")});
    struct Case {
        const char* trace;
        FontDescriptorC* d;
        FontDescriptorC* c;
        int32_t score;
    };
    // Pitch 1 in both 0x200000; weight 400 against 400: 250 x 2096; same
    // italic 0x80000; equal sample widths 0x10000.
    const int32_t base = 0x200000 + 250 * 2096 + 0x80000 + 0x10000;
    // Each score is written as its distance from the base, 3210976. An equal name adds 0x400000,
    // twice what an equal pitch gives. Weight 0 against 700 earns 175 units of 2096 in place of
    // 250. The sample width term shrinks with the relative difference: half the width costs half
    // of 0x10000, three times the width costs all of it and no more, and a difference of 31 in 256
    // costs nothing.
    const Case cases[] = {
        {"name", face("Aa"), face("Aa"), base + 0x400000},
        {"pitch", face("Aa", 400, false, 2), face("Bb", 400, false, 2), base},
        {"default pitch", face("Aa", 400, false, 0), face("Bb", 400, false, 0), base - 0x200000},
        {"other pitch", face("Aa", 400, false, 2), face("Bb", 400, false, 1), base - 0x200000},
        {"width 0 in the candidate", face("Aa", 400, false, 1, 0, 3), face("Bb", 400, false, 1),
         base + 5 * 0x2AAAA},
        {"width apart", face("Aa", 400, false, 1, 0, 1), face("Bb", 400, false, 1, 0, 7), base + 0},
        {"weight", face("Aa", 0), face("Bb", 700), base - 250 * 2096 + 175 * 2096},
        {"italic", face("Aa", 400, true), face("Bb"), base - 0x80000},
        {"sample half", face("Aa"), face("Bb", 400, false, 1, 0, 0, 0x800000), base - 0x8000},
        {"sample far", face("Aa"), face("Bb", 400, false, 1, 0, 0, 0x3000000), base - 0x10000},
        {"sample almost", face("Aa"), face("Bb", 400, false, 1, 0, 0, 0x1000000 + 0x1F0000), base},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace);
        EXPECT_EQ(list.Score(*c.d, *c.c), c.score);
        // Score takes references and keeps nothing that these cases need later, so the descriptors
        // remain the test's to free, unlike faces given to a list.
        delete c.d;
        delete c.c;
    }
    FontDescriptorC* caps = face("Aa");
    caps->styleFlags |= kStyleSmallCaps;
    FontDescriptorC* plain = face("Bb");
    // Small capitals count in both directions once the document asks for them: a candidate without
    // them loses 0x80000 and one with them gains as much. When neither has the style the term is
    // 0, which is why the base leaves it out.
    EXPECT_EQ(list.Score(*caps, *plain), base - 0x80000);
    plain->styleFlags |= kStyleSmallCaps;
    EXPECT_EQ(list.Score(*caps, *plain), base + 0x80000);
    delete caps;
    delete plain;
}

TEST(FaceMatch, DoubleByteFontsMatchAFamilyOfTheirCharacterSet) {
    HandList list({face("Gothic A", 400, false, 1, 0, 0, 0x1000000, kCharSetShiftJis),
                   face("Mincho B", 400, false, 1, 0, 0, 0x1000000, kCharSetShiftJis),
                   face("Batang", 400, false, 1, 0, 0, 0x1000000, kCharSetHangeul), face("Times")});
    // Two Shift-JIS families are installed and the wanted one is the second, so the name has to
    // decide within the character set.
    FontDescriptorC d("Mincho B", 400, false, false, false, kCharSetShiftJis, 0, 0, 0, 0x1000000);
    d.height = 0xD0000;
    EXPECT_EQ(matched(list, d), "Mincho B");
    // Gungsuh is not in the list, so the character set alone has to lead to Batang, past the
    // Japanese families and Times.
    FontDescriptorC k("Gungsuh", 400, false, false, false, kCharSetHangeul, 0, 0, 0, 0x1000000);
    k.height = 0xD0000;
    EXPECT_EQ(matched(list, k), "Batang");
}

TEST(FaceMatch, CacheServesUnderlinedAndPlainAlikeAndStaysInBudget) {
    std::vector<FontDescriptorC*> faces{face("Times"), face("Helvetica")};
    HandList list(faces);
    FontDescriptorC d = document("Zork", 2);
    EXPECT_EQ(matched(list, d), "Helvetica");
    EXPECT_EQ(list.GetMatchCache().GetCount(), 1);
    // Seen from the cache: a face of the list changed meanwhile shows it.
    list.GetDescriptor(1).faceName = "Changed";
    // These two styles must stay out of the cache key. If they were part of it, the lookup below
    // would add a second entry and the count would become 2.
    d.styleFlags |= kStyleUnderline | kStyleStrikeOut;
    EXPECT_EQ(matched(list, d), "Changed");
    EXPECT_EQ(list.GetMatchCache().GetCount(), 1);
    // A hit leaves the entry unused, so that it can go.
    EXPECT_EQ(list.GetMatchCache().GetHead()->useCount, 0);
    // Each name is a new key. With the Zork entry from above, 81 documents pass through the cache,
    // so 21 entries have to go for the count to end at 60.
    for (int i = 0; i < 80; ++i) matched(list, document(("Zork" + std::to_string(i)).c_str(), 2));
    EXPECT_EQ(list.GetMatchCache().GetCount(), 60);
}

using qvtest::PrivateFontConfig;
class PrivateFonts
    : public fonttest::WithFonts<PrivateFontConfig::Liberation | PrivateFontConfig::DejaVu> {};

TEST_F(PrivateFonts, DocumentsNamingTheCommonFacesGetTheStandIns) {
    FontManagerC manager(nullptr, 0, 0);
    struct Case {
        const char* name;
        uint32_t familyClass;
        int16_t weight;
        const char* face;
    };
    // DejaVu Sans has the same family class as Arial yet keeps its name, so an installed face
    // comes before the tables and the class fallback.
    const Case cases[] = {
        {"Arial", 2, 400, "Liberation Sans"},
        {"Helvetica", 2, 400, "Liberation Sans"},
        {"Swiss 721 BT", 2, 400, "Liberation Sans"},
        {"Times New Roman", 1, 400, "Liberation Serif"},
        {"Courier", 3, 400, "Liberation Mono"},
        {"Futura Bold", 2, 700, "Liberation Sans"},
        {"DejaVu Sans", 2, 400, "DejaVu Sans"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FontDescriptorC d(c.name, c.weight, false, true, false, kCharSetAnsi, c.familyClass, 0, 0,
                          0);
        FontDescriptorC out;
        manager.FindSubstitute(nullptr, d, out);
        EXPECT_EQ(out.faceName, c.face);
        // The match supplies the face name, while weight and underline are carried over from the
        // document. Futura Bold therefore comes out as Liberation Sans with weight 700.
        EXPECT_EQ(out.nominalWeight, c.weight);
        EXPECT_EQ(out.styleFlags, kStyleUnderline);
    }
}

TEST_F(PrivateFonts, AColdMatchMeasuresEachScoredFaceOnce) {
    FontManagerC manager(nullptr, 0, 0);
    InstalledFontListC& list = *manager.GetInstalledFonts();
    // The list has to be filled before the counter exists, or fonts made while enumerating could
    // be counted as fonts of the match.
    list.EnsureFilled();
    fmtest::EngineCounter counter;
    // The document's own metrics are known; Liberation Sans has 4 faces.
    FontDescriptorC d = document("Futura Bold", 2, 0, 700);
    EXPECT_EQ(list.GetDescriptor(list.MatchFont(d)).faceName, "Liberation Sans");
    EXPECT_EQ(counter.fonts.size(), 4u);
    for (const win::LOGFONTA& f : counter.fonts) {
        EXPECT_STREQ(f.lfFaceName, "Liberation Sans");
        EXPECT_EQ(f.lfHeight, -4096);
    }
    // Another document into the same family measures nothing more.
    counter.reset();
    // The new name and weight make this a different document, so the match cache cannot answer and
    // the faces are scored again. Their metrics were kept from the first match, hence no new font.
    FontDescriptorC e = document("Futura Light", 2, 0, 300);
    list.MatchFont(e);
    EXPECT_EQ(counter.fonts.size(), 0u);
}

}  // namespace
