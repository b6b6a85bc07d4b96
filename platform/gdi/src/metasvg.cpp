// An enhanced metafile as SVG: its drawing calls as paths, fills and
// images in the reference device's pixels, the frame the picture's size in
// millimetres. The DC state of every call is the state of a DC of the
// reference device that the recording's state calls are played onto. The
// SVG has what its paths can say: mix modes and the raster operations that
// combine with what lies below are drawn as plain copies, or left out where
// nothing would show (R2_NOP, inversions).
#include <win/bitblt.h>
#include <win/dc.h>
#include <win/dib.h>
#include <win/draw.h>
#include <win/gdiobj.h>
#include <win/text.h>

#include <QBuffer>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QSvgGenerator>
#include <cmath>
#include <numbers>

#include "fontdc.h"
#include "mapping.h"
#include "metafiles.h"
#include "metaplay.h"
#include "textdraw.h"

namespace win::gdi {

// Replays a recording onto a surfaceless DC and, ahead of each drawing call, copies that DC's
// state into a State from which an SvgPainter works. Coordinates go through the copied mapping to
// device pixels, shapes become filled paths and DIBs become images, all written through one
// QPainter on a QSvgGenerator. Order matters: a call is drawn before it is played, so it sees the
// state left by the calls before it. The current position is the exception to one-way flow, since
// LineTo and text that updates it write it back to the shadow DC for later calls.
QByteArray svgOf(const EnhRecording& recording);

namespace {

// Takes a surface pixel with red in the high byte of the low 24 bits, not a COLORREF. The mask
// drops the top byte; the colour comes out opaque.
QColor colourOf(uint32_t px) {
    return QColor::fromRgb(px & 0xFFFFFFu);
}

// What the calls draw with, as the shadow DC holds it.
struct State {
    // This and the members below are a copy, so shapes can be drawn after the lock in stateOf is
    // released. Position is logical; the clip is in device pixels, as it is intersected with paths
    // already mapped to the device.
    Mapping mapping;
    LOGPEN pen{};
    Brush brush;
    QColor penColour, brushColour, text, background;
    int bkMode = OPAQUE;
    int rop2 = R2_COPYPEN;
    int fillMode = ALTERNATE;
    POINT position{};
    bool clipped = false;
    QRegion clip;
};

// Copies under the lock and returns false when the handle has no DC, in which case svgOf draws
// nothing for that call but still plays it.
bool stateOf(HDC shadow, State* s) {
    return locked(false, [&] {
        const Dc* dc = findDc(shadow);
        if (dc == nullptr) return false;
        s->mapping = dc->mapping;
        // Without a pen the zeroed LOGPEN stays, which reads as PS_SOLID of width 0 and so as a
        // one-pixel line.
        if (dc->pen != nullptr) s->pen = dc->pen->logPen;
        if (dc->brush != nullptr) {
            s->brush.style = dc->brush->style;
            s->brush.colour = dc->brush->colour;
            s->brush.hatch = dc->brush->hatch;
            s->brush.monoTile = dc->brush->monoTile;
            s->brush.tileWidth = dc->brush->tileWidth;
            s->brush.tileHeight = dc->brush->tileHeight;
            s->brush.tile = dc->brush->tile;
        }
        // Colours are resolved against the DC here, while it is locked, so the painting code needs
        // no DC to interpret them.
        s->penColour = colourOf(resolveColour(*dc, s->pen.lopnColor));
        s->brushColour = colourOf(resolveColour(*dc, s->brush.colour));
        s->text = colourOf(resolveColour(*dc, dc->textColour));
        s->background = colourOf(resolveColour(*dc, dc->bkColour));
        s->bkMode = dc->bkMode;
        s->rop2 = dc->rop2;
        s->fillMode = dc->polyFillMode;
        s->position = dc->position;
        s->clipped = dc->hasClip;
        s->clip = dc->clipRegion;
        return true;
    });
}

// Lives for one drawing call. It keeps references to the painter and the State, so both must
// outlive it. The clip region is turned into a path once, in the constructor, and only when the DC
// has a clip.
class SvgPainter {
  public:
    SvgPainter(QPainter& painter, const State& state) : p_(painter), s_(state) {
        if (s_.clipped) clipPath_.addRegion(s_.clip);
    }

