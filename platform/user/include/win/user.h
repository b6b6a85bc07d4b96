// The window layer, all at once: windows, messages, timers, update regions,
// painting, geometry, state, input, cursors, scroll bars, metrics, menus,
// the clipboard, dropped files and message boxes.
#ifndef WIN_USER_H
#define WIN_USER_H

#include <win/clipboard.h>
#include <win/cursor.h>
#include <win/drop.h>
#include <win/geometry.h>
#include <win/input.h>
#include <win/menu.h>
#include <win/message.h>
#include <win/metrics.h>
#include <win/msgbox.h>
#include <win/paint.h>
#include <win/scrollbar.h>
#include <win/subclass.h>
#include <win/timer.h>
#include <win/types.h>
#include <win/update.h>
#include <win/window.h>
#include <win/winstate.h>

#endif
