// Twips: form and control geometry is kept in single-precision twips (1440
// to the inch). A pixel distance is twips / TwipsPerPixel rounded to the
// nearest whole pixel, halves to even. TwipsPerPixel comes from the screen's
// logical dpi (1440 / dpi, 15 at 96 dpi); QV_TWIPS_PER_PIXEL, when set to a
// positive number, overrides it (for tests).
#ifndef FORMS_TWIPS_H
#define FORMS_TWIPS_H

namespace win::forms {

// Scale modes of forms and picture boxes.
inline constexpr int vbUser = 0;
inline constexpr int vbTwips = 1;
inline constexpr int vbPoints = 2;
inline constexpr int vbPixels = 3;

// Nearest whole number, halves to even (2.5 -> 2, 3.5 -> 4, -2.5 -> -2);
// values beyond the int range are held to it.
int RoundHalfEven(double value) noexcept;

// Twips per pixel along each axis (the same on both for square pixels).
float TwipsPerPixelX() noexcept;
float TwipsPerPixelY() noexcept;

// Twips to pixels (rounded half to even) and pixels to twips.
int TwipsToPixelsX(float twips) noexcept;
int TwipsToPixelsY(float twips) noexcept;
float PixelsToTwipsX(int pixels) noexcept;
float PixelsToTwipsY(int pixels) noexcept;

}  // namespace win::forms

#endif
