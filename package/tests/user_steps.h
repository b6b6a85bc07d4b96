/* The steps both user programs take, in C that is C++ as well: read page 1
   of a TIFF, save a page as a ZWF file and check what the file holds. */
#ifndef USER_STEPS_H
#define USER_STEPS_H

#include <stdio.h>
#include <zpage/zpage.h>

/* Says which call failed with what, and answers 1 (the exit status). */
static int failed(const char* what, int32_t result) {
    int32_t module = 0;
    const int32_t code = ZP_GetLastError(&module);
    fprintf(stderr, "%s answered %d (last error %d of module %d)\n", what, (int)result, (int)code,
            (int)module);
    return 1;
}

/* Page 1 of the TIFF at path into *page. */
static int readFirstPage(const char* path, int32_t* page) {
    int32_t file = 0;
    int32_t result;
    if ((result = ZP_OpenFile(path, &file, 1, ZP_FILE_TIFF_NONE, 0)) != ZP_OK)
        return failed("ZP_OpenFile of the TIFF", result);
    if ((result = ZP_FileReadPage(file, 1, page)) != ZP_OK)
        return failed("ZP_FileReadPage", result);
    if ((result = ZP_CloseFile(file)) != ZP_OK) return failed("ZP_CloseFile", result);
    return 0;
}

/* The page saved as the one page of a new ZWF file at path, then deleted;
   the file read back holds a page of the TIFF's 400 x 300 pixels at 300
   dpi. */
static int saveAsZwf(int32_t page, const char* path) {
    int32_t file = 0;
    int32_t result;
    ZP_FILEINFO_S fileInfo;
    ZP_PAGEINFO_S pageInfo;
    if ((result = ZP_OpenFile(path, &file, 0, ZP_FILE_ZWF, 0)) != ZP_OK)
        return failed("ZP_OpenFile of the ZWF file", result);
    if ((result = ZP_FileAppendPage(file, page)) != ZP_OK)
        return failed("ZP_FileAppendPage", result);
    if ((result = ZP_CloseFile(file)) != ZP_OK) return failed("ZP_CloseFile", result);
    if ((result = ZP_DeletePage(page)) != ZP_OK) return failed("ZP_DeletePage", result);

    if ((result = ZP_OpenFile(path, &file, 1, ZP_FILE_ZWF, 0)) != ZP_OK)
        return failed("ZP_OpenFile of the saved file", result);
    fileInfo.size = sizeof fileInfo;
    pageInfo.size = sizeof pageInfo;
    if ((result = ZP_GetFileInfo(file, &fileInfo)) != ZP_OK)
        return failed("ZP_GetFileInfo", result);
    if ((result = ZP_FileGetPageInfo(file, 1, &pageInfo)) != ZP_OK)
        return failed("ZP_FileGetPageInfo", result);
    ZP_CloseFile(file);
    if (fileInfo.fileType != ZP_FILE_ZWF || fileInfo.pageCount != 1 || pageInfo.width != 400 ||
        pageInfo.height != 300 || pageInfo.xDpi != 300) {
        fprintf(stderr, "the saved file has type %d, %d pages, %d x %d at %d dpi\n",
                (int)fileInfo.fileType, (int)fileInfo.pageCount, (int)pageInfo.width,
                (int)pageInfo.height, (int)pageInfo.xDpi);
        return 1;
    }
    return 0;
}

/* The tone of each quarter of the page (left to right, top to bottom), and
   a point inside each quarter of the 200 x 150 pixels it is rendered to. */
static const uint8_t kQuarterTones[4] = {40, 100, 160, 220};
enum { kDisplayWidth = 200, kDisplayHeight = 150 };
static int quarterX(int quarter) {
    return quarter % 2 == 0 ? 50 : 150;
}
static int quarterY(int quarter) {
    return quarter < 2 ? 37 : 112;
}

#endif
