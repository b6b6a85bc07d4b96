// The settings key from outside: arbitrary bytes for each of its values and
// for the window position text, through LoadSettings and
// RestoreWindowPosition. The values are set through one open handle, which
// is closed (committing its changes) and opened again every 1,024 inputs so
// that its pending changes do not pile up in memory. Every limited
// field must come out within its limits and the window must be placed by
// the rules. Then arbitrary value names and data for the remembered
// file-type choices, through ReassertAssociations, in desktop folders of
// the run's own where another program is the default of every type: only
// the types of extensions stored exactly "True" may come to the program.
#include <forms/form.h>
#include <forms/loop.h>
#include <forms/runtime.h>
#include <win/combase.h>
#include <win/registry.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "fileassoc.h"
#include "frmImaging.h"
#include "helpers.h"
#include "settings.h"
#include "settings_input.h"

// After the program's headers: GLib's TRUE and FALSE are macros, and Qt's
// "signals" is one GIO uses as a name.
#undef signals
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

using namespace qvimage;

namespace {

win::HKEY settingsKey{};
GAppInfo* otherViewer = nullptr;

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
    static const std::filesystem::path desktop = std::filesystem::path(store) / "desktop";
    std::filesystem::create_directories(desktop / "data" / "applications");
    std::filesystem::create_directories(desktop / "config");
    std::filesystem::create_directories(desktop / "system");
    setenv("XDG_DATA_HOME", (desktop / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (desktop / "config").c_str(), 1);
    setenv("XDG_DATA_DIRS", (desktop / "system").c_str(), 1);
    std::string types;
    for (const FileType& t : kFileTypes) types += std::string(t.mimeType) + ";";
    if (FILE* f = fopen((desktop / "data" / "applications" / "other.desktop").c_str(), "w")) {
        fprintf(
            f, "[Desktop Entry]\nType=Application\nName=Other Viewer\nExec=true %%f\nMimeType=%s\n",
            types.c_str());
        fclose(f);
    }
    otherViewer = G_APP_INFO(g_desktop_app_info_new("other.desktop"));
    if (!otherViewer) fail("no other viewer");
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
            std::error_code e;
            std::filesystem::remove_all(desktop, e);
        }
    };
    static thread_local EndAtExit endAtExit;
    (void)endAtExit;
    openSettingsKey();
}

win::HKEY associationsKey{};

void openAssociationsKey() {
    if (win::RegCreateKeyExA(win::HKEY_CURRENT_USER, kFileAssociationsKey, 0, nullptr, 0,
                             win::KEY_ALL_ACCESS, nullptr, &associationsKey,
                             nullptr) != win::ERROR_SUCCESS)
        fail("no associations key");
}

// The remembered choices as the key holds them now: which types may go to
// the program.
std::set<std::string> typesStoredTrue() {
    std::set<std::string> types;
    win::HKEY key{};
    if (win::RegOpenKeyExA(win::HKEY_CURRENT_USER, kFileAssociationsKey, 0, win::KEY_READ, &key) !=
        win::ERROR_SUCCESS)
        return types;
    for (win::DWORD i = 0;; ++i) {
        char name[512];
        win::BYTE data[512];
        win::DWORD nameSize = sizeof name, dataSize = sizeof data;
        const win::LONG r =
            win::RegEnumValueA(key, i, name, &nameSize, nullptr, nullptr, data, &dataSize);
        if (r == win::ERROR_MORE_DATA) continue;
        if (r != win::ERROR_SUCCESS) break;
        const char* type = MimeTypeOfExtension(std::string(name, nameSize));
        if (type && TrimAtNul(std::string(reinterpret_cast<char*>(data), dataSize)) == "True")
            types.insert(type);
    }
    win::RegCloseKey(key);
    return types;
}

// The remembered choices, set through one open handle as the settings are;
// at the start of each input another program is the default of every type.
void fuzzAssociations(const std::vector<std::string>& texts) {
    static const bool ready = [] {
        openAssociationsKey();
        for (const FileType& t : kFileTypes)
            g_app_info_set_as_default_for_type(otherViewer, t.mimeType, nullptr);
        return true;
    }();
    (void)ready;
    const win::HKEY key = associationsKey;
    for (;;) {
        char name[512];
        win::DWORD nameSize = sizeof name;
        if (win::RegEnumValueA(key, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr) !=
                win::ERROR_SUCCESS ||
            win::RegDeleteValueA(key, name) != win::ERROR_SUCCESS)
            break;
    }
    const size_t first = settingsfuzz::kValueNames.size() + 1;
    for (size_t i = first; i + 1 < texts.size() && i < first + 40; i += 2)
        win::RegSetValueExA(key, texts[i].c_str(), 0, win::REG_SZ,
                            reinterpret_cast<const win::BYTE*>(texts[i + 1].data()),
                            static_cast<win::DWORD>(texts[i + 1].size()));
    const std::set<std::string> allowed = typesStoredTrue();
    ReassertAssociations();
    std::set<std::string> types;
    for (const FileType& t : kFileTypes) types.insert(t.mimeType);
    for (const std::string& type : types) {
        GAppInfo* app = g_app_info_get_default_for_type(type.c_str(), FALSE);
        const bool ours = app && std::string(g_app_info_get_id(app)) == kProgramClass;
        if (app) g_object_unref(app);
        if (!ours) continue;
        if (!allowed.count(type)) fail(("taken without a stored True: " + type).c_str());
        g_app_info_set_as_default_for_type(otherViewer, type.c_str(), nullptr);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (initialise(), true);
    (void)ready;
    static unsigned inputs = 0;
    if (++inputs % 1024 == 0) {
        win::RegCloseKey(settingsKey);
        openSettingsKey();
        if (associationsKey) {
            win::RegCloseKey(associationsKey);
            openAssociationsKey();
        }
    }
    const std::vector<std::string> texts = settingsfuzz::split(data, size, true);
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
    const std::string position = texts.size() > settingsfuzz::kValueNames.size()
                                     ? texts[settingsfuzz::kValueNames.size()]
                                     : Settings.WindowPosition;
    frmImaging.SetWindowState(win::forms::vbNormal);
    frmImaging.Move(0, 0, 6000, 4500);
    RestoreWindowPosition(frmImaging, position);
    checkPlacement(position);
    frmImaging.SetWindowState(win::forms::vbNormal);
    frmImaging.Move(0, 0, 6000, 4500);
    win::forms::DoEvents();  // as the program's loop would
    fuzzAssociations(texts);
    return 0;
}
