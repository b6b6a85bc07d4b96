// The graphic base's defaults, the byte translators and the ANSI text
// converter.
#include <gtest/gtest.h>
#include <win/codepage.h>

#include "core/model/object.h"

namespace dsq {
namespace {

// Counts PlainObject destructions. It is global state, so a test sets it to 0 just before the
// deletion it wants to observe.
int destroyed = 0;

class PlainObject : public ContentObjectI {
  public:
    ~PlainObject() override { ++destroyed; }
    void Transform(const TransformC&) override {}
};

TEST(GraphicObject, DefaultsCoverTheWholePlaneAndDeleteDestroys) {
    PlainObject* object = new PlainObject;
    Box bounds{};
    object->GetBounds(bounds);
    // -16384 * 65536 is -2^30, which is -16384.0 in 16.16 fixed point. The width 0x7FFFFFFF is
    // just under 32768.0, so the far edge falls at 2^30 - 1 and the sum still fits in 32 bits.
    EXPECT_EQ(bounds.x, -16384 * 65536);
    EXPECT_EQ(bounds.y, -16384 * 65536);
    EXPECT_EQ(bounds.width, 0x7FFFFFFF);
    EXPECT_EQ(bounds.height, 0x7FFFFFFF);
    EXPECT_TRUE(object->IsContent());
    EXPECT_EQ(object->owner, nullptr);
    auto* page = reinterpret_cast<DocPageC*>(object);  // any address will do: it is only kept
    object->SetOwner(page, 3);
    EXPECT_EQ(object->owner, page);
    Delete(nullptr);
    destroyed = 0;
    Delete(object);
    EXPECT_EQ(destroyed, 1);
}

TEST(CharTranslator, TranslatesOnlyThroughTablesItHas) {
    uint8_t forward[256], backward[256];
    for (int i = 0; i < 256; ++i) {
        forward[i] = static_cast<uint8_t>(255 - i);
        backward[i] = static_cast<uint8_t>(i ^ 1);
    }
    uint8_t bytes[] = {0, 1, 0x80};
    FontEncodingC encoding;
    encoding.TranslateForward(bytes, 3);
    // A new FontEncodingC has been given no tables, so the bytes stay as they were.
    EXPECT_EQ(bytes[2], 0x80);
    CharTranslatorC translator;
    translator.SetTables(forward, backward);
    translator.TranslateForward(bytes, 3);
    // The two tables are not inverses, so the result shows which one was used: 0 becomes 255 and
    // 0x80 becomes 0x7F going forward, then 255 ^ 1 gives 254 going backward.
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[2], 0x7F);
    translator.TranslateBackward(bytes, 3);
    EXPECT_EQ(bytes[0], 254);
}

TEST(AnsiTextConverter, ConvertsThroughTheAnsiCodePage) {
    win::UINT old = win::SetACP(1252);
    EXPECT_EQ(TextConverterI::Current(), nullptr);
    {
        AnsiTextConverterC converter;
        EXPECT_EQ(TextConverterI::Current(), &converter);
        char16_t wide[4] = {};
        int32_t length = 0;
        EXPECT_EQ(converter.ToWide("\x80\x41", 2, wide, &length), 2);
        // The length is in bytes: two UTF-16 units take 4.
        EXPECT_EQ(length, 4);  // twice the characters
        EXPECT_EQ(wide[0], 0x20AC);
        EXPECT_EQ(wide[1], 0x0041);
        const char16_t han[] = {0x4E00, 0x00E9};
        char narrow[4] = {};
        EXPECT_EQ(converter.ToMultiByte(han, 2, narrow, &length), 2);
        EXPECT_EQ(length, 2);
        // U+4E00 has no place in code page 1252 and becomes the default character, while U+00E9
        // does have one.
        EXPECT_EQ(narrow[0], '?');
        EXPECT_EQ(static_cast<uint8_t>(narrow[1]), 0xE9);
        EXPECT_FALSE(converter.MarksEncodedText());
    }
    EXPECT_EQ(TextConverterI::Current(), nullptr);
    win::SetACP(old);
}

}  // namespace
}  // namespace dsq
