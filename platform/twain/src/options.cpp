// The SANE options behind capabilities: found by name, read and set as
// numbers or texts, their choices and ranges. Descriptors come from the
// backend: sizes, lists and counts are checked before use.
#include <sane/sane.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "manager.h"

namespace twain::detail {

namespace {

// Exclusive bound on the walk in findOption, so numbers 1 to 4095 are tried and a backend that
// never answers null cannot hold it forever.
constexpr SANE_Int kMaxOptions = 4096;
// Bounds the buffers sized from a descriptor: 65536 bytes, or 16384 words of four bytes.
constexpr SANE_Int kMaxValueBytes = 1 << 16;

// The lower bound on size guarantees at least one whole word, which getNumber relies on when it
// reads words[0].
bool isNumeric(const SANE_Option_Descriptor& d) {
    return (d.type == SANE_TYPE_INT || d.type == SANE_TYPE_FIXED) &&
           d.size >= static_cast<SANE_Int>(sizeof(SANE_Word)) && d.size <= kMaxValueBytes;
}

// A fixed-point word counts 65536ths, so 98304 reads as 1.5; an integer word is its own value.
double wordValue(const SANE_Option_Descriptor& d, SANE_Word w) {
    return d.type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : static_cast<double>(w);
}

SANE_Word toWord(const SANE_Option_Descriptor& d, double v) {
    if (d.type == SANE_TYPE_FIXED) {
        // Held before scaling, since SANE_FIX multiplies by 65536 and the product must fit a
        // 32-bit word: 32767 gives 2147418112, which does.
        v = std::clamp(v, -32767.0, 32767.0);
        return SANE_FIX(v);
    }
    // Rounds first, as the cast alone would cut 299.6 to 299. The limits come before the cast
    // because converting an out-of-range double is undefined.
    v = std::clamp(std::round(v), -2147483647.0, 2147483647.0);
    return static_cast<SANE_Word>(v);
}

}  // namespace

// Several statuses share a condition, so a caller that must tell them apart tests the status
// itself, as enable does for SANE_STATUS_NO_DOCS. A status without a case, such as
// SANE_STATUS_UNSUPPORTED, becomes TWCC_BUMMER.
TW_UINT16 conditionOf(SANE_Status status) {
    switch (status) {
        case SANE_STATUS_GOOD:
            return TWCC_SUCCESS;
        case SANE_STATUS_DEVICE_BUSY:
            return TWCC_MAXCONNECTIONS;
        case SANE_STATUS_NO_MEM:
            return TWCC_LOWMEMORY;
        case SANE_STATUS_INVAL:
            return TWCC_BADVALUE;
        case SANE_STATUS_JAMMED:
            return TWCC_PAPERJAM;
        case SANE_STATUS_NO_DOCS:
        case SANE_STATUS_COVER_OPEN:
        case SANE_STATUS_IO_ERROR:
        case SANE_STATUS_ACCESS_DENIED:
            return TWCC_OPERATIONERROR;
        default:
            return TWCC_BUMMER;
    }
}

Option findOption(SANE_Handle handle, const char* name) {
    // Option 0 holds the number of options, so the search starts at 1.
    for (SANE_Int i = 1; i < kMaxOptions; ++i) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(handle, i);
        if (d == nullptr) break;
        if (d->name == nullptr || std::strcmp(d->name, name) != 0) continue;
        // The first option of that name decides: when it is inactive the search stops and the
        // empty Option makes the getters and setters here return false.
        if (!SANE_OPTION_IS_ACTIVE(d->cap)) return {};
        return {i, d};
    }
    return {};
}

// On failure *value is left as it was; resolutionOf depends on this, presetting 0 and ignoring the
// result.
bool getNumber(SANE_Handle handle, const Option& option, double* value) {
    if (!option || !isNumeric(*option.desc)) return false;
    std::vector<SANE_Word> words(static_cast<size_t>(option.desc->size) / sizeof(SANE_Word));
    if (sane_control_option(handle, option.index, SANE_ACTION_GET_VALUE, words.data(), nullptr) !=
        SANE_STATUS_GOOD) {
        return false;
    }
    *value = wordValue(*option.desc, words[0]);
    return true;
}

