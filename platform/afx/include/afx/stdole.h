// The standard font and picture objects (StdFont, StdPicture) and the
// framework's holders of them.
#ifndef AFX_STDOLE_H
#define AFX_STDOLE_H

#include <win/ocidl.h>

namespace win {

struct FONTDESC {
    UINT cbSizeofstruct;  // sizeof(FONTDESC)
    LPOLESTR lpstrName;
    CY cySize;  // points
    SHORT sWeight;
    SHORT sCharset;
    BOOL fItalic;
    BOOL fUnderline;
    BOOL fStrikethrough;
};

struct PICTDESC {
    UINT cbSizeofstruct;  // sizeof(PICTDESC)
    UINT picType;         // PICTYPE_NONE, PICTYPE_BITMAP or PICTYPE_ICON
    union {
        struct {
            HBITMAP hbitmap;
            HPALETTE hpal;
        } bmp;
        struct {
            HICON hicon;
        } icon;
    };
};

// A new font object (IFont and IFontDisp) from the description (null: "MS
// Sans Serif" 8 points, weight 400). Its handle is made when first asked
// for: LOGFONTA height -(points x 96 / 72) rounded, the weight, italic,
// underline, strike-out, charset and face name.
HRESULT OleCreateFontIndirect(const FONTDESC* desc, REFIID iid, void** object) noexcept;
// A new picture object (IPicture and IPictureDisp) over a bitmap or icon
// (PICTYPE_NONE or a null description: an empty picture); with own the
// picture deletes the handle with itself. Width and height in HIMETRIC at
// 96 dots per inch (icons 32 x 32 pixels).
HRESULT OleCreatePictureIndirect(const PICTDESC* desc, REFIID iid, BOOL own,
                                 void** object) noexcept;

}  // namespace win

namespace afx {

// The control's font: a font object of its own (a clone of what it is given).
class FontHolder {
  public:
    FontHolder() = default;
    ~FontHolder();
    FontHolder(const FontHolder&) = delete;
    FontHolder& operator=(const FontHolder&) = delete;

    // A font made from the description, or a clone of `font` when given.
    void InitializeFont(const win::FONTDESC* desc, win::IDispatch* font = nullptr);
    // A clone of the font (null releases it).
    void SetFont(win::IFont* font);
    void ReleaseFont();
    win::IFont* font() const { return font_; }
    // The font's dispatch face with a reference added (null without a font).
    win::IDispatch* GetFontDispatch() const;
    // The font's handle (owned by the font), null without one.
    win::HFONT GetFontHandle() const;

  private:
    win::IFont* font_ = nullptr;
};

// A picture property: a picture object or none.
class PictureHolder {
  public:
    PictureHolder() = default;
    ~PictureHolder();
    PictureHolder(const PictureHolder&) = delete;
    PictureHolder& operator=(const PictureHolder&) = delete;

    // An empty picture (type PICTYPE_NONE).
    win::BOOL CreateEmpty();
    win::BOOL CreateFromBitmap(win::HBITMAP bitmap, win::HPALETTE palette = {},
                               win::BOOL transferOwnership = win::FALSE);
    win::BOOL CreateFromIcon(win::HICON icon, win::BOOL transferOwnership = win::FALSE);
    // PICTYPE_NONE, PICTYPE_BITMAP or PICTYPE_ICON (PICTYPE_NONE when empty).
    short GetType() const;
    // The picture's handle (a bitmap's or icon's), 0 when empty.
    win::OLE_HANDLE GetHandle() const;
    // The picture's dispatch face with a reference added.
    win::IDispatch* GetPictureDispatch() const;
    // Holds the picture given (one reference; null makes it empty).
    void SetPictureDispatch(win::IDispatch* picture);
    win::IPicture* picture() const { return picture_; }
    // Draws the whole picture stretched over the rectangle.
    void Render(win::HDC dc, const win::RECT& rect, const win::RECT& bounds) const;

  private:
    win::IPicture* picture_ = nullptr;
};

}  // namespace afx

#endif
