// Captions, command buttons, frames, check boxes and option buttons: the
// window layer's "Button" class.
#include <forms/controls.h>
#include <forms/form.h>
#include <win/controls.h>
#include <win/message.h>
#include <win/metrics.h>
#include <win/window.h>
#include <win/winstate.h>

#include <QWidget>
#include <algorithm>
#include <vector>

#include "forms_internal.h"

namespace win::forms {

namespace {

// Wraps the window layer's button class as form controls. The constructors create a child window
// under the parent window and hand it to AttachWindow; a click comes back as WM_COMMAND with
// BN_CLICKED through OnNotify, which fires Click directly or by way of SetValue. Check boxes and
// option buttons hold their state in value_, and BM_SETCHECK only mirrors it into the window.
// PressDefaultButton and PressTabKey serve the key handling in Control::OnMessage, which calls
// them after the key events and swallows the key when they return true.
HWND makeButton(HWND parent, DWORD kind, UINT id, const std::string& caption) {
    return CreateWindowExA(0, WC_BUTTONA, caption.c_str(), WS_CHILD | WS_TABSTOP | kind, 0, 0, 80,
                           33, parent, HMENU(id), HINSTANCE{}, nullptr);
}

}  // namespace

// A value with the top bit set names a system colour by its low byte, so 0x8000000F gives
// GetSysColor(15). Any other value is the colour itself, with bits 24 to 30 dropped.
COLORREF ColorOf(uint32_t color) noexcept {
    if (color & 0x80000000u) return GetSysColor(static_cast<int>(color & 0xFF));
    return static_cast<COLORREF>(color & 0xFFFFFF);
}

std::string CaptionControl::Caption() const {
    if (!hWnd()) return {};
    int n = GetWindowTextLengthA(hWnd());
    // One char more than the reported length, because the limit given to GetWindowTextA includes
    // the NUL. A length of 5 gives a 6-byte buffer, and the resize to the copied count cuts it
    // back to 5.
    std::string s(static_cast<size_t>(n) + 1, '\0');
    int got = GetWindowTextA(hWnd(), s.data(), n + 1);
    s.resize(static_cast<size_t>(got < 0 ? 0 : got));
    return s;
}

void CaptionControl::SetCaption(const std::string& caption) {
    if (hWnd()) SetWindowTextA(hWnd(), caption.c_str());
}

void CaptionControl::CopyFrom(const Control& from) {
    Control::CopyFrom(from);
    if (auto* c = dynamic_cast<const CaptionControl*>(&from)) SetCaption(c->Caption());
}

CommandButton::CommandButton(Form& form, std::string name, int index, Control* container)
    : CaptionControl(form, std::move(name), index, container) {
    AttachWindow(makeButton(ParentWindow(), BS_PUSHBUTTON, ControlId(), Name()));
    SetCaption(Name());
}

// Turning the flag on clears it on the form's other command buttons, whatever container they are
// in, so Return has one target. Turning it off touches no other button.
void CommandButton::SetDefault(bool value) {
    default_ = value;
    if (value) {
        for (Control* c : Parent().Controls())
            if (auto* b = dynamic_cast<CommandButton*>(c); b != nullptr && b != this)
                b->default_ = false;
    }
}

// A command button holds no pressed state: true fires Click as a press would, and false does
// nothing.
void CommandButton::SetValue(bool value) {
    if (value) Click(Index());
}

// Leaves default_ alone, since a copied flag would give the form two default buttons.
void CommandButton::CopyFrom(const Control& from) {
    CaptionControl::CopyFrom(from);
    if (auto* b = dynamic_cast<const CommandButton*>(&from)) {
        cancel_ = b->cancel_;
        Click = b->Click.handler();
    }
}

bool CommandButton::OnNotify(UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        Click(Index());
        result = 0;
        return true;
    }
    return false;
}

// Returns true when the key was used up by a button. The first visible and enabled match in the
// form's order is pressed.
bool PressDefaultButton(Form& form, int keyCode, Control* from) {
    if (keyCode != int(VK_RETURN) && keyCode != int(VK_ESCAPE)) return false;
    // Return stays with a focused command button and with a multi-line text box, which needs it
    // for line breaks. Escape has no such exceptions.
    if (keyCode == int(VK_RETURN)) {
        if (dynamic_cast<CommandButton*>(from) != nullptr) return false;
        if (auto* t = dynamic_cast<TextBox*>(from); t != nullptr && t->MultiLine()) return false;
    }
    for (Control* c : form.Controls()) {
        auto* b = dynamic_cast<CommandButton*>(c);
        if (b == nullptr || !b->Visible() || !b->Enabled()) continue;
        if (keyCode == int(VK_RETURN) ? b->Default() : b->Cancel()) {
            b->SetValue(true);
            return true;
        }
    }
    return false;
}

namespace {

bool takesTabFocus(const Control* c) {
    if (dynamic_cast<const Label*>(c) || dynamic_cast<const Frame*>(c) ||
        dynamic_cast<const Image*>(c) || dynamic_cast<const Timer*>(c))
        return false;
    // Qt's isVisible and isEnabled also take the parent widgets into account, so a control inside
    // a hidden frame drops out even though its own flags are set.
    const QWidget* w = c->Widget();
    return c->TabStop() && w && w->isVisible() && w->isEnabled();
}

}  // namespace

