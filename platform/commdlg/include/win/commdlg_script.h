// For tests: a script that stands in for the user at the common dialogs.
// While one is installed, each dialog is built (with its window and its
// hook's WM_INITDIALOG) but not shown: the script is asked what the user
// does, again while an answer leaves the dialog open (a file that must
// exist and does not, an overwrite the user refuses), and is told each
// request. Use on the thread that shows the dialogs.
#ifndef WIN_COMMDLG_SCRIPT_H
#define WIN_COMMDLG_SCRIPT_H

#include <win/commdlg.h>

#include <string>
#include <utility>
#include <vector>

namespace win {

// ---- files ----
struct FileDialogRequest {
    HWND dialog;
    bool save = false;
    DWORD flags = 0;
    std::vector<std::pair<std::string, std::string>> filters;  // text, patterns
    int filterIndex = 0;                                       // 0-based, the shown filter
    std::string folder;                                        // the folder shown
    std::string initialName;
    std::string title;
    std::string defExt;
    std::vector<std::string> listed;  // the folder's files the shown filter lists
};
struct FileDialogAnswer {
    bool cancel = false;
    // Names in `folder` (empty: the folder shown) or full paths.
    std::string folder;
    std::vector<std::string> names;
    int filterIndex = -1;  // 0-based filter chosen; -1 keeps the one shown
};

// ---- colours ----
struct ColorDialogRequest {
    HWND dialog;
    DWORD flags = 0;
    COLORREF initial = 0;
    COLORREF custom[16] = {};
};
struct ColorDialogAnswer {
    bool cancel = false;
    COLORREF color = 0;
    // Custom colours the user set: index, colour.
    std::vector<std::pair<int, COLORREF>> custom;
};

// ---- fonts ----
struct FontDialogRequest {
    HWND dialog;
    DWORD flags = 0;
    std::vector<std::string> faces;  // the faces listed
    std::string face;                // the one selected at first
    bool bold = false, italic = false, underline = false, strikeOut = false;
    int pointTenths = 0;  // the size selected at first
    COLORREF color = 0;
    bool effects = false;  // underline, strike-out and the colour list shown
};
struct FontDialogAnswer {
    bool cancel = false;
    std::string face;
    bool bold = false, italic = false, underline = false, strikeOut = false;
    int pointTenths = 100;
    COLORREF color = 0;
};

// ---- printers ----
struct PrintDialogRequest {
    HWND dialog;
    bool setup = false;  // the setup dialog
    DWORD flags = 0;
    std::vector<std::string> printers;
    std::string printer;  // selected at first
    WORD fromPage = 0, toPage = 0, minPage = 0, maxPage = 0;
    WORD copies = 1;
    bool collate = false;
    SHORT orientation = 1;
    bool printToFileShown = false;
    bool selectionShown = false;
    bool pageRangeShown = false;
};
struct PrintDialogAnswer {
    enum Kind { Ok, Cancel, Setup };  // Setup: presses the Setup button
    Kind kind = Ok;
    std::string printer;        // empty: the one selected
    DWORD range = PD_ALLPAGES;  // PD_ALLPAGES, PD_PAGENUMS or PD_SELECTION
    WORD fromPage = 0, toPage = 0;
    WORD copies = 1;
    bool collate = false;
    bool printToFile = false;
    SHORT orientation = 0;  // setup: 0 keeps it
};

class CommonDialogScript {
  public:
    virtual ~CommonDialogScript() = default;
    virtual FileDialogAnswer fileDialogAnswer(const FileDialogRequest& request) = 0;
    virtual ColorDialogAnswer colorDialogAnswer(const ColorDialogRequest& request) = 0;
    virtual FontDialogAnswer fontDialogAnswer(const FontDialogRequest& request) = 0;
    virtual PrintDialogAnswer printDialogAnswer(const PrintDialogRequest& request) = 0;
};

// Installs the script (null: real dialogs again) and answers the one before.
CommonDialogScript* SetCommonDialogScript(CommonDialogScript* script) noexcept;
CommonDialogScript* GetCommonDialogScript() noexcept;

}  // namespace win

#endif
