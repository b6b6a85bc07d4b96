// The common-dialog control over the platform's common dialogs.
#include <forms/commondialog.h>
#include <forms/error.h>
#include <forms/form.h>
#include <win/commdlg.h>
#include <win/memory.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace win::forms {

// Runs the open, save, colour, font and printer dialogs and keeps their settings as properties.
// Each dialog's method fills the platform's structure from the properties, shows the dialog with
// the form's window as owner, and writes the results back only when the call succeeds. Otherwise
// cancelled() tells a failure from a cancel and may raise an error; if it returns, the properties
// stay as they were. The hook flags are masked off because no hook procedure is filled in.
CommonDialog::CommonDialog(Form& form, std::string name, int index, Control* container)
    : Control(form, std::move(name), index, container) {}

CommonDialog::~CommonDialog() {
    if (devMode_) GlobalFree(devMode_);
    if (devNames_) GlobalFree(devNames_);
}

// The printer handles are left out: each object frees its own in the destructor, so shared ones
// would be freed twice.
void CommonDialog::CopyFrom(const Control& from) {
    Control::CopyFrom(from);
    if (const auto* d = dynamic_cast<const CommonDialog*>(&from)) {
        Filter = d->Filter;
        FilterIndex = d->FilterIndex;
        FileName = d->FileName;
        InitDir = d->InitDir;
        DialogTitle = d->DialogTitle;
        DefaultExt = d->DefaultExt;
        MaxFileSize = d->MaxFileSize;
        Flags = d->Flags;
        CancelError = d->CancelError;
        Color = d->Color;
        FontName = d->FontName;
        FontSize = d->FontSize;
        FontBold = d->FontBold;
        FontItalic = d->FontItalic;
        FontUnderline = d->FontUnderline;
        FontStrikethru = d->FontStrikethru;
    }
}

HWND CommonDialog::owner() const noexcept {
    return Parent().hWnd();
}

void CommonDialog::fail(unsigned long extendedError) {
    const long number = DialogErrorNumber(extendedError);
    if (number == cdlBufferTooSmall)
        RaiseError(number, "The buffer at which the member lpstrFile points is too small");
    if (number == cdlNoFonts) RaiseError(number, "No fonts exist");
    RaiseError(number, "Common dialog function failed during initialization");
}

// The dialogs return false both for a failure and for a cancel, and only the extended error tells
// them apart: it is zero for a cancel. A cancel is raised as an error only if CancelError asks for
// it.
void CommonDialog::cancelled() {
    const DWORD error = CommDlgExtendedError();
    if (error != 0) fail(error);
    if (CancelError) RaiseError(cdlCancel, "Cancel was selected.");
}

void CommonDialog::ShowOpen() {
    showFile(false);
}

void CommonDialog::ShowSave() {
    showFile(true);
}

void CommonDialog::showFile(bool save) {
    if (MaxFileSize < 1 || MaxFileSize > 32767) RaiseError(vbErrInvalidProperty);
    const size_t size = size_t(MaxFileSize);
    // The name and its NUL must fit: with a MaxFileSize of 256, 255 characters pass and 256 fail.
    if (FileName.size() + 1 > size) fail(FNERR_BUFFERTOOSMALL);
    std::vector<char> file(size + 1, '\0');  // one more: the list's final NUL
    // The initial name: a multiple selection's folder at most.
    std::memcpy(file.data(), FileName.c_str(), strnlen(FileName.c_str(), FileName.size()));
    char title[MAX_PATH + 1] = {};
    // Kept in a local because lpstrFilter points into it while the dialog runs.
    const std::string filters = DialogFilterBlock(Filter);

    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner();
    ofn.lpstrFilter = Filter.empty() ? nullptr : filters.c_str();
    // A negative index would become a huge DWORD, so it is raised to 0.
    ofn.nFilterIndex = DWORD(std::max(FilterIndex, 0));
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = DWORD(size);
    ofn.lpstrFileTitle = title;
    ofn.nMaxFileTitle = sizeof title - 1;
    ofn.lpstrInitialDir = InitDir.empty() ? nullptr : InitDir.c_str();
    ofn.lpstrTitle = DialogTitle.empty() ? nullptr : DialogTitle.c_str();
    ofn.lpstrDefExt = DefaultExt.empty() ? nullptr : DefaultExt.c_str();
    ofn.Flags = DWORD(Flags) & ~DWORD(OFN_ENABLEHOOK);
    const BOOL ok = save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
    if (!ok) {
        cancelled();
        return;
    }
    // Several files: the names begin after the folder's NUL.
    const size_t offset = ofn.nFileOffset;
    // With several files, folder C:\dir ends in a NUL at byte 6 and nFileOffset is 7. With the
    // single file C:\dir\a.txt the offset is also 7, but byte 6 is a backslash.
    const bool several = offset > 0 && offset < size && file[offset - 1] == '\0';
    FileName = several ? SelectionFromBuffer(file.data(), file.size())
                       : std::string(file.data(), strnlen(file.data(), size));
    FileTitle = title;
    FilterIndex = int(ofn.nFilterIndex);
    Flags = long(ofn.Flags);
}

