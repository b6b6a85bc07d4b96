// Exceptions of the page module. Every failure inside the module is a
// CZPageException (code, module), thrown and caught by value; only the
// entry layer and the sub-module progress callbacks end one. The CEz family
// completes the module's exception vocabulary; no operation raises it.
#ifndef ZPAGE_ZPEXCEPT_H
#define ZPAGE_ZPEXCEPT_H

#include <cstdint>

// Page-module codes (module 0).
enum : int32_t {
    kZpOk = 0,
    kZpOverlaysAdded = 1,  // printed with overlays, added to the page as segments
    kZpNoMemory = 2,       // out of memory, or a move to or from a temporary file failed
    kZpCancelled = 3,      // the client answered stop between two steps
    kZpBadArgument = 4,
    kZpBadValue = 5,  // unknown page handle, a value outside a map, an index outside a list
    kZpNothingProcessed = 6,
    kZpSegmentCount = 7,
    kZpEndOfDrivers = 8,  // returned, never raised
    kZpBadFile = 9,
    kZpCannotOpen = 11,
    kZpNotSupported = 12,
    kZpBusy = 12,  // what a running operation holds cannot be changed from its callbacks
    kZpUnexpected = -1
};

// Module numbers of the last error.
enum : int32_t {
    kZpModulePage = 0,
    kZpModuleZfile = 1,
    kZpModuleZscan = 2,
    kZpModuleZprint = 3,
    kZpModuleZimage = 4
};

class CZException {
public:
    CZException() : autoDelete(1) {}
    explicit CZException(int32_t autoDeleteValue) : autoDelete(autoDeleteValue) {}
    CZException(const CZException&) = default;
    CZException& operator=(const CZException&) = default;

    // No text is available: writes 0 to *helpContext and an empty string to
    // a given buffer of non-zero size; answers 0.
    virtual int32_t GetErrorText(char* text, uint32_t size, uint32_t* helpContext) const;
    virtual ~CZException() = default;

    // Deletes the object when autoDelete is positive.
    void Release();

    int32_t autoDelete;
};

class CZPageException : public CZException {
public:
    // code: a page-module code with module 0, else the sub-module's result.
    CZPageException(int32_t code, int32_t module) : module(module), code(code) {}
    CZPageException(const CZPageException&) = default;
    CZPageException& operator=(const CZPageException&) = default;

    int32_t module;
    int32_t code;
};

// Raise a page-module failure.
[[noreturn]] void ZpRaise(int32_t code);
// Raise a sub-module's result with its module number.
[[noreturn]] void ZpRaiseModule(int32_t result, int32_t module);
// Raise a non-zero sub-module result.
inline void ZpCheck(int32_t result, int32_t module) {
    if (result != 0) ZpRaiseModule(result, module);
}

inline constexpr int kZpExceptionText = 256;  // characters with the terminator

class CEzException : public CZException {
public:
    CEzException();
    explicit CEzException(const char* text);
    explicit CEzException(int32_t number);

    const char* GetText() const { return m_text; }
    int32_t GetNumber() const { return m_number; }
    // Sets the number and empties the text.
    void SetNumber(int32_t number);
    bool HasText() const { return m_text[0] != '\0'; }

private:
    char m_text[kZpExceptionText];
    int32_t m_number;
};

class CCancelException : public CZException {};

class CScanException : public CZException {
public:
    explicit CScanException(const char* text);
    const char* GetText() const { return m_text; }

private:
    char m_text[kZpExceptionText];
};

class CInternalException : public CZException {};

class CEzUserException : public CZException {
public:
    explicit CEzUserException(const char* text);
    const char* GetText() const { return m_text; }

private:
    char m_text[kZpExceptionText];
};

class CProcessException : public CZException {
public:
    explicit CProcessException(int32_t number) : m_number(number) {}
    int32_t GetNumber() const { return m_number; }

private:
    int32_t m_number;
};

// Throw functions of the CEz family: each throws a pointer to a new object.
[[noreturn]] void ThrowEzException();
[[noreturn]] void ThrowEzException(const char* text);
[[noreturn]] void ThrowEzException(int32_t number);
[[noreturn]] void ThrowCancelException();
[[noreturn]] void ThrowScanException(const char* text);
[[noreturn]] void ThrowInternalException();
[[noreturn]] void ThrowEzUserException(const char* text);
[[noreturn]] void ThrowProcessException(int32_t number);

#endif
