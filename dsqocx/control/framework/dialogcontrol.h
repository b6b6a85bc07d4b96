// The interface through which a dialog's code works on its controls by id:
// texts (fitted into the control with "..." when asked), numbers, enabled
// state, list boxes, combo boxes, buttons and edits, the special controls,
// and the dialog's event hooks. ControlDialogC implements the window
// operations; the operations written in terms of others have their bodies
// here. An id that names no control makes an operation do nothing and
// answer 0 (list indexes and positions: -1 where noted).
#ifndef DSQ_CONTROL_FRAMEWORK_DIALOGCONTROL_H
#define DSQ_CONTROL_FRAMEWORK_DIALOGCONTROL_H

#include <win/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "control/framework/commandtarget.h"

namespace afx {
class Font;
}

namespace dsq {

class FontChoiceC;

using StringList = std::vector<std::string>;
using IndexList = std::vector<int32_t>;
using IdList = std::vector<uint16_t>;

// What a control is: 0 other, 1 push button, 2 radio button, 3 check box,
// 4 list box, 5 combo box, 6 edit control.
using ControlKind = int32_t;
// How a text is fitted (see SetControlText and the list additions).
using FitMode = int32_t;

class DialogControl : public RootCommandTargetC {
  public:
    // Ends the dialog with IDOK when ok is not 0, else IDCANCEL.
    virtual void Close(int32_t ok) = 0;
    virtual void EndWithCode(int32_t code) = 0;
    // Centres the dialog over its owner.
    virtual void CenterDialog() = 0;
    virtual void FocusControl(uint16_t id) = 0;
    virtual void SetControlFont(uint16_t id, afx::Font* font, int32_t redraw) = 0;
    // The icon scroller's static control enables or disables its scroll bar.
    virtual void EnableControl(uint16_t id, int32_t enable) = 0;
    virtual int32_t IsControlEnabled(uint16_t id) = 0;
    // Mode 0 sets the text as it is; mode 1 shortens it at spaces, every
    // other mode at backslashes, until it fits the control's client width.
    virtual void SetControlText(uint16_t id, const std::string& text, FitMode mode) = 0;
    virtual void GetControlText(uint16_t id, std::string& out) = 0;
    // Adds a string: modes 1 and 2 fitted (spaces, backslashes), modes 0
    // unchanged, any other unchanged and the horizontal extent widened to it.
    // The index added; -1 with no control.
    virtual int32_t ListAddString(uint16_t id, const std::string& text, FitMode mode) = 0;
    // Adds the strings: modes 1 and 2 fitted at spaces, mode 3 unchanged and
    // the extent widened to the widest, others unchanged.
    virtual void ListAddStrings(uint16_t id, const StringList& strings, FitMode mode) = 0;
    // Only those not in the list yet when skipExisting is set.
    virtual void ListAddNewStrings(uint16_t id, const StringList& strings, int32_t skipExisting,
                                   FitMode mode);
    virtual void ListSetStrings(uint16_t id, const StringList& strings, FitMode mode);
    virtual void ListGetStrings(uint16_t id, StringList& out);
    virtual int32_t ListGetCount(uint16_t id) = 0;
    // The index of the item equal to text, letter case ignored; -1 for none.
    virtual int32_t ListFindString(uint16_t id, const std::string& text) = 0;
    // The item's text; out unchanged with no control.
    virtual void ListGetString(uint16_t id, int32_t index, std::string& out) = 0;
    // The texts at the indices; the size of out (unchanged for an empty list).
    virtual int32_t ListGetStringsAt(uint16_t id, const IndexList& indices, StringList& out);
    // The removals answer the count left; mode 3 recomputes the extent.
    virtual int32_t ListRemoveString(uint16_t id, const std::string& text, FitMode mode);
    virtual int32_t ListRemoveAt(uint16_t id, int32_t index, FitMode mode) = 0;
    virtual int32_t ListRemoveStrings(uint16_t id, const StringList& strings, FitMode mode) = 0;
    virtual int32_t ListRemoveAtIndices(uint16_t id, const IndexList& indices, FitMode mode);
    virtual void ListClear(uint16_t id, FitMode mode) = 0;
    virtual void ListSelectItems(uint16_t id, const IndexList& indices) = 0;
    virtual void ListSetCurSel(uint16_t id, int32_t index) = 0;
    // The selected indices; LB_GETSELITEMS's answer (-1 for a single-choice
    // list).
    virtual int32_t ListGetSelItems(uint16_t id, IndexList& out) = 0;
    // -1 when nothing is selected.
    virtual int32_t ListGetCurSel(uint16_t id) = 0;
    virtual void ListClearSelection(uint16_t id) = 0;
    virtual int32_t ListGetSelCount(uint16_t id) = 0;
    virtual void ComboSetStrings(uint16_t id, const StringList& strings) = 0;
    virtual void ComboSetCurSel(uint16_t id, int32_t index) = 0;
    virtual int32_t ComboGetCurSel(uint16_t id) = 0;
    virtual void SetText(uint16_t id, const std::string& text) = 0;
    virtual void GetText(uint16_t id, std::string& out) = 0;
    // The check, then OnControlEvent (id, 3, 1) as a click gives.
    virtual void SetChecked(uint16_t id, int32_t checked) = 0;
    virtual int32_t IsChecked(uint16_t id) = 0;
    virtual void SetCheckState(uint16_t id, int32_t state) = 0;
    virtual int32_t GetCheckState(uint16_t id) = 0;
    // The check, then OnControlEvent (checked, 2, 1).
    virtual void CheckRadio(uint16_t first, uint16_t last, uint16_t checked) = 0;
    // The checked button's id among first to last; 0 for none.
    virtual uint16_t GetCheckedRadio(uint16_t first, uint16_t last) = 0;
    // Gives the edit the focus (which the dialog then keeps) and selects.
    virtual void SelectText(uint16_t id, int16_t start, int16_t end) = 0;
    virtual void SelectAllText(uint16_t id) = 0;
    virtual void Reserved46(int32_t, int32_t) {}
    virtual void AppendText(uint16_t id, const std::string& text) = 0;
    virtual int32_t GetLineCount(uint16_t id) = 0;
    // Removes the text before line first + count - 1 (all of it when that
    // line does not exist).
    virtual void DeleteLeadingLines(uint16_t id, int16_t first, int16_t count) = 0;