    bool penVisible() const { return s_.pen.lopnStyle != PS_NULL && s_.rop2 != R2_NOP; }
    // Widths of zero or less mean one device pixel whatever the mapping; others are scaled by it.
    double penWidth() const {
        return s_.pen.lopnWidth.x <= 0 ? 1.0 : deviceWidth(s_.mapping, s_.pen.lopnWidth.x);
    }
    bool brushVisible() const { return s_.brush.style != BS_NULL && s_.rop2 != R2_NOP; }

    POINT device(LONG x, LONG y) const { return toDevice(s_.mapping, x, y); }

    // The clip is cut into the path's geometry and never set on the painter. A clip that is
    // present but empty leaves an empty path, so nothing is drawn; that is why the clipped flag is
    // tested and not the region.
    void fill(const QPainterPath& path, const QBrush& brush) {
        p_.fillPath(s_.clipped ? path.intersected(clipPath_) : path, brush);
    }
    void fillWithBrush(const QPainterPath& path) {
        if (!brushVisible()) return;
        const Brush& b = s_.brush;
        if (b.style == BS_HATCHED) {
            // The gaps of a hatch show the background colour only in OPAQUE mode, so that colour
            // goes down first and the lines over it.
            if (s_.bkMode == OPAQUE) fill(path, s_.background);
            static constexpr Qt::BrushStyle kHatch[] = {Qt::HorPattern,   Qt::VerPattern,
                                                        Qt::FDiagPattern, Qt::BDiagPattern,
                                                        Qt::CrossPattern, Qt::DiagCrossPattern};
            // The table is in the order of the HS_ values, 0 to 5. The clamp keeps the index
            // inside it: a hatch of 9 gives the last entry.
            fill(path, QBrush(s_.brushColour, kHatch[std::clamp(b.hatch, 0, 5)]));
        } else if (b.style == BS_PATTERN && b.tileWidth > 0 && b.tileHeight > 0) {
            // The tile is rebuilt for each fill because a monochrome one takes its colours from
            // the DC: white pixels become the background colour, others the text colour. Rows are
            // stored without padding, so in an 8 by 8 tile pixel (3, 2) is at 2 * 8 + 3 = 19.
            QImage tile(b.tileWidth, b.tileHeight, QImage::Format_RGB32);
            for (int y = 0; y < b.tileHeight; ++y) {
                for (int x = 0; x < b.tileWidth; ++x) {
                    const uint32_t px = b.tile[size_t(y) * size_t(b.tileWidth) + size_t(x)];
                    const QColor c = !b.monoTile   ? colourOf(px)
                                     : isWhite(px) ? s_.background
                                                   : s_.text;
                    tile.setPixel(x, y, c.rgb());
                }
            }
            fill(path, QBrush(tile));
        } else {
            // Solid brushes end here, and so does a pattern brush whose tile has no size.
            fill(path, s_.brushColour);
        }
    }
    // The line is turned into the outline of its inked area and filled, so it passes through the
    // same clipping as any fill. A pen's dash style counts only up to one pixel of width; wider
    // pens come out solid, with round caps and joins.
    void stroke(const QPainterPath& path) {
        if (!penVisible()) return;
        QPainterPathStroker stroker;
        const double w = penWidth();
        stroker.setWidth(w);
        if (w <= 1) {
            stroker.setCapStyle(Qt::FlatCap);
            stroker.setJoinStyle(Qt::MiterJoin);
            // Alternating lengths of dash and gap. With a one-pixel pen PS_DASH draws 18 pixels
            // and skips 6.
            static const QVector<qreal> kDash{18, 6}, kDot{3, 3}, kDashDot{9, 6, 3, 6},
                kDashDotDot{9, 3, 3, 3, 3, 3};
            switch (s_.pen.lopnStyle) {
                case PS_DASH:
                    stroker.setDashPattern(kDash);
                    break;
                case PS_DOT:
                    stroker.setDashPattern(kDot);
                    break;
                case PS_DASHDOT:
                    stroker.setDashPattern(kDashDot);
                    break;
                case PS_DASHDOTDOT:
                    stroker.setDashPattern(kDashDotDot);
                    break;
                default:
                    break;
            }
        } else {
            stroker.setCapStyle(Qt::RoundCap);
            stroker.setJoinStyle(Qt::RoundJoin);
        }
        fill(stroker.createStroke(path), s_.penColour);
    }

