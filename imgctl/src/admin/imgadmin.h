// ImgAdmin: page administration of a file (its page count, pages inserted
// and deleted), names of new temporary files, and the print dialog whose
// choice the controls share. It has no window of its own.
#ifndef IMGCTL_ADMIN_IMGADMIN_H
#define IMGCTL_ADMIN_IMGADMIN_H

#include <afx/controlbase.h>
#include <imgctl/imgctl.h>

#include <string>

#include "common/pagefile.h"

namespace imgctl {

// Holds the state of one administration control: the file addressed, the print settings and the
// status of the last dialog. The accessors just store and return values, apart from SetImage,
// which checks the file, and GetPageCount, which reads it. ShowPrintDialog takes its starting
// values from these fields and writes the user's range and copies back into them.
class ImgAdmin : public afx::ControlBase {
  public:
    ImgAdmin();

    static const afx::DispatchEntry kDispatch[];
    std::span<const afx::DispatchEntry> GetDispatchMap() const override;
    win::BOOL PreCreateWindow(win::CREATESTRUCTA& cs) override;

    std::string GetImage() { return image_; }
    void SetImage(const char* path);
    win::LONG GetPageCount();
    win::LONG GetStatus() { return status_; }
    win::LONG GetPrintFlags() { return printFlags_; }
    void SetPrintFlags(win::LONG v) { printFlags_ = v; }
    win::LONG GetPrintRange() { return printRange_; }
    void SetPrintRange(win::LONG v) { printRange_ = v; }
    win::LONG GetStartPage() { return startPage_; }
    void SetStartPage(win::LONG v) { startPage_ = v; }
    win::LONG GetEndPage() { return endPage_; }
    void SetEndPage(win::LONG v) { endPage_ = v; }
    win::LONG GetCopies() { return copies_; }
    void SetCopies(win::LONG v) { copies_ = v; }
    win::LONG GetOption16() { return option16_; }
    void SetOption16(win::LONG v) { option16_ = v; }
    win::LONG GetOption26() { return option26_; }
    void SetOption26(win::LONG v) { option26_ = v; }
    win::BOOL GetOption27() { return option27_; }
    void SetOption27(win::BOOL v) { option27_ = v != 0; }

    std::string TempFileName(const char* folder, const char* prefix, const char* extension);
    void DeletePages(win::LONG first, win::LONG count);
    void InsertPages(const char* source, win::LONG first, win::LONG position, win::LONG count);
    void ShowPrintDialog(win::LONG owner);

  private:
    // Only the low 16 bits of the code reach the caller: a code of -2 arrives as 0x800AFFFE.
    [[noreturn]] void raise(const Status& s) { ThrowError(errorScode(s.code), s.text.c_str()); }
    void needImage(const char* what);

    // Declared before the other members, so it is constructed before them and destroyed after
    // them.
    PageApiRef api_;
    std::string image_;
    // Written by ShowPrintDialog alone; deleting or inserting pages leaves it unchanged.
    win::LONG status_ = 0;
    win::LONG printFlags_ = 0;
    win::LONG printRange_ = 0;
    // Stored as given, even if out of range or reversed; ShowPrintDialog limits them when it fills
    // the dialog.
    win::LONG startPage_ = 1, endPage_ = 1, copies_ = 1;
    win::LONG option16_ = 0, option26_ = 0;
    bool option27_ = false;
};

}  // namespace imgctl

#endif
