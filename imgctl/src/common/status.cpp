// Failure texts of the page layer.
#include "status.h"

#include <zpage/zpage.h>

namespace imgctl {

namespace {

// Turns page API results into a Status with a readable reason. pageFailure asks for the last error
// and the module it came from, because each module has its own codes, and words it accordingly;
// without a usable last error it words the call's result. The text may therefore tell of a
// different code than the one the Status carries.
std::string fileModuleReason(int32_t code) {
    switch (code) {
        case -1005:
            return "the file could not be read or written";
        case -1006:
            return "not a known image format";
        case -1007:
        case -1019:
            return "the file is damaged";
        case -1008:
            return "not supported";
        case -1009:
            return "the image is too large";
        case -1010:
            return "out of memory";
        case -1011:
            return "no such page";
        case -1013:
        case -1014:
            return "the file type cannot hold the page";
        case -1015:
            return "the file is read-only";
        case -1017:
            return "cancelled";
        default:
            return "the file module failed (" + std::to_string(code) + ")";
    }
}

// Serves both the page module's last error and a plain call result. An unlisted code keeps its
// number in the text.
std::string pageModuleReason(int32_t code) {
    switch (code) {
        case ZP_ERR_NO_MEMORY:
            return "out of memory";
        case ZP_ERR_CANCELLED:
            return "cancelled";
        case ZP_ERR_BAD_ARGUMENT:
        case ZP_ERR_BAD_VALUE:
            return "bad argument";
        case ZP_ERR_NOTHING_PROCESSED:
            return "the file type cannot hold the page";
        case ZP_ERR_BAD_FILE:
            return "the file is not open";
        case ZP_ERR_CANNOT_OPEN:
            return "the file cannot be opened or written";
        case ZP_ERR_NOT_SUPPORTED:
            return "not supported";
        default:
            return "unexpected failure (" + std::to_string(code) + ")";
    }
}

}  // namespace

Status pageFailure(int32_t result, const std::string& what) {
    int32_t module = 0;
    const int32_t code = ZP_GetLastError(&module);
    std::string reason;
    if (module == ZP_MODULE_ZFILE) {
        reason = fileModuleReason(code);
    } else if (module == ZP_MODULE_ZIMAGE) {
        reason = code == -1000 ? "out of memory"
                               : "the image module failed (" + std::to_string(code) + ")";
    } else if (module == ZP_MODULE_PAGE && code != 0) {
        // A code of 0 names no error, so that case falls through to the call's own result.
        reason = pageModuleReason(code);
    } else {
        reason = pageModuleReason(result);
    }
    // A result of 0 becomes -1, so the Status made here never passes for success.
    return Status{result != 0 ? result : -1, what + ": " + reason};
}

// code must not be 0, since ok() looks at nothing else.
Status failure(int32_t code, std::string text) {
    return Status{code, std::move(text)};
}

}  // namespace imgctl
