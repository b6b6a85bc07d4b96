// Image operation and segment exports: the page API's operations under the
// in-place flag, with the main program's enhance records and rectangle
// arrays.
#include <algorithm>

#include "tyconv.h"

using namespace korvanta;

/* ---- Plain forwarders ---- */

int32_t CorrectMoire(int32_t page, int32_t segment, int32_t inPlace, int32_t* outPage) {
    // The lambda passes on the pointer that imageOperation hands it and not outPage itself, so the
    // meaning of inPlace and outPage is settled in one place for the operations of this section.
    return imageOperation(inPlace, outPage,
                          [&](int32_t* out) { return ZP_CorrectMoire(page, segment, out); });
}

int32_t EnhancePictures(int32_t page, int32_t segment, int32_t inPlace, int32_t* outPage) {
    return imageOperation(inPlace, outPage,
                          [&](int32_t* out) { return ZP_EnhancePictures(page, segment, out); });
}

int32_t Sharpen(int32_t page, int32_t segment, int32_t inPlace, int32_t* outPage) {
    return imageOperation(inPlace, outPage,
                          [&](int32_t* out) { return ZP_Sharpen(page, segment, out); });
}

int32_t Blur(int32_t page, int32_t segment, int32_t inPlace, int32_t* outPage) {
    return imageOperation(inPlace, outPage,
                          [&](int32_t* out) { return ZP_Blur(page, segment, out); });
}

int32_t RemoveLines(int32_t page, int32_t inPlace, int32_t* outPage) {
    return imageOperation(inPlace, outPage,
                          [&](int32_t* out) { return ZP_RemoveLines(page, out); });
}

int32_t RemoveShading(int32_t page, int32_t inPlace, int32_t* outPage) {
    return imageOperation(inPlace, outPage,
                          [&](int32_t* out) { return ZP_RemoveShading(page, out); });
}

int32_t RemovePepper(int32_t page, int32_t inPlace, int32_t* outPage) {
    return imageOperation(inPlace, outPage,
                          [&](int32_t* out) { return ZP_RemovePepper(page, out); });
}

int32_t Invert(int32_t page, int32_t inPlace, int32_t* outPage) {
    return imageOperation(inPlace, outPage, [&](int32_t* out) { return ZP_Invert(page, out); });
}

int32_t AutoCrop(int32_t page, int32_t inPlace, int32_t* outPage) {
    return imageOperation(inPlace, outPage, [&](int32_t* out) { return ZP_AutoCrop(page, out); });
}

int32_t AutoDeskew(int32_t page, int32_t inPlace, int32_t* outPage) {
    return imageOperation(inPlace, outPage, [&](int32_t* out) { return ZP_AutoDeskew(page, out); });
}

int32_t AutoOrient(int32_t page, int32_t inPlace, int32_t* outPage) {
    return imageOperation(inPlace, outPage, [&](int32_t* out) { return ZP_AutoOrient(page, out); });
}

int32_t Rotate(int32_t page, int32_t angle, int32_t inPlace, int32_t* outPage) {
    return imageOperation(inPlace, outPage,
                          [&](int32_t* out) { return ZP_Rotate(page, angle, out); });
}

int32_t CropPageToRegion(int32_t page, const win::RECT* region, int32_t inPlace, int32_t* outPage) {
    return imageOperation(inPlace, outPage,
                          [&](int32_t* out) { return ZP_CropPageToRegion(page, region, out); });
}

int32_t CropPageToSegment(int32_t page, int32_t segment, int32_t inPlace, int32_t* outPage) {
    return imageOperation(inPlace, outPage,
                          [&](int32_t* out) { return ZP_CropPageToSegment(page, segment, out); });
}

int32_t ClearPageRegion(int32_t page, const win::RECT* region, int32_t inPlace, int32_t* outPage) {
    return imageOperation(inPlace, outPage,
                          [&](int32_t* out) { return ZP_ClearPageRegion(page, region, out); });
}

int32_t AdjustBrightnessContrast(int32_t page, int32_t segment, int32_t brightness,
                                 int32_t contrast, int32_t inPlace, int32_t* outPage) {
    return imageOperation(inPlace, outPage, [&](int32_t* out) {
        return ZP_AdjustBrightnessContrast(page, segment, brightness, contrast, out);
    });
}

