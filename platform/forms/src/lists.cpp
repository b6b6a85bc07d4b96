// List boxes and combo boxes: the window layer's "ListBox" and "ComboBox".
#include <forms/controls.h>
#include <win/controls.h>
#include <win/window.h>
#include <win/winstate.h>

#include <vector>

#include "forms_internal.h"

namespace win::forms {

// Drives list boxes and combo boxes with one set of methods. ListControl sends the message numbers
// that codes() returns, and each derived class supplies its own LB_ or CB_ set. Items, item data
// and the selection live in the window, so the getters ask it every time. A choice made by the
// user comes back as WM_COMMAND in OnNotify and raises Click there; the window sends no such
// notice for a selection set by message, so SetListIndex and SetSelected raise Click themselves.
void ListControl::checkIndex(int index) const {
    if (index < 0 || index >= ListCount()) RaiseError(vbErrInvalidProperty);
}

std::string ListControl::List(int index) const {
    // Reading out of range gives an empty string, while the setters and ItemData raise an error.
    if (index < 0 || index >= ListCount()) return {};
    LRESULT n = SendMessageA(hWnd(), codes().getTextLen, WPARAM(index), 0);
    if (n <= 0) return {};
    // The reported length leaves out the terminating null that the text message also writes.
    std::vector<char> buffer(static_cast<size_t>(n) + 1);
    LRESULT got = SendMessageA(hWnd(), codes().getText, WPARAM(index),
                               reinterpret_cast<LPARAM>(buffer.data()));
    return got <= 0 ? std::string() : std::string(buffer.data(), static_cast<size_t>(got));
}

// There is no message to replace an item's text, so the item is removed and inserted again. Its
// data and selection go with the old item and are read beforehand and put back. Replacing item 2
// of 3 leaves two items, and inserting at 2 appends.
void ListControl::SetList(int index, const std::string& text) {
    checkIndex(index);
    long data = ItemData(index);
    bool wasSelected = ListIndex() == index;
    SendMessageA(hWnd(), codes().remove, WPARAM(index), 0);
    SendMessageA(hWnd(), codes().insert, WPARAM(index), reinterpret_cast<LPARAM>(text.c_str()));
    SetItemData(index, data);
    // Sent directly, not through SetListIndex, so changing a text raises no Click.
    if (wasSelected) SendMessageA(hWnd(), codes().setSel, WPARAM(index), 0);
}

int ListControl::ListCount() const {
    LRESULT n = SendMessageA(hWnd(), codes().count, 0, 0);
    // The window reports failure as a negative number, which counts as an empty list.
    return n < 0 ? 0 : static_cast<int>(n);
}

int ListControl::ListIndex() const {
    return static_cast<int>(SendMessageA(hWnd(), codes().getSel, 0, 0));
}

void ListControl::SetListIndex(int index) {
    // -1 is allowed and clears the selection.
    if (index < -1 || index >= ListCount()) RaiseError(vbErrInvalidProperty);
    // Setting the current index again raises no Click.
    if (index == ListIndex()) return;
    SendMessageA(hWnd(), codes().setSel, WPARAM(index), 0);
    Click(Index());
}

long ListControl::ItemData(int index) const {
    checkIndex(index);
    return static_cast<long>(SendMessageA(hWnd(), codes().getData, WPARAM(index), 0));
}

void ListControl::SetItemData(int index, long data) {
    checkIndex(index);
    SendMessageA(hWnd(), codes().setData, WPARAM(index), LPARAM(data));
}

void ListControl::AddItem(const std::string& item, int index) {
    // An index equal to the count is valid and appends; -1 leaves the place to the window.
    if (index < -1 || index > ListCount()) RaiseError(vbErrInvalidCall);
    // Read before the item goes in, since afterwards the selected item may have another index.
    const int sel = ListIndex();
    LRESULT at = index < 0
                     ? SendMessageA(hWnd(), codes().add, 0, reinterpret_cast<LPARAM>(item.c_str()))
                     : SendMessageA(hWnd(), codes().insert, WPARAM(index),
                                    reinterpret_cast<LPARAM>(item.c_str()));
    if (at < 0) RaiseError(7);
    newIndex_ = static_cast<int>(at);
    // Adding selects nothing (the window's list may pick its first item).
    const int keep = sel < 0 ? -1 : (newIndex_ <= sel ? sel + 1 : sel);
    if (ListIndex() != keep) SendMessageA(hWnd(), codes().setSel, WPARAM(keep), 0);
}

void ListControl::RemoveItem(int index) {
    // Not checkIndex(), because a bad index here is an invalid call, not an invalid property
    // value.
    if (index < 0 || index >= ListCount()) RaiseError(vbErrInvalidCall);
    SendMessageA(hWnd(), codes().remove, WPARAM(index), 0);
}

void ListControl::Clear() {
    SendMessageA(hWnd(), codes().reset, 0, 0);
    newIndex_ = -1;
}

std::string ListControl::Text() const {
    int i = ListIndex();
    return i >= 0 ? List(i) : std::string();
}

ComboBox::ComboBox(Form& form, std::string name, int index, Control* container, int style)
    : ListControl(form, std::move(name), index, container), style_(style) {
    // Raised before the window is created, so a bad style leaves no window behind.
    if (style != vbComboDropdown && style != vbComboDropdownList) RaiseError(vbErrInvalidProperty);
    DWORD s = WS_CHILD | WS_TABSTOP | CBS_HASSTRINGS |
              (style == vbComboDropdownList ? CBS_DROPDOWNLIST : CBS_DROPDOWN | CBS_AUTOHSCROLL);
    AttachWindow(CreateWindowExA(0, WC_COMBOBOXA, "", s, 0, 0, 120, 21, ParentWindow(),
                                 HMENU(ControlId()), HINSTANCE{}, nullptr));
}

const ListControl::Codes& ComboBox::codes() const noexcept {
    static const Codes c{CB_ADDSTRING,    CB_INSERTSTRING, CB_DELETESTRING, CB_RESETCONTENT,
                         CB_GETCOUNT,     CB_GETCURSEL,    CB_SETCURSEL,    CB_GETLBTEXT,
                         CB_GETLBTEXTLEN, CB_GETITEMDATA,  CB_SETITEMDATA};
    return c;
}

// A drop-down list has no edit field, so its text can only be set to that of an existing item,
// found from the start and without regard to case. The match goes through SetListIndex and raises
// Click if the selection changes. The other style simply writes its edit field.
void ComboBox::SetText(const std::string& text) {
    if (style_ == vbComboDropdownList) {
        LRESULT i = SendMessageA(hWnd(), CB_FINDSTRINGEXACT, WPARAM(-1),
                                 reinterpret_cast<LPARAM>(text.c_str()));
        if (i < 0) RaiseError(383, "'Text' property is read-only");
        SetListIndex(static_cast<int>(i));
        return;
    }
    SetWindowTextA(hWnd(), text.c_str());
}

void ComboBox::CopyFrom(const Control& from) {
    Control::CopyFrom(from);
    if (auto* c = dynamic_cast<const ComboBox*>(&from)) {
        Click = c->Click.handler();
        DropDown = c->DropDown.handler();
    }
}

bool ComboBox::OnNotify(UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
    if (message != WM_COMMAND) return false;
    // The high word carries the notification code, the low word the control's id.
    switch (HIWORD(wParam)) {
        case CBN_SELCHANGE:
            Click(Index());
            result = 0;
            return true;
        case CBN_DROPDOWN:
            DropDown(Index());
            result = 0;
            return true;
        default:
            return false;
    }
}

ListBox::ListBox(Form& form, std::string name, int index, Control* container, int multiSelect)
    : ListControl(form, std::move(name), index, container), multiSelect_(multiSelect) {
    if (multiSelect < vbMultiSelectNone || multiSelect > vbMultiSelectExtended)
        RaiseError(vbErrInvalidProperty);
    // Without LBS_NOTIFY the window would not report double clicks to OnNotify.
    DWORD s = WS_CHILD | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_HASSTRINGS;
    if (multiSelect == vbMultiSelectSimple) s |= LBS_MULTIPLESEL;
    if (multiSelect == vbMultiSelectExtended) s |= LBS_EXTENDEDSEL;
    AttachWindow(CreateWindowExA(0, WC_LISTBOXA, "", s, 0, 0, 120, 97, ParentWindow(),
                                 HMENU(ControlId()), HINSTANCE{}, nullptr));
}

const ListControl::Codes& ListBox::codes() const noexcept {
    static const Codes c{LB_ADDSTRING,  LB_INSERTSTRING, LB_DELETESTRING, LB_RESETCONTENT,
                         LB_GETCOUNT,   LB_GETCURSEL,    LB_SETCURSEL,    LB_GETTEXT,
                         LB_GETTEXTLEN, LB_GETITEMDATA,  LB_SETITEMDATA};
    return c;
}

bool ListBox::Selected(int index) const {
    checkIndex(index);
    // The answer is positive for selected, 0 for not selected and negative on error.
    return SendMessageA(hWnd(), LB_GETSEL, WPARAM(index), 0) > 0;
}

void ListBox::SetSelected(int index, bool selected) {
    checkIndex(index);
    if (Selected(index) == selected) return;
    if (multiSelect_ == vbMultiSelectNone) {
        // Selected() has already differed from the wanted state, so when deselecting, this index
        // is the current one and -1 clears just it.
        SendMessageA(hWnd(), LB_SETCURSEL, selected ? WPARAM(index) : WPARAM(-1), 0);
    } else {
        // This message takes the flag first and the index second, unlike the other item messages
        // here, and works only with multiple selection.
        SendMessageA(hWnd(), LB_SETSEL, selected ? TRUE : FALSE, LPARAM(index));
    }
    Click(Index());
}

int ListBox::SelCount() const {
    // LB_GETSELCOUNT fails on a single-selection list, so the count comes from the current index.
    if (multiSelect_ == vbMultiSelectNone) return ListIndex() >= 0 ? 1 : 0;
    LRESULT n = SendMessageA(hWnd(), LB_GETSELCOUNT, 0, 0);
    return n < 0 ? 0 : static_cast<int>(n);
}

int ListBox::TopIndex() const {
    return static_cast<int>(SendMessageA(hWnd(), LB_GETTOPINDEX, 0, 0));
}

void ListBox::SetTopIndex(int index) {
    checkIndex(index);
    SendMessageA(hWnd(), LB_SETTOPINDEX, WPARAM(index), 0);
}

void ListBox::CopyFrom(const Control& from) {
    Control::CopyFrom(from);
    if (auto* l = dynamic_cast<const ListBox*>(&from)) {
        Click = l->Click.handler();
        DblClick = l->DblClick.handler();
    }
}

bool ListBox::OnNotify(UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
    if (message != WM_COMMAND) return false;
    switch (HIWORD(wParam)) {
        case LBN_SELCHANGE:
            Click(Index());
            result = 0;
            return true;
        case LBN_DBLCLK:
            DblClick(Index());
            result = 0;
            return true;
        default:
            return false;
    }
}

}  // namespace win::forms
