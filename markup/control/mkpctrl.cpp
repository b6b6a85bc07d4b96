// CMKPCtrl's lifecycle: construction and reset, attach and detach of the
// host window, the set-up of a new annotation, Open, Save, Mode, drawing,
// extent and the property exchange.
#include "control/mkpctrl.h"

#include <win/bitblt.h>
#include <win/dc.h>
#include <win/draw.h>
#include <win/gdiobj.h>
#include <win/geometry.h>
#include <win/paint.h>
#include <win/resource.h>
#include <win/update.h>
#include <win/window.h>

#include <algorithm>
#include <cstring>

#include "automation/automated.h"
#include "engine/handle.h"
#include "engine/memory.h"

using namespace win;

namespace mkp {

namespace {

constexpr UINT kIdBitmapTool = 14007;
// Side of the square design-time picture in pixels. OnDraw centres with it and OnSetExtent derives
// the control's size from it, so the two stay in step.
constexpr int kToolPicture = 28;

int screenCaps(int index) {
    HDC screen = GetDC(HWND{});
    const int v = GetDeviceCaps(screen, index);
    ReleaseDC(HWND{}, screen);
    return v;
}

}  // namespace

// The menu list is made once here and outlives later resets. reset() has to run because the
// persisted plain members have no initialisers and get their first values there.
CMKPCtrl::CMKPCtrl() {
    InitializeIIDs(mkpctl::kDispatchIid, mkpctl::kEventIid);
    setTypeLib(mkpctl::kLibId, 1, 0);
    menuEntries_ = MKP_list_create();
    reset();
}

// Takes the annotation down in the order automation, registration, annotation, since each of these
// calls needs the handle to be still valid. The host window may have gone before the control, so
// calls that need it are made only after a check.
CMKPCtrl::~CMKPCtrl() {
    if (hostIsWindow()) {
        HDC dc = GetDC(host_);
        RestoreDC(dc, savedDc_);
        ReleaseDC(host_, dc);
    }
    MKP_mem_free(points_);
    points_ = nullptr;
    if (annotation_ != 0) {
        if (hostIsWindow()) MKP_annotation_automate(annotation_, host_, 0);
        MKP_control_unregister(annotation_);
        err_ = MKP_annotation_destroy(annotation_);
        annotation_ = 0;
    }
    // The entries' texts have to go while the list still leads to them; the list itself follows.
    freeMenuEntries();
    MKP_list_destroy(menuEntries_);
    if (defaultDc_) DeleteDC(defaultDc_);
}

// Empties the list but keeps it usable. The texts are separate allocations, so they are freed in a
// first pass, before the entries that point to them are cleared.
void CMKPCtrl::freeMenuEntries() {
    if (menuEntries_ == nullptr) return;
    MKP_list_iterator it = nullptr;
    void* data = nullptr;
    for (int more = MKP_list_first(menuEntries_, &it, &data); more != 0;
         more = MKP_list_next(menuEntries_, &it, &data)) {
        auto* e = static_cast<MKP_menu_item_entry*>(data);
        MKP_mem_free(e->text);
    }
    MKP_list_clear_with_data(menuEntries_);
}

std::span<const CLSID> CMKPCtrl::GetPropPageIDs() const {
    // The property page comes with the page's own module work; none yet.
    return {};
}

HRESULT CMKPCtrl::GetClassID(CLSID* clsid) {
    if (clsid == nullptr) return E_POINTER;
    *clsid = mkpctl::kClsid;
    return S_OK;
}

// The base class resets its stock properties first, then the control's own follow.
void CMKPCtrl::OnResetState() {
    ControlBase::OnResetState();
    reset();
}

// Puts the properties back to their defaults in memory only. It makes no call on a live annotation
// and leaves host_, annotation_ and the recorded menu entries alone; setUp() carries the values to
// the engine for the next annotation.
void CMKPCtrl::reset() {
    toolbar_ = TRUE;
    // Colours are in Windows order, with red in the lowest byte: 0x000000FF is red and 0x0000FFFF
    // is yellow.
    foreground_ = 0x000000FF;
    background_ = 0x0000FFFF;
    paintMode_ = 0;
    lineStyle_ = 0;
    lineThickness_ = 1;
    pattern_ = 6;
    toolbarX_ = toolbarY_ = 0;
    mode_ = 1;
    physW_ = 1700;
    physH_ = 2200;
    virtW_ = virtH_ = -1;
    stamp_.CreateEmpty();
    ddb_.CreateEmpty();
    dib_ = 0;
    undoSize_ = 100;
    next_ = 0;
    angle_ = 0.0f;
    text_.clear();
    arrowSize_ = 20;
    menuType_ = menuItemId_ = 0;
    menuItemText_.clear();
    userUp_.CreateEmpty();
    userDown_.CreateEmpty();
    userData_ = 0;
    arrowType_ = 0;
    std::fill(std::begin(indirect_), std::end(indirect_), 0);
    indirectType_ = 0;
    buttonShape_ = 0;
    originX_ = originY_ = 0;
    toolbarBehavior_ = 0;
    std::fill(std::begin(print_), std::end(print_), -1);
    printSize_ = 4;
    // The vertical screen resolution serves as the default for both axes, as there is one DPI
    // property.
    dpi_ = short(screenCaps(LOGPIXELSY));
    favorSpeed_ = FALSE;
    err_ = 0;
    hdib_ = 0;
    objectId_ = -1;
    openName_.clear();
    saveName_.clear();
    wmfName_.clear();
    // The array belongs to the control, so it is released before the pointer is cleared. In the
    // constructor's call the pointer still has its initial null.
    MKP_mem_free(points_);
    points_ = nullptr;
    pointCount_ = 0;
}

// The same calls serve loading and saving, so the names and their order form the stored format; a
// renamed or moved property no longer matches controls already saved. Run-time members such as
// hdib_ and objectId_ are left out.
void CMKPCtrl::DoPropExchange(afx::PropExchange* px) {
    ExchangeVersion(px, 0x00010000);
    ExchangeStockProps(px);
    afx::PX_Bool(px, "Toolbar", toolbar_);
    afx::PX_Color(px, "Foreground", foreground_);
    afx::PX_Color(px, "Background", background_);
    afx::PX_Short(px, "PaintMode", paintMode_);
    afx::PX_Short(px, "LineStyle", lineStyle_);
    afx::PX_Short(px, "LineThickness", lineThickness_);
    afx::PX_Short(px, "Pattern", pattern_);
    afx::PX_Short(px, "ToolbarXPos", toolbarX_);
    afx::PX_Short(px, "ToolbarYPos", toolbarY_);
    afx::PX_Short(px, "Mode", mode_);
    afx::PX_Long(px, "PhysicalWidth", physW_);
    afx::PX_Long(px, "PhysicalHeight", physH_);
    afx::PX_Long(px, "VirtualWidth", virtW_);
    afx::PX_Long(px, "VirtualHeight", virtH_);
    afx::PX_Picture(px, "Stamp", stamp_);
    afx::PX_Picture(px, "DDB", ddb_);
    afx::PX_Long(px, "DIB", dib_);
    afx::PX_Short(px, "UndoBufferSize", undoSize_);
    afx::PX_Short(px, "Next", next_);
    afx::PX_Float(px, "RotationAngle", angle_);
    afx::PX_String(px, "Text", text_);
    afx::PX_Short(px, "ArrowHeadSize", arrowSize_);
    afx::PX_Short(px, "MenuType", menuType_);
    afx::PX_Short(px, "MenuItemID", menuItemId_);
    afx::PX_String(px, "MenuItemText", menuItemText_);
    afx::PX_Picture(px, "UserBitmapUp", userUp_);
    afx::PX_Picture(px, "UserBitmapDown", userDown_);
    afx::PX_Long(px, "UserObjectData", userData_);
    afx::PX_Short(px, "ArrowHeadType", arrowType_);
    afx::PX_Long(px, "IndirectXPos", indirect_[0]);
    afx::PX_Long(px, "IndirectYPos", indirect_[1]);
    afx::PX_Long(px, "IndirectWidth", indirect_[2]);
    afx::PX_Long(px, "IndirectHeight", indirect_[3]);
    afx::PX_Short(px, "IndirectType", indirectType_);
    afx::PX_Short(px, "ButtonShape", buttonShape_);
    afx::PX_Short(px, "OriginX", originX_);
    afx::PX_Short(px, "OriginY", originY_);
    afx::PX_Short(px, "ToolbarBehavior", toolbarBehavior_);
    afx::PX_Long(px, "PrintXPos", print_[0]);
    afx::PX_Long(px, "PrintYPos", print_[1]);
    afx::PX_Long(px, "PrintWidth", print_[2]);
    afx::PX_Long(px, "PrintHeight", print_[3]);
    afx::PX_Short(px, "PrintSize", printSize_);
    afx::PX_Short(px, "DPI", dpi_);
    afx::PX_Bool(px, "FavorSpeed", favorSpeed_);
    // The count goes through a local so that a loaded value can be told from the present one. On
    // saving the two are equal and the array below stays untouched.
    short count = pointCount_;
    afx::PX_Short(px, "PointCount", count);
    // The points are not stored: a loaded count comes with that many zero
    // points.
    if (count != pointCount_) {
        // A negative stored count is treated as no points.
        if (count < 0) count = 0;
        MKP_mem_free(points_);
        points_ = nullptr;
        pointCount_ = 0;
        if (count > 0) {
            // Each point takes two 32-bit values, so 3 points need 24 bytes. pointCount_ is raised
            // only once the allocation has succeeded, which keeps it from claiming points that do
            // not exist.
            points_ = static_cast<int32_t*>(MKP_mem_alloc_zero(size_t(count) * 8));
            if (points_ != nullptr) pointCount_ = count;
        }
    }
}

// The control is visible in design mode only. At run time it hides its own window and draws
// nothing, since the annotation works in the host window.
void CMKPCtrl::OnDraw(HDC dc, const RECT& bounds, const RECT&) {
    if (AmbientUserMode()) {
        if (GetHwnd()) ShowWindow(GetHwnd(), SW_HIDE);
        return;
    }
    FillRect(dc, &bounds, HBRUSH(GetStockObject(LTGRAY_BRUSH).value));
    HBITMAP picture = LoadBitmapA(MKP_control_instance(), MAKEINTRESOURCEA(kIdBitmapTool));
    if (!picture) return;
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, picture);
    // Centres the picture: in bounds 100 wide it starts 36 pixels in. Bounds narrower than the
    // picture give a negative offset, so 20 wide starts at -4 and both edges are cut alike.
    const int left = bounds.left + (bounds.right - bounds.left - kToolPicture) / 2;
    const int top = bounds.top + (bounds.bottom - bounds.top - kToolPicture) / 2;
    BitBlt(dc, left, top, kToolPicture, kToolPicture, memory, 0, 0, SRCCOPY);
    // GDI does not delete a bitmap that is selected into a device context, so the old one goes
    // back in before the clean-up.
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(picture);
}

