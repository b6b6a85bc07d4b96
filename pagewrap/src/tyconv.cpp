// Instance begin and end, the last error, the enhance settings and the
// diagnostic exports.
#include "tyconv.h"

#include <win/msgbox.h>

#include <climits>

namespace korvanta {

namespace {
constinit LibraryState libraryState;
}  // namespace

LibraryState& state() {
    return libraryState;
}

const ZP_ENHANCE_S* enhanceSettings(const TyEnhance* enhance, const TyEnhanceOptions* options,
                                    ZP_ENHANCE_S& room) {
    if (!enhance || !options) return nullptr;
    ZP_ENHANCE_S& s = room;
    s = ZP_ENHANCE_S{};
    s.size = int32_t(sizeof s);
    s.textXDpi = enhance->textXDpi;
    s.textYDpi = enhance->textYDpi;
    s.pictureXDpi = enhance->pictureXDpi;
    s.pictureYDpi = enhance->pictureYDpi;
    s.word = enhance->word;
    const struct {
        int32_t on;
        int32_t bit;
    } steps[] = {
        {options->Crop, ZP_ENHANCE_CROP},          {options->Orient, ZP_ENHANCE_ORIENT},
        {options->Deskew, ZP_ENHANCE_DESKEW},      {options->Segment, ZP_ENHANCE_SEGMENT},
        {options->ImageEnhance, ZP_ENHANCE_IMAGE}, {options->CorrectMoire, ZP_ENHANCE_MOIRE},
        {options->RemoveLines, ZP_ENHANCE_LINES},  {options->RemoveShading, ZP_ENHANCE_SHADING},
        {options->RemovePepper, ZP_ENHANCE_PEPPER}};
    for (const auto& step : steps)
        if (step.on != 0) s.flags |= step.bit;
    return &s;
}

}  // namespace korvanta

using namespace korvanta;

/* Starts the page API, then installs the relay whatever that answers (its
   own result is not used). The start's result, normalised. */
int32_t InitInstance(void) {
    enterPageApi();
    const int32_t result = ZP_InitInstance();
    ZP_SetProgressFunc(progressRelay());
    return normalise(result);
}

int32_t EndInstance(void) {
    return forward([] { return ZP_EndInstance(); });
}

/* The code as the page API gives it; the module only when it is one of
   0 to 4 or -1. */
int32_t GetLastZPError(int32_t* module) {
    enterPageApi();
    int32_t from = INT32_MIN;
    const int32_t code = ZP_GetLastError(&from);
    if (module && inRange(from, -1, 4)) *module = from;
    return code;
}

int32_t MyBeep(int32_t value) {
    win::MessageBeep(0);
    return int32_t(uint32_t(value) * 10u);
}

int32_t MyMath(int32_t a, int32_t b, int32_t op) {
    const uint32_t ua = uint32_t(a), ub = uint32_t(b);
    switch (uint8_t(op)) {
        case '*':
            return int32_t(ua * ub);
        case '+':
            return int32_t(ua + ub);
        case '-':
            return int32_t(ua - ub);
        case '/':
            if (b == 0) return 0;
            if (a == INT32_MIN && b == -1) return INT32_MIN;
            return a / b;
        default:
            return 10;
    }
}

int32_t Test(int32_t value) {
    return value;
}

int32_t TestMerge(int32_t page) {
    return forward(
        [&] { return ZP_MergeSegments(page, ZP_TYPE_RGB, 300, 300, 0, nullptr, nullptr); });
}

int32_t TestOpenfile(const char* path, int32_t* file) {
    return forward([&] { return ZP_OpenFile(path, file, 1, ZP_FILE_ZWF, 50); });
}

int32_t TestSaveFile(int32_t, int32_t second, int32_t) {
    return second;
}