void CommonDialog::ShowColor() {
    CHOOSECOLORA cc{};
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = owner();
    cc.rgbResult = COLORREF(Color);
    // The dialog writes the user's custom colours into this array, so they are there again the
    // next time it opens.
    cc.lpCustColors = custom_;
    cc.Flags = DWORD(Flags) & ~DWORD(CC_ENABLEHOOK);
    if (!ChooseColorA(&cc)) {
        cancelled();
        return;
    }
    Color = long(cc.rgbResult);
    Flags = long(cc.Flags);
}

void CommonDialog::ShowFont() {
    LOGFONTA font{};
    // Points to pixels at 96 per inch: 12 points give 16. The minus sign asks for character height
    // instead of cell height.
    font.lfHeight = -LONG(std::lround(double(FontSize) * 96.0 / 72.0));
    font.lfWeight = FontBold ? 700 : 400;
    font.lfItalic = FontItalic;
    font.lfUnderline = FontUnderline;
    font.lfStrikeOut = FontStrikethru;
    // Cuts a long name so that the zeroed structure still ends it with a NUL.
    const size_t n = std::min(FontName.size(), sizeof font.lfFaceName - 1);
    std::memcpy(font.lfFaceName, FontName.data(), n);

    CHOOSEFONTA cf{};
    cf.lStructSize = sizeof cf;
    cf.hwndOwner = owner();
    cf.hDC = hDC;
    cf.lpLogFont = &font;
    // The dialog is told to start from the font structure only when there is a name to start with.
    cf.Flags =
        (DWORD(Flags) & ~DWORD(CF_ENABLEHOOK)) | (FontName.empty() ? 0 : CF_INITTOLOGFONTSTRUCT);
    cf.rgbColors = COLORREF(Color);
    if (!ChooseFontA(&cf)) {
        cancelled();
        return;
    }
    FontName = font.lfFaceName;
    // iPointSize is in tenths of a point, so 105 becomes 10.5.
    FontSize = float(cf.iPointSize) / 10.0f;
    // Weights from 600 up count as bold, so a semi-bold choice is passed as 700 the next time.
    FontBold = font.lfWeight >= 600;
    FontItalic = font.lfItalic != 0;
    FontUnderline = font.lfUnderline != 0;
    FontStrikethru = font.lfStrikeOut != 0;
    // The dialog offers a colour only with its effects section, so without that flag Color keeps
    // its value.
    if (cf.Flags & CF_EFFECTS) Color = long(cf.rgbColors);
}

void CommonDialog::ShowPrinter() {
    PRINTDLGA pd{};
    pd.lStructSize = sizeof pd;
    pd.hwndOwner = owner();
    pd.hDevMode = devMode_;
    pd.hDevNames = devNames_;
    pd.Flags = DWORD(Flags) & ~DWORD(PD_ENABLEPRINTHOOK | PD_ENABLESETUPHOOK);
    // Clamped before narrowing to 16 bits, where 65537 copies would otherwise wrap to 1.
    pd.nCopies = WORD(std::clamp(Copies, 1, 0xFFFF));
    pd.nFromPage = WORD(std::clamp(FromPage, 0, 0xFFFF));
    pd.nToPage = WORD(std::clamp(ToPage, 0, 0xFFFF));
    pd.nMinPage = WORD(std::clamp(Min, 0, 0xFFFF));
    pd.nMaxPage = WORD(std::clamp(Max, 0, 0xFFFF));
    if (!PrintDlgA(&pd)) {
        cancelled();
        return;
    }
    // The dialog may replace the handles it was given, so both are taken back; the destructor must
    // free the current ones.
    devMode_ = pd.hDevMode;
    devNames_ = pd.hDevNames;
    Flags = long(pd.Flags);
    Copies = pd.nCopies;
    FromPage = pd.nFromPage;
    ToPage = pd.nToPage;
    // A device context comes back only if the flags asked for one; otherwise the earlier hDC
    // stays.
    if (pd.hDC) hDC = pd.hDC;
}

}  // namespace win::forms