// Ignores the size asked for and overwrites it with that of the picture, so the control cannot be
// resized. The result is in HIMETRIC, 2540 to the inch: 28 pixels at 96 dpi are about 741.
BOOL CMKPCtrl::OnSetExtent(SIZEL* extent) {
    const int dpiX = screenCaps(LOGPIXELSX), dpiY = screenCaps(LOGPIXELSY);
    extent->cx = afx::pixelsToHimetric(kToolPicture, dpiX);
    extent->cy = afx::pixelsToHimetric(kToolPicture, dpiY);
    return TRUE;
}

// The border has to be added before the base class sees the structure.
BOOL CMKPCtrl::PreCreateWindow(CREATESTRUCTA& cs) {
    cs.style |= WS_BORDER;
    return ControlBase::PreCreateWindow(cs);
}

// The host belongs to the container, which may destroy it at any moment, so a non-null handle
// alone proves nothing and the window is checked at each use.
bool CMKPCtrl::hostIsWindow() const {
    return host_ && IsWindow(host_);
}

// Ends the present annotation and does nothing if there is none. host_ is kept, so SetOpen can
// bind the next annotation to the same window.
void CMKPCtrl::detach() {
    if (annotation_ == 0) return;
    // A host already destroyed skips the calls that need its window; the annotation itself is
    // still unregistered and destroyed.
    if (hostIsWindow()) {
        MKP_annotation_automated_toolbox(annotation_, host_, 0, nullptr);
        MKP_annotation_automate(annotation_, host_, 0);
    }
    MKP_control_unregister(annotation_);
    MKP_annotation_destroy(annotation_);
    annotation_ = 0;
}

