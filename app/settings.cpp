// The settings record, its registry key and the registry text helpers.
#include "settings.h"

#include <forms/helpers.h>
#include <forms/runtime.h>
#include <forms/twips.h>
#include <win/files.h>
#include <win/registry.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

#include "ctlcalls.h"
#include "frmImaging.h"
#include "helpers.h"
#include "langtext.h"
#include "workspace/doctable.h"

namespace qvimage {

using namespace win;
using win::forms::Variant;

// The one record behind this file: readStoredFields and findOcrProgram fill it, applyToMainWindow
// shows it and adds the strip size, and SaveSettings writes it back.
SettingsRecord Settings;

namespace {

// A value longer than this makes the query fail, so ReadRegString answers its fallback and not a
// shortened text.
constexpr DWORD kReadBuffer = 80;
// Entries 1 to 9 are the defaults of Zoom1 to Zoom9. Level 0 is the custom level, read from
// FitToCustom.
constexpr int32_t kZoomDefaults[10] = {100, 10, 25, 50, 75, 100, 150, 200, 400, 600};

std::string upper(std::string s) {
    // toupper is undefined for negative values other than EOF, so characters above 127 must pass
    // through unsigned char.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Case doesn't matter, but everything other than the word itself is false, "1" and " True"
// included.
int16_t boolOfText(const std::string& text) {
    return upper(text) == "TRUE" ? -1 : 0;
}

const char* textOfBool(int16_t value) {
    // Only -1 counts as true here, so a flag in the record must be set to -1 and not to 1.
    return value == -1 ? "True" : "False";
}

// The whole text as a whole number (blanks around it allowed); `fallback`
// for anything else.
int32_t wholeNumber(const std::string& text, int32_t fallback) {
    size_t a = text.find_first_not_of(" \t");
    size_t b = text.find_last_not_of(" \t");
    if (a == std::string::npos) return fallback;
    std::string t = text.substr(a, b - a + 1);
    size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
    // More than ten digits can't fit 32 bits. Refusing them here keeps strtoll from overflowing,
    // and the range check below catches ten-digit values such as 2147483648.
    if (i == t.size() || t.size() - i > 10) return fallback;
    for (size_t k = i; k < t.size(); ++k)
        if (!std::isdigit(static_cast<unsigned char>(t[k]))) return fallback;
    long long v = std::strtoll(t.c_str(), nullptr, 10);
    if (v < INT32_MIN || v > INT32_MAX) return fallback;
    return static_cast<int32_t>(v);
}

// The folder a new open dialog starts in by default: the user's home.
std::string homeFolder() {
    const char* home = std::getenv("HOME");
    return home && *home ? home : "/";
}

// One trailing separator removed, except from the root itself.
std::string withoutTrailingSeparator(std::string folder) {
    // The length test keeps "/" whole, which would otherwise become an empty folder name.
    if (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    return folder;
}

// Works on its own list of the forms, last one first, so unloading can't disturb the loop. A form
// whose unloading raises an error is passed over and the rest still go.
void unloadAllWindows() {
    std::vector<win::forms::Form*> forms = win::forms::Forms.List();
    for (auto it = forms.rbegin(); it != forms.rend(); ++it) {
        try {
            win::forms::Unload(**it);
        } catch (const win::forms::Error&) {
        }
    }
}

// Missing or out-of-range values are replaced by defaults one by one, so a damaged entry doesn't
// stop the others from loading.
void readStoredFields(HKEY key) {
    SettingsRecord& s = Settings;
    auto number = [&](const char* name, const char* fallback) {
        return NumberOfText(ReadRegString(key, name, fallback));
    };
    s.WindowPosition = ReadRegString(key, "WindowPosition", "0,0,0,0,0");
    s.OpenFileDirectory =
        withoutTrailingSeparator(ReadRegString(key, "OpenFileDirectory", homeFolder()));
    s.ShowToolBar = boolOfText(ReadRegString(key, "ShowToolBar", "TRUE"));
    s.ProgramTitle = "Quorvane Imaging";
    s.ShowStatusBar = boolOfText(ReadRegString(key, "ShowStatusBar", "TRUE"));
    s.MultiRowTabs = boolOfText(ReadRegString(key, "MultiRowTabs", "TRUE"));
    // Only 4 and 5 may come out of this. A missing value gives 5, but a stored 7 gives 4.
    s.ThumbLocation = number("ThumbLocation", "5") == 5 ? 5 : 4;
    s.ThumbHeight = number("ThumbHeight", "110");
    s.ThumbWidth = number("ThumbWidth", "85");
    s.ThumbRows = number("ThumbRows", "1");
    // Stricter than `number`, which accepts a leading number: "1x" counts as 1 there, but gives
    // the default 2 here.
    s.ScanMode = wholeNumber(ReadRegString(key, "ScanMode", "2"), 2);
    s.AutoAssociate = boolOfText(ReadRegString(key, "AutoAssociate", "FALSE"));
    s.FaxPrinter = ReadRegString(key, "FaxPrinter", "(None)");
    if (s.ThumbRows < 1 || s.ThumbRows > 3) s.ThumbRows = 1;
    const int32_t fit = number("FitTo", "0");
    s.FitTo = static_cast<int16_t>(fit >= 0 && fit <= 5 ? fit : 0);
    const int32_t format = number("DisplayFormat", "1");
    s.DisplayFormat = static_cast<int16_t>(format >= 1 && format <= 3 ? format : 1);
    // Out-of-range levels are not moved to the nearest limit: 700 becomes 100, not 600.
    auto zoom = [](int32_t z) { return z >= 10 && z <= 600 ? z : 100; };
    s.ZoomLevels[0] = zoom(number("FitToCustom", "100"));
    // The defaults go in first because the next loop uses them as fallbacks. A missing Zoom3 gives
    // 50, while a stored "5" is out of range and gives 100.
    for (int i = 1; i <= 9; ++i) s.ZoomLevels[i] = kZoomDefaults[i];
    for (int i = 1; i <= 9; ++i) {
        const std::string name = "Zoom" + std::to_string(i);
        s.ZoomLevels[i] = zoom(number(name.c_str(), std::to_string(s.ZoomLevels[i]).c_str()));
    }
}

void findOcrProgram() {
    std::string install = "NotInstalled";
    HKEY key{};
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kOcrKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        install = ReadRegString(key, "SLInstall", "NotInstalled");
        RegCloseKey(key);
    }
    // Cleared first, so the flag is set again only if the program file is really found.
    // OcrDirectory keeps its earlier value when nothing is installed.
    Settings.OcrInstalled = 0;
    if (install == "NotInstalled") return;
    Settings.OcrDirectory = install;
    // The parts are joined as they are, so the stored folder must end with its separator.
    const std::string program = install + "bin\\sl96.exe";
    const DWORD attributes = GetFileAttributesA(program.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        Settings.OcrInstalled = -1;
}

// An empty answer, or one that can't be converted, counts as 0, so a control without a usable size
// doesn't stop the settings from being applied.
long longOf(const Variant& v) {
    if (v.vt() == VT_EMPTY) return 0;
    try {
        return v.ToLong();
    } catch (const win::forms::Error&) {
        return 0;
    }
}

void applyToMainWindow() {
    const SettingsRecord& s = Settings;
    FrmImaging& w = frmImaging;
    win::forms::Tab* selected = nullptr;
    // The selected tab is remembered before the row mode changes and selected again afterwards. It
    // is asked for only when a document is open and the strip has tabs.
    if (CurrentDocument > 0 && w.TabStrip->Tabs().Count() > 0)
        selected = &w.TabStrip->SelectedItem();
    w.TabStrip->SetMultiRow(s.MultiRowTabs != 0);
    if (selected) selected->SetSelected(true);
    // With the first level at 10 the item reads "&1 - 10%", and the ampersand makes the digit its
    // access key.
    for (int i = 1; i <= 9; ++i)
        w.Menu("mnuZoomPer", i)
            .SetCaption("&" + std::to_string(i) + " - " + std::to_string(s.ZoomLevels[i]) + "%");
    const win::forms::HostedControl& thumb = (*w.ImgThumb)(0);
    CallControl(thumb, kThumbLayout, win::forms::vbLet, {long(s.ThumbLocation == 4 ? 1 : 0)});
    CallControl(thumb, kThumbHeight, win::forms::vbLet, {long(s.ThumbHeight)});
    CallControl(thumb, kThumbWidth, win::forms::vbLet, {long(s.ThumbWidth)});
    // Asked for only after layout, height and width are set, since those are the values the strip
    // is to be measured with. An answer of 120 is stored as 130.
    Settings.ThumbStripSize =
        static_cast<int32_t>(longOf(CallControl(thumb, kThumbStripSize, win::forms::vbMethod,
                                                {long(s.ThumbRows), true})) +
                             10);
    w.StatusBar->SetVisible(s.ShowStatusBar != 0);
}

void registryError(int32_t title) {
    win::forms::MsgBox(LoadLangString(1021), win::forms::vbCritical, LoadLangString(title));
}

}  // namespace

// Val takes the number at the start of the text and gives 0 if there is none. Halves go to the
// even neighbour: "2.5" gives 2 and "3.5" gives 4.
int32_t NumberOfText(const std::string& text) {
    return win::forms::RoundHalfEven(win::forms::Val(text));
}

std::string ReadRegString(HKEY key, const std::string& name, const std::string& fallback) {
    char buffer[kReadBuffer] = {};
    DWORD size = kReadBuffer;
    if (RegQueryValueExA(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(buffer),
                         &size) != ERROR_SUCCESS)
        return fallback;
    // Cutting at the reported size and then at the first NUL handles values stored with a
    // terminator and without one. WriteRegString stores them without.
    return TrimAtNul(std::string(buffer, std::min<DWORD>(size, kReadBuffer)));
}

int16_t WriteRegString(HKEY key, const std::string& name, const std::string& text) {
    return RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                          static_cast<DWORD>(text.size())) == ERROR_SUCCESS
               ? -1
               : 0;
}

// With 0 the registry is left alone and the record in memory is applied to the main window again.
// Returns -1 on success.
int16_t LoadSettings(int16_t fromRegistry) {
    if (fromRegistry) {
        HKEY key{};
        if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
            win::forms::MsgBox(LoadLangString(1020), win::forms::vbCritical, LoadLangString(912));
            // Without the settings key all windows are closed, so a caller that gets 0 must not go
            // on using them.
            unloadAllWindows();
            return 0;
        }
        readStoredFields(key);
        RegCloseKey(key);
        findOcrProgram();
    }
    applyToMainWindow();
    return -1;
}

// With `all` at 0 only the last folder is saved and the file type is left alone. WindowPosition
// isn't written here in either case.
int16_t SaveSettings(int16_t all) {
    const SettingsRecord& s = Settings;
    HKEY key{};
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_WRITE, &key) != ERROR_SUCCESS) {
        registryError(913);
        return 0;
    }
    WriteRegString(key, "OpenFileDirectory", s.OpenFileDirectory);
    if (all) {
        auto n = [](long v) { return std::to_string(v); };
        WriteRegString(key, "ShowToolBar", textOfBool(s.ShowToolBar));
        WriteRegString(key, "ShowStatusBar", textOfBool(s.ShowStatusBar));
        WriteRegString(key, "MultiRowTabs", textOfBool(s.MultiRowTabs));
        WriteRegString(key, "ThumbLocation", n(s.ThumbLocation));
        WriteRegString(key, "ThumbHeight", n(s.ThumbHeight));
        WriteRegString(key, "ThumbWidth", n(s.ThumbWidth));
        WriteRegString(key, "ThumbRows", n(s.ThumbRows));
        WriteRegString(key, "FitTo", n(s.FitTo));
        WriteRegString(key, "FitToCustom", n(s.ZoomLevels[0]));
        WriteRegString(key, "DisplayFormat", n(s.DisplayFormat));
        WriteRegString(key, "ScanMode", n(s.ScanMode));
        WriteRegString(key, "AutoAssociate", textOfBool(s.AutoAssociate));
        WriteRegString(key, "FaxPrinter", s.FaxPrinter);
        for (int i = 1; i <= 9; ++i)
            WriteRegString(key, "Zoom" + std::to_string(i), n(s.ZoomLevels[i]));
    }
    RegCloseKey(key);
    if (!all) return -1;
    HKEY type{};
    // ScanMode 1 creates the ShellNew key, through which the Windows shell offers this type in its
    // New menu. Other modes delete that key and keep the rest of .zwf.
    if (s.ScanMode == 1) {
        if (RegCreateKeyExA(HKEY_CLASSES_ROOT, ".zwf\\ShellNew", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &type, nullptr) != ERROR_SUCCESS) {
            registryError(913);
            return 0;
        }
        // The shell looks for the presence of NullFile and then creates an empty file. Its data
        // isn't used.
        WriteRegString(type, "NullFile", "");
    } else {
        if (RegCreateKeyExA(HKEY_CLASSES_ROOT, ".zwf", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &type, nullptr) != ERROR_SUCCESS) {
            registryError(913);
            return 0;
        }
        RegDeleteKeyA(type, "ShellNew");
    }
    RegCloseKey(type);
    return -1;
}

