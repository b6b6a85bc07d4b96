// The framework's common dialogs over the common-dialog layer.
#include <afx/commdlg.h>
#include <win/memory.h>
#include <win/msgbox.h>

#include <cstring>

namespace afx {

using namespace win;

namespace {
HWND ownerOf(Wnd* parent) {
    return parent ? parent->GetSafeHwnd() : HWND{};
}
}  // namespace

// ---- FileDialog ----

FileDialog::FileDialog(BOOL openFileDialog, LPCSTR defExt, LPCSTR fileName, DWORD flags,
                       LPCSTR filter, Wnd* parent)
    : open_(openFileDialog), file_(4096, '\0') {
    if (filter) {
        // "|" separates the pairs; the layer wants NULs and a final NUL.
        filter_ = filter;
        // "Text|*.txt" becomes "Text", NUL, "*.txt"; the NUL pushed below and the one c_str()
        // supplies then form the double NUL that ends the list.
        for (char& c : filter_)
            if (c == '|') c = '\0';
        filter_.push_back('\0');
    }
    if (defExt) defExt_ = defExt;
    // The buffer starts as all NULs and at most size - 1 characters are copied, so a long name is
    // cut but still terminated.
    if (fileName) std::strncpy(file_.data(), fileName, file_.size() - 1);
    m_ofn.lStructSize = sizeof m_ofn;
    m_ofn.hwndOwner = ownerOf(parent);
    // m_ofn points into filter_, file_ and defExt_, so these strings must not be reassigned or
    // resized while the dialog may still use the structure.
    m_ofn.lpstrFilter = filter ? filter_.c_str() : nullptr;
    m_ofn.nFilterIndex = 1;
    m_ofn.lpstrFile = file_.data();
    m_ofn.nMaxFile = DWORD(file_.size());
    m_ofn.lpstrDefExt = defExt ? defExt_.c_str() : nullptr;
    m_ofn.Flags = flags | OFN_EXPLORER;
}

// IDCANCEL covers a failed call as well as a cancelled dialog. The chosen path is left in file_,
// where the getters read it through m_ofn.
INT_PTR FileDialog::DoModal() {
    BOOL ok = open_ ? GetOpenFileNameA(&m_ofn) : GetSaveFileNameA(&m_ofn);
    return ok ? IDOK : IDCANCEL;
}

std::string FileDialog::GetPathName() const {
    const char* file = m_ofn.lpstrFile;
    if (!file) return std::string();
    std::string first = file;
    // A multiple selection: the folder, then the names.
    if (m_ofn.nFileOffset > first.size()) {
        // With "/tmp", NUL, "a.txt" in the buffer, first has 4 characters and nFileOffset is 5, so
        // the name starts at file + 5 and the result is "/tmp/a.txt". Only the first selected name
        // is returned. For a single file the offset lies inside first, and this branch is skipped.
        const char* name = file + first.size() + 1;
        return first + "/" + name;
    }
    return first;
}

std::string FileDialog::GetFileName() const {
    std::string path = GetPathName();
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Only the part after the last dot counts: "a.tar.gz" gives "gz". A name without a dot gives an
// empty string.
std::string FileDialog::GetFileExt() const {
    std::string name = GetFileName();
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// ---- PrintDialog ----

PrintDialog::PrintDialog(BOOL printSetupOnly, DWORD flags, Wnd* parent) {
    m_pd.lStructSize = sizeof m_pd;
    m_pd.hwndOwner = ownerOf(parent);
    m_pd.Flags = flags | (printSetupOnly ? PD_PRINTSETUP : 0);
    m_pd.nCopies = 1;
    m_pd.nFromPage = m_pd.nToPage = m_pd.nMinPage = m_pd.nMaxPage = 1;
}

PrintDialog::~PrintDialog() {
    unlockDevMode();
}

// Drops the lock taken by GetDevMode and forgets the pointer. Calling it with nothing locked is
// harmless, so the destructor and both dialog calls use it unconditionally.
void PrintDialog::unlockDevMode() {
    if (devMode_) GlobalUnlock(locked_);
    devMode_ = nullptr;
    locked_ = HGLOBAL{};
}

INT_PTR PrintDialog::DoModal() {
    // The dialog may resize or replace the hDevMode block, so no lock may be held across the call.
    // A pointer obtained earlier from GetDevMode is invalid from here on.
    unlockDevMode();
    return PrintDlgA(&m_pd) ? IDOK : IDCANCEL;
}

BOOL PrintDialog::GetDefaults() {
    unlockDevMode();
    // PD_RETURNDEFAULT fetches the default printer without showing a dialog, and the two cleared
    // flags keep the call from creating a device context. The saved flags go back afterwards, so a
    // later DoModal shows its dialog as configured.
    const DWORD flags = m_pd.Flags;
    m_pd.Flags |= PD_RETURNDEFAULT;
    m_pd.Flags &= ~(PD_RETURNDC | PD_RETURNIC);
    BOOL ok = PrintDlgA(&m_pd);
    m_pd.Flags = flags;
    return ok;
}

// Picks one of the three strings packed behind the DEVNAMES header: 0 is the driver, 1 the device,
// any other value the output port. No names block, or one that cannot be locked, gives an empty
// string.
std::string PrintDialog::name(int which) const {
    if (!m_pd.hDevNames) return std::string();
    const SIZE_T size = GlobalSize(m_pd.hDevNames);
    auto* block = static_cast<const char*>(GlobalLock(m_pd.hDevNames));
    if (!block) return std::string();
    std::string out;
    if (size >= sizeof(DEVNAMES)) {
        DEVNAMES head;
        std::memcpy(&head, block, sizeof head);
        WORD offset = which == 0   ? head.wDriverOffset
                      : which == 1 ? head.wDeviceOffset
                                   : head.wOutputOffset;
        // The offset counts from the start of the block. The search for the NUL stops at the
        // block's end, so an offset out of range or an unterminated string yields an empty result
        // instead of a read past the memory.
        if (offset < size) {
            const void* end = std::memchr(block + offset, 0, size - offset);
            if (end) out.assign(block + offset, static_cast<const char*>(end));
        }
    }
    GlobalUnlock(m_pd.hDevNames);
    return out;
}

std::string PrintDialog::GetDriverName() const {
    return name(0);
}
std::string PrintDialog::GetDeviceName() const {
    return name(1);
}
std::string PrintDialog::GetPortName() const {
    return name(2);
}

// Locks the block once and hands out the same pointer until the handle changes. The pointer
// belongs to the dialog object: it is valid until the next DoModal or GetDefaults, or until the
// object is destroyed.
DEVMODEA* PrintDialog::GetDevMode() {
    if (devMode_ && locked_ == m_pd.hDevMode) return devMode_;
    unlockDevMode();
    if (!m_pd.hDevMode) return nullptr;
    devMode_ = static_cast<DEVMODEA*>(GlobalLock(m_pd.hDevMode));
    if (devMode_) locked_ = m_pd.hDevMode;
    return devMode_;
}

int PrintDialog::GetCopies() {
    // With this flag the copy count is kept in the device mode rather than in nCopies. If that
    // block is absent or cannot be locked, one copy is assumed.
    if (m_pd.Flags & PD_USEDEVMODECOPIES) {
        const DEVMODEA* mode = GetDevMode();
        return mode ? mode->dmCopies : 1;
    }
    return m_pd.nCopies;
}

BOOL PrintDialog::PrintCollate() const {
    return (m_pd.Flags & PD_COLLATE) != 0;
}
BOOL PrintDialog::PrintRange() const {
    return (m_pd.Flags & PD_PAGENUMS) != 0;
}
BOOL PrintDialog::PrintSelection() const {
    return (m_pd.Flags & PD_SELECTION) != 0;
}
BOOL PrintDialog::PrintAll() const {
    return !PrintRange() && !PrintSelection();
}
// The page numbers mean something only when a page range was chosen; otherwise -1 is returned, as
// in GetToPage.
int PrintDialog::GetFromPage() const {
    return PrintRange() ? m_pd.nFromPage : -1;
}
int PrintDialog::GetToPage() const {
    return PrintRange() ? m_pd.nToPage : -1;
}

// ---- ColorDialog ----

COLORREF* ColorDialog::GetSavedCustomColors() {
    // One array serves every ColorDialog in the module. Custom colours picked in one dialog
    // therefore reappear in the next, and a change made through the returned pointer affects them
    // all.
    static COLORREF saved[16] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
                                 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
                                 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
    return saved;
}

ColorDialog::ColorDialog(COLORREF initial, DWORD flags, Wnd* parent) {
    m_cc.lStructSize = sizeof m_cc;
    m_cc.hwndOwner = ownerOf(parent);
    m_cc.rgbResult = initial;
    m_cc.lpCustColors = GetSavedCustomColors();
    // Black is the dialog's own starting colour, so a zero initial value needs no CC_RGBINIT.
    m_cc.Flags = flags | (initial != 0 ? CC_RGBINIT : 0);
}

INT_PTR ColorDialog::DoModal() {
    return ChooseColorA(&m_cc) ? IDOK : IDCANCEL;
}

// ---- FontDialog ----

FontDialog::FontDialog(const LOGFONTA* initial, DWORD flags, HDC printer, Wnd* parent) {
    if (initial) m_lf = *initial;
    m_cf.lStructSize = sizeof m_cf;
    m_cf.hwndOwner = ownerOf(parent);
    m_cf.hDC = printer;
    // The dialog reads and writes m_lf directly, so the choice is there once DoModal returns.
    // Without an initial font the structure is not offered as the starting selection.
    m_cf.lpLogFont = &m_lf;
    m_cf.Flags = flags | (initial ? CF_INITTOLOGFONTSTRUCT : 0);
    if (printer) m_cf.Flags |= CF_PRINTERFONTS;
}

INT_PTR FontDialog::DoModal() {
    return ChooseFontA(&m_cf) ? IDOK : IDCANCEL;
}

std::string FontDialog::GetFaceName() const {
    // The length is bounded by the array size, so a face name that fills the array without a NUL
    // is still read correctly.
    return std::string(m_lf.lfFaceName, strnlen(m_lf.lfFaceName, LF_FACESIZE));
}

}  // namespace afx