    // The special controls.
    virtual void AttachColourSwatch(uint16_t buttonId) = 0;
    virtual void GetSwatchColour(win::COLORREF& out, uint16_t buttonId) = 0;
    virtual void SetSwatchColour(uint16_t buttonId, win::COLORREF colour) = 0;
    virtual void SetIconList(uint16_t staticId, const IdList& icons) = 0;
    virtual int32_t GetIconIndex() = 0;
    virtual void SetIconIndex(uint16_t id, int32_t index) = 0;
    virtual void AttachFontChooser(uint16_t buttonId) = 0;
    virtual void GetFontChoice(FontChoiceC& out) = 0;
    virtual void SetFontChoice(const FontChoiceC& choice) = 0;
    virtual void AttachBitmapButton(uint16_t buttonId, uint16_t bitmapId) = 0;
    virtual void AttachProgressBar(uint16_t id) = 0;
    virtual void SetProgress(int32_t position) = 0;

    virtual void SetSpareControlId(uint16_t id) = 0;
    virtual void LimitText(uint16_t id, int32_t limit) = 0;
    virtual ControlKind GetControlKind(uint16_t id) = 0;

    // Hooks. OnInitControls runs at the dialog's initialisation; the others
    // from OnControlEvent.
    virtual int32_t OnInitControls() { return 1; }
    // Runs the command maps, then the hook of the control and event; 1
    // when something handled it.
    virtual int32_t OnControlEvent(uint16_t id, ControlKind kind, int32_t event);
    virtual void OnOK() { Close(1); }
    virtual void OnCancel() { Close(0); }
    virtual void OnButton3() {}
    virtual void OnButton4() {}
    virtual void OnButton5() {}
    virtual void OnRadioClicked(uint16_t) {}
    virtual void OnCheckClicked(uint16_t) {}
    virtual void OnButtonClicked(uint16_t) {}

    // The value as decimal text, unfitted.
    void SetNumber(uint16_t id, int32_t value);
    // The first decimal number of the control's text; 0 without one.
    int32_t GetNumber(uint16_t id);
};

// Shortens a text by one part a call, putting "..." in the place of the
// parts after the first separator.
class EllipsisShortenerC : public ObjectC {
  public:
    // 1 when the text changed.
    int32_t ShortenOnce(std::string& text, char separator) const;
    // The part to drop: from the separator after the first one (or after a
    // "..." that follows it) to the next separator, both included.
    bool FindPart(const std::string& text, char separator, size_t* start, size_t* length) const;
    void ReplacePart(std::string& text, size_t start, size_t length) const;

    const std::string marker = "...";
};

// Shortens text at the separator until it fits the client width of the
// control (measured on its DC, no font selected).
void FitTextToControl(std::string& text, char separator, win::HWND control);
// The width of the text on a client DC of the control.
int32_t MeasureText(win::HWND control, const std::string& text);
// The largest width and height over the texts, on one client DC.
win::SIZE MeasureWidestText(win::HWND control, const StringList& texts);

}  // namespace dsq

#endif
