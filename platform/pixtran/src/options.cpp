// SANE options by name, their constraints and values.
#include "options.h"

#include <cmath>
#include <cstring>

namespace pixtran::detail {

// Copies the constraint so that callers needn't hold on to SANE's pointers. The result is reset
// first, so no constraint reads as kind None. After false it may be partly filled and must not be
// used.
bool readConstraint(const SANE_Option_Descriptor& d, Constraint* out) {
    *out = Constraint{};
    switch (d.constraint_type) {
        case SANE_CONSTRAINT_NONE:
            return true;
        case SANE_CONSTRAINT_RANGE: {
            const SANE_Range* r = d.constraint.range;
            // A quant of 0 is valid and means that the range has no step.
            if (r == nullptr || r->min > r->max || r->quant < 0) return false;
            out->kind = Constraint::Range;
            out->min = r->min;
            out->max = r->max;
            out->quant = r->quant;
            return true;
        }
        case SANE_CONSTRAINT_WORD_LIST: {
            const SANE_Word* list = d.constraint.word_list;
            // The first word of a SANE word list is the number of words after it: 3, 75, 150, 300
            // stands for three values. It is checked before it is used as a length; 0 gives an
            // empty list.
            if (list == nullptr || list[0] < 0 || static_cast<size_t>(list[0]) > kMaxListEntries)
                return false;
            out->kind = Constraint::List;
            out->words.assign(list + 1, list + 1 + list[0]);
            return true;
        }
        case SANE_CONSTRAINT_STRING_LIST: {
            const SANE_String_Const* list = d.constraint.string_list;
            if (list == nullptr) return false;
            out->kind = Constraint::Strings;
            // The list ends with a null pointer. The limit is tested after that, so a list of
            // exactly kMaxListEntries texts still passes.
            for (size_t i = 0; list[i] != nullptr; ++i) {
                if (i >= kMaxListEntries) return false;
                const size_t n = strnlen(list[i], kMaxOptionText + 1);
                if (n > kMaxOptionText) return false;
                out->strings.emplace_back(list[i], n);
            }
            return true;
        }
    }
    return false;
}

// SANE_Fixed has 16 bits after the point, so the raw word 98304 is 1.5; other types are converted
// as they stand.
double wordValue(const SANE_Option_Descriptor& d, SANE_Word w) {
    return d.type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : static_cast<double>(w);
}

// Option 0 of a SANE device holds the number of options, itself included, so the search starts at
// 1 and 0 is free to mean "not found". The first option with the name decides: if it is inactive
// the answer is 0, and no later one is tried.
SANE_Int Options::find(const char* name) const {
    SANE_Int count = 0;
    if (sane_control_option(handle_, 0, SANE_ACTION_GET_VALUE, &count, nullptr) !=
        SANE_STATUS_GOOD) {
        return 0;
    }
    for (SANE_Int i = 1; i < count && i < static_cast<SANE_Int>(kMaxListEntries); ++i) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(handle_, i);
        if (d == nullptr || d->name == nullptr) continue;
        if (std::strncmp(d->name, name, kMaxOptionText) != 0) continue;
        if (!SANE_OPTION_IS_ACTIVE(d->cap)) return 0;
        return i;
    }
    return 0;
}

// Gives null for option 0, for options without a value, such as buttons and groups with size 0,
// and for sizes above kMaxOptionSize. The getters and setters go through here, so the buffers they
// size from the descriptor stay bounded.
const SANE_Option_Descriptor* Options::descriptor(SANE_Int index) const {
    if (index <= 0) return nullptr;
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(handle_, index);
    if (d == nullptr || d->size <= 0 || d->size > kMaxOptionSize) return nullptr;
    return d;
}

bool Options::constraint(SANE_Int index, Constraint* out) const {
    const SANE_Option_Descriptor* d = descriptor(index);
    return d != nullptr && readConstraint(*d, out);
}

