/* The exports of the image module.

   Threads: the module starts no threads and locks nothing but its debug
   trace, so its exports must not run on two threads at once (one call at a
   time in the process, whatever the instance). Its progress function runs
   on the calling thread inside the call that reports; from there it may
   call the module again (such a call leaves the running one its result
   and operation), but must not change or destroy the images or the
   instance the running call works on. */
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
