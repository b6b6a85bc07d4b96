// ImgEdit: one page of a file shown in a window with its own scroll bars,
// zoomed, fitted, scrolled, turned, selected, cut and pasted, saved and
// printed over the page API. Changes live in the page shown until a save
// (322, 343) writes them; 301 and 305 drop them.
#ifndef IMGCTL_EDIT_IMGEDIT_H
#define IMGCTL_EDIT_IMGEDIT_H

#include <afx/controlbase.h>
#include <imgctl/imgctl.h>

#include <string>

#include "common/pagefile.h"

namespace imgctl {

// The page facts the control reports, read when a page is shown.
struct EditPageFacts {
    int32_t width = 0, height = 0, xDpi = 0, yDpi = 0;
    int32_t zpType = 0;  // ZP_TYPE_...
    int32_t compression =
        0;  // as stored (1 none, 2 Group 3, 4 PackBits, 5 Group 4, 6 JPEG, 9 LZW), 0 unknown
};

class ImgEdit : public afx::ControlBase {
  public:
    ImgEdit();
    ~ImgEdit() override;

    static const afx::DispatchEntry kDispatch[];
    static const afx::EventEntry kEvents[];
    static const afx::MessageEntry kMessages[];
    std::span<const afx::DispatchEntry> GetDispatchMap() const override;
    std::span<const afx::EventEntry> GetEventMap() const override;
    std::span<const afx::MessageEntry> GetMessageMap() const override;
    win::BOOL PreCreateWindow(win::CREATESTRUCTA& cs) override;
    void OnDraw(win::HDC dc, const win::RECT& bounds, const win::RECT& invalid) override;

    // Properties.
    std::string GetImage() { return path_; }
    void SetImage(const char* path);
    float GetZoom() { return zoom_; }
    void SetZoom(float zoom);
    win::LONG GetPage() { return pageNumber_; }
    void SetPage(win::LONG n);
    win::LONG GetDisplayOption() { return displayOption_; }
    void SetDisplayOption(win::LONG v) { displayOption_ = v; }
    win::BOOL GetModified() { return modified_ ? win::TRUE : win::FALSE; }
    win::LONG GetPointer() { return pointer_; }
    void SetPointer(win::LONG v);
    win::BOOL GetSelectionAllowed() { return selectionAllowed_ ? win::TRUE : win::FALSE; }
    void SetSelectionAllowed(win::BOOL v) { selectionAllowed_ = v != 0; }
    win::LONG GetCustomPointer() { return customPointer_; }
    void SetCustomPointer(win::LONG v) { customPointer_ = v; }
    win::BOOL GetAutoRefresh() { return autoRefresh_ ? win::TRUE : win::FALSE; }
    void SetAutoRefresh(win::BOOL v);
    win::LONG GetAnnotationCount() { return 0; }
    win::LONG GetWidth() { return facts_.width; }
    win::LONG GetHeight() { return facts_.height; }
    win::LONG GetXDpi() { return facts_.xDpi; }
    win::LONG GetYDpi() { return facts_.yDpi; }
    win::LONG GetPageType();
    win::LONG GetCompression() { return facts_.compression; }
    win::LONG GetStatus() { return status_; }

    // Display.
    void Display();
    void Refresh();
    void ClearDisplay();
    void FitTo(win::LONG mode, const win::VARIANT& repaint);
    void Scroll(win::LONG direction, win::LONG pixels);
    void ZoomToSelection();
    void SetSelection(win::LONG left, win::LONG top, win::LONG width, win::LONG height);
    void RotateLeft();
    void RotateRight();
    // Editing (editclip.cpp).
    void DeleteSelected();
    void CopySelected();
    void CutSelected();
    void Paste();
    win::BOOL CanPaste();
    // Files (editsave.cpp).
    void SaveToFile();
    void SaveToNewFile(const char* name, win::LONG fileType, const win::VARIANT& pageType,
                       const win::VARIANT& compression, const win::VARIANT& setting);
    // Printing (editprint.cpp).
    void Print(win::LONG first, win::LONG last, win::LONG format, win::BOOL annotations,
               const win::VARIANT& device, const win::VARIANT& driver, const win::VARIANT& port);
    // Annotation members: a page without marks.
    void ShowPalette(const win::VARIANT&, const win::VARIANT&, const win::VARIANT&) {}
    void HidePalette();
    void SelectTool(win::LONG) {}
    void NoMarks() {}
    void BurnInMarks(const win::VARIANT&, const win::VARIANT&) {}
    void MarkText(const win::VARIANT&, const win::VARIANT&) {}

