// Option descriptors and device records from a SANE backend: whatever the
// peer hands over, a constraint is read or refused, its lists stay within
// their limits, and device records are copied or left out.
#include <sane/sane.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "options.h"
#include "pixtran_internal.h"

using namespace pixtran::detail;

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

// Bytes taken one field at a time; past the end, zeros.
struct Bytes {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t byte() { return at < size ? data[at++] : 0; }
    SANE_Word word() {
        uint32_t w = 0;
        for (int i = 0; i < 4; ++i) w |= uint32_t{byte()} << (8 * i);
        return static_cast<SANE_Word>(w);
    }
    // Text up to a zero byte or the end.
    std::string text() {
        std::string t;
        while (at < size && data[at] != 0) t += static_cast<char>(data[at++]);
        if (at < size) ++at;
        return t;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes in{data, size};
    SANE_Option_Descriptor d{};
    d.type = static_cast<SANE_Value_Type>(in.byte() % 6);
    d.constraint_type = static_cast<SANE_Constraint_Type>(in.byte() % 4);
    d.size = in.word();
    SANE_Range range{};
    std::vector<SANE_Word> words;
    std::vector<std::string> texts;
    std::vector<SANE_String_Const> strings;
    switch (d.constraint_type) {
        case SANE_CONSTRAINT_RANGE:
            range.min = in.word();
            range.max = in.word();
            range.quant = in.word();
            d.constraint.range = &range;
            break;
        case SANE_CONSTRAINT_WORD_LIST: {
            // The count word says what it likes; the list holds what there is.
            const SANE_Word count = in.word();
            words.push_back(count);
            while (in.at < in.size && words.size() < 8192) words.push_back(in.word());
            const size_t claimed = count > 0 ? static_cast<size_t>(count) : 0;
            if (claimed + 1 > words.size()) words.resize(claimed > 8192 ? 8193 : claimed + 1, 0);
            d.constraint.word_list = words.data();
            break;
        }
        case SANE_CONSTRAINT_STRING_LIST:
            while (in.at < in.size && texts.size() < 5000) texts.push_back(in.text());
            for (const std::string& t : texts) strings.push_back(t.c_str());
            strings.push_back(nullptr);
            d.constraint.string_list = strings.data();
            break;
        default:
            break;
    }
    Constraint c;
    if (readConstraint(d, &c)) {
        check(c.words.size() <= kMaxListEntries && c.strings.size() <= kMaxListEntries);
        if (c.kind == Constraint::Range) check(c.min <= c.max && c.quant >= 0);
        for (const std::string& s : c.strings) check(s.size() <= kMaxOptionText);
        for (SANE_Word w : c.words) (void)wordValue(d, w);
    } else {
        check(d.constraint_type != SANE_CONSTRAINT_NONE);
    }

    // Device records: name, vendor, model, type, from the same bytes.
    Bytes again{data, size};
    std::vector<std::string> fields;
    while (again.at < again.size && fields.size() < 64) fields.push_back(again.text());
    std::vector<SANE_Device> devices(fields.size() / 4);
    std::vector<const SANE_Device*> list;
    for (size_t i = 0; i < devices.size(); ++i) {
        devices[i] = SANE_Device{fields[4 * i].c_str(), fields[4 * i + 1].c_str(),
                                 fields[4 * i + 2].c_str(), fields[4 * i + 3].c_str()};
        list.push_back(&devices[i]);
    }
    list.push_back(nullptr);
    for (const Device& copied : copyDevices(list.data())) {
        check(!copied.name.empty() && copied.name.size() <= kMaxDeviceText);
        check(copied.model.size() <= kMaxDeviceText && copied.vendor.size() <= kMaxDeviceText);
    }
    return 0;
}
