// Exceptions of the page module.
#include "zpexcept.h"

#include <cstring>

namespace {

// Copies at most kZpExceptionText - 1 characters; a null text is empty.
void copyText(char (&to)[kZpExceptionText], const char* from) {
    // The bound leaves room for the terminator: a 300-character text gives n = 255, so the zero
    // lands in to[255], the last element.
    size_t n = from ? strnlen(from, kZpExceptionText - 1) : 0;
    if (n) memcpy(to, from, n);
    to[n] = '\0';
}

}  // namespace

int32_t CZException::GetErrorText(char* text, uint32_t size, uint32_t* helpContext) const {
    if (helpContext) *helpContext = 0;
    if (size != 0 && text) text[0] = '\0';
    return 0;
}

void CZException::Release() {
    // Only for objects made with new, since it deletes this; a CZPageException thrown by value
    // also carries autoDelete 1 and must not come here.
    if (autoDelete > 0) delete this;
}

void ZpRaise(int32_t code) { throw CZPageException(code, kZpModulePage); }

// With a non-zero module the entry layer returns the module number and keeps the result as the
// last error's code.
void ZpRaiseModule(int32_t result, int32_t module) { throw CZPageException(result, module); }

CEzException::CEzException() : m_text{}, m_number(0) {}

CEzException::CEzException(const char* text) : m_number(0) { copyText(m_text, text); }

CEzException::CEzException(int32_t number) : m_text{}, m_number(number) {}

void CEzException::SetNumber(int32_t number) {
    m_number = number;
    // Emptying the text makes HasText answer false, so number and text are not both set.
    m_text[0] = '\0';
}

CScanException::CScanException(const char* text) { copyText(m_text, text); }

CEzUserException::CEzUserException(const char* text) { copyText(m_text, text); }

// These throw pointers, so a handler for CZException* catches them and must call Release.
void ThrowEzException() { throw new CEzException(); }
void ThrowEzException(const char* text) { throw new CEzException(text); }
void ThrowEzException(int32_t number) { throw new CEzException(number); }
void ThrowCancelException() { throw new CCancelException(); }
void ThrowScanException(const char* text) { throw new CScanException(text); }
void ThrowInternalException() { throw new CInternalException(); }
void ThrowEzUserException(const char* text) { throw new CEzUserException(text); }
void ThrowProcessException(int32_t number) { throw new CProcessException(number); }
