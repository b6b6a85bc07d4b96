// Menus from menu templates: RT_MENU resources and templates in memory.
#include <win/error.h>
#include <win/resource.h>

#include <cstring>

#include "menu_internal.h"

namespace win {
namespace user {
namespace {

// Turns a binary menu template into a menu by way of the public menu calls. LoadMenuA finds the
// resource bytes and hands them to loadMenuTemplate, which checks the header and has
// TemplateReader::level build the tree recursively. All levels share one cursor that only moves
// forward, and each read checks what is left before it advances. No menu lock is held here, since
// the calls that create and fill menus take it themselves.
constexpr int kMaxDepth = 16;

class TemplateReader {
  public:
    TemplateReader(const uint8_t* p, size_t n) : p_(p), end_(p + n) {}

    // The low byte comes first: 0x34 0x12 reads as 0x1234.
    bool word(UINT* out) {
        if (end_ - p_ < 2) return false;
        *out = UINT(p_[0]) | UINT(p_[1]) << 8;
        p_ += 2;
        return true;
    }
    // The answer points into the template itself; AppendMenuA copies the text into the item.
    bool text(const char** out) {
        const void* nul = std::memchr(p_, 0, size_t(end_ - p_));
        if (nul == nullptr) return false;
        *out = reinterpret_cast<const char*>(p_);
        p_ = static_cast<const uint8_t*>(nul) + 1;
        return true;
    }
    bool skip(size_t n) {
        if (size_t(end_ - p_) < n) return false;
        p_ += n;
        return true;
    }

    // Reads the items of one level into the menu, up to the one with MF_END.
    bool level(HMENU menu, int depth) {
        // The template decides how deep the recursion goes, so it is bounded: the top is depth 0,
        // and depth 17 is refused.
        if (depth > kMaxDepth) return false;
        for (;;) {
            UINT flags = 0, id = 0;
            const char* name = nullptr;
            if (!word(&flags) || (flags & (MF_BITMAP | MF_OWNERDRAW))) return false;
            const bool popup = (flags & MF_POPUP) != 0;
            // Popup items have no id word; reading one would put every later field out of step.
            if (!popup && !word(&id)) return false;
            if (!text(&name)) return false;
            const UINT state = flags & ~(MF_END | MF_POPUP | MF_SEPARATOR);
            if (popup) {
                HMENU sub = CreatePopupMenu();
                if (!sub) return false;
                // The submenu is filled before it is attached, so after a failure it has no parent
                // yet and DestroyMenu accepts it.
                if (!level(sub, depth + 1) ||
                    !AppendMenuA(menu, state | MF_POPUP, sub.value, name)) {
                    DestroyMenu(sub);
                    return false;
                }
            } else {
                // An item with id 0 and an empty name counts as a separator even without the flag.
                const bool separator = (flags & MF_SEPARATOR) || (id == 0 && *name == '\0');
                if (!AppendMenuA(menu, state | (separator ? MF_SEPARATOR : MF_STRING), id, name)) {
                    return false;
                }
            }
            if (flags & MF_END) return true;
        }
    }

  private:
    const uint8_t* p_;
    const uint8_t* end_;
};

}  // namespace

HMENU loadMenuTemplate(const void* menuTemplate, SIZE_T size) noexcept {
    if (menuTemplate == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return HMENU();
    }
    TemplateReader reader(static_cast<const uint8_t*>(menuTemplate), size);
    UINT version = 0, offset = 0;
    // The offset is the number of further header bytes to skip before the first item.
    if (!reader.word(&version) || !reader.word(&offset) || version != 0 || !reader.skip(offset)) {
        SetLastError(ERROR_BAD_FORMAT);
        return HMENU();
    }
    HMENU menu = CreateMenu();
    if (!menu) return HMENU();
    if (!reader.level(menu, 0)) {
        DestroyMenu(menu);
        // Set after the cleanup, so that it replaces the error a failed step may have left.
        SetLastError(ERROR_BAD_FORMAT);
        return HMENU();
    }
    return menu;
}

}  // namespace user

HMENU LoadMenuA(HINSTANCE instance, LPCSTR name) noexcept {
    HRSRC found = FindResourceA(instance, name, RT_MENU);
    if (!found) return HMENU();
    HGLOBAL data = LoadResource(instance, found);
    const void* bytes = data ? LockResource(data) : nullptr;
    if (bytes == nullptr) return HMENU();
    return user::loadMenuTemplate(bytes, SizeofResource(instance, found));
}

}  // namespace win
