// The framework's holders of font and picture properties.
#include <afx/stdole.h>

namespace afx {

using namespace win;

// Keeps one COM font or picture object for a property and gives out its interfaces. A replacement
// is obtained before the old object is released, so a holder can be given its own current object.
// Fonts are cloned on the way in, while pictures are shared with whoever supplied them. The
// dispatch getters return a reference that the caller must release.
FontHolder::~FontHolder() {
    ReleaseFont();
}

void FontHolder::ReleaseFont() {
    if (font_ != nullptr) font_->Release();
    font_ = nullptr;
}

void FontHolder::InitializeFont(const FONTDESC* desc, IDispatch* font) {
    IFont* given = nullptr;
    // A font supplied by the caller takes precedence over desc, which serves when there is none or
    // it is not an IFont.
    if (font != nullptr &&
        SUCCEEDED(font->QueryInterface(IID_IFont, reinterpret_cast<void**>(&given)))) {
        SetFont(given);
        given->Release();
        if (font_ != nullptr) return;
    }
    IFont* made = nullptr;
    // When no font can be made, the holder keeps what it had.
    if (FAILED(OleCreateFontIndirect(desc, IID_IFont, reinterpret_cast<void**>(&made)))) return;
    ReleaseFont();
    font_ = made;
}

void FontHolder::SetFont(IFont* font) {
    IFont* copy = nullptr;
    // The clone keeps later changes to the caller's font out of this property. If cloning fails
    // the old font stays; a null font empties the holder.
    if (font != nullptr && FAILED(font->Clone(&copy))) return;
    ReleaseFont();
    font_ = copy;
}

IDispatch* FontHolder::GetFontDispatch() const {
    IDispatch* d = nullptr;
    if (font_ != nullptr) font_->QueryInterface(IID_IFontDisp, reinterpret_cast<void**>(&d));
    return d;
}

HFONT FontHolder::GetFontHandle() const {
    HFONT h;
    if (font_ != nullptr) font_->get_hFont(&h);
    return h;
}

PictureHolder::~PictureHolder() {
    if (picture_ != nullptr) picture_->Release();
}

namespace {

bool make(IPicture** slot, const PICTDESC* desc, BOOL own) {
    IPicture* made = nullptr;
    // Shared by the Create functions, which on failure leave the old picture in place.
    if (FAILED(
            OleCreatePictureIndirect(desc, IID_IPicture, own, reinterpret_cast<void**>(&made)))) {
        return false;
    }
    if (*slot != nullptr) (*slot)->Release();
    *slot = made;
    return true;
}

}  // namespace

BOOL PictureHolder::CreateEmpty() {
    // Without a description OLE makes a picture object with no image, which is not the same as a
    // holder with no object.
    return make(&picture_, nullptr, FALSE);
}

BOOL PictureHolder::CreateFromBitmap(HBITMAP bitmap, HPALETTE palette, BOOL transferOwnership) {
    PICTDESC desc{};
    desc.cbSizeofstruct = sizeof desc;
    desc.picType = static_cast<UINT>(PICTYPE_BITMAP);
    desc.bmp.hbitmap = bitmap;
    desc.bmp.hpal = palette;
    // With transferOwnership TRUE the picture object destroys the bitmap when it goes, so the
    // caller must not delete it after success.
    return make(&picture_, &desc, transferOwnership);
}

BOOL PictureHolder::CreateFromIcon(HICON icon, BOOL transferOwnership) {
    PICTDESC desc{};
    desc.cbSizeofstruct = sizeof desc;
    desc.picType = static_cast<UINT>(PICTYPE_ICON);
    desc.icon.hicon = icon;
    return make(&picture_, &desc, transferOwnership);
}

short PictureHolder::GetType() const {
    SHORT type = PICTYPE_NONE;
    if (picture_ != nullptr) picture_->get_Type(&type);
    return type;
}

OLE_HANDLE PictureHolder::GetHandle() const {
    OLE_HANDLE handle = 0;
    if (picture_ != nullptr) picture_->get_Handle(&handle);
    // The handle still belongs to the picture and must not be deleted by the caller.
    return handle;
}

IDispatch* PictureHolder::GetPictureDispatch() const {
    IDispatch* d = nullptr;
    if (picture_ != nullptr)
        picture_->QueryInterface(IID_IPictureDisp, reinterpret_cast<void**>(&d));
    return d;
}

void PictureHolder::SetPictureDispatch(IDispatch* picture) {
    IPicture* p = nullptr;
    // The reference from QueryInterface is the one the holder keeps. Null, or an object without
    // IPicture, leaves the holder empty.
    if (picture != nullptr) picture->QueryInterface(IID_IPicture, reinterpret_cast<void**>(&p));
    if (picture_ != nullptr) picture_->Release();
    picture_ = p;
}

void PictureHolder::Render(HDC dc, const RECT& rect, const RECT& bounds) const {
    if (picture_ == nullptr) return;
    LONG w = 0, h = 0;
    picture_->get_Width(&w);
    picture_->get_Height(&h);
    // The source starts at the height and runs by -h, because picture coordinates grow upwards and
    // those of the target usually downwards. A rect from (10, 20) to (110, 70) is filled as 100 by
    // 50.
    picture_->Render(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, 0, h,
                     w, -h, &bounds);
}

}  // namespace afx
