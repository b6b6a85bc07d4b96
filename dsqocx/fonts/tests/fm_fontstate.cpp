// Font states (angles, transforms, equality, copies, records, binding) and
// text styles (records, attributes, assignment), the counted-string
// helpers, the factory's font states, and what the drawing port reads of a
// state (on the recording port).
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/exceptions.h"
#include "core/geometry.h"
#include "core/model/object.h"
#include "core/objects/objectfactory.h"
#include "core/streams.h"
#include "fonts/docfontlist.h"
#include "fonts/docfonttable.h"
#include "fonts/fontmanager.h"
#include "fonts/fontstate.h"
#include "fonts/textstyle.h"
#include "render/port/testsupport/recordingport.h"

namespace {

using namespace dsq;
using Bytes = std::vector<uint8_t>;

// Serialises through the object's own Write and returns a copy of the bytes, so the result
// outlives the local stream and two records can be compared byte for byte.
Bytes written(ObjectC& object) {
    MemoryOutputStreamC out;
    object.Write(out);
    return {out.Data(), out.Data() + out.Size()};
}

// Reads a record into an existing object. When left is given it receives the number of bytes Read
// did not consume, so a test can prove that a record is used up exactly.
template <typename T>
void readBack(T& object, const Bytes& bytes, uint32_t* left = nullptr) {
    MemoryInputStreamC in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // Turns a short read into an exception; the cut record in StoredForms relies on this to fail
    // instead of being half read.
    in.SetShortReadInvalid(true);
    object.Read(in);
    // The unread rest is the sum of both stream counters, so neither alone is taken as the
    // remainder.
    if (left != nullptr) *left = in.available + in.limit;
}

FontDescriptorC face(const char* name, int16_t weight = 400) {
    return FontDescriptorC(name, weight, false, false, false, kCharSetAnsi, 0, 0, 0, 0);
}

TEST(FontState, AnglesAreNormalisedIntoOneTurn) {
    struct Case {
        Fixed given;
        Fixed held;
    };
    // Angles are 16.16 degrees: -90 becomes 270, which is 0x10E in the high word, and 725 loses
    // two turns to leave 5. The input -1 is one 65536th of a degree below zero and lands just
    // under a full turn. For INT32_MIN the expected value comes from NormalizeAngle itself, so
    // that row checks that the constructors agree with it, while the range checks below hold
    // independently.
    const Case cases[] = {
        {-90 * kFixedOne, 0x010E0000}, {360 * kFixedOne, 0},
        {-360 * kFixedOne, 0},         {725 * kFixedOne, 5 * kFixedOne},
        {-1, kFullTurn - 1},           {INT32_MIN, NormalizeAngle(INT32_MIN)},
    };
    for (const Case& c : cases) {
        // Both constructors are run on each angle, since each takes the angle as an argument and
        // has to normalise it.
        FontStateC a(face("Arial"), 12 * kFixedOne, 0, c.given, kFixedOne);
        FontStateC b("Arial", 400, false, false, false, kCharSetAnsi, 12 * kFixedOne, 0, c.given);
        EXPECT_EQ(a.angle, c.held) << c.given;
        EXPECT_EQ(b.angle, c.held) << c.given;
        EXPECT_GE(a.angle, 0);
        EXPECT_LT(a.angle, kFullTurn);
    }
}

TEST(FontState, TransformsTurnTheAngleAgainstTheirRotation) {
    FontStateC s(face("Arial"), 12 * kFixedOne, 0, 10 * kFixedOne, kFixedOne);
    // The transform's angle comes back through its cosine: within 1/100
    // degree of 30.
    const TransformC turn(30 * kFixedOne);
    s.ApplyTransform(turn);
    // 10 - 30 gives -20, and one full turn is added to reach 340. The exact comparison uses the
    // angle the transform reports, not the 30 it was built from; the next check bounds that
    // rounding to 655 units of 1/65536 degree.
    EXPECT_EQ(s.angle, 10 * kFixedOne - turn.GetAngle() + kFullTurn);
    EXPECT_NEAR(s.angle, 340 * kFixedOne, kFixedOne / 100);
    // A stored angle far outside one turn is brought back into it.
    s.angle = INT32_MAX;
    // The field was written directly, past the constructor's normalising, so the range can only be
    // restored by Transform.
    s.Transform(TransformC());
    EXPECT_GE(s.angle, 0);
    EXPECT_LT(s.angle, kFullTurn);
}

TEST(FontState, DefaultsAndEquality) {
    FontStateC d;
    EXPECT_EQ(d.classTag, 0xFF4C);
    // 12 in 16.16 form.
    EXPECT_EQ(d.size, 0x000C0000);
    EXPECT_EQ(d.secondSize, 0);
    EXPECT_EQ(d.angle, 0);
    EXPECT_EQ(d.scale, 0x00010000);
    // 0xFFFF is the id reported while no font entry is attached.
    EXPECT_EQ(d.GetFontId(), 0xFFFF);
    EXPECT_EQ(d.GetFontEntry(), nullptr);

    FontStateC a(face("Arial"), 10 * kFixedOne, 0, 0, kFixedOne);
    FontStateC b(face("Arial"), 10 * kFixedOne, 0, 0, kFixedOne);
    EXPECT_TRUE(a.IsEqual(b));
    // The smallest possible step, 1/65536, already breaks equality: sizes are compared exactly,
    // without tolerance.
    b.secondSize = 1;
    EXPECT_FALSE(a.IsEqual(b));
    FontStateC c(face("Arial", 700), 10 * kFixedOne, 0, 0, kFixedOne);
    EXPECT_FALSE(a.IsEqual(c));
}

TEST(FontState, CopiesAreUnboundPrivateAndKeepThePlayedMark) {
    DocFontTableC table;
    DocFontEntryC entry(face("Test Sans PFR"), 4, &table);
    // The copies below take their played mark from this field of the attached entry; the end of
    // the test clears it and the mark disappears.
    entry.carriesFont = 1;
    FontStateC bound(face("Test Sans PFR"), 9 * kFixedOne, kFixedOne, 0, kFixedOne);
    // A count other than the private one, so a copy that merely took it over would be noticed.
    bound.useCount = 3;
    bound.AttachFontEntry(&entry, false);
    EXPECT_EQ(bound.GetFontId(), 4);

    // The copy constructor and Clone must behave alike. Clone returns a pointer to a base type
    // that the caller owns, hence the cast and the unique_ptr.
    std::unique_ptr<FontStateC> copies[2] = {
        std::make_unique<FontStateC>(bound),
        std::unique_ptr<FontStateC>(static_cast<FontStateC*>(bound.Clone()))};
    for (auto& copy : copies) {
        EXPECT_EQ(copy->GetFontEntry(), nullptr);
        EXPECT_EQ(copy->GetFontId(), 0xFFFF);
        EXPECT_EQ(copy->description.flags & kFontPlayed, kFontPlayed);
        EXPECT_EQ(copy->useCount, kPrivateUse);
        EXPECT_FALSE(copy->IsDefined());
        EXPECT_EQ(copy->secondSize, kFixedOne);
    }
    FontStateC assigned;
    // The target is bound before the assignment, so the test shows that assigning drops the
    // target's old binding as well as not taking over the source's.
    assigned.AttachFontEntry(&entry, false);
    assigned = bound;
    EXPECT_EQ(assigned.GetFontEntry(), nullptr);
    EXPECT_EQ(assigned.useCount, kPrivateUse);
    EXPECT_EQ(assigned.resourceIndex, kNoResourceIndex);
    EXPECT_EQ(assigned.size, 9 * kFixedOne);
    // The copies of an entry that does not carry its font stay unmarked.
    entry.carriesFont = 0;
    // The source is still attached to the same entry, so the mark is decided from the entry's
    // state at the moment of copying.
    FontStateC plain(bound);
    EXPECT_EQ(plain.description.flags & kFontPlayed, 0);
}

TEST(FontState, StoredForms) {
    FontStateC own(face("Liberation Serif"), 11 * kFixedOne, 2 * kFixedOne, 450 * kFixedOne,
                   kFixedOne / 2);
    // Read keeps the angle as stored (450 degrees is no normal angle).
    own.angle = 450 * kFixedOne;
    const Bytes ownBytes = written(own);
    MemoryOutputStreamC descriptor;
    own.description.Write(descriptor);
    // An unbound state stores 18 bytes of its own plus the complete descriptor, so the record can
    // be read without a font table.
    EXPECT_EQ(ownBytes.size(), 18u + descriptor.Size());
    FontStateC back;
    // Starts at a value other than the expected 0, so the check passes only if readBack really
    // stored the remainder.
    uint32_t left = 1;
    readBack(back, ownBytes, &left);
    EXPECT_EQ(left, 0u);
    EXPECT_TRUE(back.IsEqual(own));
    EXPECT_EQ(back.angle, 450 * kFixedOne);

    DocFontTableC table;
    DocFontEntryC entry(face("Liberation Serif"), 7, &table);
    FontStateC bound(own);
    bound.AttachFontEntry(&entry, false);
    const Bytes boundBytes = written(bound);
    // A bound state leaves the descriptor out and keeps just the 18 bytes; the font is then named
    // by its id.
    ASSERT_EQ(boundBytes.size(), 18u);
    // The id occupies the last two bytes, low byte first: 7 | 0 << 8 is 7.
    EXPECT_EQ(boundBytes[16] | boundBytes[17] << 8, 7);
    FontStateC named;
    readBack(named, boundBytes, &left);
    EXPECT_EQ(named.fontId, 7);
    EXPECT_EQ(left, 0u);
    // Cut short: the invalid-file failure.
    const Bytes cut(ownBytes.begin(), ownBytes.end() - 3);
    FontStateC failed;
    EXPECT_THROW(readBack(failed, cut), CFileException);
}

TEST(FontState, TheFactoryMakesFontStates) {
    FontStateC s(face("Arial"), 14 * kFixedOne, 0, 90 * kFixedOne, kFixedOne);
    const Bytes bytes = written(s);
    MemoryInputStreamC in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // The tag is passed separately and the stream holds just what Write produced, the same bytes
    // that Read takes.
    GraphicObjectI* made = CreateObjectByTag(nullptr, kTagFontState, in, nullptr);
    auto* state = dynamic_cast<FontStateC*>(made);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->classTag, kTagFontState);
    EXPECT_TRUE(state->IsEqual(s));
    // The created object belongs to the caller and is given back through the base pointer the
    // factory returned.
    Delete(made);
}