int32_t ApplyGamma(int32_t page, int32_t segment, const uint8_t* table, int32_t inPlace,
                   int32_t* outPage) {
    // The table travels as a bare pointer without a length, so it has to hold all the entries
    // ZP_ApplyGamma reads and stay valid until the call returns.
    return imageOperation(inPlace, outPage,
                          [&](int32_t* out) { return ZP_ApplyGamma(page, segment, table, out); });
}

int32_t ChangeResolution(int32_t page, int32_t segment, int32_t xDpi, int32_t yDpi, int32_t inPlace,
                         int32_t* outPage) {
    return imageOperation(inPlace, outPage, [&](int32_t* out) {
        return ZP_ChangeResolution(page, segment, xDpi, yDpi, out);
    });
}

int32_t AutoSegment(int32_t page, int32_t textXDpi, int32_t textYDpi, int32_t pictureXDpi,
                    int32_t pictureYDpi, int32_t inPlace, int32_t* outPage) {
    // Text resolutions come before picture ones, x before y in each pair. All four are int32_t, so
    // a swapped pair would compile unnoticed.
    return imageOperation(inPlace, outPage, [&](int32_t* out) {
        return ZP_AutoSegment(page, textXDpi, textYDpi, pictureXDpi, pictureYDpi, out);
    });
}

/* ---- Exports that map or build ---- */

int32_t Resize(int32_t page, int32_t width, int32_t height, int32_t method, int32_t inPlace,
               int32_t* outPage) {
    // Refused before imageOperation is entered, so neither the page nor *outPage changes for a
    // method outside 0 to 2.
    if (!inRange(method, 0, 2)) return kRefused;
    return imageOperation(inPlace, outPage, [&](int32_t* out) {
        return ZP_Resize(page, width, height, method, out);
    });
}

/* The conversion option is the 32-bit sum of the two values. */
int32_t ConvertType(int32_t page, int32_t segment, int32_t imageType, int32_t valueOne,
                    int32_t valueTwo, int32_t inPlace, int32_t* outPage) {
    if (!inRange(imageType, -1, 5)) return kRefused;
    // Added as unsigned because signed overflow is undefined: -1 and 1 become 0xFFFFFFFF + 1,
    // which wraps to option 0. It is a sum and not a bitwise or: 1 and 1 give 2, so a bit set in
    // both values carries into the next.
    const int32_t option = int32_t(uint32_t(valueOne) + uint32_t(valueTwo));
    return imageOperation(inPlace, outPage, [&](int32_t* out) {
        return ZP_ConvertType(page, segment, imageType, option, out);
    });
}

/* count 0 hands on no list: every segment is merged. */
int32_t MergeSegments(int32_t page, int32_t imageType, int32_t xDpi, int32_t yDpi, int32_t flag,
                      const int32_t* segments, int32_t count, int32_t inPlace, int32_t* outPage) {
    if (!inRange(imageType, -1, 5) || !inRange(flag, 0, 1)) return kRefused;
    // Tested ahead of imageOperation, so a bad flag is refused before a list is built.
    if (inPlace != 0 && inPlace != 1) return kRefused;
    std::unique_ptr<int32_t[]> words;
    // A count other than 0 has to yield a list. A failed one is refused, as passing none on would
    // merge every segment instead of those asked for.
    if (count != 0) {
        words = countedList(segments, count);
        if (!words) return kRefused;
    }
    return imageOperation(inPlace, outPage, [&](int32_t* out) {
        return ZP_MergeSegments(page, imageType, xDpi, yDpi, flag, asHandleList(words), out);
    });
}

/* The rectangles go into a list of the wrapper's own, with room for one
   rectangle more than the count. */