    // The box of a shape: its corners on the device and the inset of the
    // pen's centre line.
    QRectF box(LONG l, LONG t, LONG r, LONG b, double* inset) const {
        const POINT a = device(l, t), c = device(r, b);
        // Normalized because the corners may be given in either order, and a mapping can mirror an
        // axis.
        QRectF q = QRectF(QPointF(a.x, a.y), QPointF(c.x, c.y)).normalized();
        *inset = s_.pen.lopnStyle == PS_INSIDEFRAME ? penWidth() / 2 : 0.5;
        // With no pen to cover them, the last column and row are left out: corners 10 and 20 fill
        // 10 to 19.
        if (!penVisible()) q.adjust(0, 0, -1, -1);
        return q;
    }

    const State& state() const { return s_; }
    QPainter& painter() { return p_; }

  private:
    QPainter& p_;
    const State& s_;
    QPainterPath clipPath_;
};

// Gives the angle that QPainterPath's arcs expect, in degrees counter-clockwise with y turned
// upwards. Those angles belong to a circle squeezed into the box, hence the scaling by its sides:
// in a box 200 wide and 100 high, a point 100 right of and 50 above the centre gives atan2(10000,
// 10000), which is 45 degrees and not the 26.6 seen on the screen.
double angleOf(const QRectF& box, const POINT& p) {
    const double dx = p.x - box.center().x(), dy = box.center().y() - p.y;
    return std::atan2(dy * box.width(), dx * box.height()) * 180 / std::numbers::pi;
}

// The pixels of a DIB's source rectangle drawn by the DIB calls, as an image.
QImage dibImage(const OpView& op, bool stretch) {
    DibLayout l;
    const UINT use = UINT(op.arg(8));
    // An unreadable header or less than one full row of bits yields a null image, which drawDib
    // takes as nothing to draw.
    if (!GetDibLayout(op.data0.data(), op.data0.size(), use, &l) || op.data1.size() < l.rowBytes)
        return {};
    const int w = l.width, h = l.height;
    // Limits the image to 2^26 pixels, such as 8192 by 8192. The product is taken in 64 bits so
    // that it can't overflow before the test.
    if (int64_t(w) * h > (int64_t(1) << 26)) return {};
    // The whole DIB is drawn at its own size, and drawDib cuts the source rectangle out of it.
    // Going through SetDIBitsToDevice leaves bit depths and colour tables to that call.
    return drawnImage(w, h, [&](HDC dc) {
        const auto* info = reinterpret_cast<const BITMAPINFO*>(op.data0.data());
        // Only complete rows present in the data are passed, at most the DIB's height.
        const UINT lines = UINT(std::min<size_t>(op.data1.size() / l.rowBytes, size_t(h)));
        // A SetDIBitsToDevice record may hold just a band of the DIB, whose first scan line is
        // argument 6. In a StretchDIBits record that argument is the source width, so the start is
        // 0.
        const UINT start = stretch ? 0 : UINT(op.arg(6));
        SetDIBitsToDevice(dc, 0, 0, DWORD(w), DWORD(h), 0, 0, start, lines, op.data1.data(), info,
                          use);
        return true;
    });
}

void drawDib(SvgPainter& sp, const OpView& op) {
    const bool stretch = op.op == Op::StretchDIBits;
    const DWORD rop = stretch ? DWORD(op.arg(9)) : SRCCOPY;
    // Other raster operations leave the picture as it is.
    if (rop != SRCCOPY && rop != NOTSRCCOPY) return;
    QImage dib = dibImage(op, stretch);
    if (dib.isNull()) return;
    // The source rectangle, its rows from the DIB's top.
    DibLayout l;
    GetDibLayout(op.data0.data(), op.data0.size(), UINT(op.arg(8)), &l);
    // The two records share arguments 0 to 5 and 8. SetDIBitsToDevice has a single size, used for
    // both source and destination.
    const int xs = op.arg(4), ws = stretch ? op.arg(6) : op.arg(2);
    const int hs = stretch ? op.arg(7) : op.arg(3);
    // In a bottom-up DIB the source y counts from the bottom row, while the image counts from the
    // top. With height 100, y 10 and 30 rows, the part starts at row 100 - 10 - 30 = 60.
    const int ys = l.topDown ? op.arg(5) : l.height - op.arg(5) - hs;
    // A negative extent reaches back from the start: x 50 with width -20 covers 30 to 49.
    QRect source = QRect(QPoint(std::min(xs, xs + ws), std::min(ys, ys + hs)),
                         QSize(std::abs(ws), std::abs(hs)));
    QImage part = dib.copy(source);
    const POINT a = sp.device(op.arg(0), op.arg(1));
    POINT c;
    // StretchDIBits has a logical destination size, so its far corner is mapped too.
    // SetDIBitsToDevice maps only the origin and counts its size in device pixels.
    if (stretch) {
        c = sp.device(op.arg(0) + op.arg(2), op.arg(1) + op.arg(3));
    } else {
        c = {a.x + op.arg(2), a.y + op.arg(3)};
    }
    // The image is mirrored along an axis when just one of destination and source runs backwards;
    // if both do, the reversals cancel. Comparing device corners also takes in a mapping that
    // mirrors.
    const bool flipX = (c.x < a.x) != (ws < 0), flipY = (c.y < a.y) != (hs < 0);
    part = part.mirrored(flipX, flipY);
    if (rop == NOTSRCCOPY) part.invertPixels();
    // A QRect built from two points includes both, so the far edges are pulled in by one: corners
    // 10 and 20 give 10 to 19, ten pixels.
    const QRect target =
        QRect(QPoint(a.x, a.y), QPoint(c.x, c.y)).normalized().adjusted(0, 0, -1, -1);
    if (target.isEmpty()) return;
    // Clipped: only the pixels inside the clip are kept.
    QImage scaled = part.scaled(target.size()).convertToFormat(QImage::Format_ARGB32);
    // The clip is painted as opaque black on a transparent image, and DestinationIn then keeps the
    // scaled pixels only where that image is opaque. The region is first moved from device pixels
    // to the image's own origin.
    if (sp.state().clipped) {
        QPainter mask(&scaled);
        mask.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        QImage inside(scaled.size(), QImage::Format_ARGB32);
        inside.fill(Qt::transparent);
        QPainter in(&inside);
        in.setClipRegion(sp.state().clip.translated(-target.topLeft()));
        in.fillRect(inside.rect(), Qt::black);
        // Painting on the mask has to end before it is used as a source.
        in.end();
        mask.drawImage(0, 0, inside);
    }
    sp.painter().drawImage(target.topLeft(), scaled);
}

// A painted region: its rectangles (logical) on the device.
void paintRegion(SvgPainter& sp, const std::vector<RECT>* rects) {
    if (rects == nullptr) return;
    QPainterPath path;
    for (const RECT& r : *rects) {
        const POINT a = sp.device(r.left, r.top), b = sp.device(r.right, r.bottom);
        path.addRect(QRectF(QPointF(a.x, a.y), QPointF(b.x, b.y)).normalized());
    }
    // Merging the rectangles first keeps the edges they share from showing as seams.
    sp.fillWithBrush(path.simplified());
}

// TextOut and ExtTextOut: the glyphs' outlines of the shadow DC's font at
// the advances the text calls lay them out at.
void drawText(SvgPainter& sp, HDC shadow, const OpView& op) {
    // The lock is held throughout, as the DC and its font are used by pointer until the last line.
    locked(0, [&] {
        Dc* dc = findDc(shadow);
        RealFont* f = dc != nullptr ? dcFont(*dc) : nullptr;
        if (f == nullptr || op.data0.size() > INT32_MAX) return 0;
        const int n = int(op.data0.size());
        const auto* text = reinterpret_cast<const char*>(op.data0.data());
        const bool ext = op.op == Op::ExtTextOut;
        // The recorded advances are used only if there is one for every character; otherwise the
        // layout falls back on the font's own.
        const INT* dx = ext && op.data1.size() / sizeof(INT) >= size_t(n) && n > 0
                            ? reinterpret_cast<const INT*>(op.data1.data())
                            : nullptr;
        TextLayout layout;
        layoutText(*f, text, n, dx, fontScale(*dc).x, layout);
        const bool updateCp = (dc->textAlign & TA_UPDATECP) != 0;
        // With TA_UPDATECP the text starts at the current position and the recorded coordinates
        // are ignored.
        const POINT at = updateCp ? dc->position : POINT{op.arg(0), op.arg(1)};
        const POINT d = toDevice(dc->mapping, at.x, at.y);
        QPointF along;
        const QTransform frame =
            baselineFrame(*f, QPointF(d.x, d.y), dc->textAlign, layout, &along);
        const UINT options = ext ? UINT(op.arg(2)) : 0;
        QRectF box;
        // Argument 3 tells whether the record carries a rectangle, whose logical corners are
        // arguments 4 to 7.
        if (ext && op.arg(3) != 0) {
            const POINT a = toDevice(dc->mapping, op.arg(4), op.arg(5));
            const POINT b = toDevice(dc->mapping, op.arg(6), op.arg(7));
            box = QRectF(QPointF(a.x, a.y), QPointF(b.x, b.y)).normalized();
        }
        const State& s = sp.state();
        // ETO_OPAQUE fills the rectangle whatever the background mode, and must come before the
        // text or it would cover it.
        if (!box.isEmpty() && (options & ETO_OPAQUE) != 0) {
            QPainterPath r;
            r.addRect(box);
            sp.fill(r, s.background);
        }
        const TEXTMETRICA& tm = f->metrics();
        QPainterPath ink, back;
        // Ink and background are built in the baseline's frame, with the origin on the baseline
        // and y downwards, so the cell starts at minus the ascent. The frame then places and turns
        // them together.
        if (s.bkMode == OPAQUE) back.addRect(QRectF(0, -tm.tmAscent, layout.width, tm.tmHeight));
        for (const TextLayout::Item& g : layout.glyphs)
            ink.addPath(f->glyphPath(g.glyph).translated(g.x, 0));
        if (tm.tmUnderlined)
            ink.addRect(QRectF(0, f->underlineTop(), layout.width, f->underlineSize()));
        if (tm.tmStruckOut) ink.addRect(QRectF(0, f->strikeTop(), layout.width, f->strikeSize()));
        QPainterPath clip;
        // The rectangle is in device pixels, so it can cut the paths only after the frame has
        // mapped them. The DC's own clip is applied on top, in fill.
        if (!box.isEmpty() && (options & ETO_CLIPPED) != 0) clip.addRect(box);
        auto put = [&](const QPainterPath& local, const QColor& colour) {
            QPainterPath p = frame.map(local);
            if (!clip.isEmpty()) p = p.intersected(clip);
            sp.fill(p, colour);
        };
        if (!back.isEmpty()) put(back, s.background);
        put(ink, s.text);
        // The position moves along the baseline by the text's width: forwards for left alignment,
        // backwards for right, not at all for centred. From x 100 with width 40 on a level
        // baseline it becomes 140, 60 or 100. It goes back to logical units because the DC stores
        // it that way.
        if (updateCp) {
            const UINT horizontal = dc->textAlign & TA_CENTER;
            const double k = horizontal == TA_CENTER ? 0 : horizontal == TA_RIGHT ? -1 : 1;
            dc->position =
                toLogical(dc->mapping, LONG(std::lround(d.x + k * along.x() * layout.width)),
                          LONG(std::lround(d.y + k * along.y() * layout.width)));
        }
        return 0;
    });
}

void draw(SvgPainter& sp, const OpView& op) {
    const auto a = [&](size_t i) { return op.arg(i); };
    // Lines run through pixel centres, so a one-pixel stroke at coordinate 10 is centred on 10.5
    // and covers the pixel from 10 to 11.
    auto centres = [&](std::span<const POINT> points, QPainterPath& path, bool closed) {
        for (size_t i = 0; i < points.size(); ++i) {
            const POINT d = sp.device(points[i].x, points[i].y);
            const QPointF q(d.x + 0.5, d.y + 0.5);
            i == 0 ? path.moveTo(q) : path.lineTo(q);
        }
        if (closed) path.closeSubpath();
    };
    // Views the recorded bytes as points without copying; a trailing piece shorter than a point is
    // dropped.
    auto pointsOf = [](std::span<const uint8_t> d) {
        return std::span<const POINT>(reinterpret_cast<const POINT*>(d.data()),
                                      d.size() / sizeof(POINT));
    };
    switch (op.op) {
        case Op::LineTo: {
            QPainterPath path;
            // The start is the position the shadow DC had before this call; svgOf moves it to the
            // end point afterwards.
            const POINT from = sp.state().position, to{a(0), a(1)};
            const POINT both[] = {from, to};
            centres(both, path, false);
            sp.stroke(path);
            break;
        }
        case Op::Polyline: {
            QPainterPath path;
            centres(pointsOf(op.data0), path, false);
            sp.stroke(path);
            break;
        }
        case Op::Polygon:
        case Op::PolyPolygon: {
            const std::span<const POINT> points = pointsOf(op.data0);
            // A Polygon is handled as a PolyPolygon with a single count that takes in all points.
            std::vector<size_t> counts{points.size()};
            if (op.op == Op::PolyPolygon) {
                const auto* c = reinterpret_cast<const INT*>(op.data1.data());
                counts.assign(c, c + op.data1.size() / sizeof(INT));
            }
            // All polygons share one path, so the fill mode acts across them: under ALTERNATE a
            // square inside another leaves a hole. The fill runs through pixel corners, the
            // outline through pixel centres.
            QPainterPath fill, outline;
            fill.setFillRule(sp.state().fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
            size_t at = 0;
            for (size_t n : counts) {
                if (at + n > points.size()) break;
                const std::span<const POINT> poly = points.subspan(at, n);
                for (size_t i = 0; i < n; ++i) {
                    const POINT d = sp.device(poly[i].x, poly[i].y);
                    i == 0 ? fill.moveTo(d.x, d.y) : fill.lineTo(d.x, d.y);
                }
                fill.closeSubpath();
                centres(poly, outline, true);
                at += n;
            }
            sp.fillWithBrush(fill);
            sp.stroke(outline);
            break;
        }
        case Op::Rectangle:
        case Op::Ellipse:
        case Op::RoundRect:
        case Op::Arc:
        case Op::Pie:
        case Op::Chord: {
            double inset;
            const QRectF box = sp.box(a(0), a(1), a(2), a(3), &inset);
            // The fill takes the full box and the pen follows the inset one, so both end at the
            // same outer edge with a one-pixel pen.
            const QRectF line = box.adjusted(inset, inset, -inset, -inset);
            QPainterPath area, outline;
            if (op.op == Op::Rectangle) {
                area.addRect(box);
                outline.addRect(line);
            } else if (op.op == Op::Ellipse) {
                area.addEllipse(box);
                outline.addEllipse(line);
            } else if (op.op == Op::RoundRect) {
                // The corner ellipse is a size and not a point, so the mapped origin is subtracted
                // to remove any offset. Sizes are full diameters: a width of 20 pixels gives a
                // radius of 10.
                const POINT o = sp.device(0, 0), e = sp.device(a(4), a(5));
                const double rx = std::abs(e.x - o.x) / 2.0, ry = std::abs(e.y - o.y) / 2.0;
                area.addRoundedRect(box, rx, ry);
                outline.addRoundedRect(line, rx, ry);
            } else {
                const double a0 = angleOf(box, sp.device(a(4), a(5)));
                // Arcs run counter-clockwise, so the sweep is made positive: from 90 to 0 degrees
                // it is -90, which becomes 270. Equal start and end angles give the full 360.
                double sweep = angleOf(box, sp.device(a(6), a(7))) - a0;
                while (sweep <= 0) sweep += 360;
                for (QPainterPath* path : {&area, &outline}) {
                    const QRectF& r = path == &area ? box : line;
                    if (op.op == Op::Pie) {
                        path->moveTo(r.center());
                        path->arcTo(r, a0, sweep);
                        path->closeSubpath();
                    } else {
                        // Moves straight to the start of the arc; arcTo alone would first draw a
                        // line to it from the path's current point.
                        path->arcMoveTo(r, a0);
                        path->arcTo(r, a0, sweep);
                        if (op.op == Op::Chord) path->closeSubpath();
                    }
                }
            }
            // An Arc has no interior, so only its line is drawn. The brush goes first in the other
            // shapes so that the outline lies on top.
            if (op.op != Op::Arc) sp.fillWithBrush(area);
            sp.stroke(outline);
            break;
        }
        case Op::PatBlt: {
            const POINT p0 = sp.device(a(0), a(1)), p1 = sp.device(a(0) + a(2), a(1) + a(3));
            QPainterPath path;
            path.addRect(QRectF(QPointF(p0.x, p0.y), QPointF(p1.x, p1.y)).normalized());
            // PATCOPY depends on the selected brush and draws nothing with a null one; BLACKNESS
            // and WHITENESS ignore the brush.
            const DWORD rop = DWORD(a(4));
            if (rop == PATCOPY)
                sp.fillWithBrush(path);
            else if (rop == BLACKNESS || rop == WHITENESS)
                sp.fill(path, rop == BLACKNESS ? Qt::black : Qt::white);
            break;
        }
        case Op::SetPixel: {
            // Only the position is mapped: the mark stays one device pixel at any scale. The
            // recorded COLORREF goes through pixelOf first because colourOf expects the surface's
            // byte order.
            const POINT d = sp.device(a(0), a(1));
            QPainterPath path;
            path.addRect(d.x, d.y, 1, 1);
            sp.fill(path, colourOf(pixelOf(COLORREF(a(2)))));
            break;
        }
        case Op::StretchDIBits:
        case Op::SetDIBitsToDevice:
            drawDib(sp, op);
            break;
        default:
            break;
    }
}

}  // namespace

// Returns an empty array if the shadow DC can't be created. If playback can't begin, the result is
// an SVG without drawing.
QByteArray svgOf(const EnhRecording& r) {
    const RECT px = framePixels(r);
    QByteArray out;
    QBuffer buffer(&out);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    // A "pixel" of the generator is a hundredth of a millimetre, so that the
    // frame is the size; the drawing is in the reference device's pixels.
    svg.setResolution(2540);
    // At 2540 dots per inch there are 100 units to the millimetre, so a frame 10000 wide makes a
    // picture 100 mm wide.
    svg.setSize(QSize(r.frame.right - r.frame.left, r.frame.bottom - r.frame.top));
    // The view box starts at zero, so the painter is shifted below by the frame's top left corner.
    svg.setViewBox(QRectF(0, 0, px.right - px.left, px.bottom - px.top));
    HDC shadow = createSurfacelessDc(r.device, nullptr);
    if (!shadow) return {};
    {
        // The generator completes its output when painting ends, so this painter must be destroyed
        // before the bytes are returned. The block also ends the player's life before its DC is
        // deleted.
        QPainter painter(&svg);
        painter.translate(-px.left, -px.top);
        MetaPlayer state(shadow, r.slotCount);
        if (state.begin()) {
            for (const OwnedOp& owned : r.ops) {
                const OpView op = owned.view();
                // Relies on the order of the Op values: the drawing calls must lie together from
                // LineTo to ExtTextOut. Anything outside is only played.
                if (op.op >= Op::LineTo && op.op <= Op::ExtTextOut) {
                    // Taken afresh for each call, since any call played in between may have
                    // changed the DC.
                    State s;
                    if (stateOf(shadow, &s)) {
                        SvgPainter sp(painter, s);
                        if (op.op == Op::PaintRgn)
                            paintRegion(sp, state.regionRects(op.arg(0)));
                        else if (op.op == Op::TextOut || op.op == Op::ExtTextOut)
                            drawText(sp, shadow, op);
                        else
                            draw(sp, op);
                    }
                    // The next LineTo starts from this position.
                    if (op.op == Op::LineTo) MoveToEx(shadow, op.arg(0), op.arg(1), nullptr);
                }
                state.play(op);
            }
            state.end();
        }
    }
    DeleteDC(shadow);
    return out;
}

}  // namespace win::gdi