    // Messages.
    win::LRESULT OnSize(win::WPARAM, win::LPARAM);
    win::LRESULT OnVScroll(win::WPARAM wParam, win::LPARAM);
    win::LRESULT OnHScroll(win::WPARAM wParam, win::LPARAM);
    win::LRESULT OnLButtonDown(win::WPARAM wParam, win::LPARAM lParam);
    win::LRESULT OnLButtonUp(win::WPARAM wParam, win::LPARAM lParam);
    win::LRESULT OnRButtonDown(win::WPARAM wParam, win::LPARAM lParam);
    win::LRESULT OnRButtonUp(win::WPARAM wParam, win::LPARAM lParam);
    win::LRESULT OnMouseMove(win::WPARAM wParam, win::LPARAM lParam);
    win::LRESULT OnKeyDown(win::WPARAM wParam, win::LPARAM lParam);
    win::LRESULT OnSetCursor(win::WPARAM wParam, win::LPARAM lParam);

    // For the benchmark and tests: the page shown (0 none).
    int32_t pageHandle() const { return page_.get(); }

  private:
    [[noreturn]] void raise(const Status& s) { ThrowError(errorScode(s.code), s.text.c_str()); }
    void needPage(const char* what);
    void changed();
    void readFacts();
    // The window's inside (without bars) and the page at the zoom.
    win::SIZE inside() const;
    win::SIZE shownSize() const;
    void relayout();
    void clampScroll();
    void scrollTo(int x, int y);
    void scrollMessage(win::WPARAM wParam, int bar);
    void invalidate();
    void rotate(int32_t angle);
    void fireSelection();
    void dropSelection();
    bool bandBeyondThreshold(int x, int y) const;
    bool toPage(int x, int y, win::POINT* p) const;
    win::RECT selectionOnScreen() const;
    void mouseEvent(win::DISPID id, int button, win::WPARAM wParam, win::LPARAM lParam);
    void drawBand(win::HDC dc);
    win::RECT selectionRect() const;

    PageApiRef api_;
    std::string path_;
    PageFile file_;    // the file open to read, while a page is shown
    PageHandle page_;  // the page shown, with its changes
    EditPageFacts facts_;
    win::LONG pageNumber_ = 1;
    win::LONG displayOption_ = 0;
    win::LONG pointer_ = 1;
    win::LONG customPointer_ = 0;
    win::LONG status_ = 0;
    float zoom_ = 100.0f;
    int scrollX_ = 0, scrollY_ = 0;
    bool modified_ = false;
    bool selectionAllowed_ = false;
    bool autoRefresh_ = true;
    bool pending_ = false;  // a repaint held while 38 is False
    // The selection in page pixels (empty: none) and the band being drawn.
    win::RECT selection_{0, 0, 0, 0};
    bool banding_ = false;
    bool bandShown_ = false;  // moved far enough from the press to count
    win::POINT bandStart_{0, 0}, bandEnd_{0, 0};
    win::POINT pressedAt_{0, 0};  // the press in window pixels

    friend struct EditSaver;
};

// Maps: the page API's image type to the control's page type (1 bilevel ...
// 6 24-bit) and back (0 for none).
win::LONG pageTypeOf(int32_t zpType);
int32_t zpTypeOf(win::LONG pageType);
// The compression of image 1 of page n of an open page-API file as stored
// (1 none, 2 Group 3, 4 PackBits, 5 Group 4, 6 JPEG, 9
// LZW), 0 when unknown.
int32_t storedCompression(int32_t file, int32_t n);

}  // namespace imgctl

#endif
