// ImgEdit: the page shown written into the control's file (322) and the
// file written as a new one (343).
#include <zpage/zpage.h>

#include <vector>

#include "common/filepages.h"
#include "common/jpegtiff.h"
#include "edit/imgedit.h"

namespace imgctl {

using namespace win;

namespace {

// The page API's TIFF file type for a compression of the control (1 none,
// 2, 3, 8 Group 3, 4 PackBits, 5 Group 4, 9 LZW; 0, 6, 7 and others the
// default: G4 for bilevel pages, LZW for the others).
int32_t tiffTypeFor(LONG compression) {
    // 2, 3, 4 and 8 share one writer type, so asking for 3 writes the same as asking for 2.
    switch (compression) {
        case 1:
            return ZP_FILE_TIFF_NONE;
        case 2:
        case 3:
        case 4:
        case 8:
            return ZP_FILE_TIFF_FAX;
        case 9:
            return ZP_FILE_TIFF_LZW;
        default:
            return ZP_FILE_TIFF_LOSSLESS;
    }
}

// A long of an optional argument; fallback when it is left out.
bool optionalLong(const VARIANT& v, LONG* value) {
    // Automation passes an omitted optional argument as VT_ERROR. On false the caller's value is
    // untouched, so the 0 it was set to beforehand serves as the default.
    if (v.vt == VT_ERROR || v.vt == VT_EMPTY) return false;
    VARIANT n;
    VariantInit(&n);
    // Converts what can become a long, so the string "6" gives 6; a value that cannot be converted
    // is treated like one left out.
    if (FAILED(VariantChangeType(&n, &v, 0, VT_I4))) return false;
    *value = n.lVal;
    return true;
}

}  // namespace

// Rewrites the open file from a list of page sources, then reopens it so that file_ and the stored
// compression describe what is now on disk. A failed write leaves file_ and modified_ as they
// were.
void ImgEdit::SaveToFile() {
    needPage("Cannot save the page");
    if (!file_.isOpen()) raise(failure(ZP_ERR_BAD_FILE, "Cannot save the page: no file"));
    const std::string target = file_.path();
    const int32_t type = file_.fileType();
    // The range test relies on the TIFF file types being numbered without foreign values between
    // NONE and LZW.
    const bool tiff = type >= ZP_FILE_TIFF_NONE && type <= ZP_FILE_TIFF_LZW;
    std::vector<PageSource> plan;
    if (tiff || type == ZP_FILE_DCX) {
        // The file is written whole, so its other pages must be listed too or they would be lost.
        // With pageNumber_ 2 of 3 the plan is file page 1, the page in memory, file page 3.
        for (int32_t n = 1; n <= file_.pageCount(); ++n) {
            if (n == pageNumber_) {
                plan.push_back({nullptr, page_.get()});
            } else {
                plan.push_back({&file_, n});
            }
        }
    } else if (type == ZP_FILE_ZWF) {
        raise(failure(ZP_ERR_NOT_SUPPORTED,
                      "Cannot save \"" + target + "\": its pages are kept with their marks"));
    } else {
        plan.push_back({nullptr, page_.get()});
    }
    const int32_t writeType = tiff ? tiffTypeFor(facts_.compression) : type;
    Status s = writePages(target, writeType, plan, 90);
    if (!s.ok()) raise(s);
    // The file is the new one now.
    PageFile again;
    // If reopening fails the save still stands and file_ keeps its former handle.
    if (again.open(target).ok()) {
        facts_.compression = tiff ? storedCompression(again.handle(), pageNumber_) : 0;
        file_.swap(again);
    }
    modified_ = false;
}

// Writes a copy: file_, facts_ and modified_ stay as they are, so the control goes on working with
// its own file.
void ImgEdit::SaveToNewFile(const char* name, LONG fileType, const VARIANT& pageType,
                            const VARIANT& compression, const VARIANT& setting) {
    needPage("Cannot save the file");
    const std::string target = name != nullptr ? name : "";
    if (target.empty()) raise(failure(ZP_ERR_BAD_ARGUMENT, "Cannot save: no file name"));
    if (fileType == 2) {
        raise(failure(ZP_ERR_NOT_SUPPORTED, "Cannot write \"" + target + "\": not supported"));
    }
    if (fileType != 1 && fileType != 3) {
        raise(failure(ZP_ERR_BAD_VALUE, "Cannot write \"" + target + "\": unknown file type " +
                                            std::to_string(fileType)));
    }
    LONG asked = 0;
    // -1 asks for no conversion. zpTypeOf also answers -1 for an unknown type, so that case must
    // be refused before the plan is built.
    int32_t convert = -1;
    if (optionalLong(pageType, &asked)) {
        convert = zpTypeOf(asked);
        if (convert < 0) {
            raise(failure(ZP_ERR_BAD_VALUE, "Cannot write \"" + target + "\": unknown page type " +
                                                std::to_string(asked)));
        }
    }
    LONG how = 0;
    // The result can be ignored: when left out, how stays 0, which tiffTypeFor maps to the
    // lossless default.
    optionalLong(compression, &how);
    LONG quality = 0;
    optionalLong(setting, &quality);

    std::vector<PageSource> plan;
    int32_t writeType = ZP_FILE_BMP;
    if (fileType == 3) {
        // File type 3 takes just the page in memory, however many pages the file has.
        plan.push_back({nullptr, page_.get(), convert});
    } else {
        writeType = tiffTypeFor(how);
        const int32_t count = file_.isOpen() ? file_.pageCount() : 1;
        for (int32_t n = 1; n <= count; ++n) {
            if (n == pageNumber_ || !file_.isOpen()) {
                plan.push_back({nullptr, page_.get(), convert});
            } else {
                plan.push_back({&file_, n, convert});
            }
        }
    }
    // JPEG (6): the quality the setting names (256 75, 1024 90, others 100).
    const bool jpeg = fileType == 1 && how == 6;
    const int32_t jpegQuality = quality == 256 ? 75 : quality == 1024 ? 90 : 100;
    Status s =
        jpeg ? writeJpegTiff(target, plan, jpegQuality) : writePages(target, writeType, plan, 90);
    if (!s.ok()) raise(s);
}

}  // namespace imgctl
