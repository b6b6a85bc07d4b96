// The window layer, all at once: windows, messages, timers, update regions.
#ifndef WIN_USER_H
#define WIN_USER_H

#include <win/message.h>
#include <win/timer.h>
#include <win/types.h>
#include <win/update.h>
#include <win/window.h>

#endif
