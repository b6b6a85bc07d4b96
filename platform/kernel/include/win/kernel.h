// The kernel services of the platform layer, all at once.
#ifndef WIN_KERNEL_H
#define WIN_KERNEL_H

#include <win/codepage.h>
#include <win/error.h>
#include <win/file.h>
#include <win/files.h>
#include <win/folders.h>
#include <win/handlefile.h>
#include <win/handles.h>
#include <win/language.h>
#include <win/memory.h>
#include <win/module.h>
#include <win/pointers.h>
#include <win/profile.h>
#include <win/resource.h>
#include <win/strings.h>
#include <win/system.h>
#include <win/types.h>

#endif
