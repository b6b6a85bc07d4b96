// RealizeDeviceFont: the device font of a document font, its height and
// width fitted so that it sets the sample alphabet about as wide as the
// document's font did; a memo of the fitting lets later realisations on the
// same kind of device skip it.
#include <afx/dc.h>
#include <win/dc.h>
#include <win/escape.h>

#include <cstdlib>
#include <new>

#include "fonts/fontmanager.h"
#include "fonts/textengine.h"

namespace dsq {

namespace {

Fixed clampFixed(int64_t v) {
    return v > kFixedMax ? kFixedMax : v < -kFixedMax ? -kFixedMax : static_cast<Fixed>(v);
}

// What one fitting works on: the DC, the descriptor and the fixed
// arguments of every font it creates.
struct Fitting {
    FontManagerC& manager;
    afx::Dc& dc;
    const FontDescriptorC& effective;
    Fixed xDivisor;
    Fixed expected;  // the document's sample width at the size and scale
    bool player;

    win::HFONT create(int32_t height, int32_t escapement, int32_t width) {
        return manager.CreateDeviceFont(0, dc, effective, height, escapement, width, player,
                                        nullptr, 0);
    }
    // x divisor x the average width of the font selected now, 16.16 points.
    Fixed averageWidth() {
        win::TEXTMETRICA tm{};
        if (FontEngineC* engine = GetFontEngine()) engine->GetTextMetrics(dc, tm);
        return clampFixed(static_cast<int64_t>(xDivisor) * tm.tmAveCharWidth);
    }
    // The ratio of the expected to the actual sample width of the font
    // selected now; false when the font sets nothing.
    bool ratio(Fixed& r) {
        win::SIZE extent{};
        if (FontEngineC* engine = GetFontEngine())
            engine->GetTextExtent(extent, dc, kSampleAlphabet, kSampleLength);
        if (extent.cx <= 0) return false;
        r = FixedDiv(expected, clampFixed(static_cast<int64_t>(xDivisor) * extent.cx));
        return true;
    }
    // Selects the kept font back and deletes the rejected one.
    void reject(win::HFONT kept, win::HFONT rejected) {
        dc.SelectObject(win::HGDIOBJ(kept));
        if (rejected) win::DeleteObject(rejected);
    }
};

// What a DC's device is does not change while the DC lives, and a handle
// names one DC only (its generation changes when the slot is reused): the
// answers for the last DC asked about are kept.
struct DeviceKind {
    uint32_t output = 0;
    uint32_t attribute = 0;
    bool raster = false;
    int postScript = -1;  // not asked yet
};

DeviceKind& deviceKindOf(afx::Dc& dc) {
    static DeviceKind last;
    const uint32_t output = dc.m_hDC.value;
    const uint32_t attribute = dc.m_hAttribDC ? dc.m_hAttribDC.value : output;
    if (output != last.output || attribute != last.attribute || output == 0) {
        last.output = output;
        last.attribute = attribute;
        last.raster = dc.GetDeviceCaps(win::TECHNOLOGY) == win::DT_RASPRINTER;
        last.postScript = -1;
    }
    return last;
}

}  // namespace

win::HFONT FontManagerC::RealizeDeviceFont(RealizationMemo** memo, afx::Dc& dc,
                                           const PortPlacement& placement,
                                           const FontDescriptorC& document,
                                           const FontDescriptorC& effective, Fixed size,
                                           Fixed angle, Fixed scale, uint32_t, bool player) {
    const Fixed xDiv = placement.scaleX;
    const Fixed yDiv = placement.scaleY;

    // 1. Escapement; a face that is not TrueType is fitted upright.
    const int32_t e0 = FixedRound(clampFixed(static_cast<int64_t>(angle) * 10));
    const int32_t e = (e0 != 0 && !(document.flags & kFontTrueType)) ? 0 : e0;
    // 2. Height.
    int32_t height = FixedRound(FixedDiv(size, yDiv));
    const int32_t requested = height;
    // 3. Device kind.
    DeviceKind& kind = deviceKindOf(dc);
    const bool raster = kind.raster;
    bool postScript = false;
    if (memo && raster) {
        if (kind.postScript < 0) {
            const int32_t escape = win::EPSPRINTING;
            kind.postScript = dc.Escape(win::QUERYESCSUPPORT, 4,
                                        reinterpret_cast<const char*>(&escape), nullptr) != 0;
        }
        postScript = kind.postScript != 0;
    }
    // 4. The memo of an earlier fitting.
    if (memo && *memo) {
        const RealizationMemo& m = **memo;
        if (m.requestedHeight == requested && m.scale == scale && m.rasterPrinter == raster &&
            m.postScript == postScript && m.xDivisor == xDiv)
            return CreateDeviceFont(0, dc, effective, m.fittedHeight, e0, m.width, player, nullptr,
                                    0);
        FreeRealization(*memo);
        *memo = nullptr;
    }
    auto store = [&](int32_t fitted, int32_t width) {
        if (!memo) return;
        *memo = new (std::nothrow)
            RealizationMemo{fitted, width, requested, scale, raster, postScript, xDiv};
    };

    Fitting fit{*this, dc, effective, xDiv, 0, player};
    // 5. The width of the horizontal scale.
    int32_t width = 0;
    Fixed wRef = 0;
    bool haveRef = false;
    auto widthFor = [&](Fixed hScale) {
        return FixedRound(FixedDiv(FixedMul(wRef, hScale), xDiv));
    };
    if (scale != kFixedOne) {
        if (raster) {
            win::HFONT probe = fit.create(height, e, 0);
            wRef = fit.averageWidth();
            dc.SelectStockObject(win::SYSTEM_FONT);
            if (probe) win::DeleteObject(probe);
        } else {
            wRef = FixedMul(effective.averageWidth, FixedDiv(size, 12 * kFixedOne));
        }
        haveRef = true;
        width = widthFor(scale);
    }
    // 6. Nothing to fit to.
    if (document.sampleWidth == 0 || player) {
        store(height, width);
        return CreateDeviceFont(0, dc, effective, height, e0, width, player, nullptr, 0);
    }
    // 7. The first font.
    win::HFONT font = fit.create(height, e, width);
    if (!haveRef) {
        if (raster) {
            win::HFONT again = fit.create(height, e, width);
            wRef = fit.averageWidth();
            if (font) win::DeleteObject(font);
            font = again;
        } else {
            wRef = FixedMul(effective.averageWidth, FixedDiv(size, 12 * kFixedOne));
        }
    }
    // 8. Its width ratio; a font that sets nothing is not fitted.
    fit.expected = FixedMul(FixedMul(FixedDiv(document.sampleWidth, 12 * kFixedOne), size), scale);
    Fixed r = 0;
    auto finish = [&](win::HFONT f) {
        if (e == e0) return f;
        win::HFONT turned = fit.create(height, e0, width);
        if (f) win::DeleteObject(f);
        return turned;
    };
    if (!fit.ratio(r)) return finish(font);

    // 9. Windows and thresholds.
    Fixed lo, hi;
    if (height <= 9) {
        lo = 0x10000;
        hi = 0x11999;
    } else if (height <= 15) {
        lo = 0xFAE1;
        hi = 0x11999;
    } else {
        lo = 0xF333;
        hi = 0x1147A;
    }
    Fixed widen = kFixedMax, narrow = kFixedMin, offset = 0xA3D;
    const int64_t deviation =
        static_cast<int64_t>(height) * std::abs(static_cast<int64_t>(r) - kFixedOne);
    if (FixedRound(clampFixed(deviation)) > 4) {
        lo = -4000 * kFixedOne;
        hi = 4000 * kFixedOne;
        widen = 0x10A3D;
        narrow = kFixedOne;
    } else if (height > 20) {
        widen = 0x1147A;
        narrow = kFixedOne;
        if (raster) offset = 0x51E;
    }
    // 10. Height steps, three at most each way: a step is kept when its
    // ratio lies between the current one and the window's far bound.
    auto step = [&](int32_t direction, Fixed low, Fixed high) {
        win::HFONT trial = fit.create(height + direction, e, width);
        Fixed r2 = 0;
        if (!fit.ratio(r2) || r2 < low || r2 > high) {
            fit.reject(font, trial);
            return false;
        }
        if (font) win::DeleteObject(font);
        font = trial;
        r = r2;
        height += direction;
        return true;
    };
    int steps = 0;
    while (height > 1 && r < lo && steps < 3 && step(-1, r, hi)) ++steps;
    steps = 0;
    while (r > hi && steps < 3 && step(+1, lo, r)) ++steps;
    // 11. One width correction at most.
    if (r > widen || r < narrow) {
        // Widening and narrowing scale the reference width alike.
        width = widthFor(WrapSub(FixedMul(scale, r), offset));
        win::HFONT corrected = fit.create(height, e, width);
        if (font) win::DeleteObject(font);
        font = corrected;
    }
    // 12. The memo, and the font turned as asked.
    store(height, width);
    return finish(font);
}

}  // namespace dsq
