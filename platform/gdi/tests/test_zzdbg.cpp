/*
 * Draws outlined and filled shapes with one shared grey brush, each on a fresh small canvas, and
 * prints the pixels as text to be read by eye, with no checks of its own.
 */
#include <win/gdi.h>

#include <cstdio>

#include "gditest.h"
using namespace win;
using namespace gditest;
void show(const char* what, Canvas& c) {
    printf("%s\n%s\n", what,
           showRaster(c.pixels(), c.width,
                      {{'.', RGB(255, 255, 255)}, {'#', 0}, {'g', RGB(128, 128, 128)}})
               .c_str());
}
int main() {
    HBRUSH b = CreateSolidBrush(RGB(128, 128, 128));
    {
        Canvas c(10, 8);
        SelectObject(c, b);
        Ellipse(c, 1, 1, 9, 7);
        show("ellipse", c);
    }
    {
        Canvas c(10, 8);
        SelectObject(c, b);
        SelectObject(c, GetStockObject(NULL_PEN));
        Ellipse(c, 1, 1, 9, 7);
        show("ellipse null pen", c);
    }
    {
        Canvas c(22, 14);
        SelectObject(c, b);
        RoundRect(c, 1, 1, 21, 13, 8, 8);
        show("roundrect", c);
    }
    {
        Canvas c(21, 21);
        SelectObject(c, b);
        // By default arcs run counter-clockwise, so from the right (21, 10) to the top (10, 0)
        // this is the upper right quarter; the chord below closes the same arc with a straight
        // line.
        Pie(c, 0, 0, 21, 21, 21, 10, 10, 0);
        show("pie", c);
    }
    {
        Canvas c(21, 21);
        SelectObject(c, b);
        Chord(c, 0, 0, 21, 21, 21, 10, 10, 0);
        show("chord", c);
    }
    {
        Canvas c(21, 21);
        Arc(c, 0, 0, 21, 21, 21, 0, 0, 21);
        show("arc", c);
    }
    {
        Canvas c(30, 20);
        SelectObject(c, CreatePen(PS_DOT, 1, 0));
        SelectObject(c, b);
        // In opaque mode the gaps between the pen's dots would be filled with the background
        // colour.
        SetBkMode(c, TRANSPARENT);
        Ellipse(c, 1, 1, 29, 19);
        show("dotted ellipse", c);
    }
    {
        Canvas c(30, 20);
        SelectObject(c, CreatePen(PS_SOLID, 3, 0));
        SelectObject(c, b);
        Rectangle(c, 4, 4, 26, 16);
        show("wide rect", c);
    }
}
