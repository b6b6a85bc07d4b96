// The dialog base of the control's own dialogs: a framework dialog on a
// template of the control's module whose second base, DialogControl, works
// on its controls by id. Every WM_COMMAND becomes a control kind and an
// event, goes through the command maps and then to the hooks (OK, Cancel,
// buttons 3 to 5, radio buttons, check boxes, other push buttons); help
// requests go to the top-level window of the dialog's parents; ModalDialogC
// runs it between the application's BeginModal and EndModal.
#ifndef DSQ_CONTROL_FRAMEWORK_CONTROLDIALOG_H
#define DSQ_CONTROL_FRAMEWORK_CONTROLDIALOG_H

#include <afx/dialog.h>

#include <cstdint>
#include <memory>

#include "control/framework/dialogcontrol.h"
#include "control/framework/specialcontrols.h"

namespace dsq {

// The event of a control's notification code: 1 clicked, 3 selection
// changed, 2 double-clicked (list boxes only), 4 focus gained, 5 focus lost,
// 6 text changed, 0 none.
int32_t ControlEventOf(win::WORD code, ControlKind kind) noexcept;

class ControlDialogC : public afx::Dialog, public DialogControl {
  public:
    ControlDialogC(uint16_t templateId, afx::Wnd* parent);
    ~ControlDialogC() override;

    // DialogControl.
    void Close(int32_t ok) override;
    void EndWithCode(int32_t code) override;
    void CenterDialog() override;
    void FocusControl(uint16_t id) override;
    void SetControlFont(uint16_t id, afx::Font* font, int32_t redraw) override;
    void EnableControl(uint16_t id, int32_t enable) override;
    int32_t IsControlEnabled(uint16_t id) override;
    void SetControlText(uint16_t id, const std::string& text, FitMode mode) override;
    void GetControlText(uint16_t id, std::string& out) override;
    int32_t ListAddString(uint16_t id, const std::string& text, FitMode mode) override;
    void ListAddStrings(uint16_t id, const StringList& strings, FitMode mode) override;
    int32_t ListGetCount(uint16_t id) override;
    int32_t ListFindString(uint16_t id, const std::string& text) override;
    void ListGetString(uint16_t id, int32_t index, std::string& out) override;
    int32_t ListRemoveAt(uint16_t id, int32_t index, FitMode mode) override;
    int32_t ListRemoveStrings(uint16_t id, const StringList& strings, FitMode mode) override;
    void ListClear(uint16_t id, FitMode mode) override;
    void ListSelectItems(uint16_t id, const IndexList& indices) override;
    void ListSetCurSel(uint16_t id, int32_t index) override;
    int32_t ListGetSelItems(uint16_t id, IndexList& out) override;
    int32_t ListGetCurSel(uint16_t id) override;
    void ListClearSelection(uint16_t id) override;
    int32_t ListGetSelCount(uint16_t id) override;
    void ComboSetStrings(uint16_t id, const StringList& strings) override;
    void ComboSetCurSel(uint16_t id, int32_t index) override;
    int32_t ComboGetCurSel(uint16_t id) override;
    void SetText(uint16_t id, const std::string& text) override;
    void GetText(uint16_t id, std::string& out) override;
    void SetChecked(uint16_t id, int32_t checked) override;
    int32_t IsChecked(uint16_t id) override;
    void SetCheckState(uint16_t id, int32_t state) override;
    int32_t GetCheckState(uint16_t id) override;
    void CheckRadio(uint16_t first, uint16_t last, uint16_t checked) override;
    uint16_t GetCheckedRadio(uint16_t first, uint16_t last) override;
    void SelectText(uint16_t id, int16_t start, int16_t end) override;
    void SelectAllText(uint16_t id) override;
    void AppendText(uint16_t id, const std::string& text) override;
    int32_t GetLineCount(uint16_t id) override;
    void DeleteLeadingLines(uint16_t id, int16_t first, int16_t count) override;
    void AttachColourSwatch(uint16_t buttonId) override;
    void GetSwatchColour(win::COLORREF& out, uint16_t buttonId) override;
    void SetSwatchColour(uint16_t buttonId, win::COLORREF colour) override;
    void SetIconList(uint16_t staticId, const IdList& icons) override;
    int32_t GetIconIndex() override;
    void SetIconIndex(uint16_t id, int32_t index) override;
    void AttachFontChooser(uint16_t buttonId) override;
    void GetFontChoice(FontChoiceC& out) override;
    void SetFontChoice(const FontChoiceC& choice) override;
    void AttachBitmapButton(uint16_t buttonId, uint16_t bitmapId) override;
    void AttachProgressBar(uint16_t id) override;
    void SetProgress(int32_t position) override;
    void SetSpareControlId(uint16_t id) override;
    void LimitText(uint16_t id, int32_t limit) override;
    ControlKind GetControlKind(uint16_t id) override;

    // The framework dialog.
    win::BOOL OnInitDialog() override;
    win::BOOL OnCommand(win::WPARAM wParam, win::LPARAM lParam) override;
    void OnHScroll(win::UINT code, win::UINT position, afx::Wnd* scrollBar) override;
    void OnVScroll(win::UINT code, win::UINT position, afx::Wnd* scrollBar) override;
    win::BOOL OnHelpInfo(win::HELPINFO* info) override;

    struct SwatchSlot {
        uint8_t red = 0, green = 0, blue = 0;
        uint16_t buttonId = 0;  // 0: free
        std::unique_ptr<ColourSwatchC> window;
    };

    // The icon scroller.
    uint16_t iconStaticId = 0;
    int32_t iconIndex = 0;
    IdList iconIds;
    SwatchSlot swatches[2];
    uint16_t fontButtonId = 0;
    std::unique_ptr<FontChoiceC> fontChoice;
    uint16_t spareControlId = 0;
    std::unique_ptr<BitmapButtonC> bitmapButton;
    std::unique_ptr<ProgressBarC> progressBar;
    bool focusSet = false;
    uint16_t templateId;

  private:
    win::HWND control(uint16_t id) const;
    // The swatch slot of a button id (null: neither).
    SwatchSlot* swatchOf(uint16_t buttonId);
    // The top-level window above the dialog's parent; null without a parent.
    win::HWND helpTarget() const;
    void helpRequest();
    void pickSwatchColour(uint16_t buttonId);
    void scrollIcons(win::UINT code, win::UINT position);
    // The list box's horizontal extent widened to `width` (less the scroll
    // bar's width without WS_VSCROLL) when it is not wider already.
    void widenExtent(win::HWND list, int32_t width);
    void recomputeExtent(uint16_t id);

    afx::Wnd* parent_;
};

class ModalDialogI : public ControlDialogC {
  public:
    using ControlDialogC::ControlDialogC;
    // Whether the run ended with IDOK.
    virtual bool RunModalOK() = 0;
    // The end code.
    virtual win::INT_PTR RunModal() = 0;
};

class ModalDialogC : public ModalDialogI {
  public:
    using ModalDialogI::ModalDialogI;
    bool RunModalOK() override;
    win::INT_PTR RunModal() override;
};

}  // namespace dsq

#endif