// *clamped is written only under a range or word-list constraint, so the caller presets it. With a
// range of 0 to 200, a value of 250 is sent as 200 and sets it.
bool setNumber(SANE_Handle handle, const Option& option, double value, bool* clamped) {
    if (!option || !isNumeric(*option.desc) || !SANE_OPTION_IS_SETTABLE(option.desc->cap))
        return false;
    const SANE_Option_Descriptor& d = *option.desc;
    double min = 0, max = 0, quant = 0;
    if (numberRange(option, &min, &max, &quant)) {
        const double held = std::clamp(value, min, max);
        if (clamped != nullptr) *clamped = held != value;
        value = held;
    } else if (d.constraint_type == SANE_CONSTRAINT_WORD_LIST) {
        std::vector<double> choices = wordChoices(option);
        if (choices.empty()) return false;
        double best = choices[0];
        for (double c : choices) {
            // The strict comparison keeps the earlier entry on a tie: for 150 in the list 100, 200
            // it stays at 100.
            if (std::fabs(c - value) < std::fabs(best - value)) best = c;
        }
        if (clamped != nullptr) *clamped = best != value;
        value = best;
    }
    // Every element of an array option takes the value.
    std::vector<SANE_Word> words(static_cast<size_t>(d.size) / sizeof(SANE_Word), toWord(d, value));
    SANE_Int info = 0;
    return sane_control_option(handle, option.index, SANE_ACTION_SET_VALUE, words.data(), &info) ==
           SANE_STATUS_GOOD;
}

bool getString(SANE_Handle handle, const Option& option, std::string* value) {
    if (!option || option.desc->type != SANE_TYPE_STRING || option.desc->size <= 0 ||
        option.desc->size > kMaxValueBytes) {
        return false;
    }
    // The spare byte keeps the text terminated even when the backend fills all of size.
    std::vector<char> text(static_cast<size_t>(option.desc->size) + 1, '\0');
    if (sane_control_option(handle, option.index, SANE_ACTION_GET_VALUE, text.data(), nullptr) !=
        SANE_STATUS_GOOD) {
        return false;
    }
    text.back() = '\0';
    value->assign(text.data());
    return true;
}

bool setString(SANE_Handle handle, const Option& option, const std::string& value) {
    // The option's size counts the terminator, so a size of 8 takes at most 7 characters; a longer
    // value is refused, not cut.
    if (!option || option.desc->type != SANE_TYPE_STRING ||
        !SANE_OPTION_IS_SETTABLE(option.desc->cap) || option.desc->size <= 0 ||
        value.size() >= static_cast<size_t>(option.desc->size)) {
        return false;
    }
    // A zero-filled buffer of the full size supplies the terminator, and gives the backend
    // writable room to put back the value it settled on.
    std::vector<char> text(static_cast<size_t>(option.desc->size), '\0');
    std::memcpy(text.data(), value.data(), value.size());
    SANE_Int info = 0;
    return sane_control_option(handle, option.index, SANE_ACTION_SET_VALUE, text.data(), &info) ==
           SANE_STATUS_GOOD;
}

std::vector<std::string> stringChoices(const Option& option) {
    std::vector<std::string> out;
    if (!option || option.desc->constraint_type != SANE_CONSTRAINT_STRING_LIST) return out;
    const SANE_String_Const* list = option.desc->constraint.string_list;
    // The list ends at a null entry; the count limit also stops one that lacks it.
    for (size_t i = 0; list != nullptr && list[i] != nullptr && i < kMaxChoices; ++i) {
        out.emplace_back(list[i], strnlen(list[i], kMaxDeviceText));
    }
    return out;
}

std::vector<double> wordChoices(const Option& option) {
    std::vector<double> out;
    if (!option || !isNumeric(*option.desc) ||
        option.desc->constraint_type != SANE_CONSTRAINT_WORD_LIST ||
        option.desc->constraint.word_list == nullptr) {
        return out;
    }
    const SANE_Word* list = option.desc->constraint.word_list;
    // Word 0 holds the count: the list 3, 75, 150, 300 gives three choices. A negative count gives
    // none.
    const SANE_Word n = std::clamp<SANE_Word>(list[0], 0, kMaxChoices);
    for (SANE_Word i = 1; i <= n; ++i) out.push_back(wordValue(*option.desc, list[i]));
    return out;
}

bool numberRange(const Option& option, double* min, double* max, double* quant) {
    if (!option || !isNumeric(*option.desc) ||
        option.desc->constraint_type != SANE_CONSTRAINT_RANGE ||
        option.desc->constraint.range == nullptr) {
        return false;
    }
    const SANE_Range& r = *option.desc->constraint.range;
    *min = wordValue(*option.desc, r.min);
    *max = wordValue(*option.desc, r.max);
    *quant = wordValue(*option.desc, r.quant);
    // A reversed range is refused because std::clamp in setNumber requires min not above max. The
    // three outputs have been overwritten by then.
    if (*max < *min) return false;
    return true;
}

}  // namespace twain::detail
