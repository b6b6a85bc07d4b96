// ImgAdmin: the file's page count, pages in and out, temporary names and the
// print dialog.
#include "imgadmin.h"

#include <imgctl/imgctl.h>
#include <win/commdlg.h>
#include <win/memory.h>
#include <zpage/zpage.h>

#include <algorithm>
#include <cstring>

#include "common/filepages.h"
#include "common/printchoice.h"
#include "common/tempname.h"

namespace imgctl {

using namespace win;

// Carries out the control's members with the shared helpers: page changes go by file name to
// insertPages and deletePages, temporary names come from uniqueFileName, and the print dialog's
// outcome goes into the object behind sharedPrintChoice. Image is set first, since deleting and
// inserting raise without it, while the page count is then 0 and the dialog offers a single page.
// A helper's failed Status becomes a dispatch exception through raise, but a PrintDlgA call that
// returns false is reported through status_ alone.
ImgAdmin::ImgAdmin() {
    InitializeIIDs(kImgAdminDispatchIid, kImgAdminEventIid);
    setTypeLib(kAdminLibId, 1, 0);
}

// In a dispMethod entry the first VT_ code is the result (VT_EMPTY for none) and the others are
// the arguments in order, so they must agree with the method's C++ signature.
const afx::DispatchEntry ImgAdmin::kDispatch[] = {
    afx::dispProperty<&ImgAdmin::GetPrintFlags, &ImgAdmin::SetPrintFlags, VT_I4>(kAdminPrintFlags,
                                                                                 "PrintFlags"),
    afx::dispProperty<&ImgAdmin::GetImage, &ImgAdmin::SetImage, VT_BSTR>(kAdminImage, "Image"),
    afx::dispPropertyGet<&ImgAdmin::GetStatus, VT_I4>(kAdminStatus, "StatusCode"),
    afx::dispPropertyGet<&ImgAdmin::GetPageCount, VT_I4>(kAdminPageCount, "PageCount"),
    afx::dispProperty<&ImgAdmin::GetCopies, &ImgAdmin::SetCopies, VT_I4>(kAdminPrintCopies,
                                                                         "PrintNumCopies"),
    afx::dispProperty<&ImgAdmin::GetPrintRange, &ImgAdmin::SetPrintRange, VT_I4>(
        kAdminPrintRange, "PrintRangeOption"),
    afx::dispProperty<&ImgAdmin::GetOption16, &ImgAdmin::SetOption16, VT_I4>(kAdminPrintOption16,
                                                                             "PrintOutputFormat"),
    afx::dispProperty<&ImgAdmin::GetOption26, &ImgAdmin::SetOption26, VT_I4>(kAdminPrintOption26,
                                                                             "PrintAnnotations"),
    afx::dispProperty<&ImgAdmin::GetOption27, &ImgAdmin::SetOption27, VT_BOOL>(kAdminPrintOption27,
                                                                               "PrintToFit"),
    afx::dispProperty<&ImgAdmin::GetEndPage, &ImgAdmin::SetEndPage, VT_I4>(kAdminPrintEndPage,
                                                                           "PrintEndPage"),
    afx::dispProperty<&ImgAdmin::GetStartPage, &ImgAdmin::SetStartPage, VT_I4>(kAdminPrintStartPage,
                                                                               "PrintStartPage"),
    afx::dispMethod<&ImgAdmin::TempFileName, VT_BSTR, VT_BSTR, VT_BSTR, VT_BSTR>(kAdminTempName,
                                                                                 "GetUniqueName"),
    afx::dispMethod<&ImgAdmin::ShowPrintDialog, VT_EMPTY, VT_I4>(kAdminShowPrintDialog,
                                                                 "ShowPrintDialog"),
    afx::dispMethod<&ImgAdmin::DeletePages, VT_EMPTY, VT_I4, VT_I4>(kAdminDeletePages,
                                                                    "DeletePages"),
    afx::dispMethod<&ImgAdmin::InsertPages, VT_EMPTY, VT_BSTR, VT_I4, VT_I4, VT_I4>(
        kAdminInsertPages, "Insert"),
};

std::span<const afx::DispatchEntry> ImgAdmin::GetDispatchMap() const {
    return kDispatch;
}

// Invisible at run time: its window, when a site makes one, is never shown.
BOOL ImgAdmin::PreCreateWindow(CREATESTRUCTA& cs) {
    cs.style &= ~static_cast<LONG>(WS_VISIBLE);
    return TRUE;
}

// The page count is read just to prove that the file can be used. A failure raises before image_
// is assigned, so the former file stays set. Null and "" both clear the image without touching a
// file.
void ImgAdmin::SetImage(const char* path) {
    const std::string p = path != nullptr ? path : "";
    if (!p.empty()) {
        int32_t count = 0;
        Status s = pageCountOf(p, &count);
        if (!s.ok()) raise(s);
    }
    image_ = p;
}

void ImgAdmin::needImage(const char* what) {
    if (image_.empty()) raise(failure(ZP_ERR_BAD_FILE, std::string(what) + ": no image file set"));
}

// Counted from the file at each call and not cached, so the value is right after DeletePages or
// InsertPages has replaced the file.
LONG ImgAdmin::GetPageCount() {
    if (image_.empty()) return 0;
    int32_t count = 0;
    Status s = pageCountOf(image_, &count);
    if (!s.ok()) raise(s);
    return count;
}

std::string ImgAdmin::TempFileName(const char* folder, const char* prefix, const char* extension) {
    std::string name;
    Status s = uniqueFileName(folder, prefix, extension, &name);
    if (!s.ok()) raise(s);
    return name;
}

// The range is checked in deletePages against the file as it is now. image_ stays as it is,
// because the changed file takes over the same name.
void ImgAdmin::DeletePages(LONG first, LONG count) {
    needImage("Cannot delete pages");
    Status s = deletePages(image_, first, count);
    if (!s.ok()) raise(s);
}

void ImgAdmin::InsertPages(const char* source, LONG first, LONG position, LONG count) {
    needImage("Cannot insert pages");
    Status s = insertPages(image_, source, first, position, count);
    if (!s.ok()) raise(s);
}

namespace {

// Reads a string at a byte offset inside a DEVNAMES block. An offset at or past the end gives an
// empty string, and strnlen stops at the end of the block if no terminator comes first.
std::string textAt(const char* block, size_t size, WORD offset) {
    if (offset >= size) return {};
    const char* start = block + offset;
    return std::string(start, strnlen(start, size - offset));
}

}  // namespace

// Fills the dialog from the control's properties, and after OK writes the result back to them and
// to the shared choice. On cancel or a dialog error both keep their old values and only status_
// changes.
void ImgAdmin::ShowPrintDialog(LONG owner) {
    PrintChoice& choice = sharedPrintChoice();
    int32_t pages = 0;
    if (!image_.empty()) {
        Status s = pageCountOf(image_, &pages);
        if (!s.ok()) {
            status_ = s.code;
            raise(s);
        }
    }
    // The dialog's page fields are 16-bit: a file of 70000 pages is offered as 1 to 65535. Without
    // an image, or with a count of 0, the limit is 1.
    const WORD maxPage = static_cast<WORD>(std::clamp<int32_t>(pages > 0 ? pages : 1, 1, 0xFFFF));
    PRINTDLGA pd{};
    pd.lStructSize = sizeof pd;
    pd.hwndOwner = HWND(static_cast<uint32_t>(owner));
    // The range bits are removed because printRange_ alone decides them. The PD_RETURN... flags
    // would hand back a device context that nothing here frees or skip the dialog, and the hook
    // flags need procedures that pd does not supply.
    pd.Flags = static_cast<DWORD>(printFlags_) &
               ~(PD_RETURNDC | PD_RETURNIC | PD_RETURNDEFAULT | PD_ENABLEPRINTHOOK |
                 PD_ENABLESETUPHOOK | PD_PAGENUMS | PD_SELECTION);
    if (printRange_ == 2) pd.Flags |= PD_PAGENUMS;
    if (printRange_ == 1) pd.Flags |= PD_SELECTION;
    pd.nMinPage = 1;
    pd.nMaxPage = maxPage;
    // Both ends must lie within nMinPage and nMaxPage, and the end may not precede the start. For
    // 10 pages, a start of 12 and an end of 3 become 10 and 10.
    pd.nFromPage = static_cast<WORD>(std::clamp<LONG>(startPage_, 1, maxPage));
    pd.nToPage = static_cast<WORD>(std::clamp<LONG>(endPage_, pd.nFromPage, maxPage));
    pd.nCopies = static_cast<WORD>(std::clamp<LONG>(copies_, 1, 9999));
    if (!PrintDlgA(&pd)) {
        // CommDlgExtendedError is 0 when the user cancelled, which becomes 32755; any other value
        // is stored as the status itself. No exception is raised for either.
        const DWORD error = CommDlgExtendedError();
        status_ = error == 0 ? kAdminCancelled : static_cast<LONG>(error);
        return;
    }
    status_ = 0;
    printRange_ = (pd.Flags & PD_PAGENUMS) != 0 ? 2 : (pd.Flags & PD_SELECTION) != 0 ? 1 : 0;
    startPage_ = pd.nFromPage;
    endPage_ = pd.nToPage;
    copies_ = pd.nCopies;

    // Collected in a local object and moved into the shared one at the end, so the other controls
    // never find a half-filled choice.
    PrintChoice next;
    next.chosen = true;
    // PrintDlgA allocated both global blocks and leaves them to the caller, so their contents are
    // copied out before they are freed.
    if (pd.hDevNames) {
        const size_t size = GlobalSize(pd.hDevNames);
        if (const char* block = static_cast<const char*>(GlobalLock(pd.hDevNames));
            block != nullptr && size >= sizeof(DEVNAMES)) {
            DEVNAMES names;
            std::memcpy(&names, block, sizeof names);
            next.driver = textAt(block, size, names.wDriverOffset);
            next.device = textAt(block, size, names.wDeviceOffset);
            next.port = textAt(block, size, names.wOutputOffset);
            GlobalUnlock(pd.hDevNames);
        }
        GlobalFree(pd.hDevNames);
    }
    if (pd.hDevMode) {
        const size_t size = GlobalSize(pd.hDevMode);
        if (const auto* block = static_cast<const uint8_t*>(GlobalLock(pd.hDevMode))) {
            // The whole block is kept, not just sizeof(DEVMODE), because a driver may append
            // private data to the structure.
            next.devMode.assign(block, block + size);
            GlobalUnlock(pd.hDevMode);
        }
        GlobalFree(pd.hDevMode);
    }
    next.range = printRange_;
    next.firstPage = startPage_;
    next.lastPage = endPage_;
    next.copies = copies_;
    choice = std::move(next);
}

}  // namespace imgctl
