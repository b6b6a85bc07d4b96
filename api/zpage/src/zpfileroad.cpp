// The file road: opening files in modes 0 and 1, closing them, and
// reserving temporary file names.
#include "zpfileroad.h"

#include <win/files.h>
#include <zfile/zfile.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "zpexcept.h"
#include "zpmanager.h"
#include "zpmaps.h"
#include "zppageimage.h"

int32_t ZpOpenFile(CPageManager& m, const char* path, int32_t mode, int32_t fileType,
                   int32_t option) {
    const int32_t instance = m.EnsureFileInstance();
    if (mode != kZpOpenCreate && mode != kZpOpenRead) ZpRaise(kZpBadValue);
    if (mode == kZpOpenCreate) {
        if (fileType < 0 || fileType > 9) ZpRaise(kZpBadArgument);
        m.SetWriteOptions(MapFileTypeToCompression(fileType), option);
    }
    if (!path) ZpRaise(kZpCannotOpen);
    FILE* stream = std::fopen(path, mode == kZpOpenCreate ? "w+b" : "rb");
    if (!stream) ZpRaise(kZpCannotOpen);
    int32_t document = 0;
    try {
        auto record = std::make_unique<CFileDoc>();
        record->token = MakeFileToken(stream);
        if (mode == kZpOpenCreate) {
            ZpCheck(ZF_CreateDocument(instance, &document, MapFileTypeToFormat(fileType),
                                      &record->token),
                    kZpModuleZfile);
            record->fileType = fileType;
        } else {
            int32_t format = 0;
            ZpCheck(ZF_OpenDocumentRead(instance, &document, &record->token, &format),
                    kZpModuleZfile);
            record->fileType = MapFormatToFileType(format);
        }
        record->document = document;
        return m.AddFile(std::move(record));
    } catch (...) {
        if (document != 0) ZF_CloseDocument(instance, document);
        std::fclose(stream);
        throw;
    }
}

void ZpCloseFile(CPageManager& m, int32_t file) {
    const int32_t instance = m.EnsureFileInstance();
    const int32_t document = m.DocumentOf(file);
    ZpCheck(ZF_CloseDocument(instance, document), kZpModuleZfile);
    std::fclose(static_cast<FILE*>(m.TokenOf(file).stream));
    m.RemoveFile(file);
}

bool ZpReserveTempName(char* name) {
    char folder[kZpTempNameChars];
    const win::DWORD length = win::GetTempPathA(win::DWORD(sizeof folder), folder);
    if (length == 0 || length >= sizeof folder) return false;
    if (win::GetTempFileNameA(folder, "~z", 0, name) == 0) {
        name[0] = '\0';
        return false;
    }
    win::DeleteFileA(name);
    return true;
}
