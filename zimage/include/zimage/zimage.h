/* The exports of the image module. */
#ifndef ZIMAGE_ZIMAGE_H
#define ZIMAGE_ZIMAGE_H

#include <zimage/zibase.h>
#include <zimage/zicolor.h>
#include <zimage/ziimage.h>
#include <zimage/zistream.h>

#endif
