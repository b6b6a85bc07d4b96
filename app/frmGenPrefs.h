// The Options dialog frmGenPrefs: five tabbed pages (General, Annotations,
// File Types, Scanner, Fax) over the settings record, OK and Cancel. The
// General and File Types pages are its own; the other pages' routines are
// named procedures of their parts (later_calls.h).
#ifndef APP_FRMGENPREFS_H
#define APP_FRMGENPREFS_H

#include <forms/comctl.h>
#include <forms/commondialog.h>
#include <forms/controls.h>
#include <forms/form.h>
#include <forms/hosted.h>
#include <forms/picturebox.h>

#include <functional>
#include <string>

namespace qvimage {

class FrmGenPrefs final : public win::forms::Form {
  public:
    FrmGenPrefs() : Form("frmGenPrefs") {}

    // Fills the File Types page from the desktop's associations.
    void GetFileTypeDefaults();
    // Applies the File Types page: points the changed extensions at the
    // program or releases them, and stores every choice.
    void SetFileTypeDefaults();
    // Takes the General page into Settings and applies it to the main
    // window.
    void ApplyGeneralOptions();
    // Puts exactly the controls of one page (1 to 5) into the tab order.
    void SetPageTabStops(int page);

    template <class T>
    using Array = win::forms::ControlArray<T>;
    win::forms::TabStrip* tbsOptions = nullptr;
    Array<win::forms::PictureBox>* picOptions = nullptr;
    win::forms::CommandButton* cmdOK = nullptr;
    win::forms::CommandButton* cmdCancel = nullptr;
    win::forms::HostedControl* ImgEdit1 = nullptr;
    win::forms::CommonDialog* CommonDialog1 = nullptr;

    // General.
    win::forms::Frame *Frame1 = nullptr, *Frame2 = nullptr, *Frame3 = nullptr, *Frame4 = nullptr;
    Array<win::forms::OptionButton>* opgZoomOpen = nullptr;
    win::forms::TextBox* txtZoomOpen = nullptr;
    Array<win::forms::TextBox>* txtZoom = nullptr;
    Array<win::forms::OptionButton>* opgThumbs = nullptr;
    Array<win::forms::OptionButton>* opgLocation = nullptr;
    win::forms::ComboBox* cboThumbRows = nullptr;
    win::forms::Label* lblRowsColumns = nullptr;
    win::forms::CheckBox *chkToolbar = nullptr, *chkStatusBar = nullptr, *chkMultiTabs = nullptr,
                         *chkFolder = nullptr;
    win::forms::CommandButton* cmdUIThumbSize = nullptr;
    win::forms::CommandButton* cmdDefaults = nullptr;

    // Annotations.
    win::forms::Frame *Frame5 = nullptr, *Frame6 = nullptr;
    Array<win::forms::OptionButton>* optAnnTool = nullptr;
    win::forms::CommandButton *cmdFont = nullptr, *cmdColor = nullptr, *cmdRubberStamp = nullptr;
    win::forms::PictureBox* picLineWidth = nullptr;
    win::forms::Label* lblLineWidth = nullptr;
    win::forms::Label* Label1 = nullptr;
    win::forms::CheckBox* chkLineStyle = nullptr;

    // File Types.
    Array<win::forms::CheckBox>* chkFileType = nullptr;
    Array<win::forms::Label>* lblAssociation = nullptr;
    win::forms::CheckBox* chkAssociate = nullptr;

    // Scanner.
    win::forms::Frame *fraScanMode = nullptr, *fraScanner = nullptr;
    Array<win::forms::OptionButton>* optAuto = nullptr;
    win::forms::CommandButton* cmdSelectScan = nullptr;

    // Fax.
    win::forms::Label *lblFaxTitle = nullptr, *lblFaxInfo = nullptr;
    win::forms::ComboBox* cboPrinter = nullptr;

  protected:
    void Design() override;

  private:
    void designGeneralPage(win::forms::PictureBox& page);
    void designAnnotationsPage(win::forms::PictureBox& page);
    void designFileTypesPage(win::forms::PictureBox& page);
    void designScannerPage(win::forms::PictureBox& page);
    void designFaxPage(win::forms::PictureBox& page);
    void formLoad();
    void formActivate();
    void okClick();
    void restoreSettings();
    void zoomOpenClick(int index);
    void locationClick(int index);
    void fileTypeClick(int index);

    bool activated_ = false;
};

// The one Options dialog.
extern FrmGenPrefs frmGenPrefs;

// The Tools menu's Options item: the dialog, modal; then the main window is
// laid out again.
void mnuPreferences_Click();

// Tests watch the steps of OK by name through this (null: nobody).
void SetGenPrefsStepObserver(std::function<void(const std::string& step)> observer);

}  // namespace qvimage

#endif
