// CMKPCtrl: the annotation control. It owns at most one annotation of the
// engine, bound to a window of its container (the host, property
// hWndRedline); it sets the annotation up from its properties, offers the
// engine's operations as dispatch members and turns the engine's
// notifications and hooks into events.
#ifndef MARKUP_CONTROL_MKPCTRL_H
#define MARKUP_CONTROL_MKPCTRL_H

#include <afx/controlbase.h>
#include <markup/mkp.h>
#include <markup/mkp_control.h>

#include <string>

#include "control/registry.h"

namespace mkp {

// One recorded menu customisation.
struct MKP_menu_item_entry {
    // The kind of menu the entry applies to; the hooks pass the same number and skip entries of
    // another kind. For kind 0 added items go to the end.
    uint16_t menu_type;
    // A command id when the entry adds an item, but a zero-based position when it removes, enables
    // or greys one.
    uint16_t item_id;
    char* text;  // only for Add
    // 0 adds, 1 removes, 2 enables and 3 greys an item; menuCustomise ignores other values.
    uint16_t action;
};

// A type whose callbacks are the control's own, for the code given.
void MKP_user_type_fill(MKP_user_object_type* type, uint16_t code) noexcept;

// The module's instance handle (the engine's resources).
win::HINSTANCE MKP_control_instance() noexcept;

// Stands between two partners: the container calls it through the dispatch map and the ControlBase
// overrides, the engine through its notification message and the MKP_control_sink overrides, which
// fire events. Properties are held as members so that they survive without an annotation, and
// setUp() hands them to each new one. A new persisted property therefore needs a default in
// reset(), a line in DoPropExchange and, if the engine must know it, a call in setUp().
class CMKPCtrl final : public afx::ControlBase, public MKP_control_sink {
  public:
    CMKPCtrl();
    ~CMKPCtrl() override;

    // The three tables are shared by all instances and returned by the Get...Map overrides as
    // views, not copies.
    static const afx::DispatchEntry kDispatch[];
    static const afx::EventEntry kEvents[];
    static const afx::MessageEntry kMessages[];
    std::span<const afx::DispatchEntry> GetDispatchMap() const override;
    std::span<const afx::EventEntry> GetEventMap() const override;
    std::span<const afx::MessageEntry> GetMessageMap() const override;
    std::span<const win::CLSID> GetPropPageIDs() const override;
    win::DWORD GetMiscStatus() const override { return 0x20191; }
    win::HRESULT GetClassID(win::CLSID* clsid) override;
    void DoPropExchange(afx::PropExchange* px) override;
    void OnResetState() override;
    void OnDraw(win::HDC dc, const win::RECT& bounds, const win::RECT& invalid) override;
    win::BOOL OnSetExtent(win::SIZEL* extent) override;
    win::BOOL PreCreateWindow(win::CREATESTRUCTA& cs) override;

    // ---- Events from the engine ------------------------------------------
    win::LRESULT OnMkpNotify(win::WPARAM wParam, win::LPARAM lParam);
    // Answering TRUE tells Windows that the background is dealt with, so nothing is erased before
    // OnDraw.
    win::LRESULT OnEraseBkgnd(win::WPARAM, win::LPARAM) { return win::TRUE; }
    // The one hook with an answer: non-zero allows the change and 0 refuses it. It comes from the
    // container's event handler.
    int16_t inquireModify(uint32_t id, uint16_t type) override;
    void modified(uint32_t id, uint16_t type) override;
    void selection(uint16_t code, uint32_t id, int selected) override;
    // title is both input and output, and room is the full size of the buffer with its terminator.
    void dialogTitle(uint16_t type, char* title, size_t room) override;
    void menuCustomise(win::HMENU menu, uint16_t type) override;
    void menuActivate(uint16_t type, uint32_t command) override;
    // The point is in pixels without the view's origin, which is added before the event goes out
    // in twips.
    void preCreate(win::HWND host, uint16_t code, win::POINT point) override;
    void toolbarClosed() override;
    // user must be the address of the control that started the enumeration, as it is cast back
    // without a check.
    static int32_t enumerateHook(MKP_annotation_handle annotation, uint32_t id, uint16_t code,
                                 uintptr_t user);