int32_t Segment(int32_t page, const TyRectArray* rects, int32_t textXDpi, int32_t textYDpi,
                int32_t pictureXDpi, int32_t pictureYDpi, int32_t inPlace, int32_t* outPage) {
    if (inPlace != 0 && inPlace != 1) return kRefused;
    std::unique_ptr<int32_t[]> words;
    // Null rects and a count of 0 differ: the first passes a null list, the second a list whose
    // count is 0.
    if (rects) {
        const int32_t count = rects->count;
        if (count < 0) return kRefused;
        constexpr int64_t kRectWords = sizeof(win::RECT) / sizeof(int32_t);
        // The count word, then count + 1 rectangles: with 16-byte rectangles kRectWords is 4, so
        // count 2 takes 1 + 3 * 4 = 13 words. The 64-bit arithmetic keeps a large count from
        // overflowing.
        words = allocWords(1 + (int64_t(count) + 1) * kRectWords);
        if (!words) return kRefused;
        words[0] = count;
        // The rectangles start right after the count word with no padding, since the whole block
        // is read as a ZP_RECTLIST_S.
        std::memcpy(&words[1], rects->rects, size_t(count) * sizeof(win::RECT));
    }
    // Null when no rects were given. The cast owns nothing, so words must outlive the
    // imageOperation call.
    const auto* list = reinterpret_cast<const ZP_RECTLIST_S*>(words.get());
    return imageOperation(inPlace, outPage, [&](int32_t* out) {
        return ZP_Segment(page, list, textXDpi, textYDpi, pictureXDpi, pictureYDpi, out);
    });
}

/* On entry rects->count is the room of the caller's array, in rectangles.
   The page's list is copied whole and then freed; a list that does not fit
   leaves only the count it needs in rects->count. */
int32_t FindSegments(int32_t page, TyRectArray* rects) {
    enterPageApi();
    // The page API supplies this list and frees it by page, not by pointer, so after a successful
    // find each path out has to call ZP_FreeRectList once.
    ZP_RECTLIST_S* list = nullptr;
    const int32_t found = ZP_FindSegments(page, &list);
    if (found != 0) return normalise(found);
    // No list, or a negative count, is taken as no segments, and the copy below is then skipped.
    const int32_t count = list ? std::max(list->count, 0) : 0;
    if (!rects || count > rects->count) {
        // With room for 4 and 9 segments found, rects->count becomes 9 and the result is -999: the
        // caller can make room for 9 and call again.
        if (rects) rects->count = count;
        ZP_FreeRectList(page);
        return kRefused;
    }
    // This overwrites the room with the number found, so a caller that reuses the array must set
    // the room again: after a find of 2, a page with 3 would be refused.
    rects->count = count;
    if (count > 0) std::memcpy(rects->rects, list->rects, size_t(count) * sizeof(win::RECT));
    // Freeing has to follow the copy, which reads the list's memory. Its result is the export's
    // result, so a failed free is reported although rects is already filled.
    return normalise(ZP_FreeRectList(page));
}

int32_t FreeRectList(int32_t page) {
    return forward([&] { return ZP_FreeRectList(page); });
}

int32_t AutoEnhancePage(const TyEnhance* enhance, const TyEnhanceOptions* options, int32_t page,
                        int32_t previewPage, int32_t inPlace, int32_t* outPage) {
    // room belongs to this frame because given may point into it; it has to last until
    // imageOperation has run the lambda.
    ZP_ENHANCE_S room;
    const ZP_ENHANCE_S* given = enhanceSettings(enhance, options, room);
    return imageOperation(inPlace, outPage, [&](int32_t* out) {
        return ZP_AutoEnhancePage(given, page, previewPage, out);
    });
}

int32_t AutoEnhanceSegment(const TyEnhance* enhance, const TyEnhanceOptions* options, int32_t page,
                           int32_t segment, int32_t inPlace, int32_t* outPage) {
    // Same arrangement as in AutoEnhancePage: the settings are prepared before imageOperation and
    // used inside it, here for one segment and without a preview page.
    ZP_ENHANCE_S room;
    const ZP_ENHANCE_S* given = enhanceSettings(enhance, options, room);
    return imageOperation(inPlace, outPage, [&](int32_t* out) {
        return ZP_AutoEnhanceSegment(given, page, segment, out);
    });
}

/* Nothing is called and nothing changes. */
int32_t ColorCorrect(int32_t, int32_t, int32_t, int32_t, int32_t) {
    return 0;
}

int32_t AddDIBToPage(int32_t, int32_t, int32_t, int32_t, int32_t) {
    return 0;
}