// Tells the engine which window gets the notifications for this host: the control's own, whose
// message map leads to OnMkpNotify.
void CMKPCtrl::registerNotify() {
    if (Annotation* ann = MKP_annotation_block(annotation_)) {
        MKP_auto_notify_window_set(ann, host_, GetHwnd());
    }
}

// Makes an independent copy in the screen's format, so the picture property keeps its own bitmap.
// It returns a null handle if the picture holds no bitmap or its data cannot be read; otherwise
// the caller must pass the copy on or delete it.
HBITMAP CMKPCtrl::bitmapCopy(const afx::PictureHolder& picture) const {
    if (picture.GetType() != PICTYPE_BITMAP) return HBITMAP{};
    const HBITMAP source(picture.GetHandle());
    BITMAP info{};
    if (GetObject(source, sizeof info, &info) == 0) return HBITMAP{};
    HDC screen = GetDC(HWND{});
    HBITMAP copy = CreateCompatibleBitmap(screen, info.bmWidth, info.bmHeight);
    HDC from = CreateCompatibleDC(screen);
    HDC to = CreateCompatibleDC(screen);
    HGDIOBJ oldFrom = SelectObject(from, source);
    HGDIOBJ oldTo = SelectObject(to, copy);
    BitBlt(to, 0, 0, info.bmWidth, info.bmHeight, from, 0, 0, SRCCOPY);
    // Both bitmaps are taken out of the memory contexts before these are deleted, so that the copy
    // can be selected elsewhere by its new owner.
    SelectObject(from, oldFrom);
    SelectObject(to, oldTo);
    DeleteDC(from);
    DeleteDC(to);
    ReleaseDC(HWND{}, screen);
    return copy;
}

