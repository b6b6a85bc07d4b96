// The user's language.
#ifndef WIN_LANGUAGE_H
#define WIN_LANGUAGE_H

#include <win/types.h>

namespace win {

// A language id: the primary language in the low 10 bits, the sublanguage
// above.
using LANGID = WORD;

inline constexpr WORD LANG_ENGLISH = 0x09;
inline constexpr WORD LANG_JAPANESE = 0x11;
inline constexpr WORD SUBLANG_DEFAULT = 0x01;

constexpr LANGID MAKELANGID(WORD primary, WORD sub) {
    return static_cast<LANGID>(sub << 10 | primary);
}
constexpr WORD PRIMARYLANGID(LANGID id) {
    return id & 0x3FF;
}
constexpr WORD SUBLANGID(LANGID id) {
    return id >> 10;
}

// The user's language from the locale the environment names (the first of
// LC_ALL, LC_MESSAGES and LANG that is set and not empty): its ISO 639
// code's primary language with the default sublanguage (de_DE.UTF-8 gives
// 0x0407, ja_JP 0x0411); English (0x0409) for C, POSIX, no locale and the
// languages without a number here.
LANGID GetUserDefaultLangID() noexcept;

}  // namespace win

#endif