    // ---- Members (dispatch.cpp) ------------------------------------------
    std::string GetFontName();
    void SetFontName(const char* name);
    win::BOOL GetFontBold();
    void SetFontBold(win::BOOL v);
    win::BOOL GetFontItalic();
    void SetFontItalic(win::BOOL v);
    win::BOOL GetFontStrikethru();
    void SetFontStrikethru(win::BOOL v);
    win::BOOL GetFontUnderline();
    void SetFontUnderline(win::BOOL v);
    float GetFontSize();
    void SetFontSize(float v);
    win::BOOL GetAbout() { return win::FALSE; }
    void SetAbout(win::BOOL v);
    // Reports what is on the screen, whereas SetToolbar stores what is wanted; the two can differ.
    win::BOOL GetToolbar();
    void SetToolbar(win::BOOL v);
    win::LONG GetHWndRedline();
    void SetHWndRedline(win::LONG v);
    win::LONG GetForeground();
    void SetForeground(win::LONG v);
    win::LONG GetBackground();
    void SetBackground(win::LONG v);
    short GetPaintMode();
    void SetPaintMode(short v);
    short GetLineStyle();
    void SetLineStyle(short v);
    short GetLineThickness();
    void SetLineThickness(short v);
    short GetPattern();
    void SetPattern(short v);
    short GetToolbarXPos();
    void SetToolbarXPos(short v);
    short GetToolbarYPos();
    void SetToolbarYPos(short v);
    // The mode last set, which may not be in force yet if there is no annotation.
    short GetMode() { return mode_; }
    void SetMode(short v);
    win::LONG GetPhysicalWidth() { return physW_; }
    void SetPhysicalWidth(win::LONG v);
    win::LONG GetPhysicalHeight() { return physH_; }
    void SetPhysicalHeight(win::LONG v);
    win::LONG GetVirtualWidth() { return virtW_; }
    void SetVirtualWidth(win::LONG v);
    win::LONG GetVirtualHeight() { return virtH_; }
    void SetVirtualHeight(win::LONG v);
    // Changes only on a successful open, unlike the names of the two save properties, which keep
    // the last name tried even if the save failed.
    std::string GetOpen() { return openName_; }
    void SetOpen(const char* name);
    std::string GetSave() { return saveName_; }
    void SetSave(const char* name);
    win::IDispatch* GetStamp() { return stamp_.GetPictureDispatch(); }
    void SetStamp(win::IDispatch* picture);
    win::IDispatch* GetDDB() { return ddb_.GetPictureDispatch(); }
    void SetDDB(win::IDispatch* picture);
    // The persisted handle. GetHDIB returns the separate run-time one, which takes precedence when
    // an annotation is set up.
    win::LONG GetDIB() { return dib_; }
    void SetDIB(win::LONG v);
    win::BOOL GetAction();
    short GetActionShort();
    void SetCut(win::BOOL v);
    void SetCopy(win::BOOL v);
    void SetPaste(win::BOOL v);
    void SetErase(win::BOOL v);
    void SetUndo(win::BOOL v);
    void SetSendToBack(win::BOOL v);
    void SetBringToFront(win::BOOL v);
    std::string GetSaveAsWMF() { return wmfName_; }
    void SetSaveAsWMF(const char* name);
    void SetCopyAsWMF(win::BOOL v);
    short GetUndoBufferSize() { return undoSize_; }
    void SetUndoBufferSize(short v);
    short GetNext();
    void SetNext(short v);
    void SetRotate(win::BOOL v);
    void SetMirror(win::BOOL v);
    void SetFlip(win::BOOL v);
    float GetRotationAngle() { return angle_; }
    // Only remembers the angle; setting it makes no engine call and rotates nothing.
    void SetRotationAngle(float v) { angle_ = v; }
    std::string GetText();
    void SetText(const char* text);
    void SetEnumerate(win::BOOL v);
    void SetMirrorAll(win::BOOL v);
    void SetFlipAll(win::BOOL v);
    win::LONG GetObjectID() { return objectId_; }
    void SetObjectID(win::LONG v) { objectId_ = v; }
    void SetRotateAll(win::BOOL v);
    // The last result recorded. Negative values are errors; after a successful creation or open it
    // holds the new annotation's handle, so a test for failure has to be for less than 0.
    win::LONG GetErrCode() { return err_; }
    void SetRunTimeResult(win::LONG);
    std::string GetErrString();
    void SetRunTimeText(const char*);
    win::BOOL GetIsSelected();
    void SetRunTimeBool(win::BOOL);
    std::string GetObjectType();
    void SetScrollResync(win::BOOL v);
    short GetArrowHeadSize();
    void SetArrowHeadSize(short v);
    void SetMenuItemModify(short v);
    short GetMenuType() { return menuType_; }
    void SetMenuType(short v);
    short GetMenuItemID() { return menuItemId_; }
    // Stored only: neither this nor the item text touches a menu when set.
    void SetMenuItemID(short v) { menuItemId_ = v; }
    std::string GetMenuItemText() { return menuItemText_; }
    void SetMenuItemText(const char* v) { menuItemText_ = v; }
    win::LONG GetPrintDC();
    void SetPrintDC(win::LONG v);
    short GetUserObjectCode();
    void SetUserObjectCode(short v);
    win::IDispatch* GetUserBitmapUp() { return userUp_.GetPictureDispatch(); }
    void SetUserBitmapUp(win::IDispatch* p) { userUp_.SetPictureDispatch(p); }
    win::IDispatch* GetUserBitmapDown() { return userDown_.GetPictureDispatch(); }
    void SetUserBitmapDown(win::IDispatch* p) { userDown_.SetPictureDispatch(p); }
    win::LONG GetUserObjectData();
    void SetUserObjectData(win::LONG v);
    short GetArrowHeadType();
    void SetArrowHeadType(short v);
    void SetMerge(win::BOOL v);
    win::LONG GetIndirectXPos() { return indirect_[0]; }
    void SetIndirectXPos(win::LONG v) { indirect_[0] = v; }
    win::LONG GetIndirectYPos() { return indirect_[1]; }
    void SetIndirectYPos(win::LONG v) { indirect_[1] = v; }
    win::LONG GetIndirectWidth() { return indirect_[2]; }
    void SetIndirectWidth(win::LONG v) { indirect_[2] = v; }
    win::LONG GetIndirectHeight() { return indirect_[3]; }
    void SetIndirectHeight(win::LONG v) { indirect_[3] = v; }
    short GetIndirectType() { return indirectType_; }
    void SetIndirectType(short v);
    short GetButtonShape() { return buttonShape_; }
    void SetButtonShape(short v);
    short GetOriginX();
    void SetOriginX(short v);
    short GetOriginY();
    void SetOriginY(short v);
    short GetObjectPosX();
    void SetObjectPosX(short v);
    short GetObjectPosY();
    void SetObjectPosY(short v);
    short GetObjectWidth();
    void SetObjectWidth(short v);
    short GetObjectHeight();
    void SetObjectHeight(short v);
    short GetToolbarBehavior() { return toolbarBehavior_; }
    void SetToolbarBehavior(short v);
    win::LONG GetPrintXPos() { return print_[0]; }
    void SetPrintXPos(win::LONG v) { print_[0] = v; }
    win::LONG GetPrintYPos() { return print_[1]; }
    void SetPrintYPos(win::LONG v) { print_[1] = v; }
    win::LONG GetPrintWidth() { return print_[2]; }
    void SetPrintWidth(win::LONG v) { print_[2] = v; }
    win::LONG GetPrintHeight() { return print_[3]; }
    void SetPrintHeight(win::LONG v) { print_[3] = v; }
    // 0 while the control has no annotation.
    win::LONG GetHandle() { return win::LONG(annotation_); }
    win::LONG GetHDIB() { return hdib_; }
    void SetHDIB(win::LONG v);
    short GetToolbarButtonEnable() { return buttonEnable_; }
    void SetToolbarButtonEnable(short v);
    short GetToolbarButtonDisable() { return buttonDisable_; }
    void SetToolbarButtonDisable(short v);
    win::LONG GetHWndParent();
    void SetHWndParent(win::LONG);
    short GetLayer();
    void SetLayer(short v);
    short GetLayerShow() { return layerShow_; }
    void SetLayerShow(short v);
    short GetLayerHide() { return layerHide_; }
    void SetLayerHide(short v);
    void SetSelect(win::BOOL v);
    win::BOOL GetUndoBufferEmpty();
    short GetPrintSize() { return printSize_; }
    void SetPrintSize(short v);
    short GetDPI() { return dpi_; }
    void SetDPI(short v);
    win::BOOL GetFavorSpeed() { return favorSpeed_; }
    void SetFavorSpeed(win::BOOL v);
    win::LONG GetDefaultPrintDC() { return win::LONG(defaultDc_.value); }
    void SetDefaultPrinterStartDoc(win::BOOL v);
    void SetDefaultPrinterEndDoc(win::BOOL v);
    short GetPointX(short index);
    void SetPointX(short index, short v);
    short GetPointY(short index);
    void SetPointY(short index, short v);
    short GetPointCount();
    void SetPointCount(short v);
    void AboutBox();

