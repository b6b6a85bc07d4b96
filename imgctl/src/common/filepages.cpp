// Rebuilding multi-page files with pages inserted or removed.
#include "filepages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zpage/zpage.h>

#include <cerrno>
#include <functional>
#include <vector>

#include "pagefile.h"
#include "tempname.h"

namespace imgctl {

namespace {

// Changes a multi-page file by building its replacement under a temporary name and renaming that
// over the target, so a failure on the way leaves the old file in place. insertPages and
// deletePages check their arguments first and then take one of two ways: a ZWF file is copied and
// the copy edited page by page, while TIFF and DCX files are written anew from a plan, a list of
// pages in their final order. Both ways end in writeNewFile, which reserves the temporary file,
// has it filled and commits it.
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Opens the path just to call fsync on it, which works for a file and, with O_DIRECTORY, for a
// folder. The descriptor is closed even when fsync fails.
bool syncPath(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

// Renames the finished temporary file over target, with target's permission
// bits; the temporary file is gone afterwards either way.
Status commit(const std::string& temp, const std::string& target) {
    struct stat st;
    // A target that does not exist yet gets 0644.
    const mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    // The contents must be on disk before the rename; otherwise a crash could leave the target's
    // name on an incomplete file.
    bool ok = ::chmod(temp.c_str(), mode) == 0 && syncPath(temp, O_RDONLY);
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return failure(ZP_ERR_CANNOT_OPEN, "Cannot replace \"" + target + "\"");
    }
    // Makes the rename itself durable. The result is not used, since the target has already been
    // replaced by then.
    syncPath(folderOf(target), O_RDONLY | O_DIRECTORY);
    return {};
}

// The bytes of from into the (empty) file to.
bool copyBytes(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    const int out = ::open(to.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (out < 0) {
        ::close(in);
        return false;
    }
    std::vector<char> buffer(1 << 16);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        // write may accept fewer bytes than asked: if 40000 of 65536 go out, the next round sends
        // the other 25536. A return of 0 counts as a failure, which keeps the loop from spinning.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok) break;
    }
    ::close(in);
    // fsync stands first so that it runs whatever ok holds, and close is likewise called in each
    // case.
    ok = ::fsync(out) == 0 && ok;
    return ::close(out) == 0 && ok;
}

}  // namespace

// The callback gets the path of a reserved file and must have finished with it when it returns,
// because commit renames it next. If the callback fails, the temporary file is removed and its
// Status passed on.
Status writeNewFile(const std::string& target,
                    const std::function<Status(const std::string& temp)>& write) {
    std::string temp;
    // Reserved in the target's own folder, since rename cannot move a file from one file system to
    // another.
    Status s = reserveFile(folderOf(target), "~", "tmp", &temp);
    if (!s.ok()) return failure(ZP_ERR_CANNOT_OPEN, "Cannot change \"" + target + "\": " + s.text);
    s = write(temp);
    if (!s.ok()) {
        ::unlink(temp.c_str());
        return s;
    }
    return commit(temp, target);
}

// Gives the caller a page of its own, read from a file or copied from a page in memory. The copy
// matters because the conversion below changes the page in place and must not alter the source.
Status preparePage(const PageSource& p, const std::string& target, PageHandle* page) {
    if (p.file != nullptr) {
        Status s = p.file->readPage(p.page, page);
        if (!s.ok()) return s;
    } else if (const int32_t r = ZP_CopyPage(p.page, page->out()); r != 0) {
        return pageFailure(r, "Cannot write \"" + target + "\"");
    }
    // A negative imageType keeps the page's type.
    if (p.imageType < 0) return {};
    // Segment 0: the only one, or segments 2 and up (then the base too).
    int32_t segments = 0;
    ZP_GetNumberOfSegments(page->get(), &segments);
    int32_t r = ZP_ConvertType(page->get(), 0, p.imageType, 3, nullptr);
    if (r == 0 && segments > 1) r = ZP_ConvertType(page->get(), 1, p.imageType, 3, nullptr);
    if (r != 0) return pageFailure(r, "Cannot convert a page for \"" + target + "\"");
    return {};
}

// Pages are fetched one at a time while the output grows, so just one is held in memory. The plan
// may read from the target itself, as the plans made below do, because the output goes to the
// temporary file.
Status writePages(const std::string& target, int32_t fileType, const std::vector<PageSource>& plan,
                  int32_t quality) {
    return writeNewFile(target, [&](const std::string& temp) {
        int32_t out = 0;
        int32_t r = ZP_OpenFile(temp.c_str(), &out, 0, fileType, quality);
        if (r != 0) return pageFailure(r, "Cannot change \"" + target + "\"");
        Status s;
        for (const PageSource& p : plan) {
            PageHandle page;
            s = preparePage(p, target, &page);
            // The loop is left by break and not by return, so that the output file still gets
            // closed.
            if (!s.ok()) break;
            r = ZP_FileAppendPage(out, page.get());
            if (r != 0) {
                s = pageFailure(r, "Cannot write \"" + target + "\"");
                break;
            }
        }
        r = ZP_CloseFile(out);
        if (r != 0) {
            // The first error is the one reported; a failing close counts only if the pages went
            // well.
            if (s.ok()) s = pageFailure(r, "Cannot write \"" + target + "\"");
            // A close whose last write failed keeps the file open; the second
            // one lets it go (and replaces nothing).
            ZP_CloseFile(out);
        }
        return s;
    });
}

namespace {

Status rewrite(const std::string& target, int32_t fileType, const std::vector<PageSource>& plan) {
    return writePages(target, fileType, plan, 100);
}

// ZWF: a copy of target changed by the page API's ZWF calls, then renamed
// over it.
template <class Change>
Status changeCopy(const std::string& target, Change&& change) {
    // The ZWF calls edit a file in place by its path. Working on a copy means that an error at the
    // third of five pages leaves the target as it was.
    return writeNewFile(target, [&](const std::string& temp) -> Status {
        if (!copyBytes(target, temp)) {
            return failure(ZP_ERR_CANNOT_OPEN, "Cannot copy \"" + target + "\"");
        }
        return change(temp);
    });
}

// The type pages are written in, for a file that reads as fileType.
bool writeTypeOf(int32_t fileType, int32_t* writeType) {
    // The TIFF kinds listed are all written back as ZP_FILE_TIFF_LOSSLESS, so a TIFF that reads as
    // fax changes its type when its pages change. False means that the type cannot take several
    // pages, and leaves writeType unset.
    switch (fileType) {
        case ZP_FILE_TIFF_NONE:
        case ZP_FILE_TIFF_LOSSLESS:
        case ZP_FILE_TIFF_FAX:
        case ZP_FILE_TIFF_LZW:
            *writeType = ZP_FILE_TIFF_LOSSLESS;
            return true;
        case ZP_FILE_DCX:
        case ZP_FILE_ZWF:
            *writeType = fileType;
            return true;
        default:
            return false;
    }
}

Status oneType(const std::string& target) {
    return failure(ZP_ERR_NOT_SUPPORTED,
                   "Cannot change the pages of \"" + target + "\": the file type holds one page");
}

}  // namespace

// Inserts count pages of source, starting at its page first, so that the first of them becomes
// page position of target. Page numbers start at 1.
Status insertPages(const std::string& target, const std::string& source, int32_t first,
                   int32_t position, int32_t count) {
    PageFile doc, from;
    Status s = doc.open(target);
    if (!s.ok()) return s;
    s = from.open(source);
    if (!s.ok()) return s;
    const int32_t pages = doc.pageCount();
    // The last test subtracts instead of adding first and count, which could overflow. With 5
    // source pages and first at 4, at most 5 - 4 + 1 = 2 pages can be taken.
    if (count < 1 || first < 1 || first > from.pageCount() ||
        count > from.pageCount() - first + 1) {
        return failure(ZP_ERR_BAD_ARGUMENT, "Cannot insert pages: \"" + source + "\" has " +
                                                std::to_string(from.pageCount()) + " page(s)");
    }
    // A position of pages + 1 appends after the last page.
    if (position < 1 || position > pages + 1) {
        return failure(ZP_ERR_BAD_ARGUMENT, "Cannot insert pages at " + std::to_string(position) +
                                                ": \"" + target + "\" has " +
                                                std::to_string(pages) + " page(s)");
    }
    int32_t writeType = 0;
    if (!writeTypeOf(doc.fileType(), &writeType)) return oneType(target);
    if (writeType == ZP_FILE_ZWF) {
        // Only the page count and type were needed from doc, so it is closed before the file is
        // copied and replaced; from stays open for reading.
        doc.close();
        return changeCopy(target, [&](const std::string& copy) -> Status {
            for (int32_t i = 0; i < count; ++i) {
                PageHandle page;
                Status read = from.readPage(first + i, &page);
                if (!read.ok()) return read;
                // The place moves on with each page to keep the source's order: two pages inserted
                // at 3 go to 3 and then 4.
                const int32_t r = ZP_FileZWFInsertPage(copy.c_str(), page.get(), position + i);
                if (r != 0) return pageFailure(r, "Cannot write \"" + target + "\"");
            }
            return Status{};
        });
    }
    std::vector<PageSource> plan;
    plan.reserve(static_cast<size_t>(pages) + static_cast<size_t>(count));
    // Runs one step past the last page so that appending is reached too. With 3 pages, position 2
    // and count 2, the plan is page 1, the two source pages, then pages 2 and 3.
    for (int32_t j = 1; j <= pages + 1; ++j) {
        if (j == position) {
            for (int32_t i = 0; i < count; ++i) plan.push_back({&from, first + i});
        }
        if (j <= pages) plan.push_back({&doc, j});
    }
    return rewrite(target, writeType, plan);
}

// Removes count pages starting at first; the range must lie wholly within the file, and at least
// one page has to remain.
Status deletePages(const std::string& target, int32_t first, int32_t count) {
    PageFile doc;
    Status s = doc.open(target);
    if (!s.ok()) return s;
    const int32_t pages = doc.pageCount();
    if (count < 1 || first < 1 || first > pages || count > pages - first + 1) {
        return failure(ZP_ERR_BAD_ARGUMENT, "Cannot delete pages: \"" + target + "\" has " +
                                                std::to_string(pages) + " page(s)");
    }
    if (count == pages) {
        return failure(ZP_ERR_BAD_ARGUMENT,
                       "Cannot delete every page of \"" + target + "\": one must stay");
    }
    int32_t writeType = 0;
    if (!writeTypeOf(doc.fileType(), &writeType)) return oneType(target);
    if (writeType == ZP_FILE_ZWF) {
        doc.close();
        return changeCopy(target, [&](const std::string& copy) -> Status {
            for (int32_t i = 0; i < count; ++i) {
                // The same number is used each time because later pages move down. To delete pages
                // 2 and 3, page 2 is deleted twice, the former page 3 having become page 2.
                const int32_t r = ZP_FileZWFDeletePage(copy.c_str(), first);
                if (r != 0) return pageFailure(r, "Cannot write \"" + target + "\"");
            }
            return Status{};
        });
    }
    std::vector<PageSource> plan;
    for (int32_t j = 1; j <= pages; ++j) {
        // Keeps what lies outside first to first + count - 1: for 5 pages, first 2 and count 2,
        // the plan is pages 1, 4 and 5.
        if (j < first || j >= first + count) plan.push_back({&doc, j});
    }
    return rewrite(target, writeType, plan);
}

}  // namespace imgctl
