// Laying out and drawing a line of text on a DC's surface.
#include "textdraw.h"

#include <win/text.h>

#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTransform>
#include <cmath>

#include "glyphs.h"

namespace win::gdi {

// Puts each glyph at the sum of the advances before it; the final sum is the width. Old contents
// of out are dropped, including its prefix mark.
void layoutText(RealFont& font, const char* text, int count, const INT* dx, double scaleX,
                TextLayout& out) {
    out.glyphs.clear();
    out.markFrom = out.markTo = 0;
    std::vector<RealFont::Char> chars;
    font.characters(text, count, chars);
    out.glyphs.reserve(chars.size());
    int x = 0;
    int64_t logical = 0;  // with dx: the sum so far, rounded once per character
    for (const RealFont::Char& c : chars) {
        out.glyphs.push_back({c.glyph.index, x});
        if (dx != nullptr) {
            // Rounding the running sum keeps errors from piling up: three steps of 3 at scale 1.5
            // end at 5, 9 and 14, where rounding each step would give 5, 10 and 15. dx needs an
            // entry for every byte, not for every character.
            for (int b = 0; b < c.bytes; ++b) logical += dx[c.byte + b];
            x = int(std::llround(double(logical) * scaleX));
        } else {
            x += c.glyph.advance;
        }
    }
    out.width = x;
}

namespace {

// The next tab stop after `at` (device pixels from the tab origin).
double nextStop(double at, double spacing, const INT* stops, int stopCount, double scaleX) {
    // A single stop of 0 is ignored and leaves the default spacing, as the division below needs
    // one above zero.
    if (stops != nullptr && stopCount == 1 && stops[0] != 0) spacing = std::abs(stops[0]) * scaleX;
    if (stops != nullptr && stopCount > 1) {
        // Takes the first stop in list order that lies beyond the position, so the list has to be
        // in ascending order of size.
        for (int k = 0; k < stopCount; ++k) {
            const double s = std::abs(stops[k]) * scaleX;
            if (s > at) return s;
        }
    }
    // Strictly after the position: with a spacing of 64, both 64 and 100 go to 128, so a tab on a
    // stop still moves. A position of -10 goes to 0.
    return (std::floor(at / spacing) + 1) * spacing;
}

}  // namespace

void tabbedLayout(RealFont& font, const char* text, int count, double start, const INT* stops,
                  int stopCount, double scaleX, TextLayout& out) {
    out = TextLayout();
    std::vector<RealFont::Char> chars;
    font.characters(text, count, chars);
    // At least 1, since nextStop divides by it.
    const double spacing = std::max<LONG>(1, 8 * font.metrics().tmAveCharWidth);
    int x = 0;
    for (const RealFont::Char& c : chars) {
        // The length test keeps a two-byte character from being taken for a tab.
        if (c.bytes == 1 && text[c.byte] == '\t') {
            const double stop = nextStop(start + x, spacing, stops, stopCount, scaleX);
            // Stops count from the tab origin, x from the start of the text. With start 10, x 50
            // and spacing 64, the position 60 goes to stop 64 and x becomes 54. The tab itself
            // adds no glyph.
            x = std::max(x, int(std::lround(stop - start)));
            continue;
        }
        out.glyphs.push_back({c.glyph.index, x});
        x += c.glyph.advance;
    }
    out.width = x;
}

namespace {

// fromRgb ignores the top byte and makes the colour opaque, so pixels need no alpha.
QColor colourOf(uint32_t px) {
    return QColor::fromRgb(px);
}

// The device pixels of a surface as an image that paints into them.
QImage imageOf(Surface& s) {
    // The distance between two rows is used because attached pixels may have padding. A surface of
    // one row has no second to measure from, so its width is used.
    const qsizetype stride =
        s.height() > 1 ? reinterpret_cast<uchar*>(s.row(1)) - reinterpret_cast<uchar*>(s.row(0))
                       : qsizetype(s.width()) * 4;
    // The image wraps the surface's memory without a copy, so it must not outlive those pixels.
    return QImage(reinterpret_cast<uchar*>(s.row(0)), s.width(), s.height(), stride,
                  QImage::Format_RGB32);
}

}  // namespace

QTransform baselineFrame(const RealFont& font, QPointF origin, UINT align, const TextLayout& layout,
                         QPointF* along) {
    const TEXTMETRICA& tm = font.metrics();
    // Escapement is in tenths of a degree, counter-clockwise, while device y grows downwards. At
    // 900 the baseline vector is (0, -1), up the screen, and the one towards the descent is (1,
    // 0).
    const double degrees = font.escapement() / 10.0;
    const double radians = degrees * M_PI / 180.0;
    // Whole turns count as level, which keeps the vectors exact and free of rounding from sin and
    // cos.
    const bool turned = font.escapement() % 3600 != 0;
    *along = turned ? QPointF(std::cos(radians), -std::sin(radians)) : QPointF(1, 0);
    const QPointF down = turned ? QPointF(std::sin(radians), std::cos(radians)) : QPointF(0, 1);
    QPointF base = origin;
    // TA_CENTER contains the bit of TA_RIGHT, so the masked value is compared as a whole; testing
    // single bits would confuse the two. TA_BASELINE and TA_BOTTOM below are alike in this.
    const UINT horizontal = align & TA_CENTER;
    if (horizontal == TA_RIGHT)
        base -= *along * layout.width;
    else if (horizontal == TA_CENTER)
        base -= *along * (layout.width / 2);
    const UINT vertical = align & TA_BASELINE;
    if (vertical == TA_TOP)
        base += down * tm.tmAscent;
    else if (vertical == TA_BOTTOM)
        base -= down * tm.tmDescent;
    QTransform frame;
    frame.translate(base.x(), base.y());
    // Qt turns clockwise for positive angles on a y-down surface, hence the minus. Points are
    // turned first and then moved to the base.
    if (turned) frame.rotate(-degrees);
    return frame;
}

// Paints in layers: the rectangle, the text's background, the glyphs, then the lines. The advance
// is returned even where nothing is visible, so a caller can still move the current position.
QPointF drawLayout(Dc& dc, RealFont& font, QPointF origin, UINT align, UINT options,
                   const QRect* rect, const TextLayout& layout) {
    const TEXTMETRICA& tm = font.metrics();
    QPointF along;
    const QTransform frame = baselineFrame(font, origin, align, layout, &along);

    Surface& surface = *dc.surface;
    // Has to come before imageOf, which asks the surface for its first row.
    if (surface.width() == 0 || surface.height() == 0) return along * layout.width;
    QImage image = imageOf(surface);
    QPainter p(&image);
    QRegion clip = dc.visible();
    if (clip.isEmpty()) return along * layout.width;
    p.setClipRegion(clip);
    // Painted before the clip is narrowed and before a transform is set, as rect is in device
    // pixels and does not turn with the text.
    if (rect != nullptr && (options & ETO_OPAQUE) != 0)
        p.fillRect(*rect, colourOf(devicePixel(dc, dc.bkColour)));
    if (rect != nullptr && (options & ETO_CLIPPED) != 0) {
        clip = clip.intersected(*rect);
        if (clip.isEmpty()) return along * layout.width;
        p.setClipRegion(clip);
    }
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Blended edges would bring in colours other than the two a one-bit surface holds.
    const bool antialias = !surface.monochrome;
    p.setRenderHint(QPainter::Antialiasing, antialias);
    p.setRenderHint(QPainter::TextAntialiasing, antialias);

    const QColor ink = colourOf(devicePixel(dc, dc.textColour));
    if (dc.bkMode == OPAQUE) {
        p.setTransform(frame);
        // Covers the full cell, from the ascent above the baseline down by tmHeight, and turns
        // with the text because the frame is set.
        p.fillRect(QRectF(0, -tm.tmAscent, layout.width, tm.tmHeight),
                   colourOf(devicePixel(dc, dc.bkColour)));
    }

    // Qt's glyph runs are antialiased; one-bit surfaces take the outlines,
    // and so do the glyphs Qt cannot draw from its cache.
    QRawFont* raw = font.boldSim() || !antialias ? nullptr : font.rawFont();
    std::vector<const TextLayout::Item*> outlines;
    if (raw != nullptr && !layout.glyphs.empty()) {
        const double stretch = double(font.ppemX()) / font.ppemY();
        // The run's transform applies first, then the shift to the base. Only the shift is taken
        // from the frame, not its rotation.
        const QTransform t =
            font.runTransform() * QTransform::fromTranslate(frame.dx(), frame.dy());
        QList<quint32> indexes;
        QList<QPointF> positions;
        indexes.reserve(qsizetype(layout.glyphs.size()));
        positions.reserve(qsizetype(layout.glyphs.size()));
        for (const TextLayout::Item& g : layout.glyphs) {
            // A glyph the run cannot take is set aside and filled as an outline below, so one line
            // may use both ways.
            if (!font.runGlyph(g.glyph)) {
                outlines.push_back(&g);
                continue;
            }
            indexes.push_back(g.glyph);
            // The position is given in the run's space, before its transform: at 20 ppem across
            // and 10 down the stretch is 2, and an x of 30 becomes 15.
            positions.push_back(QPointF(g.x / stretch, 0));
        }
        if (!indexes.isEmpty()) {
            QGlyphRun run;
            run.setRawFont(*raw);
            run.setGlyphIndexes(indexes);
            run.setPositions(positions);
            p.setPen(ink);
            // A pure shift is passed as the drawing point with no transform on the painter;
            // anything turned or scaled needs the full one.
            if (t.isTranslating() && !t.isScaling() && !t.isRotating()) {
                p.resetTransform();
                p.drawGlyphRun(QPointF(t.dx(), t.dy()), run);
            } else {
                p.setTransform(t);
                p.drawGlyphRun(QPointF(0, 0), run);
            }
        }
    } else {
        for (const TextLayout::Item& g : layout.glyphs) outlines.push_back(&g);
    }
    // The glyph run may have left another transform on the painter; outlines are placed in the
    // baseline's frame, at their unstretched x.
    p.setTransform(frame);
    for (const TextLayout::Item* g : outlines) {
        const QPainterPath& path = font.glyphPath(g->glyph);
        // Glyphs without an outline, such as a space, have nothing to fill.
        if (path.isEmpty()) continue;
        p.fillPath(path.translated(g->x, 0), ink);
    }

    p.setTransform(frame);
    if (tm.tmUnderlined)
        p.fillRect(QRectF(0, font.underlineTop(), layout.width, font.underlineSize()), ink);
    // Both marks are 0 unless a caller sets them, so ordinary text gets no prefix line.
    if (layout.markTo > layout.markFrom)
        p.fillRect(QRectF(layout.markFrom, font.underlineTop(), layout.markTo - layout.markFrom,
                          font.underlineSize()),
                   ink);
    if (tm.tmStruckOut)
        p.fillRect(QRectF(0, font.strikeTop(), layout.width, font.strikeSize()), ink);
    return along * layout.width;
}

}  // namespace win::gdi
