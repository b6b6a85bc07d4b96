// Text from outside through the code pages: conversions count what they
// write and never pass their buffers; 1252 and valid UTF-8 round-trip, 932
// round-trips its characters; the bridges give UTF-8 and come back in 1252;
// comparisons are antisymmetric; case changes keep two-byte characters; the
// formatter stays within its 1024 bytes whatever the format.
#include <win/codepage.h>
#include <win/error.h>

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace win;

void check(bool ok) {
    if (!ok) __builtin_trap();
}

std::u16string toWide(UINT page, const std::string& bytes, DWORD flags, bool* ok) {
    int n =
        MultiByteToWideChar(page, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    *ok = n > 0;
    if (n <= 0) return {};
    check(static_cast<size_t>(n) <= bytes.size());
    // One place short fails and writes nothing past it.
    std::vector<WCHAR> small(static_cast<size_t>(n), u'#');
    if (n > 1) {
        check(MultiByteToWideChar(page, flags, bytes.data(), static_cast<int>(bytes.size()),
                                  small.data(), n - 1) == 0 &&
              GetLastError() == ERROR_INSUFFICIENT_BUFFER &&
              small[static_cast<size_t>(n - 1)] == u'#');
    }
    std::u16string out(static_cast<size_t>(n), u'\0');
    check(MultiByteToWideChar(page, flags, bytes.data(), static_cast<int>(bytes.size()), out.data(),
                              n) == n);
    return out;
}

std::string toBytes(UINT page, const std::u16string& text, BOOL* used) {
    int n = WideCharToMultiByte(page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                nullptr, used);
    check(n > 0);
    std::string out(static_cast<size_t>(n), '\0');
    check(WideCharToMultiByte(page, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                              nullptr, used) == n);
    return out;
}

bool validUtf8(const std::string& s) {
    if (s.empty()) return true;
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()),
                               nullptr, 0) > 0;
}

bool hasHighByte(const std::string& s) {
    for (char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    }
    return false;
}

void compare(const char* a, const char* b) {
    check(_mbscmp(a, a) == 0 && _mbsicmp(a, a) == 0 && _mbscoll(a, a) == 0);
    check(_mbscmp(a, b) == -_mbscmp(b, a));
    check(_mbsicmp(a, b) == -_mbsicmp(b, a));
    check(_mbscoll(a, b) == -_mbscoll(b, a));
    // Collation ties only what the byte comparison ties (which stops at a
    // lead byte before the terminator).
    check((_mbscoll(a, b) == 0) == (_mbscmp(a, b) == 0));
    check(lstrcmpA(a, b) == _mbscoll(a, b));
}

// Upper- and lower-casing keep the length and every two-byte character.
void changeCase(const std::string& text) {
    std::string copy = text;
    CharUpperA(copy.data());
    check(copy.size() == text.size() && std::strlen(copy.c_str()) == std::strlen(text.c_str()));
    for (size_t i = 0; text[i] != '\0'; ++i) {
        if (IsDBCSLeadByte(static_cast<BYTE>(text[i])) && text[i + 1] != '\0') {
            check(copy[i] == text[i] && copy[i + 1] == text[i + 1]);
            ++i;
        }
    }
    CharLowerA(copy.data());
}

int boundedFormat(char* buffer, int size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = wvnsprintfA(buffer, size, format, args);
    va_end(args);
    return n;
}

// The text as a format (with enough string arguments for every conversion)
// and as an argument.
void formatWith(const std::string& format) {
    size_t conversions = 0;
    for (char c : format) conversions += c == '%';
    static const char a[] = "arg";
    if (conversions <= 16) {
        auto buffer = std::make_unique<char[]>(1024);
        int n =
            wsprintfA(buffer.get(), format.c_str(), a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a);
        check(n >= 0 && n <= 1023 && buffer[static_cast<size_t>(n)] == '\0');
        auto small = std::make_unique<char[]>(16);
        n = boundedFormat(small.get(), 16, format.c_str(), a, a, a, a, a, a, a, a, a, a, a, a, a, a,
                          a, a);
        check(n >= 0 && n <= 15 && small[static_cast<size_t>(n)] == '\0');
    }
    auto buffer = std::make_unique<char[]>(1024);
    int n = wsprintfA(buffer.get(), "%s", format.c_str());
    check(static_cast<size_t>(n) == std::min<size_t>(format.size(), 1023));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    bool ok = false;
    BOOL used = FALSE;

    // 1252: every byte is a character and comes back as itself.
    std::u16string wide = toWide(1252, bytes, 0, &ok);
    check(ok && wide.size() == size && toBytes(1252, wide, &used) == bytes && !used);

    // 932: its characters come back as characters that read the same.
    wide = toWide(932, bytes, 0, &ok);
    check(ok);
    std::u16string strict = toWide(932, bytes, MB_ERR_INVALID_CHARS, &ok);
    if (ok) {
        check(strict == wide);
        std::string again = toBytes(932, wide, &used);
        check(!used && toWide(932, again, 0, &ok) == wide);
    }

    // UTF-8: valid text comes back byte for byte.
    wide = toWide(CP_UTF8, bytes, 0, &ok);
    check(ok);
    if (validUtf8(bytes)) {
        int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                    0, nullptr, nullptr);
        std::string back(static_cast<size_t>(n), '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), back.data(), n,
                            nullptr, nullptr);
        check(back == bytes);
    }

    // The text as strings: the input cut at its first zero byte, and what
    // follows it.
    const std::string first(bytes.c_str());
    const std::string second =
        first.size() + 1 < size ? std::string(bytes.c_str() + first.size() + 1) : "";
    for (UINT page : {1252u, 932u}) {
        UINT before = SetACP(page);
        std::string utf8 = AnsiToUtf8(first);
        check(validUtf8(utf8));
        if (page == 1252 && (!hasHighByte(first) || !validUtf8(first))) {
            check(Utf8ToAnsi(utf8) == first);
        }
        compare(first.c_str(), second.c_str());
        changeCase(first);
        SetACP(before);
    }
    formatWith(first);
    return 0;
}
