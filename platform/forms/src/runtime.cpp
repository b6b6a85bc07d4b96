// App, Screen and the pointer guard, Printers, MsgBox.
#include <forms/error.h>
#include <forms/form.h>
#include <forms/runtime.h>
#include <win/cursor.h>
#include <win/dde.h>
#include <win/metrics.h>
#include <win/module.h>
#include <win/msgbox.h>
#include <win/profile.h>
#include <win/winstate.h>

#include <vector>

#include "forms_internal.h"

namespace win::forms {

// Holds the process-wide App, Screen and Printers objects, the message box function and a guard
// that changes the pointer for a scope. App derives its path, name and default title from the
// program file. Screen keeps the pointer and icon that the guard saves and puts back, Printers
// reads the profile afresh on each call, and MsgBox() falls back on App for its caption.
AppObject App;
ScreenObject Screen;
PrintersCollection Printers;

std::string AppObject::programFile() const {
    if (!programFile_.empty()) return programFile_;
    char buffer[4096];
    DWORD n = GetModuleFileNameA(HMODULE{}, buffer, sizeof buffer);
    // 0 means failure and a full buffer means the name was cut off; both give an empty string
    // instead of a partial path.
    if (n == 0 || n >= sizeof buffer) return {};
    return std::string(buffer, n);
}

std::string AppObject::Path() const {
    std::string file = programFile();
    size_t slash = file.find_last_of('/');
    // /opt/x/app gives /opt/x, /app gives the root, and a name without a slash gives the current
    // directory.
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return file.substr(0, slash);
}

std::string AppObject::EXEName() const {
    std::string file = programFile();
    size_t slash = file.find_last_of('/');
    std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
    size_t dot = base.find_last_of('.');
    // Only the last suffix goes, so a.b.exe becomes a.b. The test for dot > 0 keeps a name such as
    // .tool whole.
    if (dot != std::string::npos && dot > 0) base.resize(dot);
    return base;
}

bool AppObject::PrevInstance() const {
    // The lock is held until the process ends.
    struct Held {
        // Without the lock, AnotherInstanceRunning() must also agree before other becomes true, so
        // failing to get the lock is not enough by itself.
        explicit Held(const std::string& name)
            : lock(InstanceLock(name.c_str())),
              other(lock == nullptr && AnotherInstanceRunning(name.c_str()) != FALSE) {}
        ~Held() {
            if (lock != nullptr) ReleaseInstanceLock(lock);
        }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        InstanceLockHandle* lock;
        bool other;
    };
    // Built on the first call and then kept, so later calls repeat the first answer even if the
    // other instance has ended.
    static Held held(EXEName());
    return held.other;
}

std::string AppObject::Title() const {
    return title_.empty() ? EXEName() : title_;
}

float ScreenObject::TwipsPerPixelX() const noexcept {
    return forms::TwipsPerPixelX();
}
float ScreenObject::TwipsPerPixelY() const noexcept {
    return forms::TwipsPerPixelY();
}
float ScreenObject::Width() const noexcept {
    return PixelsToTwipsX(GetSystemMetrics(SM_CXSCREEN));
}
float ScreenObject::Height() const noexcept {
    return PixelsToTwipsY(GetSystemMetrics(SM_CYSCREEN));
}

void ScreenObject::SetMousePointer(int pointer) {
    CheckPointer(pointer);
    pointer_ = pointer;
    HCURSOR c = PointerCursor(pointer, icon_);
    SetCursor(c ? c : LoadCursorA(HINSTANCE{}, IDC_ARROW));
}

void ScreenObject::SetMouseIcon(HCURSOR icon) {
    icon_ = icon;
    // If another pointer is showing, the icon is only stored and takes effect when vbCustom is
    // chosen.
    if (pointer_ == vbCustom) SetMousePointer(vbCustom);
}

Form* ScreenObject::ActiveForm() const {
    HWND active = GetActiveWindow();
    return active ? FormOfWindow(active) : nullptr;
}

MousePointerGuard::MousePointerGuard(int pointer)
    : before_(Screen.MousePointer()), icon_(Screen.MouseIcon()) {
    Screen.SetMousePointer(pointer);
}

MousePointerGuard::~MousePointerGuard() {
    // The icon goes back before the pointer, so a restored vbCustom pointer is made from the old
    // icon. Exceptions stop here because one leaving a destructor would end the process.
    try {
        Screen.SetMouseIcon(icon_);
        Screen.SetMousePointer(before_);
    } catch (...) {
    }
}

// The printers are the Windows profile's [devices] lines "NAME=DRIVER,PORT".
std::vector<Printer> PrintersCollection::List() const {
    std::vector<Printer> list;
    std::vector<char> keys(32768);
    // A null key name asks for the names of all keys in the section, each ended by a null
    // character, which the loop below steps over.
    DWORD n = GetProfileStringA("devices", nullptr, "", keys.data(), DWORD(keys.size()));
    for (size_t at = 0; at < n && keys[at] != '\0';) {
        std::string name(&keys[at]);
        at += name.size() + 1;
        char value[1024];
        GetProfileStringA("devices", name.c_str(), "", value, sizeof value);
        std::string v(value);
        Printer p;
        p.DeviceName = name;
        // A value of winspool,LPT1:,15,45 gives the driver winspool and the port LPT1:, as text
        // after the second comma is cut. Without a comma the whole value is the driver and the
        // port stays empty.
        size_t comma = v.find(',');
        p.DriverName = v.substr(0, comma);
        if (comma != std::string::npos) p.Port = v.substr(comma + 1);
        size_t more = p.Port.find(',');
        if (more != std::string::npos) p.Port.resize(more);
        list.push_back(std::move(p));
    }
    return list;
}

int PrintersCollection::Count() const {
    return static_cast<int>(List().size());
}

Printer PrintersCollection::operator()(int index) const {
    // The check and the lookup use one snapshot of the list. Indexes start at 0.
    std::vector<Printer> list = List();
    if (index < 0 || index >= static_cast<int>(list.size())) RaiseError(vbErrSubscript);
    return list[static_cast<size_t>(index)];
}

int MsgBox(const std::string& prompt, int style, const std::string& title) {
    // The style is split into groups of four bits: 0x124 gives buttons 4, icon 0x20, default 0x100
    // and modal 0. Each group is checked alone, and bits above the lowest sixteen are refused.
    int buttons = style & 0xF, icon = style & 0xF0, def = style & 0xF00, modal = style & 0xF000;
    if (buttons > vbRetryCancel ||
        (icon != 0 && icon != vbCritical && icon != vbQuestion && icon != vbExclamation &&
         icon != vbInformation) ||
        def > vbDefaultButton3 || (modal != 0 && modal != vbSystemModal) || (style & ~0xFFFF))
        RaiseError(vbErrInvalidCall);
    HWND owner = GetActiveWindow();
    // An active window that belongs to no form is not used as the owner.
    if (owner && FormOfWindow(owner) == nullptr) owner = HWND{};
    std::string caption = title.empty() ? App.Title() : title;
    int answer = MessageBoxA(owner, prompt.c_str(), caption.c_str(), static_cast<UINT>(style));
    if (answer == 0) RaiseError(vbErrInvalidCall);
    return answer;
}

}  // namespace win::forms
