/* The exports of the image module. */
#ifndef ZIMAGE_ZIMAGE_H
#define ZIMAGE_ZIMAGE_H

#include <zimage/zianalysis.h>
#include <zimage/ziautoscan.h>
#include <zimage/zibase.h>
#include <zimage/zicolor.h>
#include <zimage/ziconvert.h>
#include <zimage/zigeom.h>
#include <zimage/ziimage.h>
#include <zimage/zisegment.h>
#include <zimage/zistream.h>
#include <zimage/zitone.h>

#endif