TEST(FontState, ThePortTakesSizeAndCharacterSetOfTheState) {
    // The reader is the module's own, installed at load.
    ASSERT_EQ(GetFontStateReader(), FontStateReader());
    RecordingPortC port;
    FontStateC latin("Arial", 400, false, false, false, kCharSetAnsi, 15 * kFixedOne, 0, 0);
    FontStateC japanese("MS Mincho", 400, false, false, false, kCharSetShiftJis, 9 * kFixedOne, 0,
                        0);
    latin.Draw(port);
    EXPECT_EQ(port.fontState, &latin);
    EXPECT_EQ(port.fontSize, 15 * kFixedOne);
    EXPECT_EQ(port.doubleByteFont, 0);
    // SetFontState returns the state that was selected before, so a caller can restore it later.
    EXPECT_EQ(port.SetFontState(&japanese, true), &latin);
    EXPECT_EQ(port.fontSize, 9 * kFixedOne);
    EXPECT_EQ(port.doubleByteFont, 1);
    // Without a font manager the metrics stay empty.
    ASSERT_EQ(GetFontManager(), nullptr);
    const FontMetricsC& m = port.GetFontMetrics();
    EXPECT_EQ(m.height, 0);
    EXPECT_EQ(m.widths[32], 0);
    EXPECT_EQ(latin.GetFlags(), latin.description.flags);
}