bool Options::getWord(SANE_Int index, SANE_Word* out) const {
    const SANE_Option_Descriptor* d = descriptor(index);
    if (d == nullptr ||
        (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED && d->type != SANE_TYPE_BOOL)) {
        return false;
    }
    // SANE writes the option's full size, which can be more than one word, so the buffer covers it
    // all though just the first word is returned. The extra word takes up a remainder: a size of 6
    // gives 2 words, or 8 bytes.
    std::vector<SANE_Word> words(static_cast<size_t>(d->size) / sizeof(SANE_Word) + 1);
    if (sane_control_option(handle_, index, SANE_ACTION_GET_VALUE, words.data(), nullptr) !=
        SANE_STATUS_GOOD) {
        return false;
    }
    *out = words[0];
    return true;
}

bool Options::getNumber(SANE_Int index, double* out) const {
    SANE_Word w = 0;
    if (!getWord(index, &w)) return false;
    *out = wordValue(*descriptor(index), w);
    return true;
}

bool Options::setNumber(SANE_Int index, double value) const {
    const SANE_Option_Descriptor* d = descriptor(index);
    // NaN and infinity are refused here because they have no meaningful conversion to a word.
    if (d == nullptr || !SANE_OPTION_IS_SETTABLE(d->cap) || !std::isfinite(value)) return false;
    SANE_Word w = 0;
    if (d->type == SANE_TYPE_FIXED) {
        // The whole part of a SANE_Fixed has 16 bits with its sign, so larger numbers would
        // overflow the conversion.
        if (std::fabs(value) >= 32767.0) return false;
        w = SANE_FIX(value);
    } else if (d->type == SANE_TYPE_INT || d->type == SANE_TYPE_BOOL) {
        if (std::fabs(value) >= 2147483647.0) return false;
        // Halves round away from zero, so 2.5 becomes 3. The limit above keeps the rounded value
        // within a 32-bit word.
        w = static_cast<SANE_Word>(std::lround(value));
    } else {
        return false;
    }
    // SANE reads as many bytes as the option's size from the pointer, and w is a single word, so
    // options with several values are refused.
    if (d->size != static_cast<SANE_Int>(sizeof(SANE_Word))) return false;
    return sane_control_option(handle_, index, SANE_ACTION_SET_VALUE, &w, nullptr) ==
           SANE_STATUS_GOOD;
}

bool Options::getString(SANE_Int index, std::string* out) const {
    const SANE_Option_Descriptor* d = descriptor(index);
    if (d == nullptr || d->type != SANE_TYPE_STRING) return false;
    std::vector<char> text(static_cast<size_t>(d->size) + 1, '\0');
    if (sane_control_option(handle_, index, SANE_ACTION_GET_VALUE, text.data(), nullptr) !=
        SANE_STATUS_GOOD) {
        return false;
    }
    // The length is capped at the option's size in case the device sent no terminator.
    out->assign(text.data(), strnlen(text.data(), static_cast<size_t>(d->size)));
    return true;
}

// The value must leave room for its terminator: an option of size 8 takes up to 7 characters. A
// longer value is refused, not cut.
bool Options::setString(SANE_Int index, const std::string& value) const {
    const SANE_Option_Descriptor* d = descriptor(index);
    if (d == nullptr || d->type != SANE_TYPE_STRING || !SANE_OPTION_IS_SETTABLE(d->cap) ||
        value.size() >= static_cast<size_t>(d->size)) {
        return false;
    }
    // The buffer has the option's full size, filled up with zeros, since the backend may read that
    // many bytes whatever the length of the text.
    std::vector<char> text(static_cast<size_t>(d->size), '\0');
    std::memcpy(text.data(), value.data(), value.size());
    return sane_control_option(handle_, index, SANE_ACTION_SET_VALUE, text.data(), nullptr) ==
           SANE_STATUS_GOOD;
}

}  // namespace pixtran::detail
