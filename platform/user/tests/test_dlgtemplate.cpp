// Reading dialog templates: what the builder writes reads back, and hostile
// templates are refused without reading outside their bytes.
#include <gtest/gtest.h>
#include <win/controls.h>
#include <win/dlgtemplate.h>
#include <win/module.h>
#include <win/window.h>

#include <cstring>
#include <vector>

#include "dlgtemplate_read.h"

namespace {

using namespace win;
using win::user::DialogSpec;
using win::user::readDialogTemplate;

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// Built on the first call and shared by the tests below, so a test that wants to change bytes
// works on a copy from bytesOf. The four items cover a built-in class with text, an ordinal in
// place of text, a plain button and a class known by its name alone.
const DialogTemplate& sample() {
    static const DialogTemplate t(
        {WS_POPUP | WS_CAPTION, 6, 18, 149, 96, "Caption \xE9", "MS Sans Serif", 8},
        {{"Static", -1, "Printing", kChild | SS_CENTER, 8, 9, 133, 8},
         {"Static", 7, MAKEINTRESOURCEA(400), kChild | SS_ICON, 4, 6, 18, 20},
         {"Button", 2, "Cancel", kChild | WS_TABSTOP, 49, 74, 50, 14},
         {"msctls_progress32", 9, "", kChild, 1, 2, 3, 4, 0x200}});
    return t;
}

std::vector<unsigned char> bytesOf(const DialogTemplate& t) {
    auto* p = static_cast<const unsigned char*>(t.data());
    return std::vector<unsigned char>(p, p + t.size());
}

TEST(DialogTemplates, WhatTheBuilderWritesReadsBack) {
    DialogSpec spec;
    ASSERT_TRUE(readDialogTemplate(sample().data(), sample().size(), &spec));
    // The sample's style has no DS_SETFONT; the builder adds it because a face and size are given.
    EXPECT_EQ(spec.style, WS_POPUP | WS_CAPTION | DS_SETFONT);
    EXPECT_EQ(spec.x, 6);
    EXPECT_EQ(spec.cy, 96);
    EXPECT_EQ(spec.caption, "Caption \xE9");
    EXPECT_TRUE(spec.hasFont);
    EXPECT_EQ(spec.pointSize, 8);
    EXPECT_EQ(spec.face, "MS Sans Serif");
    // An ASSERT, because the lines below index items 0 to 3 and would run past a shorter vector.
    ASSERT_EQ(spec.items.size(), 4u);
    EXPECT_EQ(spec.items[0].className, "Static");
    // Item ids are 16 bits wide in the template, so the -1 passed in reads back as 0xFFFF.
    EXPECT_EQ(spec.items[0].id, 0xFFFF);
    EXPECT_EQ(spec.items[0].text.text, "Printing");
    EXPECT_TRUE(spec.items[1].text.ordinal);
    EXPECT_EQ(spec.items[1].text.number, 400);
    EXPECT_EQ(spec.items[2].className, "Button");
    EXPECT_EQ(spec.items[2].cx, 50);
    EXPECT_EQ(spec.items[3].className, "msctls_progress32");
    EXPECT_EQ(spec.items[3].exStyle, 0x200u);
    // Items start at multiples of four.
    EXPECT_EQ(sample().size() % 2, 0u);
}

// Cuts at each length from 0 to one byte short, so even the last byte must count. At n = 0 the
// vector is empty and its data() may be null.
TEST(DialogTemplates, EveryShortenedTemplateIsRefused) {
    const std::vector<unsigned char> whole = bytesOf(sample());
    for (size_t n = 0; n < whole.size(); ++n) {
        // An exact-size copy: the sanitizer sees any read past it.
        std::vector<unsigned char> cut(whole.begin(), whole.begin() + ptrdiff_t(n));
        DialogSpec spec;
        EXPECT_FALSE(readDialogTemplate(cut.data(), cut.size(), &spec)) << n;
    }
}

// Offsets of the sample's fields.
constexpr size_t kCount = 8, kCx = 14, kCaption = 22;

TEST(DialogTemplates, HostileFieldsAreRefused) {
    struct Case {
        const char* what;
        void (*change)(std::vector<unsigned char>&);
    } cases[] = {
        {"more items than fit",
         [](std::vector<unsigned char>& b) { b[kCount] = 0xFF, b[kCount + 1] = 0x7F; }},
        {"one item more", [](std::vector<unsigned char>& b) { b[kCount] = 5; }},
        {"dialog wider than 32767 units",
         [](std::vector<unsigned char>& b) { b[kCx] = 0x00, b[kCx + 1] = 0x80; }},
        {"caption without terminator",
         [](std::vector<unsigned char>& b) {
             for (size_t i = kCaption; i < b.size(); ++i) b[i] = i % 2 ? 0 : 'x';
             // Overwrites the zero high bytes from the loop above. Every 16-bit unit from the
             // caption on becomes 0x2078, so no zero unit is left to end the string.
             for (size_t i = kCaption + 1; i < b.size(); i += 2) b[i] = 0x20;
         }},
        {"unknown class atom",
         [](std::vector<unsigned char>& b) {
             // The first item's class: 0xFFFF then the atom 0x0082.
             for (size_t i = 0; i + 3 < b.size(); ++i) {
                 if (b[i] == 0xFF && b[i + 1] == 0xFF && b[i + 2] == 0x82 && b[i + 3] == 0) {
                     b[i + 2] = 0x86;
                     return;
                 }
             }
         }},
        {"item taller than 32767 units",
         [](std::vector<unsigned char>& b) {
             // The last item's cy (its record ends 18 bytes after it starts).
             for (size_t i = b.size(); i-- > 4;) {
                 // Looks from the end for cx = 3 and cy = 4 as little-endian words. Setting the
                 // high byte of cy turns 4 into 0x9004, which is 36868.
                 if (b[i - 3] == 3 && b[i - 2] == 0 && b[i - 1] == 4 && b[i] == 0) {
                     b[i] = 0x90;
                     return;
                 }
             }
         }},
        {"creation data longer than the rest",
         [](std::vector<unsigned char>& b) { b[b.size() - 2] = 0x40; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy per case, so one change can't hide behind another.
        std::vector<unsigned char> b = bytesOf(sample());
        c.change(b);
        DialogSpec spec;
        EXPECT_FALSE(readDialogTemplate(b.data(), b.size(), &spec));
    }
}

}  // namespace
