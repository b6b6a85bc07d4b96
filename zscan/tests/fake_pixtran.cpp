// A scripted PixTran library for the back end's roads that SANE's test
// backend does not take. Built twice: whole, and (FAKE_PARTIAL) without
// PixDrvRunStart and PixPrintDecimal.
#include "fake_pixtran.h"

#include <climits>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// Stands in for the library by exporting its functions under their own names. PixDrvLoad hands out
// the local entry function, which answers driver messages from a table the tests fill, while the
// run functions deal out rows of a scripted image. Everything lives in the one Script object, so a
// test resets it, sets answers and image, and then lets the back end run. Values the back end sets
// are kept for the test to read.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// A negative status makes the message fail with that status; the denominator counts only for
// fraction messages.
struct Answer {
    PIXSTATUS status;
    int32_t value;
    int32_t denominator;
};

struct Script {
    std::map<uint64_t, Answer> answers;
    std::map<uint32_t, int32_t> sets;
    std::string model;
    std::vector<uint8_t> image;
    uint32_t rowBytes = 1;
    int32_t claimRows = 0;
    // Rows handed out so far in this run; it never passes the number of whole rows in the image.
    size_t delivered = 0;  // rows
};

Script& script() {
    static Script s;
    return s;
}

// Message in the upper half, parameter in the lower, so no two pairs share a key: message 1 with
// parameter 2 gives 0x0000000100000002.
uint64_t key(uint32_t message, uint32_t parameter) {
    return (uint64_t{message} << 32) | parameter;
}

PIXSTATUS entry(uint32_t, uint32_t message, uint32_t parameter, intptr_t value) {
    Script& s = script();
    if (message == PIX_MSG_MODEL) {
        std::strncpy(reinterpret_cast<char*>(value), s.model.c_str(), PIX_MODEL_SIZE - 1);
        return 0;
    }
    const auto it = s.answers.find(key(message, parameter));
    // The answer was looked up under the set message itself, so a test can make setting a
    // parameter fail while reading it still works.
    if (message == PIX_MSG_SET || message == PIX_MSG_SETFRACTION) {
        const int32_t v = message == PIX_MSG_SET ? static_cast<int32_t>(value)
                                                 : reinterpret_cast<PIXFRACTION*>(value)->numerator;
        if (it != s.answers.end() && it->second.status < 0) return it->second.status;
        s.sets[parameter] = v;
        // A plain set can be read back: after setting 300, PIX_MSG_GET gives 300 with status 0,
        // replacing any answer scripted for it. A fraction is only noted in sets, by its
        // numerator.
        if (message == PIX_MSG_SET) s.answers[key(PIX_MSG_GET, parameter)] = Answer{0, v, 1};
        return 0;
    }
    // Reading anything a test did not script fails as not supported, so a test has to list every
    // capability it wants seen.
    if (it == s.answers.end()) return PixStatusOf(PIX_ERR_NOTSUPPORTED);
    const Answer& a = it->second;
    if (a.status < 0) return a.status;
    if (message == PIX_MSG_GETFRACTION || message == PIX_MSG_CHOICEFRACTION) {
        *reinterpret_cast<PIXFRACTION*>(value) = PIXFRACTION{a.value, a.denominator};
    } else if (message == PIX_MSG_GETTEXT) {
        // The upper 16 bits of the parameter limit the text: 0x00400005 allows 64 bytes, and
        // strncpy fills those after \"id\" with zeros.
        std::strncpy(reinterpret_cast<char*>(value), "id", parameter >> 16);
    } else if (value != 0 && message != PIX_MSG_RESET && message != PIX_MSG_CONFIGURE) {
        *reinterpret_cast<int32_t*>(value) = a.value;
    }
    return a.status;
}

}  // namespace

FAKE_EXPORT void FakePixReset() {
    script() = Script{};
}

FAKE_EXPORT void FakePixAnswer(uint32_t message, uint32_t parameter, PIXSTATUS status,
                               int32_t value, int32_t denominator) {
    script().answers[key(message, parameter)] = Answer{status, value, denominator};
}

FAKE_EXPORT void FakePixImage(const char* model, const uint8_t* bytes, size_t size,
                              uint32_t rowBytes, int32_t claimRows) {
    Script& s = script();
    s.model = model;
    s.image.assign(bytes, bytes + size);
    // PixDrvRunStep divides by the row width, so 0 is turned into 1.
    s.rowBytes = rowBytes == 0 ? 1 : rowBytes;
    s.claimRows = claimRows;
    s.delivered = 0;
}

