// ANSI text and automation strings.
#include <win/combase.h>
#include <win/error.h>
#include <win/oleauto.h>

#include <climits>

namespace win {

// Converts text between the ANSI code page and UTF-16, as C++ strings, BSTRs or task-allocated
// blocks. The string versions take explicit lengths, so embedded zeros survive, and give empty
// text when conversion fails. AnsiToUnicode and UnicodeToAnsi measure to the terminator instead
// and report failures as HRESULTs; the caller frees their result with CoTaskMemFree.
std::u16string wideFromAnsi(std::string_view text) {
    std::u16string out;
    if (text.empty() || text.size() > INT_MAX) return out;
    const int n = static_cast<int>(text.size());
    out.resize(static_cast<size_t>(n));  // never more characters than bytes
    const int done = MultiByteToWideChar(CP_ACP, 0, text.data(), n, out.data(), n);
    // Multi-byte characters make the result shorter than the input, so it is cut to the count
    // really written; 0 means failure.
    out.resize(done > 0 ? static_cast<size_t>(done) : 0);
    return out;
}

BSTR bstrFromAnsi(std::string_view text) noexcept {
    try {
        const std::u16string wide = wideFromAnsi(text);
        // Empty text gives a BSTR of length 0, not null; null is left to mean failure.
        return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    } catch (...) {
        return nullptr;
    }
}

std::string ansiFromWide(LPCOLESTR text, size_t length) {
    std::string out;
    // Half of INT_MAX, because the buffer size of twice the length must still fit an int.
    if (text == nullptr || length == 0 || length > INT_MAX / 2) return out;
    const int n = static_cast<int>(length);
    out.resize(length * 2);  // a character takes at most two bytes
    const int done = WideCharToMultiByte(CP_ACP, 0, text, n, out.data(),
                                         static_cast<int>(out.size()), nullptr, nullptr);
    out.resize(done > 0 ? static_cast<size_t>(done) : 0);
    return out;
}

std::string ansiFromBstr(BSTR string) {
    // A null string has length 0 and so gives empty text.
    return ansiFromWide(string, SysStringLen(string));
}

namespace {

HRESULT lastErrorResult() {
    const DWORD error = GetLastError() & 0xFFFF;
    return error == 0 ? S_OK : HRESULT_FROM_WIN32(error);
}

}  // namespace

HRESULT AnsiToUnicode(LPCSTR text, LPOLESTR* wide) noexcept {
    if (wide == nullptr) return E_POINTER;
    *wide = nullptr;
    if (text == nullptr) return S_OK;
    size_t bytes = 0;
    while (text[bytes] != 0) ++bytes;
    // This keeps 2 * n within an int with the terminator counted: at most 1073741822 bytes give n
    // = 1073741823 and a block of 2147483646.
    if (bytes >= INT_MAX / 2) return E_OUTOFMEMORY;
    const int n = static_cast<int>(bytes) + 1;  // with the terminator
    auto* block = static_cast<LPOLESTR>(CoTaskMemAlloc(2 * static_cast<size_t>(n)));
    if (block == nullptr) return E_OUTOFMEMORY;
    // Clears an error left by an earlier call, so that lastErrorResult doesn't report it as this
    // conversion's.
    SetLastError(0);
    if (MultiByteToWideChar(CP_ACP, 0, text, n, block, n) == 0) {
        // Taken before the block is freed, as freeing may change the last error.
        const HRESULT result = lastErrorResult();
        CoTaskMemFree(block);
        return result;
    }
    *wide = block;
    return S_OK;
}

HRESULT UnicodeToAnsi(LPCOLESTR text, LPSTR* ansi) noexcept {
    if (ansi == nullptr) return E_POINTER;
    *ansi = nullptr;
    if (text == nullptr) return S_OK;
    size_t length = 0;
    while (text[length] != 0) ++length;
    if (length >= INT_MAX / 2) return E_OUTOFMEMORY;
    // Counting the terminator makes the conversion write it too, so none is added afterwards.
    const int n = static_cast<int>(length) + 1;
    auto* block = static_cast<LPSTR>(CoTaskMemAlloc(2 * static_cast<size_t>(n)));
    if (block == nullptr) return E_OUTOFMEMORY;
    SetLastError(0);
    if (WideCharToMultiByte(CP_ACP, 0, text, n, block, 2 * n, nullptr, nullptr) == 0) {
        const HRESULT result = lastErrorResult();
        CoTaskMemFree(block);
        return result;
    }
    *ansi = block;
    return S_OK;
}

}  // namespace win