  private:
    // Lifecycle (mkpctrl.cpp).
    void reset();
    // May be called with no annotation present. Unlike the destructor it also takes the toolbox
    // off the host.
    void detach();
    // Requires annotation_ and a live host_; it does not check them.
    void setUp();
    // Has to be repeated after automation is switched to a non-zero mode, as setUp() and SetMode
    // do.
    void registerNotify();
    bool hostIsWindow() const;
    void refreshToolbarPosition();
    // Sends toolbar_ and the stored position, so update these members before calling it.
    void showToolbar();
    bool needAnnotation();
    bool needObject();
    // Callers rely on its not returning: the code after a failed range check assumes a valid
    // value.
    [[noreturn]] void rangeError(int n);
    void requireRange(short v, short low, short high, int n);
    bool resizePoints(int n);
    short point(short index, int axis);
    void setPoint(short index, int axis, short v);
    // Frees the texts and clears the entries; the list itself remains until the destructor.
    void freeMenuEntries();
    // Feeds a record of the present annotation into OnMkpNotify, so the container cannot tell such
    // an event from one the engine sent.
    void notify(win::WPARAM event, uint16_t code, uint32_t id);
    int printAnnotation(win::HDC dc);
    void doAction(win::BOOL v, MKP_error_code (*call)(CMKPCtrl&));
    float twipsX() const;
    float twipsY() const;
    // The caller owns the returned bitmap, which is a null handle if the picture holds none.
    win::HBITMAP bitmapCopy(const afx::PictureHolder& picture) const;
    void applyFont();
    // A style flag of the control's font, and setting one (then applied).
    static win::BOOL fontFlag(win::IFont* font, win::HRESULT (win::IFont::*get)(win::BOOL*));
    void setFontFlag(win::HRESULT (win::IFont::*put)(win::BOOL), win::BOOL v);
    void patchArrow(size_t offset, short v);
    short objectPlace(int which);
    void setObjectPlace(int which, short v);