// Moves the focus to the next control in TabIndex order, or to the previous one with Shift,
// wrapping at the ends. Returns false only for other keys and for Tab with Ctrl or Alt; a Tab that
// finds nowhere to go still counts as used.
bool PressTabKey(Form& form, int keyCode, int shift, Control* from) {
    if (keyCode != int(VK_TAB) || (shift & (vbCtrlMask | vbAltMask))) return false;
    std::vector<Control*> order;
    // The control the key came from stays in the list even if it takes no tab focus, because its
    // place is where the search starts.
    for (Control* c : form.Controls())
        if (c == from || takesTabFocus(c)) order.push_back(c);
    // Stable, so that controls with equal TabIndex keep the form's order.
    std::stable_sort(order.begin(), order.end(), [](const Control* a, const Control* b) {
        return a->TabIndex() < b->TabIndex();
    });
    if (order.empty() || (order.size() == 1 && order[0] == from)) return true;
    const auto at = std::find(order.begin(), order.end(), from);
    const std::ptrdiff_t n = std::ptrdiff_t(order.size());
    std::ptrdiff_t i = at == order.end() ? -1 : at - order.begin();
    const std::ptrdiff_t step = (shift & vbShiftMask) ? -1 : 1;
    // When from is not in the list, i is -1 and a forward step lands on 0. A backward step has to
    // start from 0 instead, so that it wraps to the last entry.
    if (i < 0 && step < 0) i = 0;
    for (std::ptrdiff_t k = 0; k < n; ++k) {
        // The added n is needed because % keeps the sign in C++: with n = 4 and i = 0, a step of
        // -1 gives -1 % 4 = -1, then 3.
        i = ((i + step) % n + n) % n;
        if (order[size_t(i)] != from) {
            order[size_t(i)]->SetFocus();
            return true;
        }
    }
    return true;
}

Frame::Frame(Form& form, std::string name, int index, Control* container)
    : CaptionControl(form, std::move(name), index, container) {
    HWND h = CreateWindowExA(0, WC_BUTTONA, Name().c_str(), WS_CHILD | BS_GROUPBOX, 0, 0, 80, 60,
                             ParentWindow(), HMENU(ControlId()), HINSTANCE{}, nullptr);
    AttachWindow(h);
    // Windows placed inside the group box notify the group box, so it needs the router that passes
    // such messages to the child's control.
    RouteChildNotifications(h);
}

CheckBox::CheckBox(Form& form, std::string name, int index, Control* container)
    : CaptionControl(form, std::move(name), index, container) {
    // BS_3STATE does not change its own mark on a click, so OnNotify has to set the new value.
    AttachWindow(makeButton(ParentWindow(), BS_3STATE, ControlId(), Name()));
}

// Fires Click on every real change, made by code or by the user; setting the present value does
// nothing. The value is stored and shown before Click runs, so the handler reads the new state.
void CheckBox::SetValue(int value) {
    if (value < vbUnchecked || value > vbGrayed) RaiseError(vbErrInvalidProperty);
    if (value == value_) return;
    value_ = value;
    SendMessageA(hWnd(), BM_SETCHECK, WPARAM(value), 0);
    Click(Index());
}

void CheckBox::CopyFrom(const Control& from) {
    CaptionControl::CopyFrom(from);
    if (auto* b = dynamic_cast<const CheckBox*>(&from)) {
        // Set directly and not through SetValue, so that copying fires no Click.
        value_ = b->value_;
        SendMessageA(hWnd(), BM_SETCHECK, WPARAM(value_), 0);
        Click = b->Click.handler();
    }
}

bool CheckBox::OnNotify(UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        // A click checks a clear or grey box and clears a checked one.
        SetValue(value_ == vbChecked ? vbUnchecked : vbChecked);
        result = 0;
        return true;
    }
    return false;
}

OptionButton::OptionButton(Form& form, std::string name, int index, Control* container)
    : CaptionControl(form, std::move(name), index, container) {
    // BS_RADIOBUTTON leaves the mark to the program too; a click shows only once SetValue has run.
    AttachWindow(makeButton(ParentWindow(), BS_RADIOBUTTON, ControlId(), Name()));
}

// Changes state and mark without an event, which lets SetValue turn the neighbours off silently.
void OptionButton::check(bool on) {
    value_ = on;
    SendMessageA(hWnd(), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

// Turning an option on fires Click only if it was off before, so clicking the chosen one again is
// silent; turning it off never fires. Options without a container compare equal by their null
// pointer and form one group.
void OptionButton::SetValue(bool value) {
    if (!value) {
        check(false);
        return;
    }
    // The other option buttons of the same container go off.
    for (Control* c : Parent().Controls())
        if (auto* o = dynamic_cast<OptionButton*>(c);
            o != nullptr && o != this && o->Container() == Container() && o->value_)
            o->check(false);
    bool was = value_;
    check(true);
    if (!was) Click(Index());
}

// The value is not copied, since two checked options in one container would break the group's
// rule.
void OptionButton::CopyFrom(const Control& from) {
    CaptionControl::CopyFrom(from);
    if (auto* o = dynamic_cast<const OptionButton*>(&from)) Click = o->Click.handler();
}

bool OptionButton::OnNotify(UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        SetValue(true);
        result = 0;
        return true;
    }
    return false;
}

}  // namespace win::forms
