// Geometry helpers of the object types: point rotation, distances, the
// offset points of arrow heads, the polygon test, masked blits and lines.
#ifndef MARKUP_ENGINE_GEOMETRY_H
#define MARKUP_ENGINE_GEOMETRY_H

#include <win/types.h>

#include <cstdint>

namespace mkp {

// p := pivot + R(p + offset - pivot), R the rotation by cos and sin, each
// coordinate truncated towards zero.
void MKP_geom_rotate_point(win::POINT* p, double cos, double sin, win::POINT pivot,
                           win::POINT offset) noexcept;
// The signed distance of p from the line through a and b; *onSegment 1 when
// the foot of the perpendicular lies between them (also when a equals b,
// where the distance is 0), else 0.
double MKP_geom_point_line_distance(win::POINT p, win::POINT a, win::POINT b,
                                    int* onSegment) noexcept;
// The two points base +- (cos, sin)(atan2 of the segment + angle) x length,
// rounded, base the first end (whichEnd 1) or the second; a segment of zero
// length gives the base twice.
void MKP_geom_offset_points(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double angle,
                            int whichEnd, int32_t length, win::POINT out[2]) noexcept;
// 1 when p lies inside the polygon by the crossing-number test, else 0.
int MKP_geom_point_in_polygon(const win::POINT* vertices, int count, win::POINT p) noexcept;
// Draws a whole bitmap stretched into (x, y, width, height) by the raster
// operation, after the whole mask (when given) by SRCAND; monochrome
// sources draw black as black and white as white.
void MKP_geom_masked_blit(win::HDC dc, int x, int y, int width, int height, win::HBITMAP bitmap,
                          win::HBITMAP mask, uint32_t rop) noexcept;
void MKP_draw_line(win::HDC dc, int x1, int y1, int x2, int y2) noexcept;

}  // namespace mkp

#endif
