// The file road: opening and closing files, file and page information,
// reading and writing pages, ZWF edits through a temporary file, and the
// reservation of temporary files.
#include "zpfileroad.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <win/files.h>
#include <zfile/zfile.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "zpexcept.h"
#include "zpmanager.h"
#include "zpmaps.h"
#include "zppage.h"
#include "zppageimage.h"

namespace {

bool fileExists(const char* path) {
    struct stat st {};
    return ::stat(path, &st) == 0;
}

bool isRegularFile(const char* path) {
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// Whether this process may write the file (its effective user and groups).
bool mayWrite(const char* path) {
    return ::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0;
}

bool syncPath(const char* path, int flags) {
    const int fd = ::open(path, flags | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A new exclusive file in the target's folder: its descriptor, -1 on failure
// (errno tells why).
int createBeside(const std::string& target, std::string& name) {
    name = folderOf(target) + "/.~zXXXXXX";
    return ::mkostemp(name.data(), O_CLOEXEC);
}

// Copies the file's bytes to a new exclusive file beside the target; answers
// its name, empty on failure (nothing left behind).
std::string copyBeside(const char* from, const std::string& target, mode_t mode) {
    std::string name;
    const int out = createBeside(target, name);
    if (out < 0) return {};
    const int in = ::open(from, O_RDONLY | O_CLOEXEC);
    bool ok = in >= 0;
    char buffer[65536];
    while (ok) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            ok = errno == EINTR;
            continue;
        }
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = ::write(out, buffer + done, size_t(n - done));
            if (w < 0) {
                ok = errno == EINTR;
            } else {
                done += w;
            }
        }
    }
    if (in >= 0) ::close(in);
    ok = ok && ::fchmod(out, mode) == 0 && ::fsync(out) == 0;
    ok = ::close(out) == 0 && ok;
    if (!ok) {
        ::unlink(name.c_str());
        return {};
    }
    return name;
}

// Puts the finished file in place of the path in one step: synced, keeping
// the path's permission bits, renamed over it (through a copy beside it when
// the temporary folder lies on another file system). On failure the path is
// unchanged; the temporary file is deleted either way.
bool replaceWith(const char* temp, const char* path) {
    struct stat st {};
    const mode_t mode = ::stat(path, &st) == 0 ? (st.st_mode & 07777) : 0644;
    bool ok = ::chmod(temp, mode) == 0 && syncPath(temp, O_RDONLY);
    if (ok && ::rename(temp, path) != 0) {
        ok = false;
        if (errno == EXDEV) {
            const std::string beside = copyBeside(temp, path, mode);
            if (!beside.empty()) {
                ok = ::rename(beside.c_str(), path) == 0;
                if (!ok) ::unlink(beside.c_str());
            }
        }
    }
    ::unlink(temp);
    if (ok) syncPath(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY);
    return ok;
}

int32_t pageCountOf(CPageManager& m, int32_t file) {
    ZP_FILEINFO_S info{};
    info.size = int32_t(sizeof info);
    ZpGetFileInfo(m, file, info);
    return info.pageCount;
}

// Selects the file page; answer 2 counts as success.
void selectPage(int32_t instance, int32_t document, int32_t page) {
    const int32_t result = ZF_SetPage(instance, document, page);
    if (result != 0 && result != ZF_NO_ANNOTATIONS) ZpRaiseModule(result, kZpModuleZfile);
}

// Reads the current file page into a new page, not yet listed.
std::unique_ptr<CPage> readPage(CPageManager& m, int32_t file, int32_t pageNumber) {
    const int32_t instance = m.EnsureFileInstance();
    m.EnsureImageInstance();
    const int32_t document = m.DocumentOf(file);
    selectPage(instance, document, pageNumber);
    ZF_PAGEINFO_S info{};
    info.size = int32_t(sizeof info);
    ZpCheck(ZF_GetPageInfo(instance, document, &info), kZpModuleZfile);
    m.Progress().PushTask(ZP_TASK_READ_FILE, info.images);
    auto page = std::make_unique<CPage>(m, 0, 0, 300, 300);
    for (int32_t i = 1; i <= info.images; ++i) {
        CSegment* segment = new CSegment(m);
        try {
            segment->ReadFromFile(file, i);
        } catch (...) {
            CSegment::Release(segment);
            throw;
        }
        page->AddSegment(segment);
        m.Progress().Step();
    }
    m.Progress().PopTask();
    return page;
}

// Writes the page to the file as its next page.
void appendPage(CPageManager& m, int32_t file, CPage& page, int32_t compression, int32_t quality) {
    if (page.SegmentCount() > 1) {
        ZF_SUPPORTINFO_S support{};
        support.size = int32_t(sizeof support);
        ZpCheck(ZF_GetSupportInfo(MapFileTypeToFormat(m.FileTypeOf(file)), &support),
                kZpModuleZfile);
        if ((support.flags & ZF_SUPPORT_IMAGES) == 0) ZpRaise(kZpNothingProcessed);
    }
    // A page that cannot be written whole leaves the file as it was.
    CFileChange change(m.FileRecord(file));
    page.WriteToFile(file, compression, quality);
    change.Commit();
}

// The ZWF edit: insert (page given) or delete at the position.
void zwfEdit(CPageManager& m, const char* path, int32_t pageHandle, int32_t position) {
    if (!path) ZpRaise(kZpCannotOpen);
    const int32_t instance = m.EnsureFileInstance();
    m.EnsureImageInstance();
    // The edit writes as file type 0 at quality 100 whatever the user set.
    const int32_t compression = MapFileTypeToCompression(0);
    const int32_t quality = 100;
    const bool inserting = pageHandle != 0;
    const bool exists = fileExists(path);
    if (!inserting && !exists) ZpRaise(kZpCannotOpen);
    // The edit replaces the file: one the user may not write stays as it is.
    if (exists && !mayWrite(path)) ZpRaise(kZpCannotOpen);
    int32_t source = 0;
    int32_t target = 0;
    char temp[kZpTempNameChars] = {};
    bool reserved = false;
    CPage* insert = nullptr;
    try {
        // The source is only read, so that a failed edit leaves it as it was.
        int32_t count = 0;
        if (exists) {
            source = ZpOpenFile(m, path, kZpOpenRead, 0, quality);
            count = pageCountOf(m, source);
        }
        if (position < 0 || position > count + 1) ZpRaise(kZpBadArgument);
        if (!inserting && (position < 1 || position > count)) ZpRaise(kZpBadArgument);
        if (inserting) insert = &m.PageFromHandle(pageHandle);
        if (inserting && (position == 0 || position == count + 1)) {
            if (source != 0) {
                const int32_t closing = source;
                source = 0;
                ZpCloseFile(m, closing);
            }
            source = ZpOpenFile(m, path, kZpOpenModify, 0, quality);
            appendPage(m, source, *insert, compression, quality);
            const int32_t closing = source;
            source = 0;
            ZpCloseFile(m, closing);
            return;
        }
        m.Progress().PushTask(ZP_TASK_SAVE_FILE, count);
        if (!ZpReserveTempName(temp)) ZpRaise(kZpBadValue);
        reserved = true;
        target = ZpOpenFile(m, temp, kZpOpenCreate, 0, quality);
        const int32_t from = m.DocumentOf(source);
        const int32_t to = m.DocumentOf(target);
        int32_t written = 0;
        for (int32_t i = 1; i < position; ++i) {
            ZpCheck(ZF_CopyPage(instance, from, to, i, ++written), kZpModuleZfile);
            m.Progress().Step();
        }
        int32_t next = position + 1;
        if (inserting) {
            appendPage(m, target, *insert, compression, quality);
            ++written;
            next = position;
        }
        for (int32_t i = next; i <= count; ++i) {
            ZpCheck(ZF_CopyPage(instance, from, to, i, ++written), kZpModuleZfile);
            m.Progress().Step();
        }
        int32_t closing = target;
        target = 0;
        ZpCloseFile(m, closing);
        closing = source;
        source = 0;
        ZpCloseFile(m, closing);
        reserved = false;
        if (!replaceWith(temp, path)) ZpRaise(kZpBadValue);
        m.Progress().PopTask();
    } catch (...) {
        if (target != 0) ZpDropFile(m, target);
        if (source != 0) ZpDropFile(m, source);
        if (reserved) win::DeleteFileA(temp);
        throw;
    }
}

}  // namespace

