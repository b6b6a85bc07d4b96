// Exports of files: their checks; the file operations are not available
// yet and answer 12.
#include "zpentry.h"
#include "zplists.h"

extern "C" {

ZPAGE_RESULT ZP_OpenFile(const char* /*path*/, int32_t* /*file*/, int32_t /*mode*/,
                         int32_t /*fileType*/, int32_t /*option*/) {
    return ZpExport([](CPageManager&) { ZpNotSupported(); });
}

ZPAGE_RESULT ZP_CloseFile(int32_t /*file*/) {
    return ZpExport([](CPageManager&) { ZpNotSupported(); });
}

ZPAGE_RESULT ZP_GetFileInfo(int32_t /*file*/, ZP_FILEINFO_S* info) {
    return ZpExport([&](CPageManager&) {
        CheckRecord(info);
        ZpNotSupported();
    });
}

ZPAGE_RESULT ZP_FileGetPageInfo(int32_t /*file*/, int32_t /*pageNumber*/, ZP_PAGEINFO_S* info) {
    return ZpExport([&](CPageManager&) {
        CheckRecord(info);
        ZpNotSupported();
    });
}

ZPAGE_RESULT ZP_FileReadPage(int32_t /*file*/, int32_t /*pageNumber*/, int32_t* page) {
    return ZpLongExport([&](CPageManager&) {
        ZpRequire(page != nullptr);
        ZpNotSupported();
    });
}

ZPAGE_RESULT ZP_FileReadAllPages(int32_t /*file*/, ZP_HANDLELIST_S* /*pages*/) {
    return ZpLongExport([](CPageManager&) { ZpNotSupported(); });
}

ZPAGE_RESULT ZP_FileSaveAllPages(int32_t /*file*/, const ZP_HANDLELIST_S* /*pages*/) {
    return ZpLongExport([](CPageManager&) { ZpNotSupported(); });
}

ZPAGE_RESULT ZP_FileAppendPage(int32_t /*file*/, int32_t page) {
    return ZpLongExport([&](CPageManager&) {
        ZpRequire(page != 0);
        ZpNotSupported();
    });
}

ZPAGE_RESULT ZP_FileZWFInsertPage(const char* /*path*/, int32_t page, int32_t /*position*/) {
    return ZpLongExport([&](CPageManager&) {
        ZpRequire(page != 0);
        ZpNotSupported();
    });
}

ZPAGE_RESULT ZP_FileZWFDeletePage(const char* /*path*/, int32_t /*position*/) {
    return ZpLongExport([](CPageManager&) { ZpNotSupported(); });
}

ZPAGE_RESULT ZP_FileZWFReadAnnotInfo(int32_t /*file*/, int32_t pageNumber, int32_t annotation,
                                     ZP_ANNOTINFO_S* info) {
    return ZpExport([&](CPageManager&) {
        ZpRequire(pageNumber != 0 && annotation != 0);
        CheckRecord(info);
        ZpNotSupported();
    });
}

ZPAGE_RESULT ZP_FileZWFReadAnnot(int32_t /*file*/, int32_t pageNumber, int32_t annotation,
                                 void* buffer) {
    return ZpLongExport([&](CPageManager&) {
        ZpRequire(pageNumber != 0 && annotation != 0);
        ZpRequire(buffer != nullptr);
        ZpNotSupported();
    });
}

ZPAGE_RESULT ZP_FileZWFSaveAnnot(int32_t /*file*/, int32_t pageNumber, const ZP_ANNOTINFO_S* info,
                                 const void* data, int32_t dataWord) {
    return ZpLongExport([&](CPageManager&) {
        ZpRequire(pageNumber != 0 && data != nullptr && dataWord != 0);
        CheckRecord(info);
        ZpNotSupported();
    });
}

ZPAGE_RESULT ZP_FileZWFDeleteAnnot(int32_t /*file*/, int32_t pageNumber, int32_t annotation) {
    return ZpLongExport([&](CPageManager&) {
        ZpRequire(pageNumber != 0 && annotation != 0);
        ZpNotSupported();
    });
}

ZPAGE_RESULT ZP_FileZWFSetReferencePage(int32_t /*file*/, int32_t /*pageNumber*/) {
    return ZpLongExport([](CPageManager&) { ZpNotSupported(); });
}

ZPAGE_RESULT ZP_FileZWFSetAuthor(int32_t /*file*/, const char* /*author*/) {
    return ZpLongExport([](CPageManager&) { ZpNotSupported(); });
}

}  // extern "C"