TEST(TextStyle, AttributesOfTheStyle) {
    struct Case {
        int16_t weight;
        bool italic;
        uint32_t bold;
    };
    // The two weights sit on either side of the limit: 501 counts as bold, 500 does not. Italic is
    // varied the opposite way, so the two attributes cannot be mixed up unnoticed.
    for (const Case c : {Case{501, false, 1}, Case{500, true, 0}}) {
        TextStyleC style;
        style.fontState.description = FontDescriptorC("Liberation Sans", c.weight, c.italic, false,
                                                      false, kCharSetAnsi, 0, 0, 0, 0);
        style.fontState.size = 10 * kFixedOne;
        style.textColour = {1, 2, 3};
        style.backColour = {0xFF, 0, 0x80};
        style.name = "Reviewer";
        style.styleValue = 0x1234;
        // With the low sixteen bits all set, openFlag must come out as 8 and flagBits as 3, which
        // shows that other bits do not leak into either field.
        style.styleFlags = 0xFFFF;
        TextAttributes record;
        EXPECT_EQ(record.size, sizeof(TextAttributes));
        style.GetTextAttributes(record);
        EXPECT_EQ(record.bold, c.bold);
        EXPECT_EQ(record.italic, c.italic ? 1u : 0u);
        // The first colour component goes into the lowest byte: {1, 2, 3} becomes 0x030201, and
        // {0xFF, 0, 0x80} becomes 0x8000FF.
        EXPECT_EQ(record.textColour, 3u * 65536 + 2 * 256 + 1);
        EXPECT_EQ(record.backColour, 0x8000FFu);
        EXPECT_EQ(record.openFlag, 8u);
        EXPECT_EQ(record.flagBits, 3u);
        EXPECT_EQ(record.styleValue, 0x1234u);
        EXPECT_EQ(record.fontSize, 10u * 65536);
        ASSERT_NE(record.name, nullptr);
        ASSERT_NE(record.faceName, nullptr);
        EXPECT_STREQ(record.name, "Reviewer");
        EXPECT_STREQ(record.faceName, "Liberation Sans");
        EXPECT_EQ(record.text, nullptr);
        // Release must also null both string pointers, so that the record keeps no reference to
        // text it no longer holds.
        record.Release();
        EXPECT_EQ(record.name, nullptr);
        EXPECT_EQ(record.faceName, nullptr);
    }
}

