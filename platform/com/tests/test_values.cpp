// Automation strings, the ANSI helpers, variants and their coercions,
// identifiers as text, automation colours.
#include <gtest/gtest.h>
#include <win/combase.h>
#include <win/metrics.h>
#include <win/ocidl.h>
#include <win/oleauto.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

using namespace win;

// Checks strings, variants, identifiers and colours through the public calls, comparing results
// with literal values. The coercion test runs a table: small builders make the source variants,
// and a reader turns numeric results back into a double so that one comparison serves the numeric
// types. What a call allocates is freed by its matching partner: SysFreeString or VariantClear for
// automation strings, CoTaskMemFree for the converted wide and ANSI text.
TEST(Strings, BstrCarriesItsLengthAndATerminator) {
    BSTR s = SysAllocString(u"abc");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SysStringLen(s), 3u);
    // Three characters of two bytes each; the terminator is not counted.
    EXPECT_EQ(SysStringByteLen(s), 6u);
    EXPECT_EQ(s[3], 0);
    // Takes the address of the string because reallocating may move it, and the old pointer must
    // not be used afterwards.
    ASSERT_TRUE(SysReAllocString(&s, u"longer text"));
    EXPECT_EQ(SysStringLen(s), 11u);
    SysFreeString(s);
    SysFreeString(nullptr);  // harmless
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    BSTR bytes = SysAllocStringByteLen("abcde", 5);
    EXPECT_EQ(SysStringByteLen(bytes), 5u);
    // The length in characters is the byte length halved and rounded down, so 5 bytes count as 2
    // characters.
    EXPECT_EQ(SysStringLen(bytes), 2u);
    SysFreeString(bytes);
    BSTR embedded = SysAllocStringLen(u"a\0b", 3);  // a zero inside counts
    EXPECT_EQ(SysStringLen(embedded), 3u);
    SysFreeString(embedded);
}

TEST(Strings, AnsiToUnicodeAsTheControlsUseIt) {
    // A non-null dummy, so the null below shows that null input also sets the output.
    LPOLESTR wide = reinterpret_cast<LPOLESTR>(1);
    EXPECT_EQ(AnsiToUnicode(nullptr, &wide), S_OK);
    EXPECT_EQ(wide, nullptr);
    ASSERT_EQ(AnsiToUnicode("", &wide), S_OK);
    ASSERT_NE(wide, nullptr);  // one character: the terminator
    EXPECT_EQ(wide[0], 0);
    CoTaskMemFree(wide);
    ASSERT_EQ(AnsiToUnicode("\xE9\x80", &wide), S_OK);  // cp1252 e-acute, euro
    EXPECT_EQ(wide[0], 0x00E9);
    EXPECT_EQ(wide[1], 0x20AC);
    EXPECT_EQ(wide[2], 0);
    LPSTR back = nullptr;
    // Converting back must give the original two bytes, which shows that both directions use the
    // same code page.
    ASSERT_EQ(UnicodeToAnsi(wide, &back), S_OK);
    EXPECT_STREQ(back, "\xE9\x80");
    CoTaskMemFree(back);
    CoTaskMemFree(wide);
    EXPECT_EQ(UnicodeToAnsi(nullptr, &back), S_OK);
    EXPECT_EQ(back, nullptr);

    BSTR s = bstrFromAnsi("\xE9\x80");
    EXPECT_EQ(SysStringLen(s), 2u);
    EXPECT_EQ(s[0], 0x00E9);
    EXPECT_EQ(s[1], 0x20AC);
    EXPECT_EQ(ansiFromBstr(s), "\xE9\x80");
    SysFreeString(s);
}

// Builds a numeric variant from a double. The value has to fit the chosen type, because the casts
// do no range check; a tag outside the switch is set without a payload.
VARIANT of(VARTYPE vt, double value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    switch (vt) {
        case VT_I2:
            v.iVal = static_cast<SHORT>(value);
            break;
        case VT_I4:
            v.lVal = static_cast<LONG>(value);
            break;
        case VT_R4:
            v.fltVal = static_cast<float>(value);
            break;
        case VT_R8:
            v.dblVal = value;
            break;
        case VT_BOOL:
            // Automation's true is -1, not 1, and the expected numbers in the table follow from
            // that.
            v.boolVal = value != 0 ? VARIANT_TRUE : VARIANT_FALSE;
            break;
        case VT_UI1:
            v.bVal = static_cast<BYTE>(value);
            break;
        case VT_CY:
            // Currency is an integer count of ten-thousandths and the cast truncates: 1.23459
            // becomes 12345, which reads back as 1.2345.
            v.cyVal.int64 = static_cast<int64_t>(value * 10000);
            break;
        case VT_DATE:
            v.date = value;
            break;
        default:
            break;
    }
    return v;
}

// The variant returned owns a new string, so the caller has to clear it.
VARIANT str(const char* text) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = bstrFromAnsi(text);
    return v;
}

