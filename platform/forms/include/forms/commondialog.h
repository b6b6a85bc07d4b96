// The common-dialog control: properties set before one of the Show methods,
// the user's answer read from them afterwards, over the platform's common
// dialogs. Cancel leaves every property as it was; with CancelError it
// raises error 32755. A dialog that fails raises 32767 minus the dialog
// layer's extended error (20476 for a selection longer than MaxFileSize,
// 24574 when no font fits the flags).
#ifndef FORMS_COMMONDIALOG_H
#define FORMS_COMMONDIALOG_H

#include <forms/control.h>
#include <win/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace win::forms {

// Errors of the control.
inline constexpr long cdlCancel = 32755;
inline constexpr long cdlBufferTooSmall = 20476;
inline constexpr long cdlNoFonts = 24574;

// Flags of the file dialogs.
inline constexpr long cdlOFNReadOnly = 0x1;
inline constexpr long cdlOFNOverwritePrompt = 0x2;
inline constexpr long cdlOFNHideReadOnly = 0x4;
inline constexpr long cdlOFNAllowMultiselect = 0x200;
inline constexpr long cdlOFNPathMustExist = 0x800;
inline constexpr long cdlOFNFileMustExist = 0x1000;
inline constexpr long cdlOFNExplorer = 0x80000;
// Of the colour dialog.
inline constexpr long cdlCCRGBInit = 0x1;
// Of the font dialog.
inline constexpr long cdlCFScreenFonts = 0x1;
inline constexpr long cdlCFPrinterFonts = 0x2;
inline constexpr long cdlCFBoth = 0x3;
inline constexpr long cdlCFEffects = 0x100;

// One entry of a Filter: "description|patterns|description|patterns...",
// a trailing "|" allowed; patterns are ";"-separated and match without
// regard to letter case.
struct DialogFilter {
    std::string description;
    std::string patterns;
};
// The entries of a Filter in order; a description without patterns at the
// end is dropped.
std::vector<DialogFilter> ParseDialogFilter(std::string_view filter);
// The dialog layer's filter block: description NUL patterns NUL ... NUL.
std::string DialogFilterBlock(std::string_view filter);
// The control's FileName from the dialog layer's answer buffer of a
// multiple selection (folder NUL name NUL name ... NUL NUL): the folder and
// the names separated by single NULs, without the final ones (one path
// alone, "path NUL NUL", stays that path).
std::string SelectionFromBuffer(const char* buffer, size_t size);
// The run-time error of a dialog layer's extended error.
long DialogErrorNumber(unsigned long extendedError) noexcept;

class CommonDialog : public Control {
  public:
    CommonDialog(Form& form, std::string name, int index = -1, Control* container = nullptr);
    ~CommonDialog() override;

    // Files.
    std::string Filter;
    int FilterIndex = 0;  // 1-based; 0 takes the first
    std::string FileName;
    std::string FileTitle;
    std::string InitDir;
    std::string DialogTitle;
    std::string DefaultExt;
    long MaxFileSize = 260;
    // Every dialog's flags (the dialog's answer comes back in them).
    long Flags = 0;
    bool CancelError = false;
    // Colour and font.
    long Color = 0;
    std::string FontName;
    float FontSize = 8.0f;
    bool FontBold = false, FontItalic = false, FontUnderline = false, FontStrikethru = false;
    // Printer.
    int Copies = 1;
    int FromPage = 0, ToPage = 0, Min = 0, Max = 0;
    HDC hDC{};

    void ShowOpen();
    void ShowSave();
    void ShowColor();
    void ShowFont();
    void ShowPrinter();

    void CopyFrom(const Control& from) override;

  private:
    void showFile(bool save);
    [[noreturn]] void fail(unsigned long extendedError);
    void cancelled();
    HWND owner() const noexcept;
    COLORREF custom_[16] = {};
    HGLOBAL devMode_{}, devNames_{};
};

}  // namespace win::forms

#endif
