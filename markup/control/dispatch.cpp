// CMKPCtrl's dispatch members: attributes, actions, objects, layers, points
// and creation without interaction, and the dispatch map of _DMKP.
#include <win/gdiobj.h>
#include <win/resource.h>
#include <win/strings.h>
#include <win/update.h>
#include <win/window.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "control/mkpctrl.h"
#include "engine/handle.h"
#include "engine/memory.h"
#include "engine/record.h"
#include "engine/selection.h"
#include "engine/store.h"
#include "engine/undo.h"
#include "engine/view.h"
#include "objects/types.h"

using namespace win;

namespace mkp {

namespace {

// Implements the control's scripting properties and the table that binds their names to getters
// and setters. A typical setter keeps the value in a member, then passes it to the engine if
// annotation_ is set, and leaves the result in err_ for ErrCode and ErrString. objectId_ chooses
// the target: -1 means the selection, the whole annotation or the control's own stored values, any
// other value a single object. Some properties are really commands, so the properties they draw
// on, such as RotationAngle or the Indirect group, have to be written first.
std::string moduleString(UINT id) {
    char text[256] = {};
    LoadStringA(MKP_control_instance(), id, text, sizeof text);
    return text;
}

// A point of an object's record (device units): FALSE when it has none
// there.
bool objectPoint(Annotation* ann, const uint8_t* rec, int index, POINT* out, int* count) {
    // The count is stored before the index is checked, so a caller may pass -1 to learn just the
    // count. A count of -1 marks a type that has no points at all.
    const uint16_t code = MKP_rec_code(rec);
    if (code == MKP_OBJECT_LINE || code == MKP_OBJECT_ARROW) {
        *count = 2;
        if (index < 0 || index > 1) return false;
        const size_t at = index == 0 ? line::kX1 : line::kX2;
        *out = MKP_view_to_device(
            ann, {MKP_rec_get<int32_t>(rec, at), MKP_rec_get<int32_t>(rec, at + 4)});
        return true;
    }
    if (code == MKP_OBJECT_POLYGON || code == MKP_OBJECT_POLYLINE || code == MKP_OBJECT_FREEHAND) {
        const size_t countAt = code == MKP_OBJECT_POLYGON ? 32 : 28;
        const size_t pointsAt = countAt + 4;
        const uint32_t length = MKP_rec_length(rec);
        uint32_t n = length >= pointsAt ? MKP_rec_get<uint32_t>(rec, countAt) : 0;
        // The stored count is held to what the record can contain. A polygon record of 60 bytes
        // has its points from offset 36, so (60 - 36) / 8 = 3 points are used even if the field
        // says 5.
        n = std::min<uint32_t>(n, length >= pointsAt ? (length - uint32_t(pointsAt)) / 8 : 0);
        *count = int(std::min<uint32_t>(n, 0x7FFF));
        if (index < 0 || uint32_t(index) >= n) return false;
        // A point takes 8 bytes, x then y; it is converted to device units because records hold
        // the annotation's own units.
        const size_t at = pointsAt + 8 * size_t(index);
        *out = MKP_view_to_device(
            ann, {MKP_rec_get<int32_t>(rec, at), MKP_rec_get<int32_t>(rec, at + 4)});
        return true;
    }
    *count = -1;
    return false;
}

}  // namespace

// ---- Helpers -----------------------------------------------------------------

void CMKPCtrl::rangeError(int n) {
    // Both the code and the text come from n: 26 gives 0x8000001A and string 14527. Callers count
    // on this not returning, since they go on to use the value unchecked.
    ThrowError(SCODE(0x80000000u + uint32_t(n)), moduleString(UINT(14501 + n)).c_str());
}

// Both limits are allowed values. It is called before the value is stored, so a rejected one
// leaves the property as it was.
void CMKPCtrl::requireRange(short v, short low, short high, int n) {
    if (v < low || v > high) rangeError(n);
}

// Sets the error itself, so callers just return. Most setters call it after storing the value,
// which therefore survives even without an annotation.
bool CMKPCtrl::needAnnotation() {
    if (annotation_ != 0) return true;
    err_ = MKP_ERR_HOST_WINDOW_INVALID;
    return false;
}

bool CMKPCtrl::needObject() {
    if (objectId_ != -1) return true;
    err_ = MKP_ERR_OBJECT_ID_INVALID;
    return false;
}

// ---- Font members ------------------------------------------------------------

#define MKP_FONT_READ(member)                                              \
    if (!AmbientUserMode()) GetNotSupported();                             \
    LOGFONTA lf{};                                                         \
    if (objectId_ != -1 && annotation_ != 0) {                             \
        err_ = MKP_object_font_get(annotation_, uint32_t(objectId_), &lf); \
        if (err_ >= 0) return member;                                      \
    }                                                                      \
    IFont* font = InternalGetFont().font();

// Passes the stock font on to the engine after a change: first for objects made later, then for
// the selection or the single object. Nothing here touches err_. Without an annotation the change
// stays in the stock font.
void CMKPCtrl::applyFont() {
    IFont* font = InternalGetFont().font();
    if (font == nullptr || annotation_ == 0) return;
    HFONT handle = InternalGetFont().GetFontHandle();
    MKP_object_font_set_next(annotation_, handle);
    if (objectId_ == -1) {
        MKP_object_font_set_selected(annotation_, host_, handle);
    } else {
        MKP_object_font_set(annotation_, host_, uint32_t(objectId_), handle);
    }
}

std::string CMKPCtrl::GetFontName() {
    // The macro returns early with the object's font when ObjectID names an object and the engine
    // can supply it. Otherwise it leaves the stock font in font, and the code below reads that;
    // the argument may use lf, which the macro declares.
    MKP_FONT_READ(std::string(lf.lfFaceName))
    if (font == nullptr) return {};
    BSTR name = nullptr;
    font->get_Name(&name);
    std::string out = ansiFromBstr(name);
    // get_Name hands over a string that the caller owns, so it is freed once converted.
    SysFreeString(name);
    return out;
}

void CMKPCtrl::SetFontName(const char* name) {
    if (IFont* font = InternalGetFont().font()) {
        BSTR b = bstrFromAnsi(std::string_view(name));
        font->put_Name(b);
        SysFreeString(b);
    }
    // Called even when there is no stock font object, because applyFont makes that test itself.
    applyFont();
}

// Takes the IFont getter as a member pointer, so that four flags share one body. A missing font or
// a failed call leaves FALSE.
BOOL CMKPCtrl::fontFlag(IFont* font, HRESULT (IFont::*get)(BOOL*)) {
    BOOL v = FALSE;
    if (font != nullptr) (font->*get)(&v);
    return v != 0;
}
// The common path of the four flag setters: change the stock font, then let applyFont carry it to
// the engine.
void CMKPCtrl::setFontFlag(HRESULT (IFont::*put)(BOOL), BOOL v) {
    if (IFont* font = InternalGetFont().font()) (font->*put)(v);
    applyFont();
}

BOOL CMKPCtrl::GetFontBold() {
    // A weight of 400 is normal and 700 is bold, so anything heavier than normal counts as bold.
    MKP_FONT_READ(lf.lfWeight > 400)
    return fontFlag(font, &IFont::get_Bold);
}
void CMKPCtrl::SetFontBold(BOOL v) {
    setFontFlag(&IFont::put_Bold, v);
}
BOOL CMKPCtrl::GetFontItalic() {
    MKP_FONT_READ(lf.lfItalic != 0)
    return fontFlag(font, &IFont::get_Italic);
}
void CMKPCtrl::SetFontItalic(BOOL v) {
    setFontFlag(&IFont::put_Italic, v);
}
BOOL CMKPCtrl::GetFontStrikethru() {
    MKP_FONT_READ(lf.lfStrikeOut != 0)
    return fontFlag(font, &IFont::get_Strikethrough);
}
void CMKPCtrl::SetFontStrikethru(BOOL v) {
    setFontFlag(&IFont::put_Strikethrough, v);
}
BOOL CMKPCtrl::GetFontUnderline() {
    MKP_FONT_READ(lf.lfUnderline != 0)
    return fontFlag(font, &IFont::get_Underline);
}
void CMKPCtrl::SetFontUnderline(BOOL v) {
    setFontFlag(&IFont::put_Underline, v);
}
float CMKPCtrl::GetFontSize() {
    MKP_FONT_READ(float(lf.lfHeight))
    CY size{};
    if (font != nullptr) font->get_Size(&size);
    // CY holds the value times 10000: a size of 8.25 is stored as 82500.
    return float(double(size.int64) / 10000.0);
}
void CMKPCtrl::SetFontSize(float v) {
    if (IFont* font = InternalGetFont().font()) {
        CY size{};
        // The reverse scaling; digits beyond the fourth decimal place are cut off.
        size.int64 = int64_t(double(v) * 10000.0);
        font->put_Size(size);
    }
    applyFont();
}

#undef MKP_FONT_READ

// ---- Attributes --------------------------------------------------------------

namespace {

// The engine functions of one attribute, so that attributeRead and attributeWrite serve all six
// attributes. The set members cover one object, the selection and the objects made later.
template <class T>
struct Family {
    MKP_error_code (*get)(MKP_annotation_handle, uint32_t, T*);
    MKP_error_code (*set)(MKP_annotation_handle, HWND, uint32_t, T);
    MKP_error_code (*setSelected)(MKP_annotation_handle, HWND, T);
    MKP_error_code (*setNext)(MKP_annotation_handle, T);
};

const Family<COLORREF> kForeground = {MKP_object_foreground_get, MKP_object_foreground_set,
                                      MKP_object_foreground_set_selected,
                                      MKP_object_foreground_set_next};
const Family<COLORREF> kBackground = {MKP_object_background_get, MKP_object_background_set,
                                      MKP_object_background_set_selected,
                                      MKP_object_background_set_next};
const Family<uint16_t> kMode = {MKP_object_mode_get, MKP_object_mode_set,
                                MKP_object_mode_set_selected, MKP_object_mode_set_next};
const Family<uint16_t> kLineStyle = {MKP_object_line_style_get, MKP_object_line_style_set,
                                     MKP_object_line_style_set_selected,
                                     MKP_object_line_style_set_next};
const Family<uint16_t> kThickness = {MKP_object_line_thickness_get, MKP_object_line_thickness_set,
                                     MKP_object_line_thickness_set_selected,
                                     MKP_object_line_thickness_set_next};
const Family<uint16_t> kPattern = {MKP_object_pattern_get, MKP_object_pattern_set,
                                   MKP_object_pattern_set_selected, MKP_object_pattern_set_next};

}  // namespace

// Gives the control's stored value when no object is addressed, leaving err alone. With an object
// the engine's answer counts, and a failure gives 0 rather than the stored value.
template <class T, class S>
S attributeRead(MKP_annotation_handle a, LONG id, LONG& err, const Family<T>& f, S stored) {
    if (id == -1 || a == 0) return stored;
    T value{};
    err = f.get(a, uint32_t(id), &value);
    return err < 0 ? S{} : S(value);
}

template <class T>
void attributeWrite(MKP_annotation_handle a, HWND host, LONG id, LONG& err, const Family<T>& f,
                    T value) {
    if (a == 0) {
        err = MKP_ERR_HOST_WINDOW_INVALID;
        return;
    }
    // The default for later objects changes in either case, even when one object is addressed. Its
    // result is dropped; err reports the change to the selection or the object.
    f.setNext(a, value);
    err = id == -1 ? f.setSelected(a, host, value) : f.set(a, host, uint32_t(id), value);
}

LONG CMKPCtrl::GetForeground() {
    return attributeRead(annotation_, objectId_, err_, kForeground, LONG(foreground_));
}
void CMKPCtrl::SetForeground(LONG v) {
    // Kept even without an annotation, so the property still reads back what was written.
    foreground_ = OLE_COLOR(v);
    attributeWrite(annotation_, host_, objectId_, err_, kForeground, COLORREF(v));
}
LONG CMKPCtrl::GetBackground() {
    return attributeRead(annotation_, objectId_, err_, kBackground, LONG(background_));
}
void CMKPCtrl::SetBackground(LONG v) {
    background_ = OLE_COLOR(v);
    attributeWrite(annotation_, host_, objectId_, err_, kBackground, COLORREF(v));
}
short CMKPCtrl::GetPaintMode() {
    return attributeRead(annotation_, objectId_, err_, kMode, paintMode_);
}
void CMKPCtrl::SetPaintMode(short v) {
    // Checked first, because the value becomes a shift count below.
    requireRange(v, 0, 2, 26);
    paintMode_ = v;
    // The engine takes the mode as a bit: 0, 1 and 2 become 1, 2 and 4. The property itself keeps
    // the plain number.
    attributeWrite(annotation_, host_, objectId_, err_, kMode, uint16_t(1u << v));
}
short CMKPCtrl::GetLineStyle() {
    return attributeRead(annotation_, objectId_, err_, kLineStyle, lineStyle_);
}
void CMKPCtrl::SetLineStyle(short v) {
    requireRange(v, 0, 4, 28);
    lineStyle_ = v;
    attributeWrite(annotation_, host_, objectId_, err_, kLineStyle, uint16_t(v));
}
short CMKPCtrl::GetLineThickness() {
    return attributeRead(annotation_, objectId_, err_, kThickness, lineThickness_);
}
void CMKPCtrl::SetLineThickness(short v) {
    lineThickness_ = v;
    attributeWrite(annotation_, host_, objectId_, err_, kThickness, uint16_t(v));
}
short CMKPCtrl::GetPattern() {
    return attributeRead(annotation_, objectId_, err_, kPattern, pattern_);
}
void CMKPCtrl::SetPattern(short v) {
    requireRange(v, 0, 6, 29);
    pattern_ = v;
    attributeWrite(annotation_, host_, objectId_, err_, kPattern, uint16_t(v));
}

// ---- View sizes and background images ---------------------------------------

void CMKPCtrl::SetPhysicalWidth(LONG v) {
    physW_ = v;
    if (!needAnnotation()) return;
    // The engine takes both dimensions at once, so the other one comes from its member. Writing a
    // new width and then a new height makes two calls, the first still with the old height.
    SIZE s{physW_, physH_};
    err_ = MKP_annotation_physical_size(annotation_, &s);
}
void CMKPCtrl::SetPhysicalHeight(LONG v) {
    physH_ = v;
    if (!needAnnotation()) return;
    SIZE s{physW_, physH_};
    err_ = MKP_annotation_physical_size(annotation_, &s);
}
void CMKPCtrl::SetVirtualWidth(LONG v) {
    virtW_ = v;
    if (!needAnnotation()) return;
    // As with the physical size, the height written last goes along with the new width.
    SIZE s{virtW_, virtH_};
    err_ = MKP_annotation_virtual_size(annotation_, &s);
}
void CMKPCtrl::SetVirtualHeight(LONG v) {
    virtH_ = v;
    if (!needAnnotation()) return;
    SIZE s{virtW_, virtH_};
    err_ = MKP_annotation_virtual_size(annotation_, &s);
}

void CMKPCtrl::SetStamp(IDispatch* picture) {
    stamp_.SetPictureDispatch(picture);
    if (annotation_ == 0) {
        // Unlike most setters this reports a bitmap error, not a host window error, when there is
        // no annotation.
        err_ = MKP_ERR_DDB_INVALID;
        return;
    }
    if (HBITMAP next = bitmapCopy(stamp_)) {
        MKP_object_bitmap_set_next(annotation_, next);
        // A second copy, so that the default for later objects and the selection or object are not
        // given the same bitmap handle.
        HBITMAP copy = bitmapCopy(stamp_);
        err_ = objectId_ == -1
                   ? MKP_object_bitmap_set_selected(annotation_, host_, copy)
                   : MKP_object_bitmap_set(annotation_, host_, uint32_t(objectId_), copy);
    } else {
        // A picture that yields no bitmap clears the default for later objects; the selection and
        // the addressed object stay as they are.
        err_ = MKP_object_bitmap_set_next(annotation_, HBITMAP{});
    }
}

void CMKPCtrl::SetDDB(IDispatch* picture) {
    ddb_.SetPictureDispatch(picture);
    if (annotation_ == 0) return;
    // Passes the picture's own handle, which ddb_ holds, and not a copy as SetStamp does. A
    // picture that is no bitmap, such as an icon or a metafile, passes a null handle.
    err_ = MKP_annotation_DDB_set(
        annotation_, ddb_.GetType() == PICTYPE_BITMAP ? HBITMAP(ddb_.GetHandle()) : HBITMAP{});
}

void CMKPCtrl::SetDIB(LONG v) {
    dib_ = v;
    if (!needAnnotation()) return;
    // DIB and HDIB are stored apart but make the same engine call, so the one written last decides
    // the background.
    err_ = MKP_annotation_DIB_handle_set(annotation_, HGLOBAL(uint32_t(v)));
}

void CMKPCtrl::SetHDIB(LONG v) {
    hdib_ = v;
    if (!needAnnotation()) return;
    err_ = MKP_annotation_DIB_handle_set(annotation_, HGLOBAL(uint32_t(v)));
}

// ---- Actions -----------------------------------------------------------------

BOOL CMKPCtrl::GetAction() {
    if (AmbientUserMode()) GetNotSupported();
    return FALSE;
}

short CMKPCtrl::GetActionShort() {
    if (AmbientUserMode()) GetNotSupported();
    return 0;
}

// Runs one command and keeps its result. Writing False makes no call but sets the same error as a
// missing annotation, so err_ is not zero afterwards.
void CMKPCtrl::doAction(BOOL v, MKP_error_code (*call)(CMKPCtrl&)) {
    if (v == 0 || annotation_ == 0) {
        err_ = MKP_ERR_HOST_WINDOW_INVALID;
        return;
    }
    err_ = call(*this);
}

// One function per command, all of the same shape so that doAction can take any of them by
// address. Erase, mirror and flip follow ObjectID; cut and copy work on the selection alone.
struct Actions {
    static MKP_error_code cut(CMKPCtrl& c) {
        return MKP_object_cut_selected(c.annotation_, c.host_);
    }
    static MKP_error_code copy(CMKPCtrl& c) { return MKP_object_copy_selected(c.annotation_); }
    static MKP_error_code paste(CMKPCtrl& c) {
        return MKP_annotation_paste(c.annotation_, c.host_);
    }
    static MKP_error_code erase(CMKPCtrl& c) {
        return c.objectId_ == -1 ? MKP_object_delete_selected(c.annotation_, c.host_)
                                 : MKP_object_delete(c.annotation_, c.host_, uint32_t(c.objectId_));
    }
    static MKP_error_code undo(CMKPCtrl& c) { return MKP_annotation_undo(c.annotation_, c.host_); }
    static MKP_error_code back(CMKPCtrl& c) {
        return MKP_object_send_to_back(c.annotation_, c.host_);
    }
    static MKP_error_code front(CMKPCtrl& c) {
        return MKP_object_bring_to_front(c.annotation_, c.host_);
    }
    static MKP_error_code copyWmf(CMKPCtrl& c) { return MKP_annotation_copy_WMF(c.annotation_); }
    static MKP_error_code mirror(CMKPCtrl& c) {
        return c.objectId_ == -1 ? MKP_object_mirror_selected(c.annotation_, c.host_)
                                 : MKP_object_mirror(c.annotation_, c.host_, uint32_t(c.objectId_));
    }
    static MKP_error_code flip(CMKPCtrl& c) {
        return c.objectId_ == -1 ? MKP_object_flip_selected(c.annotation_, c.host_)
                                 : MKP_object_flip(c.annotation_, c.host_, uint32_t(c.objectId_));
    }
    static MKP_error_code enumerate(CMKPCtrl& c) {
        // The control's address travels as the callback's user value, which is how the static
        // enumerateHook gets back to this object.
        return MKP_annotation_enumerate(c.annotation_, &CMKPCtrl::enumerateHook,
                                        reinterpret_cast<uintptr_t>(&c));
    }
    static MKP_error_code mirrorAll(CMKPCtrl& c) {
        return MKP_annotation_mirror(c.annotation_, c.host_);
    }
    static MKP_error_code flipAll(CMKPCtrl& c) {
        return MKP_annotation_flip(c.annotation_, c.host_);
    }
    static MKP_error_code rotateAll(CMKPCtrl& c) {
        // Uses the angle kept from RotationAngle, so that property has to be written before
        // RotateAll.
        return MKP_annotation_rotate(c.annotation_, c.host_, double(c.angle_));
    }
    static MKP_error_code resync(CMKPCtrl& c) {
        return MKP_annotation_scroll_resync(c.annotation_, c.host_);
    }
};

void CMKPCtrl::SetCut(BOOL v) {
    doAction(v, Actions::cut);
}
void CMKPCtrl::SetCopy(BOOL v) {
    doAction(v, Actions::copy);
}
void CMKPCtrl::SetPaste(BOOL v) {
    doAction(v, Actions::paste);
}
void CMKPCtrl::SetErase(BOOL v) {
    doAction(v, Actions::erase);
}
void CMKPCtrl::SetUndo(BOOL v) {
    doAction(v, Actions::undo);
}
void CMKPCtrl::SetSendToBack(BOOL v) {
    doAction(v, Actions::back);
}
void CMKPCtrl::SetBringToFront(BOOL v) {
    doAction(v, Actions::front);
}
void CMKPCtrl::SetCopyAsWMF(BOOL v) {
    doAction(v, Actions::copyWmf);
}
void CMKPCtrl::SetMirror(BOOL v) {
    doAction(v, Actions::mirror);
}
void CMKPCtrl::SetFlip(BOOL v) {
    doAction(v, Actions::flip);
}
void CMKPCtrl::SetEnumerate(BOOL v) {
    doAction(v, Actions::enumerate);
}
void CMKPCtrl::SetMirrorAll(BOOL v) {
    doAction(v, Actions::mirrorAll);
}
void CMKPCtrl::SetFlipAll(BOOL v) {
    doAction(v, Actions::flipAll);
}
void CMKPCtrl::SetRotateAll(BOOL v) {
    doAction(v, Actions::rotateAll);
}
void CMKPCtrl::SetScrollResync(BOOL v) {
    doAction(v, Actions::resync);
}

// Does not go through doAction, so writing False here is ignored and leaves err_ alone. The angle
// comes from RotationAngle, written beforehand.
void CMKPCtrl::SetRotate(BOOL v) {
    if (v == 0) return;
    if (!needAnnotation()) return;
    err_ = objectId_ == -1
               ? MKP_object_rotate_selected(annotation_, host_, double(angle_))
               : MKP_object_rotate(annotation_, host_, uint32_t(objectId_), double(angle_));
}

// False, or a missing annotation, is passed over without setting an error.
void CMKPCtrl::SetMerge(BOOL v) {
    if (v != 0 && annotation_ != 0) err_ = MKP_annotation_merge(annotation_);
}

void CMKPCtrl::SetAbout(BOOL v) {
    if (v != 0) AboutBox();
}

// ---- Stored values with an engine call ---------------------------------------

void CMKPCtrl::SetUndoBufferSize(short v) {
    undoSize_ = v;
    if (!needAnnotation()) return;
    // The step through uint16_t reads the short as unsigned: 40000 arrives as -25536 and goes on
    // as 40000, where a direct conversion would give a huge number.
    err_ = MKP_annotation_undo_buffer_set(annotation_, uint32_t(uint16_t(v)));
}

// The tool can also change outside this property, through the toolbox for one, so the engine is
// asked and next_ brought up to date. Without an annotation the stored value is the answer.
short CMKPCtrl::GetNext() {
    if (annotation_ == 0) return next_;
    uint16_t code = 0;
    err_ = MKP_annotation_automated_object_get(annotation_, host_, &code);
    next_ = short(code);
    return next_;
}

void CMKPCtrl::SetNext(short v) {
    Annotation* ann = MKP_annotation_block(annotation_);
    // With an annotation the store decides, and its result 0 means a valid code, so codes beyond
    // the built-in ones can pass. Without one just 0 to 15 are accepted.
    const bool valid =
        ann != nullptr ? MKP_store_code_valid(ann, uint16_t(v)) == 0 : v >= 0 && v <= 15;
    // The separate test for negative values is needed because the cast above turns -1 into 65535,
    // which the store would check as an ordinary code.
    if (!valid || v < 0) rangeError(3);
    next_ = v;
    if (!needAnnotation()) return;
    err_ = MKP_annotation_automated_object_set(annotation_, host_, uint16_t(v));
}

std::string CMKPCtrl::GetText() {
    if (objectId_ != -1 && annotation_ != 0) {
        const char* text = nullptr;
        err_ = MKP_object_text_get(annotation_, uint32_t(objectId_), &text);
        // Copied into text_ at once, so the result does not depend on the engine's pointer. On
        // failure the last known text is returned, and err_ tells the difference.
        if (err_ >= 0 && text != nullptr) text_ = text;
    }
    return text_;
}

void CMKPCtrl::SetText(const char* text) {
    text_ = text;
    if (!needAnnotation()) return;
    // The default text for later objects changes too, whether the write is for the selection or
    // for one object.
    MKP_object_text_set_next(annotation_, text_.c_str());
    err_ = objectId_ == -1
               ? MKP_object_text_set_selected(annotation_, host_, text_.c_str())
               : MKP_object_text_set(annotation_, host_, uint32_t(objectId_), text_.c_str());
}

void CMKPCtrl::SetButtonShape(short v) {
    // Error 44 is this property's own, while PrintSize, MenuType and MenuItemModify share 45.
    requireRange(v, 0, 2, 44);
    buttonShape_ = v;
    if (!needAnnotation()) return;
    err_ = MKP_annotation_shape_set(annotation_, uint16_t(v));
}

void CMKPCtrl::SetToolbarBehavior(short v) {
    // Behaviours above 1 are refused before anything is stored.
    if (v > 1) SetNotSupported();
    toolbarBehavior_ = v;
    if (!needAnnotation()) return;
    err_ = MKP_annotation_automated_toolbox_behavior_set(annotation_, uint16_t(v));
}

void CMKPCtrl::SetToolbarButtonEnable(short v) {
    buttonEnable_ = v;
    if (!needAnnotation()) return;
    // The value written is the object code whose button is meant, not a flag: the last argument 1
    // enables it, and SetToolbarButtonDisable passes 0 for the same call.
    err_ = MKP_annotation_automated_toolbox_object_enable(annotation_, uint16_t(v), 1);
}

void CMKPCtrl::SetToolbarButtonDisable(short v) {
    buttonDisable_ = v;
    if (!needAnnotation()) return;
    err_ = MKP_annotation_automated_toolbox_object_enable(annotation_, uint16_t(v), 0);
}

void CMKPCtrl::SetDPI(short v) {
    dpi_ = v;
    if (!needAnnotation()) return;
    err_ = MKP_annotation_DPI_set(annotation_, v);
}

void CMKPCtrl::SetFavorSpeed(BOOL v) {
    favorSpeed_ = v != 0;
    // Needs no annotation, because the call takes none: it is a setting of the engine as a whole.
    err_ = MKP_dll_favor_speed(favorSpeed_);
}

// Stored alone, with no engine call, so err_ does not change.
void CMKPCtrl::SetPrintSize(short v) {
    requireRange(v, 0, 5, 45);
    printSize_ = v;
}

void CMKPCtrl::SetMenuType(short v) {
    requireRange(v, 0, 2, 45);
    // Waits here for the next MenuItemModify, which copies it into its entry.
    menuType_ = v;
}

// Writing this property queues one menu change built from MenuType, MenuItemID and MenuItemText,
// so those three come first. Without an annotation, in mode 0 or without a list, nothing is queued
// and err_ is not set.
void CMKPCtrl::SetMenuItemModify(short v) {
    requireRange(v, 0, 3, 45);
    if (annotation_ == 0 || mode_ == 0 || menuEntries_ == nullptr) return;
    auto* e = static_cast<MKP_menu_item_entry*>(MKP_mem_alloc_zero(sizeof(MKP_menu_item_entry)));
    if (e == nullptr) return;
    e->menu_type = uint16_t(menuType_);
    e->item_id = uint16_t(menuItemId_);
    e->action = uint16_t(v);
    // Just action 0 carries a text. For the other actions the zeroed entry keeps a null pointer
    // there.
    if (v == 0) {
        e->text = MKP_mem_strdup(menuItemText_.c_str());
        if (e->text == nullptr) {
            MKP_mem_free(e);
            return;
        }
    }
    // Once queued, the entry and its text belong to the list. When the list cannot take it, both
    // are freed here, since nobody else knows of them.
    if (MKP_list_push_back(menuEntries_, e) == 0) {
        MKP_mem_free(e->text);
        MKP_mem_free(e);
    }
}

// ---- Run-time results --------------------------------------------------------

void CMKPCtrl::SetRunTimeResult(LONG) {
    if (AmbientUserMode()) SetNotSupported();
}
void CMKPCtrl::SetRunTimeText(const char*) {
    if (AmbientUserMode()) SetNotSupported();
}
void CMKPCtrl::SetRunTimeBool(BOOL) {
    if (AmbientUserMode()) SetNotSupported();
}

std::string CMKPCtrl::GetErrString() {
    // Results of 0 and above count as success, including an object identifier left by a creation.
    // Error -22 gives n = 22 and string 14523, the same numbering that rangeError uses.
    const LONG n = err_ >= 0 ? 0 : -err_;
    if (n > 1000) return {};
    return moduleString(UINT(14501 + n));
}

BOOL CMKPCtrl::GetIsSelected() {
    if (objectId_ == -1 || annotation_ == 0) return FALSE;
    uint32_t flag = 0;
    err_ = MKP_object_selected(annotation_, uint32_t(objectId_), &flag);
    // A failed query counts as not selected; err_ shows whether the FALSE is a real answer.
    return err_ >= 0 && flag != 0;
}

std::string CMKPCtrl::GetObjectType() {
    uint16_t code = 0;
    if (objectId_ != -1 && annotation_ != 0) {
        err_ = MKP_object_type_get(annotation_, uint32_t(objectId_), &code);
        if (err_ < 0) code = 0;
    }
    // Code 4 gives string 104. Codes above 4096 share string 116, and no object, or a failed
    // query, gives string 100.
    return moduleString(code > 4096 ? 116u : 100u + code);
}

BOOL CMKPCtrl::GetUndoBufferEmpty() {
    Annotation* ann = MKP_annotation_block(annotation_);
    // Without an annotation there is nothing to undo, so the buffer counts as empty.
    return ann == nullptr || MKP_undo_empty(ann) != 0;
}

LONG CMKPCtrl::GetHWndParent() {
    return GetHwnd() ? LONG(GetParent(GetHwnd()).value) : 0;
}

// Here the refusal is for design mode; at run time a write is accepted but has no effect.
void CMKPCtrl::SetHWndParent(LONG) {
    if (!AmbientUserMode()) SetNotSupported();
}

LONG CMKPCtrl::GetPrintDC() {
    if (AmbientUserMode()) GetNotSupported();
    return 0;
}

short CMKPCtrl::GetUserObjectCode() {
    if (AmbientUserMode()) GetNotSupported();
    return 0;
}


// ---- Objects -----------------------------------------------------------------

LONG CMKPCtrl::GetUserObjectData() {
    // The annotation is tested first, so with both missing err_ names the host window and not the
    // object.
    if (!needAnnotation() || !needObject()) return 0;
    uint32_t tag = 0;
    err_ = MKP_object_tag_get(annotation_, uint32_t(objectId_), &tag);
    return LONG(tag);
}

void CMKPCtrl::SetUserObjectData(LONG v) {
    // The member takes the value even when no object is addressed; in that case err_ still reports
    // the error.
    userData_ = v;
    if (!needAnnotation() || !needObject()) return;
    err_ = MKP_object_tag_set(annotation_, uint32_t(objectId_), uint32_t(v));
}

namespace {

// The Arrow record of an id, or null.
uint8_t* arrowRecord(MKP_annotation_handle a, LONG id) {
    Annotation* ann = MKP_annotation_block(a);
    if (ann == nullptr || id < 0) return nullptr;
    uint8_t* rec = MKP_store_record(ann, uint32_t(id));
    // The length test lets callers read and write head fields at fixed offsets without checks of
    // their own. The result points into the store, not to a copy.
    if (rec == nullptr || MKP_rec_code(rec) != MKP_OBJECT_ARROW ||
        MKP_rec_length(rec) < arrow::kSize)
        return nullptr;
    return rec;
}

}  // namespace

short CMKPCtrl::GetArrowHeadSize() {
    if (objectId_ == -1 || annotation_ == 0) return arrowSize_;
    const uint8_t* rec = arrowRecord(annotation_, objectId_);
    if (rec == nullptr) {
        err_ = MKP_ERR_OBJECT_ID_INVALID;
        return 0;
    }
    // Set by hand, because reading the record directly makes no engine call that would replace an
    // older error.
    err_ = 0;
    return short(MKP_rec_get<uint16_t>(rec, arrow::kHeadSize));
}

short CMKPCtrl::GetArrowHeadType() {
    if (objectId_ == -1 || annotation_ == 0) return arrowType_;
    const uint8_t* rec = arrowRecord(annotation_, objectId_);
    if (rec == nullptr) {
        err_ = MKP_ERR_OBJECT_ID_INVALID;
        return 0;
    }
    err_ = 0;
    return short(MKP_rec_get<uint16_t>(rec, arrow::kHeadType));
}

// Writes one head field straight into the stored record; the offset selects size or type. The
// record lookup also rejects an object that is not an arrow.
void CMKPCtrl::patchArrow(size_t offset, short v) {
    uint8_t* rec = arrowRecord(annotation_, objectId_);
    if (rec == nullptr) {
        err_ = MKP_ERR_OBJECT_ID_INVALID;
        return;
    }
    MKP_rec_put<uint16_t>(rec, offset, uint16_t(v));
    // The host shows the new head: its old and new areas are repainted.
    if (hostIsWindow()) InvalidateRect(host_, nullptr, TRUE);
    err_ = 0;
}

void CMKPCtrl::SetArrowHeadSize(short v) {
    arrowSize_ = v;
    if (!needAnnotation()) return;
    if (objectId_ == -1) {
        // The engine sets size and type together, so the type written last goes along. This
        // changes the annotation's setting, not an existing arrow.
        err_ = MKP_annotation_arrow_set(annotation_, uint16_t(v), uint16_t(arrowType_));
    } else {
        patchArrow(arrow::kHeadSize, v);
    }
}

void CMKPCtrl::SetArrowHeadType(short v) {
    // The type has a range from 0 to 3, while the size is passed on unchecked.
    requireRange(v, 0, 3, 40);
    arrowType_ = v;
    if (!needAnnotation()) return;
    if (objectId_ == -1) {
        err_ = MKP_annotation_arrow_set(annotation_, uint16_t(arrowSize_), uint16_t(v));
    } else {
        patchArrow(arrow::kHeadType, v);
    }
}

short CMKPCtrl::GetOriginX() {
    Annotation* ann = MKP_annotation_block(annotation_);
    // The view's origin for this host is preferred to the member, which serves just while there is
    // no annotation.
    return ann != nullptr ? short(MKP_view_origin_get(ann, host_).x) : originX_;
}
short CMKPCtrl::GetOriginY() {
    Annotation* ann = MKP_annotation_block(annotation_);
    return ann != nullptr ? short(MKP_view_origin_get(ann, host_).y) : originY_;
}
void CMKPCtrl::SetOriginX(short v) {
    originX_ = v;
    POINT at{originX_, originY_};
    // Both coordinates are sent, the other one as last written through its property. The result is
    // not kept in err_.
    if (annotation_ != 0) MKP_annotation_origin_set(annotation_, host_, &at);
}
void CMKPCtrl::SetOriginY(short v) {
    originY_ = v;
    POINT at{originX_, originY_};
    if (annotation_ != 0) MKP_annotation_origin_set(annotation_, host_, &at);
}

// The common getter of four properties: which is 0 for x, 1 for y, 2 for width and 3 for height.
short CMKPCtrl::objectPlace(int which) {
    if (!needAnnotation() || !needObject()) return 0;
    const uint32_t id = uint32_t(objectId_);
    if (which < 2) {
        POINT p{};
        err_ = MKP_object_position_get(annotation_, host_, id, &p);
        return short(which == 0 ? p.x : p.y);
    }
    Annotation* ann = MKP_annotation_block(annotation_);
    const uint16_t code = ann != nullptr ? MKP_store_code_get(ann, id) : 0;
    if (code == MKP_OBJECT_LINE || code == MKP_OBJECT_ARROW) {
        MKP_indirect_block d{};
        err_ = MKP_object_desc_get(annotation_, id, &d);
        // Lines and arrows report signed differences of their end points, which keeps the
        // direction: from (50, 20) to (10, 60) the width is -40 and the height 40.
        return short(which == 2 ? d.x2 - d.x1 : d.y2 - d.y1);
    }
    SIZE s{};
    err_ = MKP_object_size_get(annotation_, host_, id, &s);
    return short(which == 2 ? s.cx : s.cy);
}

void CMKPCtrl::setObjectPlace(int which, short v) {
    objectPos_[which] = v;
    if (!needAnnotation() || !needObject()) return;
    const uint32_t id = uint32_t(objectId_);
    if (which < 2) {
        POINT p{};
        MKP_object_position_get(annotation_, host_, id, &p);
        // The engine moves by a distance, so the position wanted is turned into one: an object at
        // x = 30 written to 100 moves by 70, and its y does not change.
        POINT offset{which == 0 ? v - p.x : 0, which == 1 ? v - p.y : 0};
        err_ = MKP_object_move(annotation_, host_, id, &offset);
        return;
    }
    SIZE s{};
    // The present size is read first so that the dimension not being written keeps its value in
    // the resize.
    MKP_object_size_get(annotation_, host_, id, &s);
    if (which == 2)
        s.cx = v;
    else
        s.cy = v;
    err_ = MKP_object_resize(annotation_, host_, id, &s);
}

short CMKPCtrl::GetObjectPosX() {
    return objectPlace(0);
}
short CMKPCtrl::GetObjectPosY() {
    return objectPlace(1);
}
short CMKPCtrl::GetObjectWidth() {
    return objectPlace(2);
}
short CMKPCtrl::GetObjectHeight() {
    return objectPlace(3);
}
void CMKPCtrl::SetObjectPosX(short v) {
    setObjectPlace(0, v);
}
void CMKPCtrl::SetObjectPosY(short v) {
    setObjectPlace(1, v);
}
void CMKPCtrl::SetObjectWidth(short v) {
    setObjectPlace(2, v);
}
void CMKPCtrl::SetObjectHeight(short v) {
    setObjectPlace(3, v);
}

void CMKPCtrl::SetSelect(BOOL v) {
    if (!needAnnotation() || !needObject()) return;
    if (v != 0) {
        Annotation* ann = MKP_annotation_block(annotation_);
        // Selects through the selection module, which needs the annotation's block, while
        // deselecting goes by the handle.
        err_ = MKP_sel_select_draw(ann, host_, uint32_t(objectId_));
    } else {
        err_ = MKP_object_deselect(annotation_, host_, uint32_t(objectId_));
    }
}

// ---- Layers ------------------------------------------------------------------

short CMKPCtrl::GetLayer() {
    if (!needAnnotation()) return layer_;
    uint16_t n = 0;
    // Layers are the engine's locks: without an object this is the annotation's lock number, with
    // one the object's own. layer_ is renewed on success alone, so a failed call returns the last
    // known number.
    err_ = objectId_ == -1 ? MKP_annotation_lock_get(annotation_, &n)
                           : MKP_object_lock_get(annotation_, uint32_t(objectId_), &n);
    if (err_ >= 0) layer_ = short(n);
    return layer_;
}

void CMKPCtrl::SetLayer(short v) {
    layer_ = v;
    if (!needAnnotation()) return;
    err_ = objectId_ == -1 ? MKP_annotation_lock_set(annotation_, uint16_t(v))
                           : MKP_object_lock_set(annotation_, uint32_t(objectId_), uint16_t(v));
}

void CMKPCtrl::SetLayerShow(short v) {
    layerShow_ = v;
    if (!needAnnotation()) return;
    err_ = MKP_annotation_lock_show(annotation_, uint16_t(v));
    InvalidateRect(host_, nullptr, TRUE);
    // Paints at once instead of waiting for the message loop, so the layer is visible before the
    // script's next statement runs.
    UpdateWindow(host_);
}

void CMKPCtrl::SetLayerHide(short v) {
    layerHide_ = v;
    if (!needAnnotation()) return;
    err_ = MKP_annotation_lock_hide(annotation_, uint16_t(v));
    InvalidateRect(host_, nullptr, TRUE);
    UpdateWindow(host_);
}

// ---- Points ------------------------------------------------------------------

bool CMKPCtrl::resizePoints(int n) {
    if (n <= 0) {
        MKP_mem_free(points_);
        points_ = nullptr;
        pointCount_ = 0;
        return true;
    }
    auto* block = static_cast<int32_t*>(MKP_mem_alloc_zero(size_t(n) * 8));
    // The old array is still in place here, so a failed allocation loses no points.
    if (block == nullptr) {
        err_ = MKP_ERR_OUT_OF_MEMORY;
        return false;
    }
    if (points_ != nullptr) {
        std::memcpy(block, points_, size_t(std::min<int>(n, pointCount_)) * 8);
    }
    // Freed only after its points have been copied into the new block.
    MKP_mem_free(points_);
    points_ = block;
    pointCount_ = short(n);
    return true;
}

// Reads from the control's own array when ObjectID is -1, otherwise from the object's record. Axis
// 0 is x and 1 is y.
short CMKPCtrl::point(short index, int axis) {
    if (objectId_ == -1) {
        if (index < 0 || index >= pointCount_ || points_ == nullptr) return 0;
        // The coordinates alternate: y of point 3 is element 2 * 3 + 1 = 7.
        return short(points_[2 * index + axis]);
    }
    Annotation* ann = MKP_annotation_block(annotation_);
    const uint8_t* rec = ann != nullptr ? MKP_store_record(ann, uint32_t(objectId_)) : nullptr;
    if (rec == nullptr) {
        err_ = MKP_ERR_OBJECT_ID_INVALID;
        return 0;
    }
    POINT p{};
    int count = 0;
    if (objectPoint(ann, rec, index, &p, &count)) return short(axis == 0 ? p.x : p.y);
    // A negative count means that the type has no points, which is an error. An index past the end
    // gives 0 and leaves err_ as it was.
    if (count < 0) err_ = MKP_ERR_OBJECT_ID_INVALID;
    return 0;
}

void CMKPCtrl::setPoint(short index, int axis, short v) {
    // An object's points can be read but not changed here; such a write is ignored without an
    // error, and so is an index outside the array.
    if (objectId_ != -1) return;
    if (index < 0 || index >= pointCount_ || points_ == nullptr) return;
    points_[2 * index + axis] = int32_t(v);
}

short CMKPCtrl::GetPointX(short index) {
    return point(index, 0);
}
short CMKPCtrl::GetPointY(short index) {
    return point(index, 1);
}
void CMKPCtrl::SetPointX(short index, short v) {
    setPoint(index, 0, v);
}
void CMKPCtrl::SetPointY(short index, short v) {
    setPoint(index, 1, v);
}

short CMKPCtrl::GetPointCount() {
    if (objectId_ == -1) return pointCount_;
    Annotation* ann = MKP_annotation_block(annotation_);
    const uint8_t* rec = ann != nullptr ? MKP_store_record(ann, uint32_t(objectId_)) : nullptr;
    if (rec == nullptr) {
        err_ = MKP_ERR_OBJECT_ID_INVALID;
        return 0;
    }
    POINT p{};
    int count = 0;
    // Index -1 is refused on purpose: objectPoint fills in the count before it looks at the index.
    objectPoint(ann, rec, -1, &p, &count);
    if (count < 0) {
        err_ = MKP_ERR_OBJECT_ID_INVALID;
        return 0;
    }
    return short(count);
}

void CMKPCtrl::SetPointCount(short v) {
    // Must come before PointX and PointY are written, because setPoint ignores an index beyond the
    // present count.
    resizePoints(v);
}

// ---- Creation without interaction -------------------------------------------

void CMKPCtrl::SetIndirectType(short c) {
    // Size of the description by code, before points are added. Most need 22 bytes: 4 for the
    // size, 2 for the code and 16 for two corners. Code 15 has one corner and needs 14.
    static constexpr uint32_t kBase[16] = {0,  22, 22, 22, 22, 22, 22, 34,
                                           26, 18, 22, 22, 22, 22, 22, 14};
    // Comes before the table is read, since c is its index; a refused code also leaves the
    // IndirectType property unchanged.
    if (c < 1 || c > 15) rangeError(3);
    indirectType_ = c;
    if (!needAnnotation()) return;
    uint32_t size = kBase[c];
    const bool points = c >= 7 && c <= 9;
    // Codes 7 to 9 take their points from PointX and PointY and not from the Indirect position.
    // The points start at byte 10 and the smallest base is 18, so n points, 8 bytes each, fit in
    // the block.
    if (points && pointCount_ >= 1) size += 8 * uint32_t(pointCount_);
    auto* block = static_cast<uint8_t*>(MKP_mem_alloc_zero(std::max<uint32_t>(size, 22)));
    if (block == nullptr) {
        err_ = MKP_ERR_OUT_OF_MEMORY;
        return;
    }
    // The fields are packed without gaps: size at 0, code at 4, data from 6. The 32-bit values
    // after the code are therefore not aligned, which is why the record helpers write them.
    MKP_rec_put<uint32_t>(block, 0, size);
    MKP_rec_put<uint16_t>(block, 4, uint16_t(c));
    if (points) {
        const int32_t n = pointCount_ >= 1 ? pointCount_ : 0;
        MKP_rec_put<int32_t>(block, 6, n);
        if (n > 0) std::memcpy(block + 10, points_, size_t(n) * 8);
    } else if (c == 15) {
        MKP_rec_put<int32_t>(block, 6, indirect_[0]);
        MKP_rec_put<int32_t>(block, 10, indirect_[1]);
    } else {
        MKP_rec_put<int32_t>(block, 6, indirect_[0]);
        MKP_rec_put<int32_t>(block, 10, indirect_[1]);
        // Width and height become the opposite corner: position (10, 20) with a width of 100 and a
        // height of 50 gives (110, 70).
        MKP_rec_put<int32_t>(block, 14, indirect_[0] + indirect_[2]);
        MKP_rec_put<int32_t>(block, 18, indirect_[1] + indirect_[3]);
    }
    // Begin and end enclose the work, and the end is sent even if the engine reports an error. The
    // identifier 0xFFFFFFFF says that no object belongs to it.
    if (c == 11) notify(MKP_NOTIFY_REDACT_BEGIN, 11, 0xFFFFFFFFu);
    Annotation* ann = MKP_annotation_block(annotation_);
    // An ObjectID that is not in use yet becomes the new object's identifier. With -1, or one
    // already taken, the engine chooses, so an existing object is not replaced.
    if (objectId_ >= 0 && MKP_store_record(ann, uint32_t(objectId_)) == nullptr) {
        err_ = MKP_object_create_indirect_id(annotation_, uint32_t(objectId_), block);
    } else {
        err_ = MKP_object_create_indirect(annotation_, block);
    }
    // A Redaction makes no object: no Create for it.
    if (c != 11 && err_ >= 0) {
        // On success err_ is the new object's identifier, not 0. The code announced is read back
        // from the store, and code 0 sends no event.
        const uint16_t code = MKP_store_code_get(ann, uint32_t(err_));
        if (code != 0) notify(MKP_NOTIFY_CREATE, code, uint32_t(err_));
    }
    if (c == 11) notify(MKP_NOTIFY_REDACT_END, 11, 0xFFFFFFFFu);
    // The block is lent to the engine for the call alone and freed on the way out, whether or not
    // an object was made.
    MKP_mem_free(block);
}

// ---- The dispatch map --------------------------------------------------------

#define PROP(id, name, get, set, vt) \
    afx::dispProperty<&CMKPCtrl::get, &CMKPCtrl::set, vt>(mkpctl::id, name)
// Commands differ just in their setter: writing True runs them. Automation's True is -1, so the
// setters test for not zero rather than for 1.
#define ACTION(id, name, set) PROP(id, name, GetAction, set, VT_BOOL)

// Binds each name that a script uses to its dispatch identifier, getter, setter and type. The type
// must match the methods' C++ type: VT_I2 for short, VT_I4 for LONG, VT_R4 for float, VT_BSTR for
// text. Results that can only be read are paired with one of the SetRunTime setters; PointX and
// PointY also take an index.
const afx::DispatchEntry CMKPCtrl::kDispatch[] = {
    PROP(FontName, "FontName", GetFontName, SetFontName, VT_BSTR),
    PROP(FontBold, "FontBold", GetFontBold, SetFontBold, VT_BOOL),
    PROP(FontItalic, "FontItalic", GetFontItalic, SetFontItalic, VT_BOOL),
    PROP(FontStrikethru, "FontStrikethru", GetFontStrikethru, SetFontStrikethru, VT_BOOL),
    PROP(FontUnderline, "FontUnderline", GetFontUnderline, SetFontUnderline, VT_BOOL),
    PROP(FontSize, "FontSize", GetFontSize, SetFontSize, VT_R4),
    PROP(About, "About", GetAbout, SetAbout, VT_BOOL),
    PROP(Toolbar, "Toolbar", GetToolbar, SetToolbar, VT_BOOL),
    PROP(hWndRedline, "hWndRedline", GetHWndRedline, SetHWndRedline, VT_I4),
    PROP(Foreground, "Foreground", GetForeground, SetForeground, VT_I4),
    PROP(Background, "Background", GetBackground, SetBackground, VT_I4),
    PROP(PaintMode, "PaintMode", GetPaintMode, SetPaintMode, VT_I2),
    PROP(LineStyle, "LineStyle", GetLineStyle, SetLineStyle, VT_I2),
    PROP(LineThickness, "LineThickness", GetLineThickness, SetLineThickness, VT_I2),
    PROP(Pattern, "Pattern", GetPattern, SetPattern, VT_I2),
    PROP(ToolbarXPos, "ToolbarXPos", GetToolbarXPos, SetToolbarXPos, VT_I2),
    PROP(ToolbarYPos, "ToolbarYPos", GetToolbarYPos, SetToolbarYPos, VT_I2),
    PROP(Mode, "Mode", GetMode, SetMode, VT_I2),
    PROP(PhysicalWidth, "PhysicalWidth", GetPhysicalWidth, SetPhysicalWidth, VT_I4),
    PROP(PhysicalHeight, "PhysicalHeight", GetPhysicalHeight, SetPhysicalHeight, VT_I4),
    PROP(VirtualWidth, "VirtualWidth", GetVirtualWidth, SetVirtualWidth, VT_I4),
    PROP(VirtualHeight, "VirtualHeight", GetVirtualHeight, SetVirtualHeight, VT_I4),
    PROP(Open, "Open", GetOpen, SetOpen, VT_BSTR),
    PROP(Save, "Save", GetSave, SetSave, VT_BSTR),
    PROP(Stamp, "Stamp", GetStamp, SetStamp, VT_DISPATCH),
    PROP(DDB, "DDB", GetDDB, SetDDB, VT_DISPATCH),
    PROP(DIB, "DIB", GetDIB, SetDIB, VT_I4),
    ACTION(Cut, "Cut", SetCut),
    ACTION(Copy, "Copy", SetCopy),
    ACTION(Paste, "Paste", SetPaste),
    ACTION(Erase, "Erase", SetErase),
    ACTION(Undo, "Undo", SetUndo),
    ACTION(SendToBack, "SendToBack", SetSendToBack),
    ACTION(BringToFront, "BringToFront", SetBringToFront),
    PROP(SaveAsWMF, "SaveAsWMF", GetSaveAsWMF, SetSaveAsWMF, VT_BSTR),
    ACTION(CopyAsWMF, "CopyAsWMF", SetCopyAsWMF),
    PROP(UndoBufferSize, "UndoBufferSize", GetUndoBufferSize, SetUndoBufferSize, VT_I2),
    PROP(Next, "Next", GetNext, SetNext, VT_I2),
    ACTION(Rotate, "Rotate", SetRotate),
    ACTION(Mirror, "Mirror", SetMirror),
    ACTION(Flip, "Flip", SetFlip),
    PROP(RotationAngle, "RotationAngle", GetRotationAngle, SetRotationAngle, VT_R4),
    PROP(Text, "Text", GetText, SetText, VT_BSTR),
    ACTION(Enumerate, "Enumerate", SetEnumerate),
    ACTION(MirrorAll, "MirrorAll", SetMirrorAll),
    ACTION(FlipAll, "FlipAll", SetFlipAll),
    PROP(ObjectID, "ObjectID", GetObjectID, SetObjectID, VT_I4),
    ACTION(RotateAll, "RotateAll", SetRotateAll),
    PROP(ErrCode, "ErrCode", GetErrCode, SetRunTimeResult, VT_I4),
    PROP(ErrString, "ErrString", GetErrString, SetRunTimeText, VT_BSTR),
    PROP(IsSelected, "IsSelected", GetIsSelected, SetRunTimeBool, VT_BOOL),
    PROP(ObjectType, "ObjectType", GetObjectType, SetRunTimeText, VT_BSTR),
    ACTION(ScrollResync, "ScrollResync", SetScrollResync),
    PROP(ArrowHeadSize, "ArrowHeadSize", GetArrowHeadSize, SetArrowHeadSize, VT_I2),
    PROP(MenuItemModify, "MenuItemModify", GetActionShort, SetMenuItemModify, VT_I2),
    PROP(MenuType, "MenuType", GetMenuType, SetMenuType, VT_I2),
    PROP(MenuItemID, "MenuItemID", GetMenuItemID, SetMenuItemID, VT_I2),
    PROP(MenuItemText, "MenuItemText", GetMenuItemText, SetMenuItemText, VT_BSTR),
    PROP(PrintDC, "PrintDC", GetPrintDC, SetPrintDC, VT_I4),
    PROP(UserObjectCode, "UserObjectCode", GetUserObjectCode, SetUserObjectCode, VT_I2),
    PROP(UserBitmapUp, "UserBitmapUp", GetUserBitmapUp, SetUserBitmapUp, VT_DISPATCH),
    PROP(UserBitmapDown, "UserBitmapDown", GetUserBitmapDown, SetUserBitmapDown, VT_DISPATCH),
    PROP(UserObjectData, "UserObjectData", GetUserObjectData, SetUserObjectData, VT_I4),
    PROP(ArrowHeadType, "ArrowHeadType", GetArrowHeadType, SetArrowHeadType, VT_I2),
    ACTION(Merge, "Merge", SetMerge),
    PROP(IndirectXPos, "IndirectXPos", GetIndirectXPos, SetIndirectXPos, VT_I4),
    PROP(IndirectYPos, "IndirectYPos", GetIndirectYPos, SetIndirectYPos, VT_I4),
    PROP(IndirectWidth, "IndirectWidth", GetIndirectWidth, SetIndirectWidth, VT_I4),
    PROP(IndirectHeight, "IndirectHeight", GetIndirectHeight, SetIndirectHeight, VT_I4),
    PROP(IndirectType, "IndirectType", GetIndirectType, SetIndirectType, VT_I2),
    PROP(ButtonShape, "ButtonShape", GetButtonShape, SetButtonShape, VT_I2),
    PROP(OriginX, "OriginX", GetOriginX, SetOriginX, VT_I2),
    PROP(OriginY, "OriginY", GetOriginY, SetOriginY, VT_I2),
    PROP(ObjectPosX, "ObjectPosX", GetObjectPosX, SetObjectPosX, VT_I2),
    PROP(ObjectPosY, "ObjectPosY", GetObjectPosY, SetObjectPosY, VT_I2),
    PROP(ObjectWidth, "ObjectWidth", GetObjectWidth, SetObjectWidth, VT_I2),
    PROP(ObjectHeight, "ObjectHeight", GetObjectHeight, SetObjectHeight, VT_I2),
    PROP(ToolbarBehavior, "ToolbarBehavior", GetToolbarBehavior, SetToolbarBehavior, VT_I2),
    PROP(PrintXPos, "PrintXPos", GetPrintXPos, SetPrintXPos, VT_I4),
    PROP(PrintYPos, "PrintYPos", GetPrintYPos, SetPrintYPos, VT_I4),
    PROP(PrintWidth, "PrintWidth", GetPrintWidth, SetPrintWidth, VT_I4),
    PROP(PrintHeight, "PrintHeight", GetPrintHeight, SetPrintHeight, VT_I4),
    PROP(Handle, "Handle", GetHandle, SetRunTimeResult, VT_I4),
    afx::dispStockFont(),
    PROP(HDIB, "HDIB", GetHDIB, SetHDIB, VT_I4),
    PROP(ToolbarButtonEnable, "ToolbarButtonEnable", GetToolbarButtonEnable, SetToolbarButtonEnable,
         VT_I2),
    PROP(ToolbarButtonDisable, "ToolbarButtonDisable", GetToolbarButtonDisable,
         SetToolbarButtonDisable, VT_I2),
    afx::dispStockHwnd(),
    PROP(hWndParent, "hWndParent", GetHWndParent, SetHWndParent, VT_I4),
    PROP(Layer, "Layer", GetLayer, SetLayer, VT_I2),
    PROP(LayerShow, "LayerShow", GetLayerShow, SetLayerShow, VT_I2),
    PROP(LayerHide, "LayerHide", GetLayerHide, SetLayerHide, VT_I2),
    ACTION(Select, "Select", SetSelect),
    PROP(UndoBufferEmpty, "UndoBufferEmpty", GetUndoBufferEmpty, SetRunTimeBool, VT_BOOL),
    PROP(PrintSize, "PrintSize", GetPrintSize, SetPrintSize, VT_I2),
    PROP(DPI, "DPI", GetDPI, SetDPI, VT_I2),
    PROP(FavorSpeed, "FavorSpeed", GetFavorSpeed, SetFavorSpeed, VT_BOOL),
    PROP(DefaultPrintDC, "DefaultPrintDC", GetDefaultPrintDC, SetRunTimeResult, VT_I4),
    ACTION(DefaultPrinterStartDoc, "DefaultPrinterStartDoc", SetDefaultPrinterStartDoc),
    ACTION(DefaultPrinterEndDoc, "DefaultPrinterEndDoc", SetDefaultPrinterEndDoc),
    afx::dispPropertyParam<&CMKPCtrl::GetPointX, &CMKPCtrl::SetPointX, VT_I2, VT_I2>(mkpctl::PointX,
                                                                                     "PointX"),
    afx::dispPropertyParam<&CMKPCtrl::GetPointY, &CMKPCtrl::SetPointY, VT_I2, VT_I2>(mkpctl::PointY,
                                                                                     "PointY"),
    PROP(PointCount, "PointCount", GetPointCount, SetPointCount, VT_I2),
    afx::dispStockAboutBox<&CMKPCtrl::AboutBox>(),
};

#undef ACTION
#undef PROP

// Gives a view of the static table, so nothing is copied and the result stays valid after the
// control is gone.
std::span<const afx::DispatchEntry> CMKPCtrl::GetDispatchMap() const {
    return kDispatch;
}

}  // namespace mkp
