// The Options dialog: its definition, loading, tabs, OK, Cancel, Restore
// Settings, the General page and the File Types page.
#include "frmGenPrefs.h"

#include <forms/runtime.h>
#include <win/registry.h>

#include <utility>

#include "ctlcalls.h"
#include "fileassoc.h"
#include "frmImaging.h"
#include "helpers.h"
#include "langtext.h"
#include "later_calls.h"
#include "settings.h"

namespace qvimage {

using namespace win::forms;

FrmGenPrefs frmGenPrefs;

namespace {

// Empty unless SetGenPrefsStepObserver has set it. Calling an empty std::function throws, hence
// the test in step.
std::function<void(const std::string&)> stepObserver;

void step(const char* name) {
    if (stepObserver) stepObserver(name);
}

constexpr uint32_t kWhite = 0x00FFFFFF;
// The indexes double as the values stored in Settings.FitTo. There is no 3, so loops over these
// buttons must go through this list; 4 is the choice that uses the zoom typed in txtZoomOpen.
constexpr int kZoomOpenIndexes[] = {0, 1, 2, 4};

// Settings keep true as -1 and false as 0, but any value other than 0 ticks the box.
int checkOf(int16_t setting) {
    return setting ? vbChecked : vbUnchecked;
}

// Only a fully checked box gives -1; any other state is stored as 0.
int16_t settingOf(const CheckBox& box) {
    return box.Value() == vbChecked ? -1 : 0;
}

// Zoom values from 10 to 600 are accepted, both ends included. Anything else, such as 9 or 601, is
// replaced by 100 and not moved to the nearest limit.
int32_t zoomOfText(const std::string& text) {
    const int32_t z = NumberOfText(text);
    return z >= 10 && z <= 600 ? z : 100;
}

}  // namespace

void SetGenPrefsStepObserver(std::function<void(const std::string&)> observer) {
    stepObserver = std::move(observer);
}

// The tab strip has to be placed before the pages, since they take their rectangle from its client
// area. Pages and tabs share the numbers 1 to 5, which the tab's Click handler relies on.
void FrmGenPrefs::Design() {
    SetBorderStyle(vbFixedDialog);
    Move(0, 0, 7230, 6270);

    tbsOptions = &Add<TabStrip>("tbsOptions");
    tbsOptions->Move(120, 120, 6870, 4965);
    tbsOptions->SetTabStop(false);
    for (int i = 1; i <= 5; ++i) tbsOptions->Tabs().Add();

    picOptions = &AddArray<PictureBox>("picOptions");
    // The five pages lie on top of each other in the same rectangle; the chosen one is seen
    // because it is raised, not because the others are hidden.
    for (int i = 1; i <= 5; ++i) {
        PictureBox& page = picOptions->Add(i);
        page.SetBorderStyle(0);
        page.SetTabStop(false);
        page.Move(tbsOptions->ClientLeft(), tbsOptions->ClientTop(), tbsOptions->ClientWidth(),
                  tbsOptions->ClientHeight());
    }
    designGeneralPage((*picOptions)(1));
    designAnnotationsPage((*picOptions)(2));
    designFileTypesPage((*picOptions)(3));
    designScannerPage((*picOptions)(4));
    designFaxPage((*picOptions)(5));

    cmdOK = &Add<CommandButton>("cmdOK");
    cmdOK->Move(4425, 5235, 1215, 375);
    cmdOK->SetDefault(true);
    cmdCancel = &Add<CommandButton>("cmdCancel");
    cmdCancel->Move(5775, 5235, 1215, 375);
    cmdCancel->SetCancel(true);

    Load = [this] { formLoad(); };
    Activate = [this] { formActivate(); };
    // Raising a page does not stop the keyboard from reaching the covered ones, so the tab stops
    // are switched along with it.
    tbsOptions->Click = [this](int) {
        const int page = tbsOptions->SelectedItem().Index();
        (*picOptions)(page).ZOrder(0);
        SetPageTabStops(page);
    };
    cmdOK->Click = [this](int) { okClick(); };
    cmdCancel->Click = [this](int) { win::forms::Unload(*this); };
}

void FrmGenPrefs::designGeneralPage(PictureBox& page) {
    Frame1 = &Add<Frame>("Frame1", &page);
    Frame1->Move(120, 60, 2280, 1650);
    opgZoomOpen = &AddArray<OptionButton>("opgZoomOpen");
    int row = 0;
    // The row is counted apart from the index because the indexes have a gap: 0, 1, 2 and 4 land
    // at tops 270, 570, 870 and 1170. The last button is then narrowed to end at 1050, which
    // leaves room for the zoom box at 1095.
    for (int i : kZoomOpenIndexes)
        opgZoomOpen->Add(i, Frame1).Move(150, 270 + 300 * row++, 1950, 255);
    (*opgZoomOpen)(4).SetWidth(900);
    txtZoomOpen = &Add<TextBox>("txtZoomOpen", Frame1);
    txtZoomOpen->Move(1095, 1155, 735, 285);

    Frame2 = &Add<Frame>("Frame2", &page);
    Frame2->Move(2520, 60, 3960, 1650);
    txtZoom = &AddArray<TextBox>("txtZoom");
    // Three columns by three rows, filled row by row: box 5 is in column 1 and row 1, counted from
    // 0, at left 1470 and top 750.
    for (int i = 1; i <= 9; ++i)
        txtZoom->Add(i, Frame2).Move(240 + 1230 * ((i - 1) % 3), 330 + 420 * ((i - 1) / 3), 1005,
                                     285);

    Frame4 = &Add<Frame>("Frame4", &page);
    Frame4->Move(120, 1770, 2280, 1260);
    opgThumbs = &AddArray<OptionButton>("opgThumbs");
    for (int i = 1; i <= 3; ++i)
        opgThumbs->Add(i, Frame4).Move(150, 270 + 300 * (i - 1), 1950, 255);

    Frame3 = &Add<Frame>("Frame3", &page);
    Frame3->Move(2520, 1770, 3960, 1260);
    opgLocation = &AddArray<OptionButton>("opgLocation");
    // The indexes 4 and 5 are the values kept in Settings.ThumbLocation, so they cannot be
    // renumbered freely.
    opgLocation->Add(4, Frame3).Move(150, 270, 1560, 255);
    opgLocation->Add(5, Frame3).Move(150, 570, 1560, 255);
    lblRowsColumns = &Add<Label>("lblRowsColumns", Frame3);
    lblRowsColumns->Move(1830, 300, 1950, 255);
    cboThumbRows = &Add<ComboBox>("cboThumbRows", Frame3, vbComboDropdownList);
    cboThumbRows->Move(1830, 600, 915, 315);
    // The entries must run from 1 without gaps, because ThumbRows is converted to and from the
    // list position by one step.
    for (const char* n : {"1", "2", "3"}) cboThumbRows->AddItem(n);

    chkToolbar = &Add<CheckBox>("chkToolbar", &page);
    chkToolbar->Move(120, 3120, 2280, 255);
    chkStatusBar = &Add<CheckBox>("chkStatusBar", &page);
    chkStatusBar->Move(120, 3420, 2280, 255);
    chkMultiTabs = &Add<CheckBox>("chkMultiTabs", &page);
    chkMultiTabs->Move(120, 3720, 2280, 255);
    chkFolder = &Add<CheckBox>("chkFolder", &page);
    chkFolder->Move(120, 4020, 2280, 255);
    cmdUIThumbSize = &Add<CommandButton>("cmdUIThumbSize", &page);
    cmdUIThumbSize->Move(2520, 3120, 2160, 375);
    cmdDefaults = &Add<CommandButton>("cmdDefaults", &page);
    cmdDefaults->Move(4800, 3120, 1680, 375);

    // The option buttons write their choice into Settings on the click itself, while the check
    // boxes, zoom boxes and row list of this page are read only in ApplyGeneralOptions.
    for (int i : kZoomOpenIndexes)
        (*opgZoomOpen)(i).Click = [this](int index) { zoomOpenClick(index); };
    for (int i = 1; i <= 3; ++i)
        (*opgThumbs)(i).Click = [](int index) {
            Settings.DisplayFormat = static_cast<int16_t>(index);
        };
    for (int i : {4, 5}) (*opgLocation)(i).Click = [this](int index) { locationClick(index); };
    cmdDefaults->Click = [this](int) { restoreSettings(); };
}

void FrmGenPrefs::designAnnotationsPage(PictureBox& page) {
    Frame5 = &Add<Frame>("Frame5", &page);
    Frame5->Move(120, 60, 2400, 3300);
    optAnnTool = &AddArray<OptionButton>("optAnnTool");
    for (int i = 1; i <= 9; ++i)
        optAnnTool->Add(i, Frame5).Move(150, 270 + 330 * (i - 1), 2100, 255);
    Frame6 = &Add<Frame>("Frame6", &page);
    Frame6->Move(2640, 60, 3840, 3300);
    cmdFont = &Add<CommandButton>("cmdFont", Frame6);
    cmdFont->Move(240, 300, 1695, 375);
    cmdColor = &Add<CommandButton>("cmdColor", Frame6);
    cmdColor->Move(240, 780, 1695, 375);
    cmdRubberStamp = &Add<CommandButton>("cmdRubberStamp", Frame6);
    cmdRubberStamp->Move(240, 1260, 1695, 375);
    Label1 = &Add<Label>("Label1", Frame6);
    Label1->Move(240, 1800, 1695, 255);
    picLineWidth = &Add<PictureBox>("picLineWidth", Frame6);
    picLineWidth->Move(240, 2100, 1695, 375);
    lblLineWidth = &Add<Label>("lblLineWidth", Frame6);
    lblLineWidth->Move(2055, 2160, 600, 255);
    chkLineStyle = &Add<CheckBox>("chkLineStyle", Frame6);
    chkLineStyle->Move(240, 2640, 1950, 255);

    // CreateOutsideControl leaves the site empty when the class is not installed, so the dialog
    // still opens without the imaging control. The site is hidden and shows nothing to the user.
    ImgEdit1 = &Add<HostedControl>("ImgEdit1", &page);
    CreateOutsideControl(*ImgEdit1, kImgEditClass);
    ImgEdit1->SetVisible(false);
    CommonDialog1 = &Add<CommonDialog>("CommonDialog1", &page);
}

void FrmGenPrefs::designFileTypesPage(PictureBox& page) {
    chkFileType = &AddArray<CheckBox>("chkFileType");
    lblAssociation = &AddArray<Label>("lblAssociation");
    // Two columns of six, filled downwards: box 8 has column 7 / 6 = 1 and row 7 % 6 = 1, so it
    // sits at left 3360 and top 600. The table counts from 0 and the boxes from 1, hence the i -
    // 1.
    for (int i = 1; i <= 12; ++i) {
        const float left = 120 + 3240 * ((i - 1) / 6);
        const float top = 150 + 450 * ((i - 1) % 6);
        CheckBox& box = chkFileType->Add(i, &page);
        box.Move(left, top, 960, 285);
        box.SetCaption(std::string(" ") + kFileTypes[size_t(i - 1)].extension);
        box.Click = [this](int index) { fileTypeClick(index); };
        Label& label = lblAssociation->Add(i, &page);
        label.Move(left + 1020, top, 2100, 285);
        label.SetBackColor(kWhite);
        label.SetBorderStyle(1);
    }
    chkAssociate = &Add<CheckBox>("chkAssociate", &page);
    chkAssociate->Move(120, 2970, 4500, 285);
    chkAssociate->Click = [this](int) { Settings.AutoAssociate = settingOf(*chkAssociate); };
}

void FrmGenPrefs::designScannerPage(PictureBox& page) {
    fraScanMode = &Add<Frame>("fraScanMode", &page);
    fraScanMode->Move(120, 60, 3000, 1260);
    optAuto = &AddArray<OptionButton>("optAuto");
    optAuto->Add(1, fraScanMode).Move(150, 330, 2550, 255);
    optAuto->Add(2, fraScanMode).Move(150, 660, 2550, 255);
    fraScanner = &Add<Frame>("fraScanner", &page);
    fraScanner->Move(3240, 60, 3240, 1260);
    cmdSelectScan = &Add<CommandButton>("cmdSelectScan", fraScanner);
    cmdSelectScan->Move(240, 480, 2250, 375);
}

void FrmGenPrefs::designFaxPage(PictureBox& page) {
    lblFaxTitle = &Add<Label>("lblFaxTitle", &page);
    lblFaxTitle->Move(120, 150, 3000, 255);
    cboPrinter = &Add<ComboBox>("cboPrinter", &page, vbComboDropdownList);
    cboPrinter->Move(120, 450, 4500, 315);
    lblFaxInfo = &Add<Label>("lblFaxInfo", &page);
    lblFaxInfo->SetWordWrap(true);
    lblFaxInfo->Move(120, 960, 6240, 1800);
}

// Fills the controls from Settings, both when the form loads and again from restoreSettings, so
// each step must bear being repeated. Clearing activated_ makes the next activation select the
// first tab again.
void FrmGenPrefs::formLoad() {
    const SettingsRecord& s = Settings;
    activated_ = false;
    CenterForm(*this);

    // Find gives null when no button has the stored value as its index; the group is then left as
    // it is.
    if (OptionButton* fit = static_cast<OptionButton*>(opgZoomOpen->Find(s.FitTo)))
        fit->SetValue(true);
    txtZoomOpen->SetText(std::to_string(s.ZoomLevels[0]));
    txtZoomOpen->SetEnabled(s.FitTo == 4);
    txtZoomOpen->SetTabStop(s.FitTo == 4);
    for (int i = 1; i <= 9; ++i) (*txtZoom)(i).SetText(std::to_string(s.ZoomLevels[size_t(i)]));

    if (OptionButton* format = static_cast<OptionButton*>(opgThumbs->Find(s.DisplayFormat)))
        format->SetValue(true);
    if (OptionButton* location = static_cast<OptionButton*>(opgLocation->Find(s.ThumbLocation)))
        location->SetValue(true);
    chkToolbar->SetValue(checkOf(s.ShowToolBar));
    chkStatusBar->SetValue(checkOf(s.ShowStatusBar));
    chkMultiTabs->SetValue(checkOf(s.MultiRowTabs));
    chkFolder->SetVisible(false);
    // Row counts start at 1 and list positions at 0, so one row selects entry 0.
    cboThumbRows->SetListIndex(s.ThumbRows - 1);
    lblRowsColumns->SetCaption(LoadLangString(s.ThumbLocation == 4 ? 500 : 501));

    // Emptied first, since a second run through restoreSettings would otherwise add the printer
    // twice. The saved printer is the one entry put in here.
    cboPrinter->Clear();
    cboPrinter->AddItem(s.FaxPrinter);
    cboPrinter->SetListIndex(0);

    // These annotation controls are created and laid out but hidden on each load; SetPageTabStops
    // still lists them with their page.
    for (Control* c : std::initializer_list<Control*>{cmdFont, cmdColor, cmdRubberStamp,
                                                      picLineWidth, chkLineStyle})
        c->SetVisible(false);
    lblLineWidth->SetCaption("1");
    LoadAnnotationDefaults();
    GetScanDefaults();
    GetFileTypeDefaults();
    LocalizeGenPrefs(*this);
}

// Selects the first tab only on the first activation after a load, so coming back from another
// window keeps the page the user was on.
void FrmGenPrefs::formActivate() {
    if (activated_) return;
    activated_ = true;
    Refresh();
    tbsOptions->Tabs(1).SetSelected(true);
}

// Gives tab stops to the controls of one page and takes them from all the others listed. A control
// added to a page has to be added here too, or its tab stop will not follow the page.
void FrmGenPrefs::SetPageTabStops(int page) {
    // Six lists let the page numbers 1 to 5 serve as indexes directly; list 0 stays empty.
    std::vector<Control*> pages[6];
    auto add = [&](int p, Control* c) { pages[p].push_back(c); };
    for (int i = 1; i <= 9; ++i) add(1, &(*txtZoom)(i));
    add(1, cmdUIThumbSize);
    add(1, cmdDefaults);
    for (int i : kZoomOpenIndexes) add(1, &(*opgZoomOpen)(i));
    for (int i = 1; i <= 3; ++i) add(1, &(*opgThumbs)(i));
    for (int i : {4, 5}) add(1, &(*opgLocation)(i));
    for (Control* c : std::initializer_list<Control*>{chkToolbar, chkStatusBar, chkMultiTabs,
                                                      cboThumbRows, txtZoomOpen})
        add(1, c);
    for (int i = 1; i <= 9; ++i) add(2, &(*optAnnTool)(i));
    for (Control* c : std::initializer_list<Control*>{cmdFont, cmdRubberStamp, cmdColor,
                                                      picLineWidth, chkLineStyle})
        add(2, c);
    for (int i = 1; i <= 12; ++i) add(3, &(*chkFileType)(i));
    add(3, chkAssociate);
    add(4, &(*optAuto)(1));
    add(4, &(*optAuto)(2));
    add(4, cmdSelectScan);
    add(5, cboPrinter);
    for (int p = 1; p <= 5; ++p)
        for (Control* c : pages[p]) c->SetTabStop(p == page);
}

// The zoom box can be used only with choice 4; formLoad applies the same rule to the stored value,
// so the two must be changed together.
void FrmGenPrefs::zoomOpenClick(int index) {
    txtZoomOpen->SetEnabled(index == 4);
    txtZoomOpen->SetTabStop(index == 4);
    Settings.FitTo = static_cast<int16_t>(index);
}

void FrmGenPrefs::locationClick(int index) {
    Settings.ThumbLocation = static_cast<int16_t>(index);
    // The caption follows the location, and formLoad picks between the same two text numbers.
    lblRowsColumns->SetCaption(LoadLangString(index == 4 ? 500 : 501));
}

// Resets only the fields named here; AutoAssociate, for one, keeps its value. Running formLoad
// afterwards refreshes every page, so file type ticks not yet applied are read anew from the
// desktop. Nothing is saved until OK.
void FrmGenPrefs::restoreSettings() {
    SettingsRecord& s = Settings;
    s.ShowToolBar = s.ShowStatusBar = s.MultiRowTabs = -1;
    s.DisplayFormat = 1;
    s.FitTo = 0;
    s.ThumbLocation = 4;
    s.ThumbHeight = 110;
    s.ThumbWidth = 85;
    s.ThumbRows = 1;
    // Entry 0 is the zoom for opening a file; entries 1 to 9 are the list of levels, already in
    // rising order.
    s.ZoomLevels = {100, 10, 25, 50, 75, 100, 150, 200, 400, 600};
    formLoad();
}

void FrmGenPrefs::ApplyGeneralOptions() {
    SettingsRecord& s = Settings;
    s.ZoomLevels[0] = zoomOfText(txtZoomOpen->Text());
    for (int i = 1; i <= 9; ++i) s.ZoomLevels[size_t(i)] = zoomOfText((*txtZoom)(i).Text());
    // A selection sort of entries 1 to 9 into rising order; entry 0 is the opening zoom and stays
    // out. Levels starting 100, 10, 25 become 10, 100, 25 after the first pass and 10, 25, 100
    // after the second, if no later entry is smaller. Equal values are kept.
    for (size_t i = 1; i <= 8; ++i) {
        size_t smallest = i;
        for (size_t k = i + 1; k <= 9; ++k)
            if (s.ZoomLevels[k] < s.ZoomLevels[smallest]) smallest = k;
        std::swap(s.ZoomLevels[i], s.ZoomLevels[smallest]);
    }
    s.ThumbRows = cboThumbRows->ListIndex() + 1;
    s.ShowToolBar = settingOf(*chkToolbar);
    s.ShowStatusBar = settingOf(*chkStatusBar);
    s.MultiRowTabs = settingOf(*chkMultiTabs);
    LoadSettings(0);
}

// The order matters: the settings are saved after the five pages have been taken over, so that
// whatever those steps put into Settings is included, and the form is unloaded last because the
// steps read its controls. Each name is reported before its step runs, so an observer also sees a
// step that then fails.
void FrmGenPrefs::okClick() {
    step("ApplyGeneralOptions");
    ApplyGeneralOptions();
    step("SaveAnnotationDefaults");
    SaveAnnotationDefaults();
    step("SetFileTypeDefaults");
    SetFileTypeDefaults();
    step("SetScannerDefaults");
    SetScannerDefaults();
    step("SetFaxDefaults");
    SetFaxDefaults();
    step("SaveSettings");
    SaveSettings(-1);
    step("Unload");
    win::forms::Unload(*this);
}

void FrmGenPrefs::GetFileTypeDefaults() {
    for (int i = 1; i <= 12; ++i) {
        const std::string description =
            GetExtensionDescription(kFileTypes[size_t(i - 1)].extension);
        // For this program the fixed description is shown in place of the name the desktop
        // reports; an extension without an application gets an empty label.
        const bool ours = IsProgramDescription(description);
        (*lblAssociation)(i).SetCaption(ours ? kProgramDescription : description);
        CheckBox& box = (*chkFileType)(i);
        box.SetValue(ours ? vbChecked : vbUnchecked);
        // The tag remembers the state found on loading, in the digits of the check box value, so
        // that SetFileTypeDefaults can tell which boxes were changed.
        box.SetTag(ours ? "1" : "0");
    }
    chkAssociate->SetValue(checkOf(Settings.AutoAssociate));
}

// The extensions of one MIME type are one association: a click on one box
// sets the others of its type the same way.
void FrmGenPrefs::fileTypeClick(int index) {
    // Held as a string so that the comparison below goes by content. A click on TIF (10) also sets
    // TIFF (11), and JPE, JPEG and JPG (6 to 8) move together, while BMP has no partner.
    const std::string type = kFileTypes[size_t(index - 1)].mimeType;
    const int value = (*chkFileType)(index).Value();
    for (int i = 1; i <= 12; ++i)
        if (i != index && type == kFileTypes[size_t(i - 1)].mimeType)
            (*chkFileType)(i).SetValue(value);
}

void FrmGenPrefs::SetFileTypeDefaults() {
    win::HKEY key{};
    // If the key cannot be opened, the associations are still changed and only the remembered
    // choices go unwritten.
    const bool open =
        win::RegCreateKeyExA(win::HKEY_CURRENT_USER, kFileAssociationsKey, 0, nullptr, 0,
                             win::KEY_ALL_ACCESS, nullptr, &key, nullptr) == win::ERROR_SUCCESS;
    for (int i = 1; i <= 12; ++i) {
        const CheckBox& box = (*chkFileType)(i);
        const bool checked = box.Value() == vbChecked;
        const char* extension = kFileTypes[size_t(i - 1)].extension;
        // Only a box that differs from its tag touches the desktop: value 1 against tag "0" claims
        // the type, value 0 against "1" resets it. An untouched clear box leaves another program's
        // association alone.
        if (std::to_string(box.Value()) != box.Tag())
            SetExtensionClass(extension, checked ? kProgramClass : "");
        // Written for every extension, changed or not, so the key always mirrors all twelve boxes.
        // ReassertAssociations later acts on the values that read "True".
        if (open) WriteRegString(key, extension, checked ? "True" : "False");
    }
    if (open) win::RegCloseKey(key);
}

void mnuPreferences_Click() {
    frmGenPrefs.Show(vbModal);
    // The modal Show returns once the dialog is closed, by OK or by Cancel, and the main window is
    // then laid out again with the current settings.
    frmImaging.Resize();
}

}  // namespace qvimage
