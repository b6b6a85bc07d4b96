// Checking, stamping and displaying date-time stamps.
#include "core/datetime.h"

#include <win/system.h>

#include "core/memblock.h"

namespace dsq {

namespace {

// Builds, checks and displays date-time text by fixed character positions. Stamping appends local
// time fields to the text, while the getters and the display form read fields back only after the
// whole text has passed the validity check. A stamp may be shorter than the full form, so a field
// that is absent reads as empty.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Two digits at 0-based position at, their value within [low, high].
bool twoDigits(const std::string& text, size_t at, int32_t low, int32_t high) {
    // The caller must have checked that both positions lie within the text.
    if (!isDigit(text[at]) || !isDigit(text[at + 1])) return false;
    char pair[3] = {text[at], text[at + 1], '\0'};
    int32_t value = ParseNumber(pair);
    return value >= low && value <= high;
}

void appendTwo(std::string& text, int value) {
    if (value < 10) text += '0';
    text += std::to_string(value);
}

}  // namespace

bool DateTimeTextI::IsValid() const {
    const size_t n = text.size();
    if (n < 4) return false;
    for (size_t i = 0; i < 4; ++i) {
        if (!isDigit(text[i])) return false;
    }
    // Each length threshold admits one more field, so an incomplete one is ignored: "20240" is
    // judged by its year alone, while "202413" fails on month 13.
    if (n >= 6 && !twoDigits(text, 4, 1, 12)) return false;
    if (n >= 8 && !twoDigits(text, 6, 1, 31)) return false;
    if (n >= 10 && !twoDigits(text, 8, 0, 23)) return false;
    if (n >= 12 && !twoDigits(text, 10, 0, 59)) return false;
    if (n >= 14 && !twoDigits(text, 12, 0, 59)) return false;
    if (n >= 15) {
        char sign = text[14];
        if (sign != 'Z' && sign != 'z' && sign != '+' && sign != '-') return false;
    }
    if (n >= 18 && (!twoDigits(text, 15, 0, 23) || text[17] != '\'')) return false;
    if (n >= 21 && (!twoDigits(text, 18, 0, 59) || text[20] != '\'')) return false;
    return true;
}

DateTimeStampC& DateTimeStampC::AppendTime(std::time_t time) {
    std::tm local{};
    // A time that cannot be converted leaves the text unchanged.
    if (localtime_r(&time, &local) == nullptr) return *this;
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 become "202403".
    text += std::to_string(local.tm_year + 1900);
    appendTwo(text, local.tm_mon + 1);
    appendTwo(text, local.tm_mday);
    appendTwo(text, local.tm_hour);
    appendTwo(text, local.tm_min);
    appendTwo(text, local.tm_sec);
    return *this;
}

void DateTimeStampC::StampNow() {
    win::_timeb now{};
    win::_ftime(&now);
    AppendTime(static_cast<std::time_t>(now.time));
}

void DateTimeStampC::SetNow() {
    // StampNow appends, so the old text has to go first.
    text.clear();
    StampNow();
}

void DateTimeStampC::FormatDisplay(std::string& out) const {
    if (!IsValid()) {
        out = text;
        return;
    }
    std::string year = GetYear();
    // "20240305140709" becomes "03/05/24  14:07:09". Validity guarantees four year digits, so
    // taking the last two cannot run below the start.
    out = GetMonth() + "/" + GetDay() + "/" + year.substr(year.size() - 2) + "  " + GetHour() +
          ":" + GetMinute() + ":" + GetSecond();
}

std::string DateTimeStampC::field(size_t start, size_t length) const {
    // The length test also keeps substr within range: "202403" has a month, as 4 + 2 fits in 6,
    // but no day, which needs 8.
    if (text.size() < start + length || !IsValid()) return {};
    return text.substr(start, length);
}

std::string DateTimeStampC::GetYear() const {
    return field(0, 4);
}
std::string DateTimeStampC::GetMonth() const {
    return field(4, 2);
}
std::string DateTimeStampC::GetDay() const {
    return field(6, 2);
}
std::string DateTimeStampC::GetHour() const {
    return field(8, 2);
}
std::string DateTimeStampC::GetMinute() const {
    return field(10, 2);
}
std::string DateTimeStampC::GetSecond() const {
    return field(12, 2);
}

}  // namespace dsq