int32_t ZpOpenFile(CPageManager& m, const char* path, int32_t mode, int32_t fileType,
                   int32_t option, ZpFileUse use) {
    (void)option;
    const int32_t instance = m.EnsureFileInstance();
    if (mode < kZpOpenCreate || mode > kZpOpenModify) ZpRaise(kZpBadValue);
    if (mode == kZpOpenCreate && (fileType < 0 || fileType > 9)) ZpRaise(kZpBadArgument);
    if (!path) ZpRaise(kZpCannotOpen);
    auto record = std::make_unique<CFileDoc>();
    record->internal = use == kZpInternalFile;
    record->writable = mode != kZpOpenRead;
    const char* how = "rb";
    int beside = -1;
    if (mode == kZpOpenCreate || mode == kZpOpenWrite) {
        how = "w+b";
        if (use == kZpUserFile && isRegularFile(path)) {
            if (!mayWrite(path)) ZpRaise(kZpCannotOpen);
            // The old file stays whole until the new one is: it is written
            // beside it (in place only when its folder takes no new file).
            char* real = ::realpath(path, nullptr);
            record->replacing = real ? real : path;
            std::free(real);
            beside = createBeside(record->replacing, record->beside);
            if (beside < 0) {
                record->beside.clear();
                record->replacing.clear();
                if (errno != EACCES && errno != EPERM) ZpRaise(kZpCannotOpen);
            }
        }
    }
    if (mode == kZpOpenModify) {
        if (FILE* probe = std::fopen(path, "rb")) {
            std::fclose(probe);
            how = "r+b";
        } else {
            return ZpOpenFile(m, path, kZpOpenCreate, fileType, option, use);
        }
    }
    FILE* stream = beside >= 0 ? ::fdopen(beside, how) : std::fopen(path, how);
    if (!stream) {
        if (beside >= 0) ::close(beside);
        ZpRaise(kZpCannotOpen);
    }
    // Writes reach the file at once, so that one the file cannot take fails
    // in the call that made it (the file module buffers them itself).
    if (record->writable) std::setvbuf(stream, nullptr, _IONBF, 0);
    int32_t document = 0;
    try {
        record->token = MakeFileToken(stream);
        if (mode == kZpOpenCreate) {
            ZpCheck(ZF_CreateDocument(instance, &document, MapFileTypeToFormat(fileType),
                                      &record->token),
                    kZpModuleZfile);
            record->fileType = fileType;
        } else {
            // An emptied stream is created in the file type's format.
            int32_t format = MapFileTypeToFormat(fileType);
            if (mode == kZpOpenRead) {
                ZpCheck(ZF_OpenDocumentRead(instance, &document, &record->token, &format),
                        kZpModuleZfile);
            } else {
                ZpCheck(ZF_OpenDocumentWrite(instance, &document, &record->token, &format),
                        kZpModuleZfile);
            }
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
    CFileDoc& record = m.FileRecord(file);
    if (const int32_t closed = ZF_CloseDocument(instance, document)) {
        // Its last bytes are missing: it replaces nothing, even if a later
        // close succeeds.
        record.failed = true;
        ZpRaiseModule(closed, kZpModuleZfile);
    }
    FILE* stream = static_cast<FILE*>(record.token.stream);
    bool written = !record.writable || std::fflush(stream) == 0;
    written = std::fclose(stream) == 0 && written;
    const std::string beside = std::move(record.beside);
    const std::string replacing = record.replacing;
    const bool failed = record.failed;
    const bool writable = record.writable;
    record.beside.clear();
    m.RemoveFile(file);
    if (beside.empty()) {
        if (writable && !written) ZpRaiseModule(ZF_E_IO, kZpModuleZfile);
        return;
    }
    if (failed || !written) {
        ::unlink(beside.c_str());
        if (!written && !failed) ZpRaiseModule(ZF_E_IO, kZpModuleZfile);
        return;
    }
    if (!replaceWith(beside.c_str(), replacing.c_str())) ZpRaise(kZpCannotOpen);
}

void ZpDropFile(CPageManager& m, int32_t file) noexcept {
    try {
        ZpCloseFile(m, file);
    } catch (...) {
        try {
            // A document the file module keeps (a record closed already
            // raises 9 here).
            CFileDoc& record = m.FileRecord(file);
            std::fclose(static_cast<FILE*>(record.token.stream));
            m.RemoveFile(file);
        } catch (...) {
        }
    }
}

bool ZpReserveTempName(char* name) {
    char folder[kZpTempNameChars];
    const win::DWORD length = win::GetTempPathA(win::DWORD(sizeof folder), folder);
    if (length == 0 || length >= sizeof folder) return false;
    // The name's file is made exclusively and kept: nobody else can take
    // the name or plant a link there before the caller writes it.
    if (win::GetTempFileNameA(folder, "~z", 0, name) == 0) {
        name[0] = '\0';
        return false;
    }
    return true;
}

void ZpGetFileInfo(CPageManager& m, int32_t file, ZP_FILEINFO_S& info) {
    const int32_t instance = m.EnsureFileInstance();
    const int32_t document = m.DocumentOf(file);
    ZF_DOCINFO_S doc{};
    doc.size = int32_t(sizeof doc);
    ZpCheck(ZF_GetDocInfo(instance, document, &doc), kZpModuleZfile);
    DocInfoToFileInfo(doc, info);
    info.fileType = m.FileTypeOf(file);
}

void ZpFileGetPageInfo(CPageManager& m, int32_t file, int32_t pageNumber, ZP_PAGEINFO_S& info) {
    const int32_t instance = m.EnsureFileInstance();
    const int32_t document = m.DocumentOf(file);
    selectPage(instance, document, pageNumber);
    ZF_PAGEINFO_S page{};
    page.size = int32_t(sizeof page);
    ZpCheck(ZF_GetPageInfo(instance, document, &page), kZpModuleZfile);
    PageInfoFromFile(page, info);
    ZF_IMAGEINFO_S image;
    std::memset(&image, 0, sizeof image);
    image.size = int32_t(sizeof image);
    ZpCheck(ZF_GetImageInfo(instance, document, 1, &image), kZpModuleZfile);
    info.xDpi = image.xDpi;
    info.yDpi = image.yDpi;
    info.width = image.width;
    info.height = image.height;
    info.bytes = 0;
    info.memoryState = 1;
}

int32_t ZpFileReadPage(CPageManager& m, int32_t file, int32_t pageNumber) {
    return m.AddPage(readPage(m, file, pageNumber));
}

void ZpFileReadAllPages(CPageManager& m, int32_t file, ZP_HANDLELIST_S& pages) {
    pages.count = 0;
    const int32_t count = pageCountOf(m, file);
    m.Progress().PushTask(ZP_TASK_READ_FILE, count);
    for (int32_t p = 1; p <= count; ++p) {
        pages.handles[pages.count] = m.AddPage(readPage(m, file, p));
        ++pages.count;
        m.Progress().Step();
    }
    m.Progress().PopTask();
}

void ZpFileAppendPage(CPageManager& m, int32_t file, int32_t page) {
    m.EnsureFileInstance();
    m.CheckFileHandle(file);
    appendPage(m, file, m.PageFromHandle(page), m.WriteCompression(), m.WriteQuality());
}

void ZpFileSaveAllPages(CPageManager& m, int32_t file, const ZP_HANDLELIST_S* pages) {
    if (!pages || pages->count <= 0) ZpRaise(kZpBadArgument);
    m.EnsureFileInstance();
    ZF_SUPPORTINFO_S support{};
    support.size = int32_t(sizeof support);
    ZpCheck(ZF_GetSupportInfo(MapFileTypeToFormat(m.FileTypeOf(file)), &support), kZpModuleZfile);
    if (pages->count > 1 && (support.flags & ZF_SUPPORT_PAGES) == 0) ZpRaise(kZpBadArgument);
    // Every page of the list is in use from the start.
    for (int32_t i = 0; i < pages->count; ++i) m.UsePage(pages->handles[i]);
    try {
        m.Progress().PushTask(ZP_TASK_SAVE_FILE, pages->count);
        for (int32_t i = 0; i < pages->count; ++i) {
            ZpFileAppendPage(m, file, pages->handles[i]);
            m.Progress().Step();
        }
    } catch (...) {
        // A save that stopped half way replaces nothing.
        m.FileRecord(file).failed = true;
        throw;
    }
    m.Progress().PopTask();
}

void ZpFileZwfInsertPage(CPageManager& m, const char* path, int32_t page, int32_t position) {
    m.Progress().PushTask(ZP_TASK_SAVE_FILE, 1);
    zwfEdit(m, path, page, position);
    m.Progress().PopTask();
}

void ZpFileZwfDeletePage(CPageManager& m, const char* path, int32_t position) {
    m.Progress().PushTask(ZP_TASK_DELETE_PAGE, 1);
    zwfEdit(m, path, 0, position);
    m.Progress().PopTask();
}
