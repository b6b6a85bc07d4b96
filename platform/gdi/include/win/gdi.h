// GDI of the platform layer, all at once: device contexts, objects, DIBs,
// block transfers, lines and shapes, regions, palettes, fonts and text,
// printer DCs, escapes and the spooler's printers.
#ifndef WIN_GDI_H
#define WIN_GDI_H

#include <win/bitblt.h>
#include <win/dc.h>
#include <win/dib.h>
#include <win/draw.h>
#include <win/escape.h>
#include <win/font.h>
#include <win/gdiobj.h>
#include <win/palette.h>
#include <win/print.h>
#include <win/recorddc.h>
#include <win/region.h>
#include <win/text.h>
#include <win/types.h>
#include <win/winspool.h>

#endif
