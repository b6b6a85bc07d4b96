// The window layer, all at once: windows, messages, timers, update regions,
// menus, the clipboard, dropped files and message boxes.
#ifndef WIN_USER_H
#define WIN_USER_H

#include <win/clipboard.h>
#include <win/drop.h>
#include <win/menu.h>
#include <win/message.h>
#include <win/msgbox.h>
#include <win/timer.h>
#include <win/types.h>
#include <win/update.h>
#include <win/window.h>

#endif