// The position reads "state,left,top,width,height". Fewer than four commas means it can't be
// split, and the window is centred.
void RestoreWindowPosition(win::forms::Form& window, const std::string& position) {
    size_t commas[4];
    size_t from = 0;
    for (size_t& c : commas) {
        c = position.find(',', from);
        if (c == std::string::npos) {
            CenterForm(window);
            return;
        }
        from = c + 1;
    }
    auto field = [&](size_t a, size_t b) { return NumberOfText(position.substr(a, b - a)); };
    const int32_t state = field(0, commas[0]);
    const int32_t left = field(commas[0] + 1, commas[1]);
    const int32_t top = field(commas[1] + 1, commas[2]);
    const int32_t width = field(commas[2] + 1, commas[3]);
    const int32_t height = NumberOfText(position.substr(commas[3] + 1));
    const double screenW = win::forms::Screen.Width();
    const double screenH = win::forms::Screen.Height();
    // The default "0,0,0,0,0" fails on its width and so centres the window. At least 400 units
    // must remain before the right and bottom edges: on a screen 15360 wide, a left of 15000 is
    // refused. Adding in double avoids integer overflow.
    if (width >= 400 && height >= 400 && double(left) + 400 <= screenW &&
        double(top) + 400 <= screenH) {
        // A maximised window doesn't get the stored rectangle, though that rectangle must still
        // pass the test above.
        if (state != 0)
            window.SetWindowState(win::forms::vbMaximized);
        else
            window.Move(float(left), float(top), float(width), float(height));
        return;
    }
    CenterForm(window);
}

