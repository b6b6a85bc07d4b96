// The window layer, all at once: windows, messages, timers, update regions,
// painting, geometry, state, input, cursors, scroll bars and metrics.
#ifndef WIN_USER_H
#define WIN_USER_H

#include <win/cursor.h>
#include <win/geometry.h>
#include <win/input.h>
#include <win/message.h>
#include <win/metrics.h>
#include <win/paint.h>
#include <win/scrollbar.h>
#include <win/subclass.h>
#include <win/timer.h>
#include <win/types.h>
#include <win/update.h>
#include <win/window.h>
#include <win/winstate.h>

#endif
