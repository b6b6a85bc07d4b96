// Pictures: a bitmap (or an icon or cursor) that Image, PictureBox and the
// image lists show. A Picture shares its pixels; Handle answers a GDI
// bitmap of them (made at the first call, owned by the picture).
#ifndef FORMS_PICTURE_H
#define FORMS_PICTURE_H

#include <win/types.h>

#include <memory>
#include <string>

class QImage;

namespace win::forms {

class Picture {
  public:
    Picture() = default;
    // A copy of the image's pixels.
    explicit Picture(const QImage& image);
    // A picture that is a cursor (MouseIcon of an image list's picture).
    static Picture FromCursor(HCURSOR cursor, const QImage& image);

    bool IsEmpty() const noexcept;
    // Size in pixels, and in HIMETRIC as the Width and Height of a picture.
    int PixelWidth() const noexcept;
    int PixelHeight() const noexcept;
    long Width() const noexcept;
    long Height() const noexcept;
    const QImage& Image() const;
    // A bitmap of the pixels for the DC calls (null for an empty picture).
    HBITMAP Handle() const;
    HCURSOR Cursor() const noexcept;

  private:
    struct Data;
    std::shared_ptr<Data> d_;
};

// Reads a picture file (BMP, ICO, CUR, JPEG, GIF, PNG); an empty name gives
// an empty picture. Error 53 for a missing file, 481 for one that holds no
// picture.
Picture LoadPicture(const std::string& path);

}  // namespace win::forms

#endif