// Carries the stored properties over to a fresh annotation. annotation_ and host_ must both be set
// beforehand; SetHWndRedline and SetOpen see to that. Properties set while no annotation existed
// take effect here.
void CMKPCtrl::setUp() {
    const MKP_annotation_handle a = annotation_;
    MKP_control_register(a, this);
    MKP_annotation_DPI_set(a, dpi_);
    SIZE physical{physW_, physH_}, virt{virtW_, virtH_};
    MKP_annotation_physical_size(a, &physical);
    MKP_annotation_virtual_size(a, &virt);
    MKP_object_foreground_set_next(a, foreground_);
    MKP_object_background_set_next(a, background_);
    MKP_object_line_style_set_next(a, uint16_t(lineStyle_));
    MKP_object_line_thickness_set_next(a, uint16_t(lineThickness_));
    MKP_object_pattern_set_next(a, uint16_t(pattern_));
    // The property is a number and the engine takes a single bit: paint mode 0 gives 1, 2 gives 4
    // and 3 gives 8. The mask keeps the shift within 0 to 3.
    MKP_object_mode_set_next(a, uint16_t(1u << (paintMode_ & 3)));
    // The engine owns the bitmap it is given: it gets a copy each time.
    if (HBITMAP stamp = bitmapCopy(stamp_)) MKP_object_bitmap_set_next(a, stamp);
    // Just one background is set: a bitmap in ddb_ comes first, then the run-time handle hdib_,
    // and the persisted dib_ last.
    if (ddb_.GetType() == PICTYPE_BITMAP) {
        MKP_annotation_DDB_set(a, HBITMAP(ddb_.GetHandle()));
    } else if (hdib_ != 0) {
        MKP_annotation_DIB_handle_set(a, HGLOBAL(uint32_t(hdib_)));
    } else if (dib_ != 0) {
        MKP_annotation_DIB_handle_set(a, HGLOBAL(uint32_t(dib_)));
    }
    if (HFONT font = InternalGetFont().GetFontHandle()) MKP_object_font_set_next(a, font);
    if (!text_.empty()) MKP_object_text_set_next(a, text_.c_str());
    // Automation starts only after sizes, drawing attributes and background are in place. In mode
    // 0 no notification window is registered.
    MKP_annotation_automate(a, host_, uint16_t(mode_));
    if (mode_ != 0) registerNotify();
    POINT at{toolbarX_, toolbarY_};
    MKP_annotation_automated_toolbox(a, host_, toolbar_, &at);
    MKP_annotation_automated_object_set(a, host_, uint16_t(next_));
    MKP_annotation_automated_toolbox_behavior_set(a, uint16_t(toolbarBehavior_));
    // The inner cast keeps a negative short from being sign-extended: -1 becomes 65535, not
    // 4294967295.
    MKP_annotation_undo_buffer_set(a, uint32_t(uint16_t(undoSize_)));
    MKP_annotation_arrow_set(a, uint16_t(arrowSize_), uint16_t(arrowType_));
    MKP_annotation_shape_set(a, uint16_t(buttonShape_));
}

