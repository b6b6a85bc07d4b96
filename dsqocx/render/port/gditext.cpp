// The GDI port's text: runs measured upright in the current font, the
// difference to a wanted width spread over spaces and characters in whole
// pixels, and drawing through the process-wide text engine.
#include <afx/dc.h>
#include <win/codepage.h>
#include <win/font.h>
#include <win/text.h>

#include <algorithm>
#include <cstdlib>

#include "fonts/textengine.h"
#include "render/port/gdiport.h"

namespace dsq {

// Measures and draws text in whole device pixels. MeasureRun gives the natural width;
// ComputeAdvances spreads the difference to a wanted width over spaces and characters; MeasureText
// turns the advances into page positions, and DrawText hands them to the text engine.
// DrawTextPositioned works the other way and derives advances from given positions. Character
// widths are cached until SelectFont clears charWidthsValid, and advance arrays come from the
// port's scratch buffer.
Fixed FontStateReaderI::GetAngle(const FontStateC&) const {
    return 0;
}
int32_t FontStateReaderI::GetFlags(const FontStateC&) const {
    return 0;
}
// Null makes MeasureRun fall back to measuring in the given font.
FontStateC* FontStateReaderI::NewUprightState(const FontStateC&) const {
    return nullptr;
}
void FontStateReaderI::DeleteState(FontStateC*) const {}

namespace {

// Page units of whole device pixels, held to the 32-bit range.
Fixed pixelsToPage(Fixed scale, int64_t pixels) {
    // The scale is page units per pixel: 4 pixels at 1.5 give 6.0. The product is formed in 64
    // bits and held at the limits instead of wrapping.
    return static_cast<Fixed>(std::clamp<int64_t>(pixels * scale, INT32_MIN, INT32_MAX));
}

int32_t extentWidth(afx::Dc& dc, const char* text, int32_t length) {
    FontEngineC* engine = GetFontEngine();
    if (engine == nullptr || length <= 0) return 0;
    return engine->GetTextExtent(dc, text, length).cx;
}

// The last byte never counts as a lead byte, so callers may read the byte after it.
bool isLead(const char* text, int32_t i, int32_t length) {
    return i + 1 < length && win::IsDBCSLeadByte(static_cast<uint8_t>(text[i]));
}

win::INT* acquireInts(ScratchBufferC& scratch, int32_t n) {
    // At least one element is asked for, so the size is never zero.
    return static_cast<win::INT*>(
        scratch.Acquire(static_cast<uint32_t>(std::max(n, 1)) * sizeof(win::INT)));
}

}  // namespace

// Measures a rotated font through an upright copy when the reader can make one and flag bit 0 is
// clear. Otherwise the run is measured in the current font.
int32_t GdiDrawPortC::MeasureRun(const char* text, int32_t length) {
    if (fontState == nullptr || length <= 0) return 0;
    const FontStateReaderI* reader = GetFontStateReader();
    if (reader != nullptr && reader->GetAngle(*fontState) != 0 &&
        (reader->GetFlags(*fontState) & 1) == 0) {
        if (FontStateC* upright = reader->NewUprightState(*fontState)) {
            FontStateC* const previous = SetFontState(upright, false);
            if (!fontSelected) SelectFont();
            const int32_t width = extentWidth(*dc, text, length);
            // The caller's state goes back before the copy is deleted, so the port is not left
            // with a deleted state. The font is then selected again if the swap cleared the flag.
            SetFontState(previous, false);
            if (!fontSelected) SelectFont();
            reader->DeleteState(upright);
            return width;
        }
    }
    if (!fontSelected) SelectFont();
    return extentWidth(*dc, text, length);
}

void GdiDrawPortC::EnsureCharWidths() {
    // Must come before the test of charWidthsValid, because SelectFont clears that flag.
    if (!fontSelected) SelectFont();
    if (charWidthsValid) return;
    if (!charWidths) charWidths = std::make_unique<std::array<int32_t, 256>>();
    FontEngineC* engine = GetFontEngine();
    std::array<win::INT, 256> widths{};
    if (engine != nullptr && engine->GetCharWidths(*dc, 0, 255, widths.data())) {
        for (int i = 0; i < 256; ++i)
            (*charWidths)[static_cast<size_t>(i)] = widths[static_cast<size_t>(i)];
    } else {
        // When the engine gives no table, each byte value is measured as a run of its own.
        for (int i = 0; i < 256; ++i) {
            const char c = static_cast<char>(i);
            (*charWidths)[static_cast<size_t>(i)] = extentWidth(*dc, &c, 1);
        }
    }
    win::TEXTMETRICA tm{};
    // The overhang is extra width that GDI adds to a run in some synthesized fonts.
    // ComputeAdvances takes it off each character it places.
    overhang = engine != nullptr && engine->GetTextMetrics(*dc, tm) ? tm.tmOverhang : 0;
    charWidthsValid = 1;
}

// Writes one pixel advance per byte. The spaces argument must count spaces as countSpaces does,
// with double-byte pairs skipped, or the shares do not fit the characters.
void GdiDrawPortC::ComputeAdvances(const char* text, int32_t length, int32_t spaces, int32_t extra,
                                   int32_t wordSpacing, int32_t charSpacing, win::INT* advances) {
    if (length <= 0) return;
    EnsureCharWidths();
    const auto width = [&](char c) { return (*charWidths)[static_cast<uint8_t>(c)]; };
    const int32_t n = length;
    const int32_t s = spaces;
    const int32_t spaceWidth = width(' ');
    // A run of spaces only has no other characters to share with, and returning here keeps n - s
    // above zero below. Three spaces with 5 extra pixels get 2, 2 and 1; the spacings are not
    // used.
    if (s >= n) {
        const int32_t share = extra / n;
        int32_t left = std::abs(extra % n);
        const int32_t step = extra < 0 ? -1 : 1;
        for (int32_t i = 0; i < n; ++i) {
            advances[i] = spaceWidth + share;
            if (left > 0) {
                advances[i] += step;
                --left;
            }
        }
        return;
    }
    // What remains of extra once both spacings are paid. With n 6, s 2, extra 11, no spacing and a
    // space of 4 pixels, r is 11, a is 3, then b is 1 and q is 1: 2 * 3 + 4 * 1 + 1 = 11.
    int64_t r = int64_t{extra} - int64_t{charSpacing} * (n - s) - int64_t{wordSpacing} * s;
    const int32_t d = r > 0 ? 1 : -1;
    int64_t a = 0, p = 0;
    if (s > 0 && r != 0) {
        const int64_t w = int64_t{spaceWidth} + wordSpacing;
        if (r > 0) {
            // Spaces take the change first, but grow by at most three quarters of their width; the
            // rest falls to the characters.
            a = std::min(3 * w / 4, r / s);
        } else {
            // A space shrinks by at most half its width. With r -7, two spaces and w 4, a is -2
            // and -3 is left for the characters.
            a = -std::min(-(r / s), w / 2);
        }
        r -= s * a;
        // A rest no larger than the number of spaces goes to the first spaces, one pixel each, and
        // the characters keep their width.
        if (std::llabs(r) <= s) {
            p = r;
            r = 0;
        }
    }
    int64_t b = r / (n - s);
    // Division truncates toward zero, so q has the sign of r and steps of d bring it to exactly
    // zero.
    int64_t q = r - (n - s) * b;
    b += charSpacing;
    a += wordSpacing;
    const auto clip = [](int64_t v) {
        return static_cast<win::INT>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    for (int32_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (doubleByteFont && isLead(text, i, n)) {
            // The pair is measured whole and split between its bytes: 15 pixels give 7 and 8. The
            // extra step of i keeps the trail byte from being read as a space or a lead byte.
            const int64_t t = MeasureRun(text + i, 2);
            int64_t lead = t / 2 - overhang + b;
            if (q != 0) {
                lead += d;
                q -= d;
            }
            advances[i] = clip(lead);
            advances[i + 1] = clip(t - t / 2 - overhang + b);
            ++i;
            continue;
        }
        int64_t v = int64_t{width(c)} - overhang;
        if (c == ' ') {
            v += a;
            if (p != 0) {
                v += d;
                p -= d;
            }
        } else {
            v += b;
            if (q != 0) {
                v += d;
                q -= d;
            }
        }
        advances[i] = clip(v);
    }
}

namespace {

int32_t countSpaces(const char* text, int32_t length, bool doubleByte) {
    int32_t spaces = 0;
    for (int32_t i = 0; i < length; ++i) {
        if (doubleByte && isLead(text, i, length)) {
            ++i;
            continue;
        }
        if (text[i] == ' ') ++spaces;
    }
    return spaces;
}

}  // namespace

Fixed GdiDrawPortC::MeasureText(const char* text, int32_t length, Fixed targetWidth,
                                Fixed wordSpacing, Fixed charSpacing, Fixed* positions) {
    if (!fontSelected) SelectFont();
    // The raw value -1 means that no width is wanted.
    const bool target = targetWidth != -1;
    if (length <= 0 || text == nullptr) return target ? targetWidth : 0;
    int32_t w = MeasureRun(text, length);
    int32_t e = 0;
    if (target) {
        // The difference is taken in pixels, so the result is a whole number of pixels too: a
        // target of 10.0 at scale 1.5 becomes 7 pixels and returns 10.5.
        e = FixedRound(FixedDiv(targetWidth, placement.scaleX)) - w;
        w += e;
    }
    if (positions == nullptr) return pixelsToPage(placement.scaleX, w);
    int32_t spaces = 0, ws = 0, cs = 0;
    if (e != 0 || wordSpacing != 0 || charSpacing != 0) {
        spaces = countSpaces(text, length, doubleByteFont != 0);
        ws = FixedRound(FixedDiv(wordSpacing, placement.scaleX));
        cs = FixedRound(FixedDiv(charSpacing, placement.scaleX));
    }
    win::INT* advances = acquireInts(scratch, length);
    ScratchHold hold(scratch, advances);
    ComputeAdvances(text, length, spaces, e, ws, cs, advances);
    int64_t sum = 0;
    for (int32_t i = 0; i < length; ++i) {
        // Stored before the advance is added, so the first position is 0 and each marks the start
        // of its byte. Converting the running pixel sum keeps rounding errors from building up.
        positions[i] = pixelsToPage(placement.scaleX, sum);
        sum += advances[i];
    }
    return pixelsToPage(placement.scaleX, w);
}

namespace {

struct TextClip {
    win::RECT rect{0, 0, 0, 0};
    const win::RECT* use = nullptr;
    win::UINT flags = 0;
};

// Without a clip box or options no rectangle is passed. Option bit 1 clips to the box and bit 2
// fills it with the background colour.
TextClip textClip(const DrawPortI& port, const Box* clip, int32_t options) {
    TextClip c;
    if (clip == nullptr || options == 0) return c;
    const Extent e = port.PageToDeviceRect(*clip);
    c.rect = {e.left, e.top, e.right, e.bottom};
    c.use = &c.rect;
    if (options & 1) c.flags |= win::ETO_CLIPPED;
    if (options & 2) c.flags |= win::ETO_OPAQUE;
    return c;
}

}  // namespace

void GdiDrawPortC::DrawText(const Point& origin, const char* text, int32_t length,
                            Fixed targetWidth, Fixed wordSpacing, Fixed charSpacing,
                            const Box* clip, int32_t options) {
    if (!textVisible || length <= 0 || text == nullptr) return;
    FontEngineC* engine = GetFontEngine();
    if (engine == nullptr) return;
    if (!fontSelected) SelectFont();
    Prologue();
    TextClip c = textClip(*this, clip, options);
    // The pointer was set to the rectangle inside textClip, so it is aimed again at the one in
    // this copy.
    if (c.use != nullptr) c.use = &c.rect;
    const Point o = PageToDevicePoint(origin);
    int32_t e = 0;
    if (targetWidth != -1)
        e = FixedRound(FixedDiv(targetWidth, placement.scaleX)) - MeasureRun(text, length);
    // Without any adjustment the engine spaces the text itself and no advances are needed.
    if (e == 0 && wordSpacing == 0 && charSpacing == 0) {
        if (c.flags != 0) {
            engine->ExtTextOut(*dc, o.x, o.y, c.flags, c.use, text, static_cast<uint32_t>(length),
                               nullptr);
        } else {
            engine->TextOut(*dc, o.x, o.y, text, length);
        }
        return;
    }
    const int32_t spaces = countSpaces(text, length, doubleByteFont != 0);
    const int32_t ws = FixedRound(FixedDiv(wordSpacing, placement.scaleX));
    const int32_t cs = FixedRound(FixedDiv(charSpacing, placement.scaleX));
    win::INT* advances = acquireInts(scratch, length);
    ScratchHold hold(scratch, advances);
    ComputeAdvances(text, length, spaces, e, ws, cs, advances);
    engine->ExtTextOut(*dc, o.x, o.y, c.flags, c.use, text, static_cast<uint32_t>(length),
                       advances);
}

void GdiDrawPortC::DrawTextPositioned(const Point& origin, const char* text, int32_t length,
                                      const Fixed* positions, Fixed endPosition, const Box* clip,
                                      int32_t options) {
    if (!textVisible || length <= 0 || text == nullptr || positions == nullptr) return;
    FontEngineC* engine = GetFontEngine();
    if (engine == nullptr) return;
    // A negative end position off the printer splits the run at its first negative position.
    // Positions 0, 5, -2, 3 draw two characters, then the other two from an origin moved by -2
    // with positions 0 and 5. The inner calls pass an end of 0, so they do not split again.
    if (endPosition < 0 && kind != DrawPortKind::Printer) {
        int32_t k = 0;
        while (k < length && positions[k] >= 0) ++k;
        if (k < length) {
            if (k > 0) DrawTextPositioned(origin, text, k, positions, 0, clip, options);
            const int32_t rest = length - k;
            auto* relative =
                static_cast<Fixed*>(scratch.Acquire(static_cast<uint32_t>(rest) * sizeof(Fixed)));
            ScratchHold hold(scratch, relative);
            for (int32_t i = 0; i < rest; ++i)
                relative[i] = WrapSub(positions[k + i], positions[k]);
            DrawTextPositioned({WrapAdd(origin.x, positions[k]), origin.y}, text + k, rest,
                               relative, 0, clip, options);
            return;
        }
    }
    if (!fontSelected) SelectFont();
    Prologue();
    const Point o = PageToDevicePoint(origin);
    TextClip c = textClip(*this, clip, options);
    if (c.use != nullptr) c.use = &c.rect;
    win::INT* advances = acquireInts(scratch, length);
    ScratchHold hold(scratch, advances);
    const int32_t n = length;
    int32_t largest = INT32_MIN;
    int32_t m = 0;
    int32_t previous = FixedRound(FixedDiv(positions[0], placement.scaleX));
    for (int32_t i = 0; i + 1 < n; ++i) {
        const int32_t next = FixedRound(FixedDiv(positions[i + 1], placement.scaleX));
        // Each position is rounded by itself and the differences are taken, so errors do not add
        // up: 0, 1.4, 2.8, 4.2 at scale 1 give 1, 2, 1.
        advances[i] = WrapSub(next, previous);
        if (advances[i] > largest) {
            largest = advances[i];
            m = i;
        }
        previous = next;
    }
    // An end of 0 means no end is given, so the last byte gets its natural width.
    advances[n - 1] = endPosition == 0
                          ? extentWidth(*dc, text + n - 1, 1)
                          : WrapSub(FixedRound(FixedDiv(endPosition, placement.scaleX)), previous);
    const FontStateReaderI* reader = GetFontStateReader();
    const Fixed angle =
        reader != nullptr && fontState != nullptr ? reader->GetAngle(*fontState) : 0;
    // An advance over twenty times the first one, which counts as at least 2, splits the output
    // there: with a first advance of 6 the limit is 120. The second part is moved along x only, so
    // the font must be unrotated.
    if (n > 1 && int64_t{20} * std::max(advances[0], 2) < largest && c.flags == 0 && angle == 0) {
        int64_t offset = 0;
        // Includes the wide advance itself, so the second call starts where character m + 1
        // belongs.
        for (int32_t i = 0; i <= m; ++i) offset += advances[i];
        engine->ExtTextOut(*dc, o.x, o.y, 0, nullptr, text, static_cast<uint32_t>(m + 1), advances);
        engine->ExtTextOut(
            *dc, static_cast<int>(std::clamp<int64_t>(o.x + offset, INT32_MIN, INT32_MAX)), o.y, 0,
            nullptr, text + m + 1, static_cast<uint32_t>(n - m - 1), advances + m + 1);
        return;
    }
    engine->ExtTextOut(*dc, o.x, o.y, c.flags, c.use, text, static_cast<uint32_t>(n), advances);
}

void GdiDrawPortC::GetTextExtent(const char* text, int32_t length, FixedSize& size) {
    size = {0, 0};
    if (fontState == nullptr || length <= 0 || text == nullptr) return;
    FontEngineC* engine = GetFontEngine();
    if (engine == nullptr) return;
    if (!fontSelected) SelectFont();
    const win::SIZE s = engine->GetTextExtent(*dc, text, length);
    // Width and height each use the scale of their own axis.
    size = {pixelsToPage(placement.scaleX, s.cx), pixelsToPage(placement.scaleY, s.cy)};
}

}  // namespace dsq