TEST(TextStyle, RecordsAndAssignment) {
    TextStyleC style;
    style.fontState = FontStateC(face("DejaVu Sans", 700), 8 * kFixedOne, 0, 0, kFixedOne);
    style.textColour = {10, 20, 30};
    style.backColour = {40, 50, 60};
    style.name = "Note";
    style.styleValue = 77;
    style.styleFlags = 9;
    const Bytes bytes = written(style);
    TextStyleC back;
    uint32_t left = 1;
    readBack(back, bytes, &left);
    EXPECT_EQ(left, 0u);
    EXPECT_TRUE(back.fontState.IsEqual(style.fontState));
    EXPECT_EQ(back.textColour, style.textColour);
    EXPECT_EQ(back.backColour, style.backColour);
    EXPECT_EQ(back.name, "Note");
    EXPECT_EQ(back.styleValue, 77u);
    EXPECT_EQ(back.styleFlags, 9u);
    // Writing the object again and comparing the bytes also covers stored fields that have no
    // check of their own above.
    EXPECT_EQ(written(back), bytes);

    TextStyleC other;
    other.Assign(style);
    EXPECT_EQ(written(other), bytes);
    // Assigning a style to itself must leave its strings and font state intact.
    other.Assign(other);
    EXPECT_EQ(written(other), bytes);
}

TEST(CountedStrings, ReadAndDuplicated) {
    struct Case {
        Bytes bytes;
        std::string text;
        uint32_t left;
    };
    // The length is a signed 16-bit value, low byte first, so 0xFE 0xFF is -2. The trailing z is
    // not part of any string and must stay unread, which makes one byte left in each row.
    const Case cases[] = {
        {{3, 0, 'a', 'b', 'c', 'z'}, "abc", 1},
        {{0, 0, 'z'}, "", 1},
        // A negative length reads as empty.
        {{0xFE, 0xFF, 'z'}, "", 1},
    };
    for (const Case& c : cases) {
        MemoryInputStreamC in(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        // Non-empty at the start, so the empty cases prove that the old text is replaced.
        std::string out = "old";
        EXPECT_EQ(&ReadCountedString(in, out), &in);
        EXPECT_EQ(out, c.text);
        EXPECT_EQ(in.available + in.limit, c.left);
    }
    // The explicit length of 9 keeps the embedded zero, which building from a plain literal would
    // cut at.
    const std::string text("with\0zero", 9);
    char* copy = DuplicateString(text);
    // Ten bytes cover the nine characters and the terminator, so the copy must go by the counted
    // length and still end in a zero.
    EXPECT_EQ(std::memcmp(copy, text.data(), 10), 0);
    delete[] copy;
}

}  // namespace
