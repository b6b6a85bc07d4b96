// ImgThumbnail: a strip of the pages of a file as thumbnails, in columns or
// rows, with selection, scrolling and the size dialog. Thumbnails are made
// for the cells in view, one per turn of the message loop, and kept until
// they are asked for again (109), the size changes or another file comes.
#ifndef IMGCTL_THUMBNAIL_IMGTHUMBNAIL_H
#define IMGCTL_THUMBNAIL_IMGTHUMBNAIL_H

#include <afx/controlbase.h>
#include <imgctl/imgctl.h>

#include <string>
#include <vector>

#include "common/pagefile.h"
#include "thumbnail/thumblayout.h"

namespace imgctl {

// Joins a scrolling window control to the cell arithmetic of ThumbLayout. The members a container
// calls, the window messages and the drawing code share one set of state: the open file, the
// layout, the thumbnails, the selection flags and the scroll offset. ThumbLayout keeps neither the
// number of cells nor the scroll offset, so both are handed to it from here with each question.
// Pages are numbered from 1 for callers, while the vectors are indexed from 0.
class ImgThumbnail : public afx::ControlBase {
  public:
    ImgThumbnail();
    ~ImgThumbnail() override;

    static const afx::DispatchEntry kDispatch[];
    static const afx::EventEntry kEvents[];
    static const afx::MessageEntry kMessages[];
    std::span<const afx::DispatchEntry> GetDispatchMap() const override;
    std::span<const afx::EventEntry> GetEventMap() const override;
    std::span<const afx::MessageEntry> GetMessageMap() const override;
    win::BOOL PreCreateWindow(win::CREATESTRUCTA& cs) override;
    void OnDraw(win::HDC dc, const win::RECT& bounds, const win::RECT& invalid) override;

    // Members.
    win::LONG GetThumbWidth() { return layout_.thumbWidth; }
    void SetThumbWidth(win::LONG v);
    win::LONG GetThumbHeight() { return layout_.thumbHeight; }
    void SetThumbHeight(win::LONG v);
    // Gives 1 for columns, which scroll down, and 0 for rows, which scroll across.
    win::LONG GetLayout() { return layout_.columns ? 1 : 0; }
    void SetLayout(win::LONG v);
    win::LONG GetLastClicked() { return lastClicked_; }
    void SetLastClicked(win::LONG v);
    std::string GetImage() { return path_; }
    void SetImage(const char* path);
    win::BOOL GetSelected(win::LONG n);
    void SetSelected(win::LONG n, win::BOOL selected);
    void DeselectAll();
    win::LONG Extent(win::LONG count, win::BOOL withScrollBar);
    void ScrollTo(win::LONG n, win::LONG option);
    void Refresh(win::LONG option, win::LONG n);
    win::BOOL SizeDialog(const win::VARIANT& file, const win::VARIANT& page);

    // Messages.
    win::LRESULT OnSize(win::WPARAM, win::LPARAM);
    win::LRESULT OnVScroll(win::WPARAM wParam, win::LPARAM);
    win::LRESULT OnHScroll(win::WPARAM wParam, win::LPARAM);
    win::LRESULT OnLButtonDown(win::WPARAM wParam, win::LPARAM lParam);
    win::LRESULT OnLButtonUp(win::WPARAM wParam, win::LPARAM lParam);
    win::LRESULT OnLButtonDblClk(win::WPARAM wParam, win::LPARAM lParam);
    win::LRESULT OnRButtonDown(win::WPARAM wParam, win::LPARAM lParam);
    win::LRESULT OnMButtonDown(win::WPARAM wParam, win::LPARAM lParam);
    win::LRESULT OnMakeNext(win::WPARAM, win::LPARAM);

    static constexpr win::UINT kMakeMessage = kThumbMakeMessage;

  private:
    // The bitmap is a plain GDI handle and Thumb has no destructor, so clearing the vector does
    // not free it; DeleteObject has to come first.
    struct Thumb {
        win::HBITMAP bitmap;
        int width = 0, height = 0;
        // Tells a page not yet tried from one that failed, since both lack a bitmap; without it a
        // failed page would look as if it were still waiting.
        bool made = false;  // made, or failed (then bitmap is null)
    };

    [[noreturn]] void raise(const Status& s) { ThrowError(errorScode(s.code), s.text.c_str()); }
    int count() const { return static_cast<int>(thumbs_.size()); }
    void needPage(win::LONG n, const char* what);
    void setSide(int* side, win::LONG v, const char* what);
    void dropThumbs();
    void makeThumb(int index);
    void relayout();
    void clampScroll();
    void scrollBy(int delta);
    void scrollMessage(win::WPARAM wParam, int bar);
    bool nextInView(int* index);
    void postMake();
    void invalidateCell(int index);
    int perLine() const;
    win::RECT client() const;
    void mouseDown(int button, win::WPARAM wParam, win::LPARAM lParam);

    PageApiRef api_;
    std::string path_;
    PageFile file_;
    ThumbLayout layout_;
    std::vector<Thumb> thumbs_;
    std::vector<bool> selected_;
    win::LONG lastClicked_ = 1;
    // In pixels along the strip. ThumbLayout::cell subtracts it and hit adds it back, so both need
    // the same value: in columns, at 50, the first cell starts at y = 6 - 50 = -44.
    int scroll_ = 0;
    bool posted_ = false;
    bool downInside_ = false;
};

}  // namespace imgctl

#endif