FAKE_EXPORT int32_t FakePixLastSet(uint32_t parameter) {
    const auto it = script().sets.find(parameter);
    // INT32_MIN stands for a parameter that was not set since the last reset.
    return it == script().sets.end() ? INT32_MIN : it->second;
}

FAKE_EXPORT PIXSTATUS PixdfltInit(void) {
    return 0;
}
FAKE_EXPORT PIXSTATUS PixdfltDone(void) {
    return 0;
}
FAKE_EXPORT PIXSTATUS PixDrvGetError(uint32_t, const PIXDRIVER*, PIXSTATUS status, char* text,
                                     uint32_t size) {
    // The two mode texts keep their %d for the caller to fill in; any other status is spelled out,
    // so -5 gives \"text -5\".
    const std::string t = status == PIX_TEXT_COLORMODE  ? "%d bits"
                          : status == PIX_TEXT_GREYMODE ? "%d greys"
                                                        : "text " + std::to_string(status);
    std::strncpy(text, t.c_str(), size - 1);
    text[size - 1] = '\0';
    return 0;
}
FAKE_EXPORT PIXSTATUS PixDrvLoad(uint32_t, const char*, PIXDRIVER* driver, uint32_t) {
    driver->entry = entry;
    driver->handle = 1;
    return 0;
}
FAKE_EXPORT PIXSTATUS PixDrvInitialize(PIXDRIVER*, const char*, uint32_t) {
    return 0;
}
FAKE_EXPORT PIXSTATUS PixDrvUnload(PIXDRIVER* driver) {
    driver->entry = nullptr;
    return 0;
}
#ifndef FAKE_PARTIAL
FAKE_EXPORT PIXSTATUS PixDrvRunStart(PIXDRIVER*, PIXRUN* run) {
    // Each run starts at the first row again, so one scripted image serves several scans.
    script().delivered = 0;
    run->handle = 1;
    return 0;
}
FAKE_EXPORT PIXSTATUS PixPrintDecimal(char* text, int32_t number, uint32_t) {
    std::strcpy(text, std::to_string(number).c_str());
    return 0;
}
#endif
FAKE_EXPORT PIXSTATUS PixDrvRunStep(uint32_t, uint8_t* buffer, uint32_t bytes, uint32_t) {
    Script& s = script();
    // Only whole rows count: 10 bytes at 4 per row make 2 rows, and the last 2 bytes are not
    // delivered.
    const size_t total = s.image.size() / s.rowBytes;
    size_t rows = bytes / s.rowBytes;
    // A buffer with room for 5 rows gets 2 when only 2 are left.
    if (rows > total - s.delivered) rows = total - s.delivered;
    // The end of the image is reported only without a claim. With a claimRows other than 0 the
    // steps go on succeeding after the last row.
    if (rows == 0 && s.claimRows == 0) return PixStatusOf(PIX_ERR_ENDOFZONE);
    std::memcpy(buffer, s.image.data() + s.delivered * s.rowBytes, rows * s.rowBytes);
    s.delivered += rows;
    // A positive claim replaces the true count: with claimRows 3 the caller is told 3 rows even if
    // 2 were copied. A negative claim returns the true count, which may then be 0.
    return s.claimRows > 0 ? s.claimRows : static_cast<PIXSTATUS>(rows);
}
FAKE_EXPORT PIXSTATUS PixDrvRunDone(uint32_t) {
    return 0;
}
FAKE_EXPORT PIXSTATUS PixDrvGetScanName(uint32_t, char* text) {
    std::strcpy(text, "fake");
    return 0;
}
FAKE_EXPORT PIXSTATUS PixDrvSetScanName(uint32_t) {
    // Choosing a scanner ends as if the user had cancelled the dialog.
    return PixStatusOf(PIX_ERR_CANCELLED);
}
FAKE_EXPORT PIXSTATUS PixFileFindFirst(const char*, uint32_t, PIXFIND*) {
    return PixStatusOf(PIX_ERR_DEVICE);
}
FAKE_EXPORT PIXSTATUS PixFileFindNext(PIXFIND*) {
    return PixStatusOf(PIX_ERR_DEVICE);
}
FAKE_EXPORT PIXSTATUS PixLoadString(int32_t, char* text, uint32_t) {
    text[0] = '\0';
    return 0;
}
FAKE_EXPORT void* PixMemAlloc(uint32_t bytes, uint32_t) {
    // Keeps each block as long as the library is loaded. When the outer vector grows, the inner
    // ones are moved with their storage, so pointers given out earlier stay valid. New blocks are
    // zero-filled.
    static std::vector<std::vector<uint8_t>> blocks;
    blocks.emplace_back(bytes);
    return blocks.back().data();
}
