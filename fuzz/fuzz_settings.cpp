// The settings key from outside: arbitrary bytes for each of its values and
// for the window position text, through LoadSettings and
// RestoreWindowPosition. The values are set through one open handle, which
// is closed (committing its changes) and opened again every 1,024 inputs so
// that its pending changes do not pile up in memory. Every limited
// field must come out within its limits and the window must be placed by
// the rules.
#include <forms/form.h>
#include <forms/loop.h>
#include <forms/runtime.h>
#include <win/combase.h>
#include <win/registry.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "frmImaging.h"
#include "settings.h"
#include "settings_input.h"

using namespace qvimage;

namespace {

win::HKEY settingsKey{};

[[noreturn]] void fail(const char* what) {
    fprintf(stderr, "settings fuzz: %s\n", what);
    abort();
}

void checkLimits() {
    const SettingsRecord& s = Settings;
    for (int16_t b : {s.ShowToolBar, s.ShowStatusBar, s.MultiRowTabs, s.AutoAssociate})
        if (b != 0 && b != -1) fail("boolean");
    if (s.DisplayFormat < 1 || s.DisplayFormat > 3) fail("DisplayFormat");
    if (s.ThumbLocation != 4 && s.ThumbLocation != 5) fail("ThumbLocation");
    if (s.ThumbRows < 1 || s.ThumbRows > 3) fail("ThumbRows");
    if (s.FitTo < 0 || s.FitTo > 5) fail("FitTo");
    for (int32_t z : s.ZoomLevels)
        if (z < 10 || z > 600) fail("zoom level");
    if (s.FaxPrinter.size() > 80) fail("FaxPrinter");
}

void checkPlacement(const std::string& text) {
    win::forms::Form& w = frmImaging;
    if (w.WindowState() == win::forms::vbMaximized) return;
    const float sw = win::forms::Screen.Width(), sh = win::forms::Screen.Height();
    const bool centred = w.Left() == (sw - w.Width()) / 2 && w.Top() == (sh - w.Height()) / 2;
    const bool placed =
        w.Width() >= 400 && w.Height() >= 400 && w.Left() + 400 <= sw && w.Top() + 400 <= sh;
    if (!centred && !placed) fail(("window outside the rules: " + text).c_str());
}

void openSettingsKey() {
    if (win::RegCreateKeyExA(win::HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0,
                             win::KEY_ALL_ACCESS, nullptr, &settingsKey,
                             nullptr) != win::ERROR_SUCCESS)
        fail("no settings key");
}

// Once per process (the replay driver has no initialiser call).
void initialise() {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QV_TWIPS_PER_PIXEL", "15", 1);
    static std::string store =
        (std::filesystem::temp_directory_path() / ("qv-settings-fuzz-" + std::to_string(getpid())))
            .string();
    std::filesystem::create_directories(store);
    setenv("QV_REGISTRY_DIR", store.c_str(), 1);
    static int argc = 1;
    static char name[] = "fuzz_settings";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    win::CoInitialize(nullptr);
    win::forms::Load(frmImaging);
    // The window and the application end before the window layer's
    // per-thread queue (made after it, so ended before it).
    struct EndAtExit {
        ~EndAtExit() {
            win::forms::Unload(frmImaging);
            delete app;
        }
    };
    static thread_local EndAtExit endAtExit;
    (void)endAtExit;
    openSettingsKey();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (initialise(), true);
    (void)ready;
    static unsigned inputs = 0;
    if (++inputs % 1024 == 0) {
        win::RegCloseKey(settingsKey);
        openSettingsKey();
    }
    const std::vector<std::string> texts = settingsfuzz::split(data, size);
    for (size_t i = 0; i < settingsfuzz::kValueNames.size(); ++i) {
        const char* name = settingsfuzz::kValueNames[i];
        if (i < texts.size())
            win::RegSetValueExA(settingsKey, name, 0, win::REG_SZ,
                                reinterpret_cast<const win::BYTE*>(texts[i].data()),
                                static_cast<win::DWORD>(texts[i].size()));
        else
            win::RegDeleteValueA(settingsKey, name);
    }
    if (LoadSettings(-1) != -1) fail("LoadSettings refused a key that exists");
    checkLimits();
    const std::string position =
        texts.size() > settingsfuzz::kValueNames.size() ? texts.back() : Settings.WindowPosition;
    frmImaging.SetWindowState(win::forms::vbNormal);
    frmImaging.Move(0, 0, 6000, 4500);
    RestoreWindowPosition(frmImaging, position);
    checkPlacement(position);
    frmImaging.SetWindowState(win::forms::vbNormal);
    frmImaging.Move(0, 0, 6000, 4500);
    win::forms::DoEvents();  // as the program's loop would
    return 0;
}
