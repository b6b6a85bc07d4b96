// The page layer: the page API's instance for the life of a control, a file
// opened read-only with its page count, its pages read, and a page drawn at
// a size into a bitmap.
#ifndef IMGCTL_COMMON_PAGEFILE_H
#define IMGCTL_COMMON_PAGEFILE_H

#include <win/gdiobj.h>

#include <cstdint>
#include <string>
#include <utility>

#include "status.h"

namespace imgctl {

// One reference to the page API's instance (ZP_InitInstance counts them per
// process) while the object lives.
class PageApiRef {
  public:
    PageApiRef();
    ~PageApiRef();
    PageApiRef(const PageApiRef&) = delete;
    PageApiRef& operator=(const PageApiRef&) = delete;
    bool live() const { return live_; }

  private:
    bool live_;
};

// A page of the page API, deleted with the object.
class PageHandle {
  public:
    PageHandle() = default;
    explicit PageHandle(int32_t page) : page_(page) {}
    ~PageHandle() { reset(); }
    PageHandle(PageHandle&& o) noexcept : page_(o.page_) { o.page_ = 0; }
    PageHandle& operator=(PageHandle&& o) noexcept;
    int32_t get() const { return page_; }
    int32_t* out() {
        reset();
        return &page_;
    }
    void reset();

  private:
    int32_t page_ = 0;
};

// A file opened to read (mode 1, its type found by the page API).
class PageFile {
  public:
    PageFile() = default;
    ~PageFile() { close(); }
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;

    Status open(const std::string& path);
    void close();
    void swap(PageFile& o) noexcept {
        std::swap(file_, o.file_);
        std::swap(pages_, o.pages_);
        std::swap(type_, o.type_);
        path_.swap(o.path_);
    }
    bool isOpen() const { return file_ != 0; }
    int32_t handle() const { return file_; }
    int32_t pageCount() const { return pages_; }
    int32_t fileType() const { return type_; }
    const std::string& path() const { return path_; }
    // Reads page n (from 1).
    Status readPage(int32_t n, PageHandle* page) const;

  private:
    int32_t file_ = 0;
    int32_t pages_ = 0;
    int32_t type_ = -1;
    std::string path_;
};

// The page count of the file at path.
Status pageCountOf(const std::string& path, int32_t* count);

// A page drawn to fit boxWidth x boxHeight keeping its aspect (its size in
// inches), bilevel pages in grey: a new 32-bit bitmap the caller deletes, of
// the size written to *width, *height.
Status renderFitted(int32_t page, int boxWidth, int boxHeight, win::HBITMAP* bitmap, int* width,
                    int* height);

}  // namespace imgctl

#endif
