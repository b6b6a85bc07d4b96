// The program's options: one record, loaded from the registry key
// "Software\Pellworth\Quorvane Imaging\Settings" of the current user, and
// the registry text helpers the program shares. Booleans are 16-bit, -1
// true and 0 false.
#ifndef APP_SETTINGS_H
#define APP_SETTINGS_H

#include <forms/form.h>
#include <win/types.h>

#include <array>
#include <cstdint>
#include <string>

namespace qvimage {

struct SettingsRecord {
    std::string WindowPosition;
    std::string OpenFileDirectory;
    int16_t ShowToolBar = -1;
    int16_t ShowStatusBar = -1;
    int16_t MultiRowTabs = -1;
    int16_t DisplayFormat = 1;
    int16_t ThumbLocation = 5;
    int32_t ThumbStripSize = 0;
    int32_t ThumbHeight = 110;
    int32_t ThumbWidth = 85;
    int32_t ThumbRows = 1;
    int16_t FitTo = 0;
    std::array<int32_t, 10> ZoomLevels{100, 10, 25, 50, 75, 100, 150, 200, 400, 600};
    int16_t OcrInstalled = 0;
    std::string OcrDirectory;
    int32_t ScanMode = 2;
    int16_t HasMapi = 0;
    int16_t ScannerPresent = 0;
    int16_t AutoAssociate = 0;
    std::string FaxPrinter = "(None)";
    std::string ProgramTitle = "Quorvane Imaging";
};

extern SettingsRecord Settings;

inline constexpr const char* kSettingsKey = "Software\\Pellworth\\Quorvane Imaging\\Settings";
inline constexpr const char* kOcrKey = "Software\\Korvanta\\Scriblane\\96\\Scriblane";

// With fromRegistry true reads every stored field and looks for the OCR
// program, then applies the display options to the main window; with false
// only applies. False (after message 1020 and unloading every window) when
// the settings key is missing.
int16_t LoadSettings(int16_t fromRegistry);
// Writes OpenFileDirectory; with all true every other stored field but
// WindowPosition, and the shell "New" entry of ZWF files. False after
// message 1021 when a key cannot be opened or made.
int16_t SaveSettings(int16_t all);
// The value's text up to its first NUL, read into 80 bytes; `fallback` when
// the value is missing or longer.
std::string ReadRegString(win::HKEY key, const std::string& name, const std::string& fallback);
// Sets the value as REG_SZ of the text's characters (no terminator). True
// when written.
int16_t WriteRegString(win::HKEY key, const std::string& name, const std::string& text);
// Places a window by "state,left,top,width,height" (twips); a text that
// does not pass the tests centres it.
void RestoreWindowPosition(win::forms::Form& window, const std::string& position);
// Writes the tool-bar layout value "Toolbar" (34 entries of 32 bits).
int16_t WriteToolbarLayout(int16_t first, int16_t second, int16_t third);

// The 136 bytes WriteToolbarLayout stores.
std::array<uint8_t, 136> ToolbarLayoutBytes(bool first, bool second, bool third);
// The program's reading of a stored number: the number at the text's start,
// rounded half to even (0 for none).
int32_t NumberOfText(const std::string& text);

}  // namespace qvimage

#endif
