// Exports of files: their checks, then the file road.
#include <zfile/zfile.h>

#include "zpentry.h"
#include "zpfileroad.h"
#include "zplists.h"
#include "zpmaps.h"

namespace {

// The document of the file with its page selected; answer 2 of the
// selection is accepted when allowed.
int32_t selectFilePage(CPageManager& m, int32_t file, int32_t page, bool acceptNoAnnotations) {
    // The callers go on with m.FileInstance(), so the instance must be ensured here, before the
    // file module is first called.
    const int32_t instance = m.EnsureFileInstance();
    m.CheckUserFile(file);
    const int32_t document = m.DocumentOf(file);
    const int32_t result = ZF_SetPage(instance, document, page);
    // With acceptNoAnnotations false, a page without annotations raises ZF_NO_ANNOTATIONS like a
    // failure; any other nonzero answer raises in both cases.
    if (result != 0 && !(acceptNoAnnotations && result == ZF_NO_ANNOTATIONS))
        ZpRaiseModule(result, kZpModuleZfile);
    return document;
}

}  // namespace

extern "C" {

// The option plays no part in the open itself: it goes to the manager with the compression, as the
// settings ZpFileAppendPage writes pages with.
ZPAGE_RESULT ZP_OpenFile(const char* path, int32_t* file, int32_t mode, int32_t fileType,
                         int32_t option) {
    return ZpExport([&](CPageManager& m) {
        // Without an out-pointer the file could never be closed.
        ZpRequire(file != nullptr);
        *file = 0;
        // The handle stays in a local until the write options are set, so a raise on the way
        // leaves the caller with 0. Opening as kZpUserFile keeps an existing file whole until the
        // close.
        const int32_t handle = ZpOpenFile(m, path, mode, fileType, option, kZpUserFile);
        // A user's open for writing sets what later writes use.
        if (mode != kZpOpenRead) m.SetWriteOptions(MapFileTypeToCompression(fileType), option);
        *file = handle;
    });
}

ZPAGE_RESULT ZP_CloseFile(int32_t file) {
    // Closing after a failed call (the usual clean-up) keeps that call's
    // last error; a failing close records its own.
    CPageManager* m = ZpManager();
    int32_t module = 0;
    // Read before ZpExport runs, as the close may change the last error; without a manager there
    // is nothing to keep.
    const int32_t code = m ? m->ReadLastError(&module) : 0;
    const ZPAGE_RESULT result = ZpExport([&](CPageManager& manager) {
        manager.CheckUserFile(file);
        // For a file written beside an old one, this is the step that puts it in place, so a
        // failure here can mean that the old file stayed.
        ZpCloseFile(manager, file);
    });
    if (result == kZpOk && m) m->SetLastError(code, module);
    return result;
}

ZPAGE_RESULT ZP_GetFileInfo(int32_t file, ZP_FILEINFO_S* info) {
    return ZpExport([&](CPageManager& m) {
        CheckRecord(info);
        m.CheckUserFile(file);
        ZpGetFileInfo(m, file, *info);
    });
}

ZPAGE_RESULT ZP_FileGetPageInfo(int32_t file, int32_t pageNumber, ZP_PAGEINFO_S* info) {
    return ZpExport([&](CPageManager& m) {
        CheckRecord(info);
        m.CheckUserFile(file);
        // Resolution and size are those of the page's first image; bytes is 0 and memoryState 1,
        // as no page is loaded.
        ZpFileGetPageInfo(m, file, pageNumber, *info);
    });
}

ZPAGE_RESULT ZP_FileReadPage(int32_t file, int32_t pageNumber, int32_t* page) {
    return ZpLongExport([&](CPageManager& m) {
        ZpRequire(page != nullptr);
        m.CheckUserFile(file);
        *page = ZpFileReadPage(m, file, pageNumber);
    });
}

ZPAGE_RESULT ZP_FileReadAllPages(int32_t file, ZP_HANDLELIST_S* pages) {
    return ZpLongExport([&](CPageManager& m) {
        ZpRequire(pages != nullptr);
        m.CheckUserFile(file);
        // The count grows page by page: if page 3 of 5 fails, the list holds count 2 and the
        // handles of the pages already read.
        ZpFileReadAllPages(m, file, *pages);
    });
}

ZPAGE_RESULT ZP_FileSaveAllPages(int32_t file, const ZP_HANDLELIST_S* pages) {
    return ZpLongExport([&](CPageManager& m) {
        m.CheckUserFile(file);
        // An empty or null list raises in the road. If one page fails, the file is marked failed,
        // and closing it drops a new file written beside the old one.
        ZpFileSaveAllPages(m, file, pages);
    });
}

ZPAGE_RESULT ZP_FileAppendPage(int32_t file, int32_t page) {
    return ZpLongExport([&](CPageManager& m) {
        ZpRequire(page != 0);
        m.CheckUserFile(file);
        m.UsePage(page);
        ZpFileAppendPage(m, file, page);
    });
}

ZPAGE_RESULT ZP_FileZWFInsertPage(const char* path, int32_t page, int32_t position) {
    return ZpLongExport([&](CPageManager& m) {
        // Zero must stop here, because zwfEdit takes a zero page handle as a request to delete.
        ZpRequire(page != 0);
        m.UsePage(page);
        // In a file of 3 pages, position 2 copies page 1, writes the new page, then copies 2 and 3
        // behind it; 0 and 4 append, 5 raises. A missing file takes only 0 or 1.
        ZpFileZwfInsertPage(m, path, page, position);
    });
}

ZPAGE_RESULT ZP_FileZWFDeletePage(const char* path, int32_t position) {
    // Deleting position 2 of 3 copies pages 1 and 3 to a temporary file, which then replaces the
    // path.
    return ZpLongExport([&](CPageManager& m) { ZpFileZwfDeletePage(m, path, position); });
}

ZPAGE_RESULT ZP_FileZWFReadAnnotInfo(int32_t file, int32_t pageNumber, int32_t annotation,
                                     ZP_ANNOTINFO_S* info) {
    return ZpExport([&](CPageManager& m) {
        ZpRequire(pageNumber != 0 && annotation != 0);
        CheckRecord(info);
        const int32_t document = selectFilePage(m, file, pageNumber, false);
        ZF_ANNOTINFO_S record{};
        record.size = int32_t(sizeof record);
        ZpCheck(ZF_GetAnnotInfo(m.FileInstance(), document, annotation, &record), kZpModuleZfile);
        AnnotInfoFromFile(record, *info);
    });
}

ZPAGE_RESULT ZP_FileZWFReadAnnot(int32_t file, int32_t pageNumber, int32_t annotation,
                                 void* buffer) {
    return ZpLongExport([&](CPageManager& m) {
        ZpRequire(pageNumber != 0 && annotation != 0);
        ZpRequire(buffer != nullptr);
        const int32_t document = selectFilePage(m, file, pageNumber, true);
        // No length is passed, so the caller's buffer must already be large enough for the
        // annotation's data.
        ZpCheck(ZF_GetAnnotData(m.FileInstance(), document, annotation, buffer), kZpModuleZfile);
    });
}

ZPAGE_RESULT ZP_FileZWFSaveAnnot(int32_t file, int32_t pageNumber, const ZP_ANNOTINFO_S* info,
                                 const void* data, int32_t dataWord) {
    return ZpLongExport([&](CPageManager& m) {
        ZpRequire(pageNumber != 0 && data != nullptr && dataWord != 0);
        CheckRecord(info);
        // A page receiving its first annotation answers ZF_NO_ANNOTATIONS, which must not stop the
        // save.
        const int32_t document = selectFilePage(m, file, pageNumber, true);
        ZF_ANNOTINFO_S record{};
        AnnotInfoToFile(*info, record);
        // Set after the conversion, so that the size is the file module's record size whatever
        // AnnotInfoToFile wrote.
        record.size = int32_t(sizeof record);
        // The change begins only once the page is selected, so a refused page number does not
        // count as a failed change; ZpCheck raises past Commit when the write fails.
        CFileChange change(m.FileRecord(file));
        ZpCheck(ZF_AddAnnotation(m.FileInstance(), document, &record, data, dataWord),
                kZpModuleZfile);
        change.Commit();
    });
}

ZPAGE_RESULT ZP_FileZWFDeleteAnnot(int32_t file, int32_t pageNumber, int32_t annotation) {
    return ZpLongExport([&](CPageManager& m) {
        ZpRequire(pageNumber != 0 && annotation != 0);
        const int32_t document = selectFilePage(m, file, pageNumber, true);
        CFileChange change(m.FileRecord(file));
        ZpCheck(ZF_DeleteAnnotation(m.FileInstance(), document, annotation), kZpModuleZfile);
        change.Commit();
    });
}

ZPAGE_RESULT ZP_FileZWFSetReferencePage(int32_t file, int32_t pageNumber) {
    return ZpLongExport([&](CPageManager& m) {
        const int32_t instance = m.EnsureFileInstance();
        m.CheckUserFile(file);
        CFileChange change(m.FileRecord(file));
        // This applies to the document, so no page is selected first.
        ZpCheck(ZF_SetReferencePage(instance, m.DocumentOf(file), pageNumber), kZpModuleZfile);
        change.Commit();
    });
}

ZPAGE_RESULT ZP_FileZWFSetAuthor(int32_t file, const char* author) {
    return ZpLongExport([&](CPageManager& m) {
        const int32_t instance = m.EnsureFileInstance();
        m.CheckUserFile(file);
        CFileChange change(m.FileRecord(file));
        ZpCheck(ZF_SetAuthor(instance, m.DocumentOf(file), author), kZpModuleZfile);
        change.Commit();
    });
}

}  // extern "C"
