// The text lookup the library's exports share.
#ifndef LANGUAGE_SRC_LOOKUP_H
#define LANGUAGE_SRC_LOOKUP_H

#include <cstdint>

namespace qvlang {

// Text `number` of the chosen satellite, else of the own table, into the
// buffer; its length (GetLanguageString).
int32_t lookUpText(int32_t number, char* buffer, int32_t size);

}  // namespace qvlang

#endif
