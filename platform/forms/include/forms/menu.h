// Menus of a form, on the window layer's HMENUs: the form's menu bar is its
// window's menu (GetMenu), each menu with sub-items opens a submenu of its
// own, so that ModifyMenuA and the other menu calls change what the form
// shows. Captions "-" are separators. Click is raised for a chosen command
// and, for a menu with sub-items, as its submenu opens.
#ifndef FORMS_MENU_H
#define FORMS_MENU_H

#include <forms/event.h>
#include <win/types.h>

#include <string>
#include <vector>

namespace win::forms {

class Form;

class Menu {
  public:
    Menu(Form& form, std::string name, int index, Menu* parent);
    ~Menu();
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    Form& Parent() const noexcept { return *form_; }
    Menu* ParentMenu() const noexcept { return parent_; }
    const std::string& Name() const noexcept { return name_; }
    int Index() const noexcept { return index_; }

    // The menu holding this item (the bar or the parent's submenu), the
    // item's command id there, and the submenu this item opens (null for a
    // command).
    HMENU ContainerMenu() const noexcept;
    UINT CommandId() const noexcept { return id_; }
    HMENU SubMenu() const noexcept { return sub_; }
    // The item's position in its container now (-1 while hidden).
    int Position() const noexcept;

    // The caption as the window layer shows it (what ModifyMenuA set, too).
    std::string Caption() const;
    void SetCaption(std::string caption);
    bool Enabled() const noexcept { return enabled_; }
    void SetEnabled(bool enabled);
    bool Visible() const noexcept { return visible_; }
    void SetVisible(bool visible);
    bool Checked() const noexcept { return checked_; }
    void SetChecked(bool checked);
    // The shortcut shown after the caption ("Ctrl+O"); pressing it on the
    // form raises Click.
    const std::string& Shortcut() const noexcept { return shortcut_; }
    void SetShortcut(std::string shortcut);
    const std::string& Tag() const noexcept { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    const std::vector<Menu*>& Items() const noexcept { return items_; }

    Event<int /*Index*/> Click;

  private:
    friend class Form;
    friend struct MenuAccess;
    void addItem(Menu* item, size_t at);
    void removeItem(Menu* item);
    void insertInto();
    void takeOut();
    UINT flags() const noexcept;
    std::string shownText() const;
    Form* form_;
    Menu* parent_;
    std::string name_;
    int index_;
    UINT id_ = 0;
    HMENU sub_{};
    std::string caption_;
    bool enabled_ = true;
    bool visible_ = true;
    bool checked_ = false;
    bool inMenu_ = false;
    std::string shortcut_;
    std::string tag_;
    std::vector<Menu*> items_;
};

}  // namespace win::forms

#endif