std::array<uint8_t, 136> ToolbarLayoutBytes(bool first, bool second, bool third) {
    std::array<uint8_t, 136> bytes{};
    // 34 entries of four bytes fill the 136. An entry is 100 plus its position unless a line below
    // replaces it: five fixed positions become -1, and 12, 17 and 30 become -1 or 0 by the flags.
    for (int k = 0; k < 34; ++k) {
        int32_t entry = 100 + k;
        if (k == 3 || k == 7 || k == 15 || k == 19 || k == 25) entry = -1;
        if (k == 12) entry = third ? -1 : 0;
        if (k == 17) entry = second ? -1 : 0;
        if (k == 30) entry = first ? -1 : 0;
        for (int b = 0; b < 4; ++b)
            bytes[size_t(k * 4 + b)] =
                static_cast<uint8_t>(static_cast<uint32_t>(entry) >> (8 * b));
    }
    return bytes;
}

int16_t WriteToolbarLayout(int16_t first, int16_t second, int16_t third) {
    const auto bytes = ToolbarLayoutBytes(first != 0, second != 0, third != 0);
    HKEY key{};
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_WRITE, &key) != ERROR_SUCCESS) {
        registryError(914);
        return 0;
    }
    const LONG set = RegSetValueExA(key, "Toolbar", 0, REG_BINARY, bytes.data(), bytes.size());
    // Closed before either result is looked at, so the key is released even when the write failed.
    const LONG closed = RegCloseKey(key);
    return set == ERROR_SUCCESS && closed == ERROR_SUCCESS ? -1 : 0;
}

}  // namespace qvimage
