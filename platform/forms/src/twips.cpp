// Twips and pixels.
#include <forms/twips.h>

#include <QGuiApplication>
#include <QScreen>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace win::forms {

// Converts lengths between twips and pixels separately for each axis. The factor is looked up anew
// on every call, from the environment variable, then the primary screen, then a fixed 15. Going to
// pixels divides and rounds halves to even, so at 15 twips per pixel 37.5 twips is 2.5 and gives
// 2; going back multiplies and keeps the fraction.
int RoundHalfEven(double value) noexcept {
    if (std::isnan(value)) return 0;
    // Casting a double outside int's range is undefined, so such values are clamped first.
    if (value >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(std::nearbyint(value));  // the default mode rounds halves to even
}

namespace {

float twipsPerPixel(bool vertical) noexcept {
    if (const char* env = std::getenv("QV_TWIPS_PER_PIXEL")) {
        char* end = nullptr;
        double v = std::strtod(env, &end);
        // Text without a leading number falls through to the screen.
        if (end != env && v > 0 && v < 1e6) return static_cast<float>(v);
    }
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        if (QScreen* s = QGuiApplication::primaryScreen()) {
            double dpi = vertical ? s->logicalDotsPerInchY() : s->logicalDotsPerInchX();
            // An inch has 1440 twips, so 96 dots per inch gives 15.
            if (dpi > 0) return static_cast<float>(1440.0 / dpi);
        }
    }
    return 15.0f;
}

}  // namespace

float TwipsPerPixelX() noexcept {
    return twipsPerPixel(false);
}
float TwipsPerPixelY() noexcept {
    return twipsPerPixel(true);
}
int TwipsToPixelsX(float twips) noexcept {
    return RoundHalfEven(static_cast<double>(twips) / TwipsPerPixelX());
}
int TwipsToPixelsY(float twips) noexcept {
    return RoundHalfEven(static_cast<double>(twips) / TwipsPerPixelY());
}
float PixelsToTwipsX(int pixels) noexcept {
    return static_cast<float>(pixels) * TwipsPerPixelX();
}
float PixelsToTwipsY(int pixels) noexcept {
    return static_cast<float>(pixels) * TwipsPerPixelY();
}

}  // namespace win::forms
