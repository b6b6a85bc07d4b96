// LoadLangString and the localising procedures of the dialogs: each
// procedure is its table of texts, set in the table's order.
#include "langtext.h"

#include <forms/comctl.h>
#include <forms/controlarray.h>
#include <forms/controls.h>
#include <forms/error.h>
#include <win/module.h>

#include <algorithm>

#ifndef QV_WEBSITE
#define QV_WEBSITE ""
#endif

namespace qvimage {

namespace {

using namespace win::forms;

// Counts the terminator, so LoadLangString keeps at most 511 characters of a text.
constexpr int32_t kTextSize = 512;
constexpr long kErrDllEntryPoint = 453;
// Raised when a row asks a control for a property its class doesn't have: a caption on something
// that isn't a CaptionControl, or a tab on something that isn't a TabStrip.
constexpr long kErrNoSuchProperty = 438;
constexpr long kErrControlNotFound = 730;

using GetLanguageStringCall = int32_t (*)(int32_t number, char* buffer, int32_t size);

// GetLanguageString of QV_LANG, bound at the first call; the library stays
// loaded for the rest of the run.
GetLanguageStringCall getLanguageString() {
    // Set only once the export has been found. A failed attempt leaves it null, so the next text
    // asked for tries to load the library again instead of calling through a bad pointer.
    static GetLanguageStringCall call = nullptr;
    if (call) return call;
    win::HMODULE library = win::LoadLibraryA("QV_LANG");
    if (!library) RaiseError(vbErrFileNotFound, "File not found: QV_LANG");
    call =
        reinterpret_cast<GetLanguageStringCall>(win::GetProcAddress(library, "GetLanguageString"));
    if (!call) {
        // RaiseError doesn't return, so the reference to the library has to be given back first.
        // Otherwise each retry would add another one.
        win::FreeLibrary(library);
        RaiseError(kErrDllEntryPoint, "Can't find DLL entry point GetLanguageString in QV_LANG");
    }
    return call;
}

// Table rows.
constexpr FormText Caption(const char* control, int32_t number, const char* appended = nullptr) {
    // Index -1 and tab 0 mark the plain caption of a single control. The row keeps `appended` as a
    // bare pointer, so that string must outlive the row. The literals in the tables do.
    return {control, -1, 0, number, appended};
}
constexpr FormText Element(const char* control, int index, int32_t number) {
    // Index 0 is a real element, which is why -1 and not 0 stands for "not an element".
    return {control, index, 0, number, nullptr};
}
constexpr FormText TabCaption(const char* control, int tab, int32_t number) {
    // Tabs count from 1 here, because ApplyFormTexts takes tab 0 to mean the control's own
    // caption.
    return {control, -1, tab, number, nullptr};
}
constexpr FormText WindowCaption(int32_t number, const char* appended = nullptr) {
    // The null control name is what sends the text to the form itself.
    return {nullptr, -1, 0, number, appended};
}

// The lookup by name yields only the base class Control, so the cast finds out at run time whether
// this one has a caption. Raising for the others stops the table at that row.
void setCaption(Control& control, const std::string& text) {
    if (auto* captioned = dynamic_cast<CaptionControl*>(&control))
        captioned->SetCaption(text);
    else
        RaiseError(kErrNoSuchProperty, "Object doesn't support this property or method");
}

// Like setCaption, but the text goes to one tab of the strip. The cast is checked before `tab` is
// used, so a row naming another kind of control ends in error 438.
void setTabCaption(Control& control, int tab, const std::string& text) {
    auto* strip = dynamic_cast<TabStrip*>(&control);
    if (!strip) RaiseError(kErrNoSuchProperty, "Object doesn't support this property or method");
    strip->Tabs(tab).SetCaption(text);
}

// The names must be those of the form's controls. A name the form lacks raises an error in
// ApplyFormTexts, and the rows after it are not applied.
constexpr FormText kScanSelect[] = {
    Caption("cmdOK", 200),
    Caption("cmdCancel", 201),
    WindowCaption(603),
};

constexpr FormText kGammaScheme[] = {
    Caption("cmdOK", 200),
    Caption("cmdCancel", 201),
    Caption("lblName", 519),
    WindowCaption(608),
};

// There is no WindowCaption row, so applying this table leaves the form's own caption as it was.
constexpr FormText kProgress[] = {
    Caption("cmdCancel", 201), Caption("cmdMorePages", 224), Caption("cmdRescan", 225),
    Caption("cmdSave", 222),   Caption("cmdDiscard", 223),   TabCaption("tabScanner", 1, 703),
};

// The button is written cmdOk here and cmdOK in the other tables. The name is handed to the lookup
// exactly as it stands.
constexpr FormText kImageInfo[] = {
    Caption("cmdOk", 200),           Element("lblInfoTitle", 0, 510),
    Element("lblInfoTitle", 1, 511), Element("lblInfoTitle", 2, 512),
    Element("lblInfoTitle", 3, 513), Element("lblInfoTitle", 4, 514),
    Caption("lblApply", 532),        WindowCaption(604),
    Caption("frameSegment", 813),
};

// Both option arrays are addressed from element 1, so text 336 goes to optInsert(1) and 337 to
// optInsert(2).
constexpr FormText kInsert[] = {
    Caption("cmdCancel", 201),     Caption("cmdOK", 200),        Element("optInsert", 1, 336),
    Element("optInsert", 2, 337),  Element("optRange", 1, 338),  Element("optRange", 2, 339),
    Caption("lblSourcefile", 533), Caption("lblPageRange", 526), WindowCaption(607),
    Caption("fraLocation", 832),   Caption("fraRange", 831),
};

constexpr FormText kModifyImage[] = {
    Caption("cmdOK", 200),         Caption("cmdCancel", 201),    Caption("cmdSaveAs", 106),
    Caption("cmdDelete", 214),     Caption("lblOut", 522),       Caption("lblIn", 521),
    Caption("lblApply", 531),      Caption("lblLighter", 528),   Caption("lblDarker", 529),
    Caption("lblLower", 523),      Caption("lblHigher", 524),    Caption("frameBright", 811),
    Caption("frameContrast", 812), Caption("frameSegment", 813), Caption("frameScheme", 820),
};

// Texts are shared between dialogs: 811 labels lblBrightness here and frameBright in kModifyImage,
// so a change to that text in the library shows in both.
constexpr FormText kImgScan[] = {
    Caption("cmdCancel", 201),
    Caption("cmdScan", 206),
    Caption("cmdAdvanced", 207),
    Caption("cmdSelectScanner", 205),
    Caption("optAppend", 317),
    Caption("optInsert", 318),
    Caption("optOverwrite", 319),
    Element("optPageType", 0, 331),
    Element("optPageType", 1, 332),
    Element("optPageType", 2, 333),
    Element("optPageType", 3, 334),
    Caption("chkADF", 404),
    Caption("chkShowSetup", 405),
    Caption("chkAuto", 423),
    Caption("lblDocType", 504),
    Caption("lblCurrentPage", 505),
    Caption("lblPageSize", 506),
    Caption("lblBrightness", 811),
    Caption("lblDarker", 529),
    Caption("lblLighter", 528),
    WindowCaption(601),
    Caption("framePageOptions", 805),
    Caption("framePageType", 806),
    Caption("frameScannerOptions", 808),
};

// The gray options share text 321 and the color options text 322, and only the appended part tells
// them apart: optGray4 gets text 321 followed by " (4-bit)". The appended part is fixed in the
// program and doesn't come from the language library.
constexpr FormText kZWFOptions[] = {
    Caption("cmdOK", 200),
    Caption("cmdCancel", 201),
    Caption("cmdDefault", 213),
    Element("chkPage", 0, 422),
    Element("chkPage", 1, 408),
    Element("chkPage", 2, 409),
    Element("chkText", 0, 424),
    Element("chkText", 1, 425),
    Element("chkText", 2, 426),
    Element("chkPicture", 0, 427),
    Element("chkPicture", 1, 411),
    Caption("optBlackWhite", 320),
    Caption("optGray4", 321, " (4-bit)"),
    Caption("optGray8", 321, " (8-bit)"),
    Caption("optColor4", 322, " (4-bit)"),
    Caption("optColor8", 322, " (8-bit)"),
    Caption("optColor24", 322, " (24-bit)"),
    Caption("lblTextRes", 530),
    Caption("lblPictureRes", 530),
    Caption("lblApply", 532),
    Caption("FramePage", 825),
    Caption("FrameText", 829),
    Caption("FramePicture", 830),
    Caption("frameJPEGQuality", 817),
    Caption("frameConvert", 816),
    Caption("frameSegment", 813),
};

// Neither indexes nor numbers run without gaps, so don't turn these rows into a loop. opgZoomOpen
// has no row for element 3, and element 4 takes text 303. optAnnTool(5) takes 327, while element 6
// carries on with 313.
constexpr FormText kGenPrefs[] = {
    Caption("cmdOK", 200),
    Caption("cmdCancel", 201),
    Caption("cmdUIThumbSize", 203),
    Caption("cmdDefaults", 204),
    Caption("cmdFont", 208),
    Caption("cmdRubberStamp", 212),
    Caption("cmdSelectScan", 219),
    Element("opgZoomOpen", 0, 300),
    Element("opgZoomOpen", 1, 301),
    Element("opgZoomOpen", 2, 302),
    Element("opgZoomOpen", 4, 303),
    Element("opgThumbs", 1, 304),
    Element("opgThumbs", 2, 305),
    Element("opgThumbs", 3, 306),
    Element("opgLocation", 4, 307),
    Element("opgLocation", 5, 308),
    Element("optAnnTool", 1, 309),
    Element("optAnnTool", 2, 310),
    Element("optAnnTool", 3, 311),
    Element("optAnnTool", 4, 312),
    Element("optAnnTool", 5, 327),
    Element("optAnnTool", 6, 313),
    Element("optAnnTool", 7, 314),
    Element("optAnnTool", 8, 315),
    Element("optAnnTool", 9, 316),
    Element("optAuto", 1, 330),
    Element("optAuto", 2, 323),
    Caption("chkToolbar", 400),
    Caption("chkStatusBar", 401),
    Caption("chkMultiTabs", 402),
    Caption("chkLineStyle", 403),
    Caption("chkAssociate", 421),
    Caption("Label1", 534),
    Caption("lblFaxTitle", 527),
    Caption("lblFaxInfo", 535),
    WindowCaption(600),
    TabCaption("tbsOptions", 1, 700),
    TabCaption("tbsOptions", 2, 701),
    TabCaption("tbsOptions", 3, 705),
    TabCaption("tbsOptions", 4, 703),
    TabCaption("tbsOptions", 5, 706),
    Caption("Frame5", 803),
    Caption("Frame6", 804),
    Caption("Frame1", 800),
    Caption("Frame2", 802),
    Caption("Frame4", 801),
    Caption("Frame3", 814),
    Caption("fraScanMode", 823),
    Caption("fraScanner", 821),
};

}  // namespace

std::string LoadLangString(int32_t number) {
    char buffer[kTextSize] = "";
    const int32_t length = getLanguageString()(number, buffer, kTextSize);
    // The answered length decides how much is kept, and the clamp holds it inside the buffer: -1
    // gives an empty text, 20 gives 20 characters and 600 gives 511.
    return std::string(buffer, static_cast<size_t>(std::clamp(length, 0, kTextSize - 1)));
}

// With an index, the array is looked for first. A single control of that name then raises "not an
// array", and a name that is neither falls through to the last line. Without an index only
// FindControl is asked.
Control& ControlNamed(const Form& form, const char* name, int index) {
    if (index >= 0) {
        if (ControlArrayBase* array = form.FindArray(name)) return array->Element(index);
        if (form.FindControl(name)) RaiseError(vbErrNotAnArray);
    } else if (Control* control = form.FindControl(name)) {
        return *control;
    }
    // Ends the function for every failed lookup. No return statement follows, as RaiseError
    // doesn't come back.
    RaiseError(kErrControlNotFound, std::string("Control '") + name + "' not found");
}

void ApplyFormTexts(Form& form, std::span<const FormText> texts) {
    for (const FormText& t : texts) {
        // The text is fetched before the control is looked up, so a language library that can't be
        // loaded is reported ahead of a missing control.
        std::string text = LoadLangString(t.number);
        if (t.appended) text += t.appended;
        // The form is tested first, since its rows have no name to look up. Their index and tab
        // are ignored.
        if (!t.control)
            form.SetCaption(text);
        else if (t.tab > 0)
            setTabCaption(ControlNamed(form, t.control, t.index), t.tab, text);
        else
            setCaption(ControlNamed(form, t.control, t.index), text);
    }
}

void LocalizeScanSelect(Form& form) {
    ApplyFormTexts(form, kScanSelect);
}

void LocalizeGammaScheme(Form& form) {
    ApplyFormTexts(form, kGammaScheme);
}

void LocalizeAbout(Form& form, const std::string& programTitle) {
    // Built on each call because the caption contains the program's title. The row points into
    // programTitle, which outlives the ApplyFormTexts call below.
    const FormText texts[] = {
        Caption("cmdOK", 200),
        WindowCaption(605, programTitle.c_str()),
    };
    ApplyFormTexts(form, texts);

    // The maker's website, when the build names one.
    std::string website;
    if (const char* address = QV_WEBSITE; address[0] != '\0') {
        website = LoadLangString(2131);
        // Covers a library that answers with no text for this number. A library that can't be
        // loaded has already raised its error by now.
        if (website.empty()) website = "Visit our website at:";
        website += "\r\n";
        website += address;
    }
    // Runs with or without an address, so the control must exist in either case, and an empty text
    // replaces whatever caption the form was designed with.
    setCaption(ControlNamed(form, "lblTessary"), website);
}

void LocalizeProgress(Form& form) {
    ApplyFormTexts(form, kProgress);
}

void LocalizeImageInfo(Form& form) {
    ApplyFormTexts(form, kImageInfo);
}

void LocalizeInsert(Form& form) {
    ApplyFormTexts(form, kInsert);
}

void LocalizeModifyImage(Form& form) {
    ApplyFormTexts(form, kModifyImage);
}

void LocalizeImgScan(Form& form) {
    ApplyFormTexts(form, kImgScan);
}

void LocalizeZWFOptions(Form& form) {
    ApplyFormTexts(form, kZWFOptions);
}

void LocalizeGenPrefs(Form& form) {
    ApplyFormTexts(form, kGenPrefs);
}

}  // namespace qvimage
