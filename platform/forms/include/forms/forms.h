// The forms run time, all at once: the loop, forms, menus, the intrinsic
// controls, picture boxes, the run-time objects and the helpers.
#ifndef FORMS_FORMS_H
#define FORMS_FORMS_H

#include <forms/comctl.h>
#include <forms/commondialog.h>
#include <forms/control.h>
#include <forms/controlarray.h>
#include <forms/controls.h>
#include <forms/ddelink.h>
#include <forms/error.h>
#include <forms/event.h>
#include <forms/form.h>
#include <forms/help.h>
#include <forms/helpers.h>
#include <forms/hosted.h>
#include <forms/loop.h>
#include <forms/menu.h>
#include <forms/picture.h>
#include <forms/picturebox.h>
#include <forms/runtime.h>
#include <forms/subclass.h>
#include <forms/twips.h>

#endif
