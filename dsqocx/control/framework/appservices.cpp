// The application services over the string table, the resource calls, the
// bounded formatter and the window layer's message boxes.
#include "control/framework/appservices.h"

#include <win/codepage.h>
#include <win/input.h>
#include <win/msgbox.h>
#include <win/resource.h>
#include <win/strings.h>
#include <win/system.h>
#include <win/window.h>
#include <win/winstate.h>

#include <cstdarg>
#include <cstring>
#include <vector>

#include "core/filepath.h"

namespace dsq {

namespace {

// The application object made last, not owned; null before the first one and after that one is
// destroyed.
ViewerAppI* g_app = nullptr;

// Longest formatted message: far beyond any text of the string table with
// any argument a caller passes.
constexpr size_t kFormatCeiling = size_t(1) << 24;

// The format with the arguments, in at most `bound` bytes (the terminator
// included) when bound is not 0, else whole.
std::string formatArgs(const std::string& format, size_t bound, va_list args) {
    // Without a bound this is only a first guess, doubled until the text fits.
    size_t size = bound != 0 ? bound : 256;
    for (;;) {
        std::vector<char> buffer(size);
        // Formatting uses up a va_list, so each pass needs its own copy.
        va_list copy;
        va_copy(copy, args);
        const int n = win::wvnsprintfA(buffer.data(), int(size), format.c_str(), copy);
        va_end(copy);
        if (n < 0) return {};
        // A text that fills the buffer may have been cut: 255 characters in 256 bytes lead to
        // another pass with 512. With a bound the cut text is what the caller asked for, and at
        // the ceiling the loop ends with what it has.
        if (bound != 0 || size_t(n) + 1 < size || size >= kFormatCeiling)
            return std::string(buffer.data(), size_t(n));
        size *= 2;
    }
}

// The active top-level window of the task, or none.
win::HWND safeOwner() {
    // Climbs from the active window to the one without a parent, so that the message box is owned
    // by the outermost window and not by a child or a dialog. Null when no window is active.
    win::HWND w = win::GetActiveWindow();
    while (w) {
        const win::HWND up = win::GetParent(w);
        if (!up) break;
        w = up;
    }
    return w;
}

}  // namespace

// Kinds 0 to 2 choose just an icon and so get the single OK button, as MB_OK is 0; an unknown kind
// gets that button without an icon.
win::UINT MessageKindStyle(MessageKind kind) noexcept {
    switch (kind) {
        case 0:
            return win::MB_ICONINFORMATION;
        case 1:
            return win::MB_ICONEXCLAMATION;
        case 2:
            return win::MB_ICONHAND;
        case 3:
        case 5:
            return win::MB_ICONQUESTION | win::MB_YESNOCANCEL;
        case 4:
            return win::MB_ICONQUESTION | win::MB_YESNO;
        default:
            return 0;
    }
}

ViewerAppI* GetViewerApp() noexcept {
    return g_app;
}

ViewerAppI::ViewerAppI(std::string_view title) : AppServicesI(title), title(title) {
    g_app = this;
}

ViewerAppI::~ViewerAppI() {
    // Clears the pointer only if it is still this object: when A is made, then B, destroying A
    // must leave B registered.
    if (g_app == this) g_app = nullptr;
}

// Looks in the string table first, then for an RCDATA resource of the same number, and gives an
// empty string when neither exists. Only the low 16 bits of the id count.
std::string ViewerAppI::GetResourceString(uint32_t id) {
    const win::UINT number = id & 0xFFFF;
    std::vector<char> buffer(256);
    for (;;) {
        const int n = win::LoadStringA(resourceModule, number, buffer.data(), int(buffer.size()));
        if (n <= 0) break;
        // LoadStringA cuts silently, so a text that fills the buffer is loaded again into one
        // twice the size.
        if (size_t(n) + 1 < buffer.size()) return std::string(buffer.data(), size_t(n));
        buffer.resize(buffer.size() * 2);
    }
    const win::HRSRC found =
        win::FindResourceA(resourceModule, win::MAKEINTRESOURCEA(number), win::RT_RCDATA);
    if (!found) return {};
    const win::HGLOBAL data = win::LoadResource(resourceModule, found);
    const auto* bytes = data ? static_cast<const char*>(win::LockResource(data)) : nullptr;
    if (bytes == nullptr) return {};
    const size_t size = win::SizeofResource(resourceModule, found);
    // Resource data need not end in a zero, so the length is limited by the size of the resource.
    return std::string(bytes, strnlen(bytes, size));
}

void ViewerAppI::FormatString(std::string& out, uint32_t id, ...) {
    va_list args;
    va_start(args, id);
    // At most 1023 characters, the rest is cut. The text is complete before out is assigned, so an
    // argument may point into the old contents of out.
    out = formatArgs(GetResourceString(id), 1024, args);
    va_end(args);
}

int32_t ViewerAppI::ShowMessage(MessageKind kind, const char* text) {
    const win::UINT style = MessageKindStyle(kind) | win::MB_TASKMODAL;
    const std::string& caption = title.empty() ? appName : title;
    // The hooks are nested: modal state is entered first and left last, with the message box pair
    // directly around the call.
    BeginModal();
    BeforeMessageBox();
    const int r = win::MessageBoxA(safeOwner(), text, caption.c_str(), style);
    AfterMessageBox();
    EndModal();
    // 0 is OK or Yes, 2 is Cancel, and 1 is what remains: No, or a box that could not be shown.
    if (r == win::IDOK || r == win::IDYES) return 0;
    if (r == win::IDCANCEL) return 2;
    return 1;
}

int32_t ViewerAppI::ShowFormatted(MessageKind kind, uint32_t id, ...) {
    va_list args;
    va_start(args, id);
    // Bound 0 asks for the whole text, where FormatString cuts at 1023 characters.
    const std::string text = formatArgs(GetResourceString(id), 0, args);
    va_end(args);
    return ShowMessage(kind, text.c_str());
}

int32_t ViewerAppI::GetModulePath(FilePathC& out) {
    std::vector<char> buffer(256);
    for (;;) {
        const win::DWORD n =
            win::GetModuleFileNameA(resourceModule, buffer.data(), win::DWORD(buffer.size()));
        // A result equal to the buffer size means that the path was cut, so the loop tries again
        // with twice the room.
        if (n < buffer.size()) {
            out = std::string_view(buffer.data(), n);
            return 1;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// Moving the pointer to where it already is makes the system ask the window beneath it for its
// cursor shape again.
void ViewerAppI::RefreshCursor() {
    win::POINT p{};
    win::GetCursorPos(&p);
    win::SetCursorPos(p.x, p.y);
}

void ViewerAppI::GetMousePosition(win::POINT& out) {
    win::GetCursorPos(&out);
}

bool ViewerAppI::IsWindowsNT() const {
    win::OSVERSIONINFOA info{};
    // The call fails unless the structure's size is filled in beforehand.
    info.dwOSVersionInfoSize = sizeof info;
    return win::GetVersionExA(&info) && info.dwPlatformId == win::VER_PLATFORM_WIN32_NT;
}

}  // namespace dsq
