// OpenDocument: the one road by which a file becomes a document in a tab.
#include "workspace/opendoc.h"

#include <forms/controlarray.h>
#include <forms/runtime.h>
#include <pagewrap/korvanta.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "ctlcalls.h"
#include "frmImaging.h"
#include "frmImaging_tabs.h"
#include "frmMKP.h"
#include "frmSplash.h"
#include "helpers.h"
#include "langtext.h"
#include "later_calls.h"
#include "settings.h"
#include "workspace/doctable.h"
#include "workspace/odmareg.h"
#include "workspace/opendialog.h"
#include "workspace/sidecar.h"

namespace qvimage {

using namespace win::forms;

namespace {

// Turns a path, a managed document's identifier or a new scan into a document in a tab, or shows
// the file again in the current tab. OpenDocument resolves the identifier, checks the type, has a
// missing file scanned, claims a slot, makes its controls, counts the pages and shows one, in that
// order. Up to the claim a failing step simply returns; after it, OpenFailed or a control's Error
// leads to abandon, which takes the controls and the tab away. The slot's DocumentRecord is filled
// before the controls are made, because the later steps read the type, handles and page from it.
constexpr int kHourglass = 11;
constexpr int kFileCannotOpen = 11;
constexpr int kHiddenLock = 99;

// The default pointer again on every way out.
struct Hourglass {
    Hourglass() { Screen.SetMousePointer(kHourglass); }
    ~Hourglass() { Screen.SetMousePointer(0); }
};

// A failed page read or control load after the tab was made.
struct OpenFailed {};

bool isOneOf(const std::string& type, std::initializer_list<const char*> types) {
    return std::any_of(types.begin(), types.end(), [&](const char* t) { return type == t; });
}

std::string upper(std::string text) {
    // The cast to unsigned char matters: toupper is undefined for negative values other than EOF,
    // which bytes above 127 become where char is signed.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The file's length, -1 when it does not exist.
long long fileLength(const std::string& path) {
    struct stat st {};
    // A missing file gives -1 and an empty one 0; createMissing picks its message and its question
    // by that difference.
    if (::stat(path.c_str(), &st) != 0) return -1;
    return static_cast<long long>(st.st_size);
}

// The read-only mark of a file: no write permission bit at all.
int16_t readOnlyAttribute(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    // One write bit for anybody is enough to count as writable. Whether this user may write shows
    // only when the file is opened, and openWrapperPage then falls back to reading.
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ? -1 : 0;
}

// A writable copy of a text for the document-management calls.
std::vector<char> buffer(const std::string& text = {}) {
    std::vector<char> b(win::ODM_DOCID_MAX + 1, '\0');
    // At most ODM_DOCID_MAX characters go into a buffer one longer, so a closing NUL remains even
    // for an overlong text.
    std::copy_n(text.begin(), std::min(text.size(), size_t(win::ODM_DOCID_MAX)), b.begin());
    return b;
}

void releaseOdma(const std::string& id) {
    // Plain files have an empty identifier, so callers may release without asking which kind they
    // hold.
    if (id.empty()) return;
    std::vector<char> docId = buffer(id);
    win::ODMCloseDoc(OdmaSession(), docId.data(), 0, 0, nullptr, 0);
}

Variant call(ControlArray<HostedControl>* array, int slot, int id, int kind,
             std::initializer_list<Variant> args = {}) {
    return CallControl((*array)(slot), id, kind, args);
}

// The hosted control of the slot is there with its component.
void need(ControlArray<HostedControl>* array, int slot) {
    if (!(*array)(slot).Object()) throw OpenFailed{};
}

// Borrows the one ImgAdmin control to count a file's pages: it sets the file, reads the count and
// clears the file again. The clearing comes before the range check, so a refused count does not
// leave the file set. The check itself keeps the cast to 16 bits from changing the number.
int16_t adminPageCount(const std::string& path) {
    HostedControl& admin = *frmImaging.ImgAdmin;
    if (!admin.Object()) throw OpenFailed{};
    CallControl(admin, kAdminImage, vbLet, {path});
    const long count = CallControl(admin, kAdminPageCount, vbGet).ToLong();
    CallControl(admin, kAdminImage, vbLet, {""});
    if (count < 1 || count > 32767) throw OpenFailed{};
    return static_cast<int16_t>(count);
}

void loadElement(ControlArrayBase* array, int slot) {
    // An element that is already there is kept, so a second call for the same slot does no harm.
    if (!array->Exists(slot)) Load(*array, slot);
}
void unloadElement(ControlArrayBase* array, int slot) {
    // Element 0 is left alone: it carries the settings that SetUpPageViews makes, and documents
    // start at slot 1.
    if (slot > 0 && array->Exists(slot)) Unload(*array, slot);
}

// Step 2: a document manager's identifier in the path; false stops the open.
bool takeIdentifier(std::string& path, std::string& id) {
    // Only the search uses the upper-cased copy. It has the same length as path, so a position
    // found in it holds for path too, which keeps its own case.
    const std::string up = upper(path);
    if (up.rfind("::ODMA", 0) == 0) {
        if (!RegisterOdma()) return false;
        id = path;
        std::vector<char> docId = buffer(id), location = buffer();
        int status =
            win::ODMOpenDoc(OdmaSession(), win::ODM_MODIFYMODE, docId.data(), location.data());
        // When changing the document is refused, the user may still open it for viewing. The
        // location buffer is made afresh so that nothing from the first call is left in it.
        if (status == win::ODM_E_ACCESS) {
            if (MsgBox(LoadLangString(1007), vbYesNo + vbQuestion, LoadLangString(905)) != vbYes)
                return false;
            location = buffer();
            status =
                win::ODMOpenDoc(OdmaSession(), win::ODM_VIEWMODE, docId.data(), location.data());
        }
        if (status != win::ODM_SUCCESS) return false;
        // From here on path names the file the manager supplied, while id keeps the identifier for
        // the tab texts and the release.
        path = TrimAtNul(std::string(location.data(), location.size()));
        return true;
    }
    const size_t k = up.find("::ODMA");
    if (k == std::string::npos) return true;
    if (!RegisterOdma()) return false;
    id = path.substr(k);
    // Drops the one character between file and identifier: in "/a.tif|::ODMA..." k is 7 and path
    // becomes the first 6 characters. k is at least 1 here, since an identifier at the very start
    // was handled above.
    path = path.substr(0, k - 1);
    return true;
}

// Step 3: a type the program cannot show.
void refuseType(const std::string& path, const std::string& id) {
    if (!id.empty()) {
        // The document is released before the question, so it is no longer held here if the user
        // then has the manager activate it.
        releaseOdma(id);
        const std::string text = id + LoadLangString(1014) + "\r\n" + LoadLangString(1015) +
                                 "\r\n" + LoadLangString(1005);
        if (MsgBox(text, vbOKCancel + vbExclamation, LoadLangString(903)) == vbOK) {
            std::vector<char> docId = buffer(id);
            win::ODMActivate(OdmaSession(), 5, docId.data());
        }
        return;
    }
    MsgBox("'" + path + "'" + LoadLangString(1010), vbExclamation, LoadLangString(907));
}

bool creatableByScanning(const std::string& type) {
    // Without a scanner no type qualifies. TIF and BMP then do in every scan mode, the others in
    // one particular mode only.
    if (!Settings.ScannerPresent) return false;
    if (type == "TIF" || type == "BMP") return true;
    if (isOneOf(type, {"JPG", "PCX", "DCX", "ZWF"})) return Settings.ScanMode == 1;
    if (type == "AWD") return Settings.ScanMode == 2;
    return false;
}

// Step 4: a missing or empty file; true when scanning made it.
bool createMissing(std::string& path, std::string& type, long long length, const std::string& id,
                   int16_t& tabIndex, int16_t replace, int16_t createWithoutAsking) {
    UnloadSplash();
    if (!creatableByScanning(type)) {
        if (createWithoutAsking)
            MsgBox(LoadLangString(1008), vbExclamation, LoadLangString(906));
        else if (length < 0)
            MsgBox(LoadLangString(1022) + path, vbExclamation, LoadLangString(923));
        else
            MsgBox(LoadLangString(1012) + path, vbExclamation, LoadLangString(924));
        releaseOdma(id);
        return false;
    }
    bool yes = true;
    // The question is asked for a missing file only; an empty one goes straight to the scan
    // dialog.
    if (length < 0 && !createWithoutAsking)
        yes =
            MsgBox(path + LoadLangString(1011), vbYesNo + vbQuestion, LoadLangString(915)) == vbYes;
    if (yes && ShowScanDialog(path, 1, id.empty() ? -1 : 0, 1)) {
        // The type is read again from the path after the dialog, as the caller goes on with both.
        type = GetFileType(path);
        return true;
    }
    // In replace mode a declined or failed scan also closes the document in the tab. The return
    // above, for types that cannot be scanned, leaves it open.
    if (replace) {
        int16_t unload = -1, ask = 0, release = -1;
        CloseDocument(tabIndex, unload, ask, release);
    }
    releaseOdma(id);
    return false;
}

// Step 5: the controls of the slot by type.
void createControls(int slot, DocumentRecord& d, const std::string& path) {
    FrmImaging& f = frmImaging;
    const std::string& type = d.FileType;
    if (type == "TIF" || type == "AWD") {
        d.ReadOnly = readOnlyAttribute(path);
        loadElement(f.ImgEdit, slot);
        loadElement(f.ImgThumb, slot);
        need(f.ImgEdit, slot);
        call(f.ImgEdit, slot, kImgEditProperty17, vbLet, {4});
    } else if (type == "DSQ") {
        // DSQ documents, like GIF below, are marked read-only whatever the file's permissions say.
        d.ReadOnly = -1;
        loadElement(f.DsqEdit, slot);
        loadElement(f.DsqThumb, slot);
        LayoutDocumentView(static_cast<int16_t>(slot));
        ArrangeDsqView(static_cast<int16_t>(slot));
    } else {
        d.ReadOnly = type == "GIF" ? int16_t(-1) : readOnlyAttribute(path);
        loadElement(f.picEdit, slot);
        loadElement(f.picHScroll, slot);
        loadElement(f.picVScroll, slot);
        // These two are the box-drawn types that can have several pages, so they get a thumbnail
        // control as well.
        if (type == "ZWF" || type == "DCX") loadElement(f.ImgThumb, slot);
        SetMkp(slot, kMkpMode, int16_t(2));
        SetMkp(slot, kMkpHwndRedline, long((*f.picEdit)(slot).hWnd().value));
    }
}

int16_t pageCount(int slot, const DocumentRecord& d, const std::string& path) {
    const std::string& type = d.FileType;
    // These types count as one page without opening the file. DSQ is asked through its own viewer,
    // after the file is loaded there, and the rest through ImgAdmin.
    if (isOneOf(type, {"BMP", "JPG", "PCX", "GIF"})) return 1;
    if (type != "DSQ") return adminPageCount(path);
    FrmImaging& f = frmImaging;
    need(f.DsqEdit, slot);
    for (bool visible : {true, false}) {
        (*f.DsqEdit)(slot).SetVisible(visible);
        (*f.DsqThumb)(slot).SetVisible(visible);
    }
    call(f.DsqEdit, slot, kDsqOpenFile, vbMethod, {path});
    const long count = call(f.DsqEdit, slot, kDsqPageCount, vbMethod).ToLong();
    if (count < 1) throw OpenFailed{};
    return static_cast<int16_t>(count);
}

// Step 7 for the wrapper types: the file, the page and the annotation layer.
void openWrapperPage(int slot, DocumentRecord& d, const std::string& path, int16_t replace) {
    frmImaging.Refresh();
    int32_t result = OpenZPFile(path.c_str(), &d.FileHandle, d.ReadOnly ? 1 : 3, -1, 0);
    // A file that cannot be opened for writing is tried once more for reading. The record is
    // marked first, so the document counts as read-only afterwards.
    if (result == kFileCannotOpen && !d.ReadOnly) {
        d.ReadOnly = -1;
        result = OpenZPFile(path.c_str(), &d.FileHandle, 1, -1, 0);
    }
    if (result != 0) throw OpenFailed{};
    d.PageInfo = TyPageInfo{};
    // The structure carries its own size, which is filled in before the library call and after the
    // clearing that would wipe it.
    d.PageInfo.size = sizeof(TyPageInfo);
    if (FileGetPageInfo(d.FileHandle, d.CurrentPage, &d.PageInfo) != 0) throw OpenFailed{};
    // OpenDocument ends a replace of these two types with GoToPage, so the page and annotations
    // are not read here; file handle and page information are already fresh.
    if (replace && (d.FileType == "ZWF" || d.FileType == "DCX")) return;
    if (FileReadPage(d.FileHandle, d.CurrentPage, &d.PageHandle) != 0) throw OpenFailed{};
    d.AnnotationCount = 0;
    SetMkp(slot, kMkpOpen, SidecarToRead(path, d.FileType));
    // When the annotation file did not open, the layer is set up empty: the window is detached,
    // the mode set and the window attached again, in that order.
    if (MkpErrCode(slot) < 0) {
        const long window = long((*frmImaging.picEdit)(slot).hWnd().value);
        SetMkp(slot, kMkpHwndRedline, 0L);
        SetMkp(slot, kMkpMode, int16_t(2));
        SetMkp(slot, kMkpHwndRedline, window);
    } else {
        SetMkp(slot, kMkpLayerHide, int16_t(kHiddenLock));
        SetMkp(slot, kMkpEnumerate, true);
    }
}

void showFirstPage(int slot, DocumentRecord& d, const std::string& path, int16_t replace) {
    FrmImaging& f = frmImaging;
    const std::string& type = d.FileType;
    if (type == "TIF" || type == "AWD") {
        call(f.ImgThumb, slot, kThumbImage, vbLet, {path});
        call(f.ImgEdit, slot, kImgEditImage, vbLet, {path});
        call(f.ImgThumb, slot, kThumbSelected, vbLet, {d.CurrentPage, true});
        call(f.ImgEdit, slot, kImgEditPage, vbLet, {d.CurrentPage});
        call(f.ImgEdit, slot, kImgEditDisplay, vbMethod);
        return;
    }
    if (type == "DSQ") {
        // The viewer counts pages from 0 and the record from 1, so page 1 is sent as 0.
        call(f.DsqEdit, slot, kDsqCurrentPage, vbLet, {int16_t(d.CurrentPage - 1)});
        return;
    }
    if (type == "ZWF" || type == "DCX") {
        call(f.ImgThumb, slot, kThumbImage, vbLet, {path});
        call(f.ImgThumb, slot, kThumbSelected, vbLet, {d.CurrentPage, true});
    } else {
        // Single-page types are put on page 1 whatever page was asked for.
        d.CurrentPage = 1;
    }
    openWrapperPage(slot, d, path, replace);
}

// The failure road: the slot's controls and file go, then its tab.
void abandon(int slot, DocumentRecord& d, int tabIndex, const std::string& path,
             const std::string& id) {
    MsgBox(LoadLangString(1012) + path, vbOKOnly, LoadLangString(931));
    FrmImaging& f = frmImaging;
    // An Error in the clean-up ends only this block; the release and the removal of the tab below
    // still run.
    try {
        const std::string& type = d.FileType;
        if (type == "TIF" || type == "AWD") {
            unloadElement(f.ImgThumb, slot);
            unloadElement(f.ImgEdit, slot);
        } else if (type == "DSQ") {
            unloadElement(f.DsqEdit, slot);
            unloadElement(f.DsqThumb, slot);
        } else {
            // The handles of a new record start at 0, so a value other than 0 means that opening
            // got that far.
            if (d.FileHandle != 0) CloseZPFile(d.FileHandle);
            if (d.PageHandle != 0) DeletePage(&d.PageHandle);
            if (type == "ZWF" || type == "DCX") unloadElement(f.ImgThumb, slot);
            unloadElement(f.picEdit, slot);
            unloadElement(f.picHScroll, slot);
            unloadElement(f.picVScroll, slot);
            SetMkp(slot, kMkpHwndRedline, 0L);
        }
    } catch (const Error&) {
        // Further errors are ignored on this road.
    }
    releaseOdma(id);
    RemoveDocumentTab(static_cast<int16_t>(tabIndex), static_cast<int16_t>(slot));
}

void initialiseRecord(DocumentRecord& d, const std::string& path, const std::string& type,
                      const std::string& id) {
    // A slot can have held another document, so its old state is reset here. The handles are
    // overwritten, not released; whoever emptied the slot must have closed them. ReadOnly,
    // PageCount, DisplayMode and CurrentPage are set by later steps.
    d.InUse = -1;
    SplitPath(path, d.Directory, d.FileName);
    d.FileType = type;
    d.OdmaDocId = id;
    d.FitMode = Settings.FitTo;
    d.ToolState = 100;
    d.HasSelection = 0;
    d.AnnotationSelected = 0;
    d.Modified = 0;
    d.SegmentNumber = 1;
    d.UndoPageHandle = 0;
    d.RedoPageHandle = 0;
    d.Zoom = 0;
    d.AnnotationCount = 0;
    d.FileHandle = 0;
    d.PageHandle = 0;
    d.PageInfo = TyPageInfo{};
}

}  // namespace

void OpenDocument(std::string& path, int16_t page, int16_t tabIndex, int16_t replace,
                  int16_t keepSelection, int16_t createWithoutAsking) {
    Hourglass hourglass;
    FrmImaging& f = frmImaging;
    Tabs& tabs = f.TabStrip->Tabs();
    // Replacing needs no new tab, so it is allowed with all 15 in use.
    if (!replace && tabs.Count() >= kMaxDocuments) {
        MsgBox(LoadLangString(1006), vbInformation, LoadLangString(904));
        return;
    }
    std::string id;
    if (!takeIdentifier(path, id)) return;
    std::string type = GetFileType(path);
    if (!isOneOf(type, {"TIF", "BMP", "AWD", "JPG", "PCX", "DCX", "DSQ", "ZWF", "GIF"})) {
        refuseType(path, id);
        return;
    }
    const long long length = fileLength(path);
    // Covers both a missing file (-1) and an empty one (0); opening goes on only if a scan filled
    // it.
    if (length < 1 &&
        !createMissing(path, type, length, id, tabIndex, replace, createWithoutAsking))
        return;

    int slot = CurrentDocument;
    Tab* tab = nullptr;
    if (!replace) {
        slot = NewDocumentSlot();
        // With nothing open the strip still has its first tab, which is taken over instead of
        // adding a second.
        if (CurrentDocument == 0) {
            tab = &tabs.Item(1);
        } else {
            // Index 0 means after the last tab, and a larger one is held to that place: with 3
            // tabs open, both 0 and 9 give 4.
            const int position = tabIndex == 0 ? tabs.Count() + 1 : tabIndex;
            tab = &tabs.Add(std::min(position, tabs.Count() + 1));
        }
        DocumentRecord& fresh = DocumentTable.at(static_cast<size_t>(slot));
        initialiseRecord(fresh, path, type, id);
        // The tag ties the tab to its record, since a tab's position and its slot number can
        // differ.
        tab->SetTag(std::to_string(slot));
        tab->SetKey(DocumentTabKey(slot));
    } else {
        // The record is not filled anew in this case, so the file must be of the type the record
        // already holds.
        tab = &f.TabStrip->SelectedItem();
    }
    DocumentRecord& d = DocumentTable.at(static_cast<size_t>(slot));
    try {
        if (!replace) {
            createControls(slot, d, path);
            d.PageCount = pageCount(slot, d, path);
            d.DisplayMode = d.PageCount > 1 ? Settings.DisplayFormat : int16_t(1);
        } else if (isOneOf(type, {"TIF", "ZWF", "DCX"})) {
            d.PageCount = adminPageCount(path);
        }
        tab->SetCaption(DocumentTabCaption(slot));
        tab->SetToolTipText(DocumentTabToolTip(slot));
        // With 5 pages, a request for page 0 or 7 shows page 5.
        d.CurrentPage = (page == 0 || page > d.PageCount) ? d.PageCount : page;
        showFirstPage(slot, d, path, replace);
    } catch (const OpenFailed&) {
        abandon(slot, d, tab->Index(), path, id);
        return;
    } catch (const Error&) {
        abandon(slot, d, tab->Index(), path, id);
        return;
    }

    if (replace) {
        if (isOneOf(type, {"ZWF", "TIF", "DCX"})) {
            int16_t shown = d.CurrentPage;
            GoToPage(shown);
        } else
            ActivateTab();
    } else if (!keepSelection) {
        tab->SetSelected(true);
        // If selecting the tab did not make this slot current, the tab is activated directly.
        if (CurrentDocument != slot) ActivateTab();
        if (f.EditContainer->Visible())
            f.EditContainer->SetFocus();
        else
            f.ThumbContainer->SetFocus();
    }
}

}  // namespace qvimage
