// Menus of forms on the window layer's HMENUs.
#include <forms/form.h>
#include <forms/menu.h>
#include <win/geometry.h>
#include <win/input.h>
#include <win/menu.h>
#include <win/window.h>

#include <algorithm>
#include <cstdlib>

#include "forms_internal.h"

namespace win::forms {

// Keeps a tree of menu items and mirrors the shown ones into window menus. The form owns the items
// in menus_, while barItems_ and each parent's items_ hold plain pointers in display order. A
// hidden item stays in its list but is taken out of the window menu, and inMenu_ tells which is
// the case. Setters store the field first and touch the window menu only when the item is in it.
// Clicks are raised by PressMenuShortcut and by Form::PopupMenu.
Menu::Menu(Form& form, std::string name, int index, Menu* parent)
    : form_(&form), parent_(parent), name_(std::move(name)), index_(index) {
    id_ = form.nextMenuId();
}

Menu::~Menu() {
    // A submenu still in a menu goes with it; one taken out is this item's.
    if (sub_ && !inMenu_ && IsMenu(sub_)) DestroyMenu(sub_);
}

HMENU Menu::ContainerMenu() const noexcept {
    return parent_ != nullptr ? parent_->sub_ : form_->menuBar_;
}

namespace {
const std::vector<Menu*>& siblingsOf(const Menu& m, const Form& f, const std::vector<Menu*>& bar) {
    (void)f;
    return m.ParentMenu() != nullptr ? m.ParentMenu()->Items() : bar;
}
}  // namespace

// Counts only siblings that are in the menu, as the window does. With File shown, Edit hidden and
// Help shown, Help is third in the list but at position 1. An item that is not in the menu gives
// -1.
int Menu::Position() const noexcept {
    if (!inMenu_) return -1;
    int pos = 0;
    for (const Menu* s : siblingsOf(*this, *form_, form_->barItems_)) {
        if (s == this) return pos;
        if (s->inMenu_) ++pos;
    }
    return -1;
}

UINT Menu::flags() const noexcept {
    // A separator takes no other flag, so its enabled and checked states do not show.
    if (caption_ == "-") return MF_SEPARATOR;
    UINT f = MF_STRING;
    // MF_POPUP makes the window read the item value as a submenu handle, so it must go together
    // with passing sub_ instead of id_.
    if (sub_) f |= MF_POPUP;
    if (!enabled_) f |= MF_GRAYED;
    if (checked_) f |= MF_CHECKED;
    return f;
}

std::string Menu::shownText() const {
    // The tab sets the shortcut apart at the right of the menu; Caption() cuts it off again when
    // reading back.
    return shortcut_.empty() ? caption_ : caption_ + "\t" + shortcut_;
}

namespace {
void redrawBar(const Form& f, const Menu& m) {
    // A window does not repaint its bar by itself when an item changes; items in submenus need no
    // repaint.
    if (m.ParentMenu() == nullptr && f.hWnd()) DrawMenuBar(f.hWnd());
}
}  // namespace

void Menu::insertInto() {
    HMENU container = ContainerMenu();
    if (!container || inMenu_) return;
    int pos = 0;
    // Position() gives -1 for an item not yet in the menu, so the place is counted here from the
    // shown siblings before it.
    for (const Menu* s : siblingsOf(*this, *form_, form_->barItems_)) {
        if (s == this) break;
        if (s->inMenu_) ++pos;
    }
    UINT_PTR item = sub_ ? UINT_PTR(sub_.value) : UINT_PTR(id_);
    // If the insertion fails, inMenu_ stays false and later setters change only the fields.
    if (InsertMenuA(container, UINT(pos), MF_BYPOSITION | flags(), item, shownText().c_str()))
        inMenu_ = true;
    redrawBar(*form_, *this);
}

void Menu::takeOut() {
    if (!inMenu_) return;
    // The menu's own text is read while the item is still in it; from then on caption_ is the only
    // copy.
    caption_ = Caption();
    int pos = Position();
    // RemoveMenu leaves a submenu's handle alive, so insertInto() can put it back; DeleteMenu
    // would destroy it.
    RemoveMenu(ContainerMenu(), UINT(pos), MF_BYPOSITION);
    inMenu_ = false;
    redrawBar(*form_, *this);
}

void Menu::addItem(Menu* item, size_t at) {
    // An item becomes a submenu with its first child. If it is already shown, it went in as a
    // plain command and has to be changed into a popup in place.
    if (!sub_) {
        sub_ = CreatePopupMenu();
        if (!sub_) RaiseError(7);
        if (inMenu_) {
            caption_ = Caption();
            ModifyMenuA(ContainerMenu(), UINT(Position()), MF_BYPOSITION | flags(),
                        UINT_PTR(sub_.value), shownText().c_str());
        }
    }
    items_.insert(items_.begin() + static_cast<ptrdiff_t>(std::min(at, items_.size())), item);
    if (item->visible_) item->insertInto();
}

void Menu::removeItem(Menu* item) {
    // Must come before the erase, because Position() looks the item up in this list.
    item->takeOut();
    items_.erase(std::remove(items_.begin(), items_.end(), item), items_.end());
}

std::string Menu::Caption() const {
    if (!inMenu_) return caption_;
    char buffer[512];
    int n = GetMenuStringA(ContainerMenu(), UINT(Position()), buffer, sizeof buffer, MF_BYPOSITION);
    // A separator has no text in the window menu, so its caption comes from the field.
    if (n <= 0) return caption_ == "-" ? caption_ : std::string();
    std::string text(buffer, static_cast<size_t>(n));
    size_t tab = text.find('\t');
    if (tab != std::string::npos) text.resize(tab);
    return text;
}

void Menu::SetCaption(std::string caption) {
    caption_ = std::move(caption);
    if (!inMenu_) return;
    UINT_PTR item = sub_ ? UINT_PTR(sub_.value) : UINT_PTR(id_);
    // The call replaces the item's whole state, so flags() passes the grey, check and submenu
    // flags again.
    ModifyMenuA(ContainerMenu(), UINT(Position()), MF_BYPOSITION | flags(), item,
                shownText().c_str());
    redrawBar(*form_, *this);
}

void Menu::SetShortcut(std::string shortcut) {
    // Picks up the text now in the menu, so that SetCaption writes it back with the new shortcut.
    caption_ = Caption();
    shortcut_ = std::move(shortcut);
    SetCaption(caption_);
}

void Menu::SetEnabled(bool enabled) {
    enabled_ = enabled;
    // For a hidden item the field is enough: flags() applies it when the item is next inserted.
    if (!inMenu_) return;
    EnableMenuItem(ContainerMenu(), UINT(Position()),
                   MF_BYPOSITION | (enabled ? MF_ENABLED : MF_GRAYED));
    redrawBar(*form_, *this);
}

void Menu::SetChecked(bool checked) {
    checked_ = checked;
    if (!inMenu_) return;
    CheckMenuItem(ContainerMenu(), UINT(Position()),
                  MF_BYPOSITION | (checked ? MF_CHECKED : MF_UNCHECKED));
}

void Menu::SetVisible(bool visible) {
    visible_ = visible;
    if (visible)
        insertInto();
    else
        takeOut();
}

namespace {

// The key code and shift state a shortcut text names ("Ctrl+O", "F1",
// "Shift+Del", "Ctrl+Shift+Ins"); false for a text that names none.
bool parseShortcut(const std::string& text, int& key, int& shift) {
    key = 0;
    shift = 0;
    std::string rest = text;
    for (;;) {
        size_t plus = rest.find('+');
        // Ends at the last part: "Ctrl+Shift+Ins" sets two masks and leaves "Ins". A final plus
        // sign is not taken as a separator.
        if (plus == std::string::npos || plus + 1 >= rest.size()) break;
        std::string mod = rest.substr(0, plus);
        if (mod == "Ctrl")
            shift |= vbCtrlMask;
        else if (mod == "Shift")
            shift |= vbShiftMask;
        else if (mod == "Alt")
            shift |= vbAltMask;
        else
            return false;
        rest = rest.substr(plus + 1);
    }
    if (rest.size() == 1) {
        char c = rest[0];
        // Key codes of letters and digits equal their upper-case characters, so "Ctrl+o" and
        // "Ctrl+O" name the same key.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) key = c;
    } else if (rest.size() >= 2 && rest[0] == 'F') {
        int n = std::atoi(rest.c_str() + 1);
        // F11 gives VK_F1 + 10. A lone "F" has one character and was taken as the letter above.
        if (n >= 1 && n <= 12) key = int(VK_F1) + n - 1;
    } else if (rest == "Del") {
        key = int(VK_DELETE);
    } else if (rest == "Ins") {
        key = int(VK_INSERT);
    } else if (rest == "Bksp") {
        key = int(VK_BACK);
    }
    return key != 0;
}

// An item below a disabled or hidden menu cannot be reached, so the whole chain of parents is
// checked.
bool enabledAndShown(const Menu* m) {
    for (; m != nullptr; m = m->ParentMenu())
        if (!m->Enabled() || !m->Visible()) return false;
    return true;
}

}  // namespace

bool PressMenuShortcut(Form& form, int keyCode, int shift) {
    for (const auto& m : form.menus_) {
        if (m->Shortcut().empty() || m->SubMenu()) continue;
        int key = 0, mods = 0;
        // The shift state must match exactly: "Ctrl+O" does not answer to Ctrl+Shift+O.
        if (!parseShortcut(m->Shortcut(), key, mods) || key != keyCode || mods != shift) continue;
        // The first match decides: if it is unavailable, no later item with the same shortcut is
        // tried.
        if (!enabledAndShown(m.get())) return false;
        m->Click(m->Index());
        // Leaves at once, since the handler may have changed the list being walked.
        return true;
    }
    return false;
}

Menu& Form::AddMenu(const std::string& name, Menu* parentMenu, int index) {
    if (!hwnd_) RaiseError(vbErrCannotLoadOrUnload);
    if (FindMenu(name, index) != nullptr) RaiseError(vbErrAlreadyLoaded);
    auto m = std::make_unique<Menu>(*this, name, index, parentMenu);
    // Stays valid after the pointer moves into menus_, because the item itself does not move.
    Menu& ref = *m;
    m->caption_ = name;
    // A new element of a menu array takes the caption and state of the
    // lowest element, as a loaded control takes its template's.
    if (index >= 0) {
        for (const auto& e : menus_)
            if (e->name_ == name && e->parent_ == parentMenu) {
                ref.caption_ = e->Caption();
                ref.enabled_ = e->enabled_;
                ref.checked_ = e->checked_;
                ref.Click = e->Click.handler();
                break;
            }
    }
    menus_.push_back(std::move(m));
    // After the other elements of its array, else at the end.
    const std::vector<Menu*>& siblings = parentMenu != nullptr ? parentMenu->items_ : barItems_;
    size_t at = siblings.size();
    // With siblings File, Recent(0), Recent(1), Exit, a new Recent(2) gets place 3, before Exit.
    if (index >= 0)
        for (size_t i = 0; i < siblings.size(); ++i)
            if (siblings[i]->name_ == name) at = i + 1;
    if (parentMenu != nullptr) {
        parentMenu->addItem(&ref, at);
    } else {
        bool first = !menuBar_;
        if (first) {
            menuBar_ = CreateMenu();
            if (!menuBar_) RaiseError(7);
        }
        barItems_.insert(barItems_.begin() + static_cast<ptrdiff_t>(at), &ref);
        ref.insertInto();
        // A new bar takes height from the client area, hence placeClient(), needed only when the
        // bar first appears.
        if (first) {
            SetMenu(hwnd_, menuBar_);
            placeClient();
        }
    }
    return ref;
}

void Form::RemoveMenu(Menu& menu) {
    // A negative index marks an item that is not an element of a menu array; only elements can be
    // removed.
    if (menu.index_ < 0) RaiseError(vbErrDesignTimeControl);
    if (!menu.items_.empty()) RaiseError(vbErrCannotLoadOrUnload);
    if (menu.parent_ != nullptr)
        menu.parent_->removeItem(&menu);
    else {
        menu.takeOut();
        barItems_.erase(std::remove(barItems_.begin(), barItems_.end(), &menu), barItems_.end());
    }
    for (auto it = menus_.begin(); it != menus_.end(); ++it)
        if (it->get() == &menu) {
            // Buried instead of deleted, because the item's own Click handler may be what is
            // removing it.
            Bury(std::shared_ptr<Menu>(std::move(*it)));
            menus_.erase(it);
            break;
        }
}

Menu* Form::FindMenu(const std::string& name, int index) const {
    for (const auto& m : menus_)
        if (m->name_ == name && m->index_ == index) return m.get();
    return nullptr;
}

void Form::PopupMenu(Menu& menu, int flags, std::optional<float> x, std::optional<float> y) {
    if (!menu.sub_ || !hwnd_) RaiseError(vbErrInvalidCall);
    POINT p{};
    // A coordinate left out takes the cursor's. Both are worked out in client pixels and then
    // turned into the screen coordinates TrackPopupMenu expects.
    if (x || y) {
        POINT cursor{};
        GetCursorPos(&cursor);
        ScreenToClient(client_, &cursor);
        p.x = x ? RoundHalfEven(PixelsFromScaleX(*x)) : cursor.x;
        p.y = y ? RoundHalfEven(PixelsFromScaleY(*y)) : cursor.y;
        ClientToScreen(client_, &p);
    } else {
        GetCursorPos(&p);
    }
    // TPM_RETURNCMD makes the call return the chosen id, so Click is raised here after the menu
    // closes; 0 means nothing was chosen.
    UINT cmd = static_cast<UINT>(
        TrackPopupMenu(menu.sub_, UINT(flags) | TPM_RETURNCMD, p.x, p.y, 0, hwnd_, nullptr));
    if (cmd == 0) return;
    for (const auto& m : menus_)
        if (m->id_ == cmd && !m->sub_) {
            if (m->enabled_) m->Click(m->index_);
            return;
        }
}

}  // namespace win::forms