    friend struct Actions;

    // Persisted state, in the order of the property exchange.
    win::BOOL toolbar_;
    win::OLE_COLOR foreground_, background_;
    // paintMode_ is a number from 0 to 3 that setUp() turns into a bit; the others go to the
    // engine as unsigned 16-bit values.
    short paintMode_, lineStyle_, lineThickness_, pattern_;
    // The last known position, brought up to date from the toolbox window when it is read and on
    // most mode changes.
    short toolbarX_, toolbarY_;
    // 0 to 4, checked in SetMode. With 0 the engine is given no window to notify.
    short mode_;
    win::LONG physW_, physH_, virtW_, virtH_;
    afx::PictureHolder stamp_, ddb_;
    win::LONG dib_;
    // Signed here because automation has no better fit, but handed to the engine as unsigned: -1
    // stands for 65535.
    short undoSize_;
    short next_;
    float angle_;
    std::string text_;
    short arrowSize_;
    short menuType_, menuItemId_;
    std::string menuItemText_;
    afx::PictureHolder userUp_, userDown_;
    win::LONG userData_;
    short arrowType_;
    // Left, top, width and height, in that order; the property names and the exchange depend on
    // the index.
    win::LONG indirect_[4];
    short indirectType_;
    short buttonShape_;
    short originX_, originY_;
    short toolbarBehavior_;
    // The same order as indirect_, with -1 in each element as the default.
    win::LONG print_[4];
    short printSize_;
    short dpi_;
    win::BOOL favorSpeed_;
    // Number of points held in points_; the two must change together. It is persisted without the
    // coordinates and has no initialiser, so reset() sets it first.
    short pointCount_;

    friend struct MKP_user_callbacks;

    // Run-time state.
    win::LONG err_ = 0;
    // Owned by the control, with 0 for none. It is to be unregistered and destroyed before it is
    // replaced, which detach() does.
    MKP_annotation_handle annotation_ = 0;
    // Belongs to the container and may outlive its window, so test it with hostIsWindow() before
    // use. SetOpen clears it after a failed open.
    win::HWND host_;
    int savedDc_ = 0;
    // Not persisted and cleared by reset(), since a memory handle has no meaning in a later
    // session.
    win::LONG hdib_ = 0;
    win::LONG objectId_ = -1;
    std::string openName_, saveName_, wmfName_;
    // Created in the constructor and kept across resets. Each entry's text is an allocation of its
    // own, so clear the list through freeMenuEntries().
    MKP_list* menuEntries_ = nullptr;
    short userObjectCode_ = 0;
    short objectPos_[4] = {};
    short buttonEnable_ = 0, buttonDisable_ = 0;
    win::HDC printDc_;
    short layer_ = 0, layerShow_ = 0, layerHide_ = 0;
    // Deleted in the destructor if still set.
    win::HDC defaultDc_;
    // Pairs of 32-bit coordinates, 8 bytes a point, from the engine's allocator; release it with
    // MKP_mem_free. Null when there are no points.
    int32_t* points_ = nullptr;
};

}  // namespace mkp

#endif
