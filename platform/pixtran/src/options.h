// A SANE device's options, read through their descriptors, which come from
// the peer: sizes, lists and texts are checked before use.
#ifndef PIXTRAN_SRC_OPTIONS_H
#define PIXTRAN_SRC_OPTIONS_H

#include <sane/sane.h>

#include <string>
#include <vector>

namespace pixtran::detail {

// What an option accepts, in the option's own units (SANE_Fixed values as
// their raw words).
struct Constraint {
    enum Kind { None, Range, List, Strings } kind = None;
    SANE_Word min = 0, max = 0, quant = 0;
    std::vector<SANE_Word> words;
    std::vector<std::string> strings;
};

// Longest lists and texts accepted from a descriptor.
inline constexpr size_t kMaxListEntries = 4096;
inline constexpr size_t kMaxOptionText = 4096;
inline constexpr SANE_Int kMaxOptionSize = 1 << 16;

// The constraint of a descriptor; false when it is malformed.
bool readConstraint(const SANE_Option_Descriptor& d, Constraint* out);
// A raw word of a numeric option as a number (SANE_Fixed unfixed).
double wordValue(const SANE_Option_Descriptor& d, SANE_Word w);

class Options {
  public:
    explicit Options(SANE_Handle handle) : handle_(handle) {}

    // The index of the active option of that name, else 0.
    SANE_Int find(const char* name) const;
    const SANE_Option_Descriptor* descriptor(SANE_Int index) const;
    bool constraint(SANE_Int index, Constraint* out) const;
    // The first word of a numeric (int, fixed, bool) option.
    bool getWord(SANE_Int index, SANE_Word* out) const;
    bool getNumber(SANE_Int index, double* out) const;
    // Sets a numeric option from a number (fixed or rounded to int).
    bool setNumber(SANE_Int index, double value) const;
    bool getString(SANE_Int index, std::string* out) const;
    bool setString(SANE_Int index, const std::string& value) const;

  private:
    SANE_Handle handle_;
};

}  // namespace pixtran::detail

#endif