// The handle has a meaning at run time only; in design mode reading it is answered as not
// supported.
LONG CMKPCtrl::GetHWndRedline() {
    if (!AmbientUserMode()) GetNotSupported();
    return LONG(host_.value);
}

// Binds the control to another host window: the old annotation is ended first, then a new one is
// created and set up. A value that is no window is stored all the same, but leaves the control
// without an annotation.
void CMKPCtrl::SetHWndRedline(LONG value) {
    const HWND w{uint32_t(value)};
    // Setting the same handle again must not throw away the annotation and its objects.
    if (w == host_) return;
    if (hostIsWindow()) {
        HDC dc = GetDC(host_);
        RestoreDC(dc, savedDc_);
        ReleaseDC(host_, dc);
    }
    detach();
    host_ = w;
    if (!hostIsWindow()) return;
    HDC dc = GetDC(host_);
    savedDc_ = SaveDC(dc);
    ReleaseDC(host_, dc);
    err_ = MKP_annotation_create();
    // The engine returns either a negative error or the new handle in one value, so the sign is
    // tested before it is used as a handle.
    if (err_ < 0) return;
    annotation_ = MKP_annotation_handle(err_);
    setUp();
}

// Replaces the present annotation with one read from a file, on the host already set. The old one
// is ended before the file is opened, so a failed open leaves the control with none.
void CMKPCtrl::SetOpen(const char* name) {
    if (!hostIsWindow()) {
        err_ = MKP_ERR_HOST_WINDOW_INVALID;
        return;
    }
    detach();
    err_ = MKP_annotation_open(name, nullptr, 0);
    if (err_ < 0) {
        // Clearing the host lets the container set the same hWndRedline again: SetHWndRedline
        // would otherwise see no change and return without creating an annotation.
        host_ = HWND{};
        return;
    }
    annotation_ = MKP_annotation_handle(err_);
    openName_ = name;
    setUp();
}

