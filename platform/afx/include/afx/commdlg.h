// The framework's common dialogs, each over one record of the common-dialog
// layer: FileDialog (OPENFILENAMEA), PrintDialog (PRINTDLGA), ColorDialog
// (CHOOSECOLORA), FontDialog (CHOOSEFONTA). DoModal answers IDOK or
// IDCANCEL (a failure too: CommDlgExtendedError tells it apart). The
// records are public, for the callers that set fields of their own.
#ifndef AFX_COMMDLG_H
#define AFX_COMMDLG_H

#include <afx/dialog.h>
#include <win/commdlg.h>

#include <string>
#include <vector>

namespace afx {

class FileDialog : public Dialog {
  public:
    // A filter is "text|patterns|" pairs ended by "||"; fileName the initial
    // name.
    explicit FileDialog(BOOL openFileDialog, win::LPCSTR defExt = nullptr,
                        win::LPCSTR fileName = nullptr,
                        DWORD flags = win::OFN_HIDEREADONLY | win::OFN_OVERWRITEPROMPT,
                        win::LPCSTR filter = nullptr, Wnd* parent = nullptr);
    win::INT_PTR DoModal() override;
    // The chosen file's full path, its name, its extension; with a multiple
    // selection the first file's.
    std::string GetPathName() const;
    std::string GetFileName() const;
    std::string GetFileExt() const;

    win::OPENFILENAMEA m_ofn{};

  private:
    BOOL open_;
    std::string filter_, defExt_;
    std::vector<char> file_;
};

class PrintDialog : public Dialog {
  public:
    explicit PrintDialog(BOOL printSetupOnly,
                         DWORD flags = win::PD_ALLPAGES | win::PD_USEDEVMODECOPIES |
                                       win::PD_NOPAGENUMS | win::PD_HIDEPRINTTOFILE |
                                       win::PD_NOSELECTION,
                         Wnd* parent = nullptr);
    ~PrintDialog() override;
    win::INT_PTR DoModal() override;
    // The default printer's blocks without a dialog; FALSE when there is none.
    BOOL GetDefaults();
    std::string GetDeviceName() const;
    std::string GetDriverName() const;
    std::string GetPortName() const;
    // The DEVMODEA block (null before a confirmed dialog or GetDefaults);
    // it stays locked while the dialog object holds it.
    win::DEVMODEA* GetDevMode();
    int GetCopies();
    BOOL PrintCollate() const;
    BOOL PrintRange() const;
    BOOL PrintSelection() const;
    BOOL PrintAll() const;
    int GetFromPage() const;
    int GetToPage() const;

    win::PRINTDLGA m_pd{};

  private:
    std::string name(int which) const;
    void unlockDevMode();
    win::HGLOBAL locked_{};
    win::DEVMODEA* devMode_ = nullptr;
};

class ColorDialog : public Dialog {
  public:
    explicit ColorDialog(win::COLORREF initial = 0, DWORD flags = 0, Wnd* parent = nullptr);
    win::INT_PTR DoModal() override;
    win::COLORREF GetColor() const { return m_cc.rgbResult; }
    // The custom colours all colour dialogs of the process share.
    static win::COLORREF* GetSavedCustomColors();

    win::CHOOSECOLORA m_cc{};
};

class FontDialog : public Dialog {
  public:
    explicit FontDialog(const win::LOGFONTA* initial = nullptr,
                        DWORD flags = win::CF_EFFECTS | win::CF_SCREENFONTS,
                        win::HDC printer = nullptr, Wnd* parent = nullptr);
    win::INT_PTR DoModal() override;
    void GetCurrentFont(win::LOGFONTA* font) const { *font = m_lf; }
    std::string GetFaceName() const;
    int GetSize() const { return m_cf.iPointSize; }  // tenths of a point
    win::COLORREF GetColor() const { return m_cf.rgbColors; }
    int GetWeight() const { return m_lf.lfWeight; }
    BOOL IsBold() const { return m_lf.lfWeight >= 600; }
    BOOL IsItalic() const { return m_lf.lfItalic != 0; }
    BOOL IsUnderline() const { return m_lf.lfUnderline != 0; }
    BOOL IsStrikeOut() const { return m_lf.lfStrikeOut != 0; }

    win::CHOOSEFONTA m_cf{};
    win::LOGFONTA m_lf{};
};

}  // namespace afx

#endif