// Reads the payload that matches the tag. True comes back as -1, and currency is divided by 10000
// again.
double numberOf(const VARIANT& v) {
    switch (v.vt) {
        case VT_I2:
            return v.iVal;
        case VT_I4:
            return v.lVal;
        case VT_R4:
            return v.fltVal;
        case VT_R8:
            return v.dblVal;
        case VT_BOOL:
            return v.boolVal;
        case VT_UI1:
            return v.bVal;
        case VT_CY:
            return static_cast<double>(v.cyVal.int64) / 10000;
        case VT_DATE:
            return v.date;
        default:
            // NaN is not near any number, so a result with an unexpected tag fails the comparison
            // instead of passing by chance.
            return NAN;
    }
}

TEST(Variants, NumbersAndStringsCoerceByTheAutomationRules) {
    // Overflow rows sit just outside what the target holds: 40000 is above 32767 for VT_I2, and
    // 256 is above 255 for VT_UI1. "True" converts to a boolean but not to a number, while a
    // boolean becomes -1 as a number and "-1" as text.
    struct Case {
        VARIANT from;
        VARTYPE to;
        HRESULT result;
        // Dates count days from 30 December 1899, with the time as a fraction: 36525 is 31
        // December 1999 and 0.75 is 18 hours out of 24.
        double number;     // for a numeric target
        // When set, this is compared and the number is ignored, which is why string rows carry 0
        // there.
        const char* text;  // for a string target
    } cases[] = {
        {of(VT_I2, 12), VT_I4, S_OK, 12, nullptr},
        {of(VT_R8, 2.5), VT_I2, S_OK, 2, nullptr},  // halves to even
        {of(VT_R8, 3.5), VT_I4, S_OK, 4, nullptr},
        {of(VT_R8, -2.5), VT_I4, S_OK, -2, nullptr},
        {of(VT_I4, 40000), VT_I2, DISP_E_OVERFLOW, 0, nullptr},
        {of(VT_I4, 256), VT_UI1, DISP_E_OVERFLOW, 0, nullptr},
        {of(VT_I4, 7), VT_BOOL, S_OK, -1, nullptr},
        {of(VT_BOOL, 1), VT_I4, S_OK, -1, nullptr},
        {of(VT_CY, 1.23459), VT_R8, S_OK, 1.2345, nullptr},  // kept in ten-thousandths
        {of(VT_R8, 1e300), VT_R4, DISP_E_OVERFLOW, 0, nullptr},
        {str("12"), VT_I2, S_OK, 12, nullptr},
        {str(" -1,234.5 "), VT_R8, S_OK, -1234.5, nullptr},
        {str("&HFF"), VT_I4, S_OK, 255, nullptr},
        {str("1e3"), VT_I4, S_OK, 1000, nullptr},
        {str("x"), VT_I2, DISP_E_TYPEMISMATCH, 0, nullptr},
        {str(""), VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
        {str("True"), VT_BOOL, S_OK, -1, nullptr},
        {str("True"), VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
        {str("12/31/1999"), VT_DATE, S_OK, 36525, nullptr},
        {str("6:00:00 PM"), VT_DATE, S_OK, 0.75, nullptr},
        {of(VT_I4, -17), VT_BSTR, S_OK, 0, "-17"},
        {of(VT_R8, 0.1), VT_BSTR, S_OK, 0, "0.1"},
        {of(VT_R8, 1e20), VT_BSTR, S_OK, 0, "1E+20"},
        {of(VT_R4, 1.1f), VT_BSTR, S_OK, 0, "1.1"},
        {of(VT_BOOL, 1), VT_BSTR, S_OK, 0, "-1"},
        {of(VT_CY, 12.5), VT_BSTR, S_OK, 0, "12.5"},
        {of(VT_DATE, 36525.75), VT_BSTR, S_OK, 0, "12/31/1999 6:00:00 PM"},
    };
    for (Case& c : cases) {
        VARIANT out;
        // Gives the target a valid tag, and the VT_EMPTY that the failure branch expects to find
        // unchanged.
        VariantInit(&out);
        const HRESULT r = VariantChangeType(&out, &c.from, 0, c.to);
        EXPECT_EQ(r, c.result) << c.to << " from " << c.from.vt;
        if (SUCCEEDED(r)) {
            EXPECT_EQ(out.vt, c.to);
            if (c.text != nullptr) {
                EXPECT_EQ(ansiFromBstr(out.bstrVal), c.text);
            } else {
                // The tolerance covers results that binary floating point cannot hold exactly,
                // such as 1.2345.
                EXPECT_NEAR(numberOf(out), c.number, 1e-9) << c.to << " from " << c.from.vt;
            }
        } else {
            EXPECT_EQ(out.vt, VT_EMPTY);  // left as it was
        }
        VariantClear(&out);
        // Source strings made by str belong to the table rows and are freed here, whether or not
        // the coercion succeeded.
        VariantClear(&c.from);
    }
}

TEST(Variants, EmptyNullByReferenceAndInPlace) {
    VARIANT empty, out;
    VariantInit(&empty);
    VariantInit(&out);
    // An empty variant coerces to the neutral value of the target, 0 or a zero-length string,
    // while VT_NULL below is a type mismatch.
    ASSERT_EQ(VariantChangeType(&out, &empty, 0, VT_I4), S_OK);
    EXPECT_EQ(out.lVal, 0);
    ASSERT_EQ(VariantChangeType(&out, &empty, 0, VT_BSTR), S_OK);
    EXPECT_EQ(SysStringLen(out.bstrVal), 0u);
    VariantClear(&out);
    VARIANT null;
    VariantInit(&null);
    null.vt = VT_NULL;
    EXPECT_EQ(VariantChangeType(&out, &null, 0, VT_I4), DISP_E_TYPEMISMATCH);
    SHORT target = 41;
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_BYREF | VT_I2;
    // The variant only points at the local, so the coercion has to read 41 through the pointer,
    // and there is nothing to clear afterwards.
    ref.piVal = &target;
    ASSERT_EQ(VariantChangeType(&out, &ref, 0, VT_BSTR), S_OK);
    EXPECT_EQ(ansiFromBstr(out.bstrVal), "41");
    VariantClear(&out);
    VARIANT bad;
    VariantInit(&bad);
    // A tag outside the known list; clearing refuses it because it cannot tell what the payload
    // owns.
    bad.vt = 0x77;
    EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
    VARIANT s = str("7");
    ASSERT_EQ(VariantChangeType(&s, &s, 0, VT_I4), S_OK);  // in place: the string is freed
    EXPECT_EQ(s.vt, VT_I4);
    EXPECT_EQ(s.lVal, 7);
    VARIANT copy;
    // Needed because VariantCopy clears its target and would reject an indeterminate tag.
    VariantInit(&copy);
    VARIANT t = str("copy me");
    ASSERT_EQ(VariantCopy(&copy, &t), S_OK);
    // Different pointers show that the text was duplicated, so each variant can be cleared on its
    // own.
    EXPECT_NE(copy.bstrVal, t.bstrVal);
    EXPECT_EQ(ansiFromBstr(copy.bstrVal), "copy me");
    VariantClear(&copy);
    VariantClear(&t);
}

TEST(Identifiers, GuidsReadAndWriteTheirBracedForm) {
    CLSID clsid;
    // The lower-case "c000" is accepted on reading, while the text written back uses capitals.
    ASSERT_EQ(CLSIDFromString(u"{00021401-0000-0000-c000-000000000046}", &clsid), S_OK);
    EXPECT_EQ(clsid.Data1, 0x00021401u);
    EXPECT_EQ(clsid.Data4[0], 0xC0);
    EXPECT_EQ(clsid.Data4[7], 0x46);
    // 32 digits, 4 hyphens and 2 braces make 38 characters, plus the terminator. The return value
    // counts the terminator too.
    OLECHAR text[39];
    ASSERT_EQ(StringFromGUID2(clsid, text, 39), 39);
    EXPECT_EQ(std::u16string(text), u"{00021401-0000-0000-C000-000000000046}");
    // In turn: empty, one digit short, one digit too many, no braces, and a letter that is not
    // hexadecimal.
    for (const char16_t* bad :
         {u"", u"{00021401-0000-0000-C000-00000000004}", u"{00021401-0000-0000-C000-0000000000467}",
          u"00021401-0000-0000-C000-000000000046", u"{0002140G-0000-0000-C000-000000000046}"}) {
        EXPECT_EQ(CLSIDFromString(bad, &clsid), CO_E_CLASSSTRING);
        // The identifier held a parsed value before the loop, so this shows that a failure
        // overwrites the output.
        EXPECT_EQ(clsid, GUID_NULL);
    }
    // Room for 38 characters leaves none for the terminator, so the call reports 0.
    EXPECT_EQ(StringFromGUID2(clsid, text, 38), 0);
}

TEST(Colours, AutomationColoursTranslate) {
    COLORREF c = 0;
    ASSERT_EQ(OleTranslateColor(0x00123456, HPALETTE(), &c), S_OK);
    EXPECT_EQ(c, 0x00123456u);
    // The top byte 0x80 marks the low part as a system colour index, which is looked up instead of
    // returned.
    ASSERT_EQ(OleTranslateColor(0x80000000u | COLOR_BTNFACE, HPALETTE(), &c), S_OK);
    EXPECT_EQ(c, 0xC0C0C0u);
    // A top byte of 0x02 is dropped and the remaining colour comes back unchanged.
    ASSERT_EQ(OleTranslateColor(0x02010203, HPALETTE(), &c), S_OK);
    EXPECT_EQ(c, 0x00010203u);
    // A marker value: the three failing calls below must leave the output alone, which the last
    // check confirms.
    c = 5;
    // 200 is not the index of a system colour.
    EXPECT_EQ(OleTranslateColor(0x80000000u | 200, HPALETTE(), &c), E_INVALIDARG);
    EXPECT_EQ(OleTranslateColor(0x01000003, HPALETTE(), &c), E_INVALIDARG);  // no palette
    EXPECT_EQ(OleTranslateColor(0x40000000, HPALETTE(), &c), E_INVALIDARG);
    EXPECT_EQ(c, 5u);
}

}  // namespace
