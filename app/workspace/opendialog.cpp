// The Open command and the path and type helpers.
#include "workspace/opendialog.h"

#include <forms/commondialog.h>
#include <forms/error.h>
#include <forms/runtime.h>

#include <cctype>
#include <vector>

#include "frmImaging.h"
#include "helpers.h"
#include "langtext.h"
#include "settings.h"
#include "workspace/doctable.h"
#include "workspace/odmareg.h"
#include "workspace/opendoc.h"

namespace qvimage {

using namespace win::forms;

namespace {

// Runs the Open command and supplies the path helpers that opening relies on. The document
// manager's dialog comes first, and the common dialog follows only when there is no manager or the
// manager hands the choice back. Either way the chosen paths go to OpenDocument one at a time.
constexpr long kOpenFlags = 0x80204;
constexpr long kMaxFileSize = 1024;

bool separator(char c, int16_t pathMode) {
    return pathMode ? (c == '/' || c == '\\') : c == '.';
}

// The filter of the Open dialog: every image type, then one entry a type.
std::string openFilter() {
    struct Entry {
        int32_t text;
        const char* patterns;
    };
    static constexpr Entry kEntries[] = {
        {2113, " (*.zwf)|*.zwf|"},
        {2114, " (*.tif)|*.tif;*.tiff|"},
        {2115, " (*.awd)|*.awd|"},
        {2116, " (*.bmp)|*.bmp|"},
        {2117, " (*.jpg)|*.jpg;*.jpe;*.jpeg|"},
        {2119, " (*.dcx)|*.dcx|"},
        {2118, " (*.pcx)|*.pcx|"},
        {2123, " (*.gif)|*.gif|"},
        {2120, " (*.dsq)|*.dsq|"},
    };
    std::string filter =
        LoadLangString(2121) +
        "|*.tif;*.tiff;*.awd;*.bmp;*.jpg;*.jpe;*.jpeg;*.pcx;*.dcx;*.dsq;*.zwf;*.gif|";
    for (const Entry& e : kEntries) filter += LoadLangString(e.text) + e.patterns;
    return filter;
}

// Step 1: the document manager's own dialog; true when the common dialog
// is to follow.
bool selectFromDocumentManager() {
    if (!RegisterOdma()) return true;
    std::vector<char> docId(win::ODM_DOCID_MAX + 1, '\0');
    win::DWORD flags = 1;
    const int status = win::ODMSelectDoc(OdmaSession(), docId.data(), &flags);
    // The buffer is longer than the identifier, so the text is cut at its first NUL before use as
    // a path.
    const std::string chosen = TrimAtNul(std::string(docId.data(), docId.size()));
    if (status == win::ODM_SUCCESS) {
        std::string path = chosen;
        OpenDocument(path, 1, 0, 0, 0, 0);
    } else if (status == win::ODM_E_OTHERAPP) {
        if (MsgBox(LoadLangString(1004) + "\r\n" + LoadLangString(1005), vbOKCancel,
                   LoadLangString(903)) == vbOK)
            win::ODMActivate(OdmaSession(), 5, docId.data());
    }
    // Just this status leads on to the common dialog; a success, a cancel or another failure ends
    // the command here.
    return status == win::ODM_E_APPSELECT;
}

void openChosen(const CommonDialog& dialog) {
    const std::string& chosen = dialog.FileName;
    if (chosen.empty()) return;
    // A multiple selection comes as the folder and then the names, parted by NULs; a single file
    // has no NUL and is a full path.
    const size_t nul = chosen.find('\0');
    if (nul == std::string::npos) {
        // Cuts the name and the separator before it: "/docs/a.tif" has 11 characters and its title
        // 5, so 6 go and "/docs" stays.
        const size_t cut = std::min(chosen.size(), dialog.FileTitle.size() + 1);
        Settings.OpenFileDirectory = chosen.substr(0, chosen.size() - cut);
        SaveSettings(0);
        std::string path = chosen;
        OpenDocument(path, 1, 0, 0, 0, 0);
        return;
    }
    const std::string folder = chosen.substr(0, nul);
    Settings.OpenFileDirectory = folder;
    SaveSettings(0);
    Tabs& tabs = frmImaging.TabStrip->Tabs();
    // One more than the free tabs. With 12 tabs open it gives 4: three files fill the strip, the
    // fourth makes OpenDocument show its limit message, and later names are dropped without
    // further messages.
    int allowed = CurrentDocument == 0 ? kMaxDocuments + 1 : kMaxDocuments + 1 - tabs.Count();
    // The added NUL closes the last name, which the loop would otherwise collect but not open.
    const std::string names = chosen + '\0';
    std::string name;
    for (size_t i = nul + 1; i < names.size() && allowed > 0; ++i) {
        if (names[i] != '\0') {
            name += names[i];
            continue;
        }
        if (name.empty()) continue;
        std::string path = folder + "/" + name;
        name.clear();
        --allowed;
        const int16_t keep = (*frmImaging.ImgEdit)(0).Visible() ? 0 : -1;
        OpenDocument(path, 1, 0, 0, keep, 0);
        frmImaging.Refresh();
    }
    // Files opened with keepSelection leave the selection alone, so the last tab is selected once
    // the loop is done.
    tabs.Item(tabs.Count()).SetSelected(true);
}

}  // namespace

int16_t FindLastSeparator(const std::string& text, int16_t& start, int16_t pathMode) {
    // The start is held in 16 bits, so in a longer text the search begins at position 32767.
    if (start == 0) start = static_cast<int16_t>(std::min<size_t>(text.size(), 32767));
    for (int i = std::min<int>(start, static_cast<int>(text.size())); i >= 1; --i)
        if (separator(text[static_cast<size_t>(i - 1)], pathMode)) return static_cast<int16_t>(i);
    return 0;
}

std::string GetFileType(const std::string& path) {
    int16_t start = 0;
    // Position 0 means no dot, and substr(0) then takes the whole path. For "scan.jpeg" the
    // position is 5, the rest "JPEG" and the result "JPG".
    const size_t dot = static_cast<size_t>(FindLastSeparator(path, start, 0));
    std::string t = path.substr(dot);
    for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (t.size() == 3) return t == "JPE" ? "JPG" : t;
    if (t == "JPEG") return "JPG";
    if (t == "TIFF") return "TIF";
    return {};
}

void SplitPath(const std::string& path, std::string& directory, std::string& name) {
    int16_t start = 0;
    // For "/docs/a.tif" the position is 6, which gives "/docs" and "a.tif"; for "/a.tif" the
    // directory is empty, and GetDocumentPath's "/" restores the path.
    const size_t p = static_cast<size_t>(FindLastSeparator(path, start, -1));
    directory = p == 0 ? std::string() : path.substr(0, p - 1);
    name = path.substr(p);
}

void ShowOpenDialog() {
    if (!selectFromDocumentManager()) return;
    CommonDialog& dialog = *frmImaging.CommonDialog1;
    try {
        dialog.InitDir = Settings.OpenFileDirectory;
        dialog.Filter = openFilter();
        dialog.FilterIndex = 0;
        dialog.FileName.clear();
        dialog.MaxFileSize = kMaxFileSize;
        dialog.Flags = kOpenFlags;
        // Makes Cancel raise cdlCancel, which skips openChosen and is passed over in silence by
        // the handler below.
        dialog.CancelError = true;
        dialog.DialogTitle = LoadLangString(907);
        dialog.ShowOpen();
        openChosen(dialog);
    } catch (const Error& e) {
        if (e.Number != cdlCancel) ShowErrorBox(static_cast<int16_t>(e.Number), e.Description, 907);
    }
    Screen.SetMousePointer(0);
}

}  // namespace qvimage