// Assigning the property performs the save, and the result is found in err_. An annotation exists
// only with a host, so its absence is reported as the host window error.
void CMKPCtrl::SetSave(const char* name) {
    if (annotation_ == 0) {
        err_ = MKP_ERR_HOST_WINDOW_INVALID;
        return;
    }
    err_ = MKP_annotation_save(annotation_, name, nullptr, 0);
    saveName_ = name;
}

void CMKPCtrl::SetSaveAsWMF(const char* name) {
    if (annotation_ == 0) {
        err_ = MKP_ERR_HOST_WINDOW_INVALID;
        return;
    }
    err_ = MKP_annotation_save_WMF(annotation_, name);
    wmfName_ = name;
}

// The user can move the toolbox, so its window is the source of the position. If there is no
// toolbox or it cannot be queried, the stored values stay as they are.
void CMKPCtrl::refreshToolbarPosition() {
    if (annotation_ == 0) return;
    HWND box;
    if (MKP_annotation_automated_toolbox_get(annotation_, &box) < 0 || !box) return;
    WINDOWPLACEMENT placement{};
    // GetWindowPlacement requires the length to be filled in beforehand.
    placement.length = sizeof placement;
    if (!GetWindowPlacement(box, &placement)) return;
    toolbarX_ = short(placement.rcNormalPosition.left);
    toolbarY_ = short(placement.rcNormalPosition.top);
}

void CMKPCtrl::SetMode(short m) {
    // rangeError does not return, so from here on m is within 0 to 4.
    if (m < 0 || m > 4) rangeError(26);
    if (m == mode_) return;
    // The mode is kept even without an annotation, in which case err_ reports the missing host;
    // setUp() applies it to the next one.
    mode_ = m;
    // The position is read before the engine changes mode, so that mode 1 below reopens the
    // toolbox where the user left it.
    if (m != 2) refreshToolbarPosition();
    if (annotation_ == 0) {
        err_ = MKP_ERR_HOST_WINDOW_INVALID;
        return;
    }
    err_ = MKP_annotation_automate(annotation_, host_, uint16_t(m));
    if (m != 0) registerNotify();
    if (m == 1) {
        POINT at{toolbarX_, toolbarY_};
        err_ = MKP_annotation_automated_toolbox(annotation_, host_, toolbar_, &at);
    }
}

// Passes both the wanted visibility and the position to the engine, which is why the setters for
// either end here. Without a live host the value is only stored, and err_ says so.
void CMKPCtrl::showToolbar() {
    if (annotation_ != 0 && hostIsWindow()) {
        POINT at{toolbarX_, toolbarY_};
        err_ = MKP_annotation_automated_toolbox(annotation_, host_, toolbar_, &at);
    } else {
        err_ = MKP_ERR_HOST_WINDOW_INVALID;
    }
}

// Answers from the toolbox window, not from toolbar_: once the user has closed the toolbox this is
// FALSE although the property was set to TRUE.
BOOL CMKPCtrl::GetToolbar() {
    if (annotation_ == 0) return FALSE;
    HWND box;
    if (MKP_annotation_automated_toolbox_get(annotation_, &box) < 0 || !box) return FALSE;
    return IsWindowVisible(box);
}

void CMKPCtrl::SetToolbar(BOOL v) {
    toolbar_ = v != 0;
    showToolbar();
}

// The stored position may be out of date, so it is read from the window first.
short CMKPCtrl::GetToolbarXPos() {
    refreshToolbarPosition();
    return toolbarX_;
}

short CMKPCtrl::GetToolbarYPos() {
    refreshToolbarPosition();
    return toolbarY_;
}

void CMKPCtrl::SetToolbarXPos(short v) {
    toolbarX_ = v;
    showToolbar();
}

void CMKPCtrl::SetToolbarYPos(short v) {
    toolbarY_ = v;
    showToolbar();
}

}  // namespace mkp
