/* MKP32, the annotation toolkit: a layer of drawn objects over a host
   window, reached through the MKP_ functions.

   Results. Every function answers an MKP_error_code: 0 success, a negative
   code below for failure, or (where it makes something) a positive handle
   or an object id. The text of code c is string 14501 - c of the library.
   Functions check their arguments in a fixed order and answer the first
   failure; a refused call changes nothing and writes no out-value.

   Coordinates. Objects keep logical units (0 to 32767 on each axis). The
   functions take points on the host window in its client pixels and add
   the view's scroll origin; creation blocks and descriptions are in device
   pixels without the scroll origin.

   Annotation handles are positive 32-bit values; a destroyed or made-up
   handle is refused with MKP_ERR_INVALID_HANDLE. One thread: the thread
   that owns the host window. For C (C11) and C++. */
#ifndef MARKUP_MKP_H
#define MARKUP_MKP_H

#include <stddef.h>
#include <stdint.h>
#include <win/types.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t MKP_annotation_handle;
typedef int32_t MKP_error_code;

/* ---- Result codes ---- */
#define MKP_SUCCESS 0
#define MKP_ERR_OUT_OF_MEMORY (-1)
#define MKP_ERR_INVALID_HANDLE (-2)
#define MKP_ERR_OBJECT_CODE_INVALID (-3)
#define MKP_ERR_POINTER_INVALID (-4)
#define MKP_ERR_NO_MATCH (-5)
#define MKP_ERR_INTERRUPTED (-6)
#define MKP_ERR_ALREADY_SELECTED (-7)
#define MKP_ERR_NO_SELECTION (-8)
#define MKP_ERR_INVALID_ACTION (-9)
#define MKP_ERR_STACK_EMPTY (-10)
#define MKP_ERR_INVALID_WINDOW (-11)
#define MKP_ERR_FILE_CREATION (-12)
#define MKP_ERR_FILE_OPEN (-13)
#define MKP_ERR_FILE_READ (-14)
#define MKP_ERR_FILE_WRITE (-15)
#define MKP_ERR_FILE_INVALID (-16)
#define MKP_ERR_CLIPBOARD_UNAVAILABLE (-17)
#define MKP_ERR_CLIPBOARD_EMPTY (-18)
#define MKP_ERR_CLIPBOARD_CORRUPTED (-19)
#define MKP_ERR_METAFILE_CREATION (-20)
#define MKP_ERR_DC_INVALID (-21)
#define MKP_ERR_HOST_WINDOW_INVALID (-22)
#define MKP_ERR_DIB_INVALID (-23)
#define MKP_ERR_DDB_INVALID (-24)
#define MKP_ERR_FONT_INVALID (-25)
#define MKP_ERR_PAINT_MODE_INVALID (-26)
#define MKP_ERR_STATE_INVALID (-27)
#define MKP_ERR_LINE_STYLE_INVALID (-28)
#define MKP_ERR_PATTERN_INVALID (-29)
#define MKP_ERR_FUNCTION_INVALID (-30)
#define MKP_ERR_FILE_HANDLE_INVALID (-31)
#define MKP_ERR_OBJECT_ID_INVALID (-32)
#define MKP_ERR_ACTIVATION_FAILED (-33)
#define MKP_ERR_NO_OBJECT_TRIGGER (-34)
#define MKP_ERR_ATTRIBUTE_UNUSED (-35)
#define MKP_ERR_BLOCK_TOO_SMALL (-36)
#define MKP_ERR_OBJECT_CODE_RESERVED (-37)
#define MKP_ERR_OBJECT_PREVIOUSLY_DEFINED (-38)
#define MKP_ERR_CREATION_ABORTED (-39)
#define MKP_ERR_ARROW_TYPE_INVALID (-40)
#define MKP_ERR_DIB_OR_DDB_UNDEFINED (-42)
#define MKP_ERR_BIT_DEPTH_INVALID (-43)
#define MKP_ERR_SHAPE_TYPE_INVALID (-44)
#define MKP_ERR_INVALID_VALUE (-45)
/* An object's own edit dialog reported failure (no text). */
#define MKP_ERR_EDIT_FAILED (-1000)

/* The string number of a result code's text. */
#define MKP_ERROR_TEXT_ID(code) (14501 - (code))

/* ---- Object codes (MKP_object_code) ----
   1 to 15 the built-in types; codes from 4097 up are user-defined and valid
   once registered; 0 and 16 to 4096 name no type. */
typedef uint16_t MKP_object_code;
#define MKP_OBJECT_LINE 1
#define MKP_OBJECT_TEXT 2
#define MKP_OBJECT_ARROW 3
#define MKP_OBJECT_RECTANGLE 4
#define MKP_OBJECT_ELLIPSE 5
#define MKP_OBJECT_STICKY_NOTE 6
#define MKP_OBJECT_POLYGON 7
#define MKP_OBJECT_POLYLINE 8
#define MKP_OBJECT_FREEHAND 9
#define MKP_OBJECT_HIGHLIGHTER 10
#define MKP_OBJECT_REDACTION 11
#define MKP_OBJECT_STAMP 12
#define MKP_OBJECT_HOT_SPOT 13
#define MKP_OBJECT_BUTTON 14
#define MKP_OBJECT_SOUND 15
#define MKP_OBJECT_USER_FIRST 4097
/* The string numbers of the type names: 100 + code for 1 to 15, 100 for an
   unknown code, 116 for a user-defined type. */
#define MKP_TYPE_NAME_INVALID 100
#define MKP_TYPE_NAME_USER 116

/* ---- Attribute codes (MKP_attribute_code) ---- */
typedef uint16_t MKP_attribute_code;
#define MKP_ATTRIBUTE_FOREGROUND 1       /* COLORREF */
#define MKP_ATTRIBUTE_BACKGROUND 2       /* COLORREF */
#define MKP_ATTRIBUTE_LINE_THICKNESS 3   /* logical units */
#define MKP_ATTRIBUTE_LINE_STYLE 4       /* 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot */
#define MKP_ATTRIBUTE_PAINT_MODE 5       /* 1 transparent, 2 opaque, 4 tinted */
#define MKP_ATTRIBUTE_PATTERN 6          /* 0 to 5 the hatches, 6 solid */
#define MKP_ATTRIBUTE_BITMAP 7           /* HBITMAP */
#define MKP_ATTRIBUTE_FONT 8             /* set: HFONT; get: a LOGFONTA */
#define MKP_ATTRIBUTE_TEXT 9             /* set: the text; get: its address */
#define MKP_ATTRIBUTE_ARROW_HEAD_TYPE 10 /* 0 pointer, 1 solid, 2 open, 3 pointer solid */
#define MKP_ATTRIBUTE_ARROW_HEAD_SIZE 11 /* physical units */

#define MKP_PAINT_TRANSPARENT 1
#define MKP_PAINT_OPAQUE 2
#define MKP_PAINT_TINTED 4
#define MKP_PATTERN_SOLID 6

/* ---- Creation blocks and descriptions (MKP_indirect_block) ----
   Packed, little-endian, device units without the scroll origin. The size
   field counts the whole block.
   - codes 1 to 6, 10 to 14: MKP_indirect_block, 22 bytes: two corners or end
     points (Hot Spot, Button: x2 = x1 + width, y2 = y1 + height); code 11
     for creation only;
   - codes 7 to 9: MKP_indirect_points, 10 + 8 x count bytes;
   - code 15: MKP_indirect_position, 14 bytes;
   - a user-defined code: the object's record itself. */
#pragma pack(push, 1)
typedef struct MKP_indirect_block {
    uint32_t size;
    uint16_t code;
    int32_t x1, y1, x2, y2;
} MKP_indirect_block;
typedef struct MKP_indirect_points {
    uint32_t size;
    uint16_t code;
    int32_t count;
    int32_t points[1][2]; /* count points (x, y) */
} MKP_indirect_points;
typedef struct MKP_indirect_position {
    uint32_t size;
    uint16_t code;
    int32_t x, y;
} MKP_indirect_position;

/* ---- Notification ----
   MKP_NOTIFY is sent to the host window: wParam the event, lParam the
   address of an MKP_notify_record (10 bytes, packed). */
typedef struct MKP_notify_record {
    uint32_t annotation;
    uint16_t code;
    uint32_t id;
} MKP_notify_record;
#pragma pack(pop)

#define MKP_NOTIFY 0x3ADB
#define MKP_NOTIFY_CREATE 1
#define MKP_NOTIFY_DELETE 2
#define MKP_NOTIFY_UNDELETE 3
#define MKP_NOTIFY_ACTIVATE 4
#define MKP_NOTIFY_ENTER 5
#define MKP_NOTIFY_LEAVE 6
#define MKP_NOTIFY_BUTTON_DOWN 7
#define MKP_NOTIFY_BUTTON_DOUBLE_CLICK 8
#define MKP_NOTIFY_BUTTON_UP 9
#define MKP_NOTIFY_REDACT_BEGIN 10
#define MKP_NOTIFY_REDACT_END 11

/* ---- User-defined object types ----
   A type registered with MKP_annotation_user_object_add: its code (4097 or
   more), the toolbox button's bitmaps and the callbacks that stand in for the
   type's operations, each optional. Callbacks get the object's id and record
   (its first 14 bytes the common header: u32 length, u16 code, u16 lock, u32
   tag, u8 ready, u8 reserved) and device units. create answers 0 to abort,
   else sets *record to a record of its own, which the library copies. */
typedef int32_t (*MKP_user_create_fn)(MKP_annotation_handle annotation, WIN_TYPE(HWND) host,
                                      uint16_t code, const void** record, WIN_TYPE(POINT) device);
typedef void (*MKP_user_paint_fn)(MKP_annotation_handle annotation, WIN_TYPE(HDC) dc, uint32_t id,
                                  void* record);
typedef int32_t (*MKP_user_hit_test_fn)(MKP_annotation_handle annotation, uint32_t id, void* record,
                                        WIN_TYPE(POINT) device);
/* The rectangle holds the caller's rectangle in device units on entry; the
   callback leaves the bounds in it. */
typedef void (*MKP_user_bounds_get_fn)(MKP_annotation_handle annotation, uint32_t id, void* record,
                                       WIN_TYPE(RECT)* device);
typedef void (*MKP_user_move_fn)(MKP_annotation_handle annotation, uint32_t id, void* record,
                                 WIN_TYPE(POINT) offset);
typedef void (*MKP_user_resize_fn)(MKP_annotation_handle annotation, uint32_t id, void* record,
                                   const WIN_TYPE(RECT)* device);
typedef void (*MKP_user_rotate_fn)(MKP_annotation_handle annotation, uint32_t id, void* record,
                                   double degrees, WIN_TYPE(POINT) pivot);
typedef void (*MKP_user_mirror_fn)(MKP_annotation_handle annotation, uint32_t id, void* record,
                                   int32_t x);
typedef void (*MKP_user_flip_fn)(MKP_annotation_handle annotation, uint32_t id, void* record,
                                 int32_t y);
/* Non-zero when the type has the attribute (values are pointer-sized). */
typedef int32_t (*MKP_user_attribute_set_fn)(MKP_annotation_handle annotation, uint32_t id,
                                             void* record, uint16_t attribute, uintptr_t value);
typedef int32_t (*MKP_user_attribute_get_fn)(MKP_annotation_handle annotation, uint32_t id,
                                             void* record, uint16_t attribute, uintptr_t* value);

typedef struct MKP_user_object_type {
    uint16_t code;
    WIN_TYPE(HBITMAP) raised_bitmap; /* 0: a button is kept but not drawn */
    WIN_TYPE(HBITMAP) pressed_bitmap;
    MKP_user_create_fn create;
    MKP_user_paint_fn paint;
    MKP_user_hit_test_fn hit_test;
    MKP_user_bounds_get_fn bounds_get;
    MKP_user_move_fn move;
    MKP_user_resize_fn resize;
    MKP_user_rotate_fn rotate;
    MKP_user_mirror_fn mirror;
    MKP_user_flip_fn flip;
    MKP_user_attribute_set_fn attribute_set;
    MKP_user_attribute_get_fn attribute_get;
} MKP_user_object_type;

/* The enumeration callback: 0 stops the walk. */
typedef int32_t (*MKP_enumerate_fn)(MKP_annotation_handle annotation, uint32_t id, uint16_t code,
                                    uintptr_t user);

/* The private-data callback of the annotation file: called with the open
   file (an HFILE) positioned after the annotation's data; its result is not
   used. */
typedef void (*MKP_file_fn)(int32_t file, uint32_t user);

/* ---- The library ---- */

/* Writes 1, 0 and 93; a bad later pointer answers -4 after the earlier
   values were written. */
MKP_error_code MKP_dll_version(uint32_t* major, uint32_t* minor, uint32_t* build);
/* Stores the process-wide favour-speed flag; always 0. */
MKP_error_code MKP_dll_favor_speed(int32_t flag);

/* ---- Annotations ---- */

/* A new annotation, or -1. The caller destroys it. */
MKP_error_code MKP_annotation_create(void);
MKP_error_code MKP_annotation_destroy(MKP_annotation_handle annotation);
/* The annotation file. save_fd writes at the file's position (0, -15, -31;
   without a callback the file is left after the header); save writes a
   temporary file beside the name and renames it over the name (0, -12,
   -15); open_fd reads at the file's position and open by name (-13 when it
   cannot be opened): a new handle, or -1, -3, -14, -16, -31. A callback,
   when given, is called with the file after the annotation's data. */
MKP_error_code MKP_annotation_save_fd(MKP_annotation_handle annotation, int32_t file,
                                      MKP_file_fn callback, uint32_t user);
MKP_error_code MKP_annotation_save(MKP_annotation_handle annotation, const char* name,
                                   MKP_file_fn callback, uint32_t user);
MKP_error_code MKP_annotation_open_fd(int32_t file, MKP_file_fn callback, uint32_t user);
MKP_error_code MKP_annotation_open(const char* name, MKP_file_fn callback, uint32_t user);
/* The private clipboard format "Calvisto Markpen Toolkit". Delete and cut
   record undo and send MKP_NOTIFY_DELETE; with nothing selected they do
   nothing. Copy: 0, -1, -17. Paste: 0, -1, -17, -18 (nothing to paste),
   -19 (a block not ours or that does not fit its size: nothing pasted);
   the pasted objects become the selection. */
MKP_error_code MKP_object_delete_selected(MKP_annotation_handle annotation, WIN_TYPE(HWND) host);
MKP_error_code MKP_object_delete(MKP_annotation_handle annotation, WIN_TYPE(HWND) host,
                                 uint32_t id);
MKP_error_code MKP_object_copy_selected(MKP_annotation_handle annotation);
MKP_error_code MKP_object_copy(MKP_annotation_handle annotation, uint32_t id);
MKP_error_code MKP_object_cut_selected(MKP_annotation_handle annotation, WIN_TYPE(HWND) host);
MKP_error_code MKP_object_cut(MKP_annotation_handle annotation, WIN_TYPE(HWND) host, uint32_t id);
MKP_error_code MKP_annotation_paste(MKP_annotation_handle annotation, WIN_TYPE(HWND) host);
MKP_error_code MKP_annotation_paste_available(MKP_annotation_handle annotation,
                                              uint32_t* available);
/* The page size in physical pixels (default 1700 x 2200); a width or height
   below 1 is refused with -45. */
MKP_error_code MKP_annotation_physical_size(MKP_annotation_handle annotation, WIN_TYPE(SIZE)* size);
/* The displayed page size in device pixels; a negative width clears it, a
   width of 0 or a height below 1 with a width set is refused with -45. */
MKP_error_code MKP_annotation_virtual_size(MKP_annotation_handle annotation, WIN_TYPE(SIZE)* size);
/* Places the page's top-left corner at a client point of the host. */
MKP_error_code MKP_annotation_origin_set(MKP_annotation_handle annotation, WIN_TYPE(HWND) host,
                                         WIN_TYPE(POINT)* point);
/* Reads the scroll origin again from the host's scroll bars. */
MKP_error_code MKP_annotation_scroll_resync(MKP_annotation_handle annotation, WIN_TYPE(HWND) host);
/* Run mode 2 when the flag is set, else 1; every object is repainted. */
MKP_error_code MKP_annotation_simulated_run_mode_set(MKP_annotation_handle annotation,
                                                     WIN_TYPE(HWND) host, int32_t run);
/* Calls back for every object, topmost first, until the callback answers 0;
   -5 for an empty annotation, -30 without a callback. */
MKP_error_code MKP_annotation_enumerate(MKP_annotation_handle annotation, MKP_enumerate_fn callback,
                                        uintptr_t user);
/* Registers a user-defined type: -37 for a code below 4097, -38 for one
   registered already, -30 for a callback that is not code. */
MKP_error_code MKP_annotation_user_object_add(MKP_annotation_handle annotation,
                                              const MKP_user_object_type* type);
/* The background image for merging: a packed DIB by global handle (kind 1)
   or by address (kind 2), or a bitmap (kind 4). */
MKP_error_code MKP_annotation_DIB_handle_set(MKP_annotation_handle annotation,
                                             WIN_TYPE(HGLOBAL) dib);
MKP_error_code MKP_annotation_DIB_pointer_set(MKP_annotation_handle annotation, const void* dib);
MKP_error_code MKP_annotation_DDB_set(MKP_annotation_handle annotation, WIN_TYPE(HBITMAP) bitmap);
/* Paints every object into the background image at page resolution: 0;
   -42 without a background image; -23 for a DIB that cannot be drawn on or
   that exceeds its global block; -24 for a DDB that is not a bitmap; -1. */
MKP_error_code MKP_annotation_merge(MKP_annotation_handle annotation);
/* The page as a Windows metafile, in a file (0, -20) or as a CF_METAFILEPICT
   picture on the clipboard (0, -1, -17, -20); no selection frames. */
MKP_error_code MKP_annotation_save_WMF(MKP_annotation_handle annotation, const char* name);
MKP_error_code MKP_annotation_copy_WMF(MKP_annotation_handle annotation);
/* Arrow-head size (physical units) and type (0 to 3) of new Arrows. */
MKP_error_code MKP_annotation_arrow_set(MKP_annotation_handle annotation, uint16_t size,
                                        uint16_t type);
/* Shape of new Buttons: 0 square, 1 round. */
MKP_error_code MKP_annotation_shape_set(MKP_annotation_handle annotation, uint16_t shape);
/* Whether the toolbox returns to its select tool after a creation (0) or not (1). */
MKP_error_code MKP_annotation_automated_toolbox_behavior_set(MKP_annotation_handle annotation,
                                                             uint16_t behavior);
MKP_error_code MKP_annotation_automated_menu_enable(MKP_annotation_handle annotation,
                                                    WIN_TYPE(HWND) host, int32_t enable);
MKP_error_code MKP_annotation_control_update_set(MKP_annotation_handle annotation, uint32_t flag);
MKP_error_code MKP_annotation_DPI_set(MKP_annotation_handle annotation, int32_t dpi);
/* The lock (layer) number of new objects; when not 0, only objects of that
   lock are hit. */
MKP_error_code MKP_annotation_lock_set(MKP_annotation_handle annotation, uint16_t lock);
MKP_error_code MKP_annotation_lock_get(MKP_annotation_handle annotation, uint16_t* lock);
/* Hidden locks are neither painted nor hit. */
MKP_error_code MKP_annotation_lock_hide(MKP_annotation_handle annotation, uint16_t lock);
MKP_error_code MKP_annotation_lock_show(MKP_annotation_handle annotation, uint16_t lock);
MKP_error_code MKP_annotation_lock_hidden(MKP_annotation_handle annotation, uint16_t lock,
                                          uint32_t* hidden);

/* Paints every object and the selection's frames on a DC of the host, clipped
   to the paint rectangle of the PAINTSTRUCT (a win::PAINTSTRUCT) unless the
   engine is repainting after a change of its own. */
MKP_error_code MKP_annotation_paint(MKP_annotation_handle annotation, WIN_TYPE(HWND) host,
                                    void* paint);
/* The whole annotation mirrored about x = 16383, flipped about y = 16383, or
   rotated by degrees about the middle of the logical space and put back
   around the page centre. */
MKP_error_code MKP_annotation_mirror(MKP_annotation_handle annotation, WIN_TYPE(HWND) host);
MKP_error_code MKP_annotation_flip(MKP_annotation_handle annotation, WIN_TYPE(HWND) host);
MKP_error_code MKP_annotation_rotate(MKP_annotation_handle annotation, WIN_TYPE(HWND) host,
                                     double degrees);
/* Takes back the newest group of changes; -10 when there is none. */
MKP_error_code MKP_annotation_undo(MKP_annotation_handle annotation, WIN_TYPE(HWND) host);
/* The number of undo records kept (low 16 bits; default 1000). */
MKP_error_code MKP_annotation_undo_buffer_set(MKP_annotation_handle annotation, uint32_t limit);
MKP_error_code MKP_annotation_undo_count_get(MKP_annotation_handle annotation, uint16_t* count);
MKP_error_code MKP_annotation_select_count_get(MKP_annotation_handle annotation, uint16_t* count);
/* Deselects everything; -8 when nothing is selected. */
MKP_error_code MKP_annotation_deselect(MKP_annotation_handle annotation, WIN_TYPE(HWND) host);
/* What lies at a client point: 0 to 7 a handle of a selected object's frame,
   10 an end point of a selected line, 8 an object, 9 nothing. */
MKP_error_code MKP_annotation_cursor_get(MKP_annotation_handle annotation, WIN_TYPE(HWND) host,
                                         WIN_TYPE(POINT)* point, uint16_t* kind);

/* Prints every object into a DC (a printer's, or any other): the source
   rectangle of the view's display size (default: all of it) lands in the
   rectangle of the size (default: the device's page) at the position
   (default: 0, 0), device units of the DC. -21 for a DC of 0 or -1. */
MKP_error_code MKP_annotation_print(MKP_annotation_handle annotation, WIN_TYPE(HDC) dc,
                                    WIN_TYPE(POINT)* position, WIN_TYPE(SIZE)* size,
                                    WIN_TYPE(RECT)* source);

/* ---- The automated mode ----
   Mode 0 none, 1 edit (the toolbox's tool, selection, moves, resizes, the
   context menu), 2 run (buttons and sounds activate; Enter, Leave and button
   notifications), 3 paint only, 4 paint only without hot spots; -26 for a
   mode above 4. The host window is subclassed while an annotation is
   automated on it. */
MKP_error_code MKP_annotation_automate(MKP_annotation_handle annotation, WIN_TYPE(HWND) host,
                                       uint16_t mode);
/* The edit mode's context menu: 0, or -22 (*menu 0) when there is none. */
MKP_error_code MKP_annotation_automated_menu_get(MKP_annotation_handle annotation,
                                                 WIN_TYPE(HWND) host, WIN_TYPE(HMENU)* menu);
/* The code the edit mode creates next: 0, or -22 (*code 0) while the select
   tool is current; setting code 0 chooses the select tool. */
MKP_error_code MKP_annotation_automated_object_get(MKP_annotation_handle annotation,
                                                   WIN_TYPE(HWND) host, uint16_t* code);
MKP_error_code MKP_annotation_automated_object_set(MKP_annotation_handle annotation,
                                                   WIN_TYPE(HWND) host, uint16_t code);
/* Shows (in edit mode) or hides the toolbox, at a screen point when given. */
MKP_error_code MKP_annotation_automated_toolbox(MKP_annotation_handle annotation,
                                                WIN_TYPE(HWND) host, int32_t show,
                                                WIN_TYPE(POINT)* screen);
/* The toolbox window: 0, or -22 (*window 0) before it was first shown. */
MKP_error_code MKP_annotation_automated_toolbox_get(MKP_annotation_handle annotation,
                                                    WIN_TYPE(HWND)* window);
/* Shows or hides the toolbox button of a code: 0, or -22 without a toolbox. */
MKP_error_code MKP_annotation_automated_toolbox_object_enable(MKP_annotation_handle annotation,
                                                              uint16_t code, int32_t enable);

/* ---- Objects ---- */

/* Creates an object from a creation block (a new id, or the id given,
   replacing the object that has it); the id or an error. */
MKP_error_code MKP_object_create_indirect(MKP_annotation_handle annotation, const void* block);
MKP_error_code MKP_object_create_indirect_id(MKP_annotation_handle annotation, uint32_t id,
                                             const void* block);
/* The size of an object's description, and the description itself into a
   block whose size field the caller has set (-36 when it is too small). */
MKP_error_code MKP_object_desc_size(MKP_annotation_handle annotation, uint32_t id, uint32_t* size);
MKP_error_code MKP_object_desc_get(MKP_annotation_handle annotation, uint32_t id, void* block);
/* The topmost object at a client point of the host, or -5. */
MKP_error_code MKP_object_get(MKP_annotation_handle annotation, WIN_TYPE(HWND) host,
                              WIN_TYPE(POINT)* point);
MKP_error_code MKP_object_type_get(MKP_annotation_handle annotation, uint32_t id, uint16_t* code);
/* Runs the activation of a Button or Sound (-34 for other objects): 0, or
   -33 when it reports no activation (a Button released off it, a Sound
   that could not play). By id, or at a client point of the host. */
MKP_error_code MKP_object_activate(MKP_annotation_handle annotation, WIN_TYPE(HWND) host,
                                   uint32_t id);
MKP_error_code MKP_object_activate_point(MKP_annotation_handle annotation, WIN_TYPE(HWND) host,
                                         WIN_TYPE(POINT)* point);
MKP_error_code MKP_object_lock_set(MKP_annotation_handle annotation, uint32_t id, uint16_t lock);
MKP_error_code MKP_object_lock_get(MKP_annotation_handle annotation, uint32_t id, uint16_t* lock);
MKP_error_code MKP_object_tag_set(MKP_annotation_handle annotation, uint32_t id, uint32_t tag);
MKP_error_code MKP_object_tag_get(MKP_annotation_handle annotation, uint32_t id, uint32_t* tag);

/* Creates an object of the code by dragging on the host from a client point:
   its id; 0 for a Redaction (burnt in, nothing stored); -27 when a creation
   of the type is running already. */
MKP_error_code MKP_object_create(MKP_annotation_handle annotation, WIN_TYPE(HWND) host,
                                 uint16_t code, WIN_TYPE(POINT)* point);
/* Selection by a click at a client point (Shift adds or takes out): the id,
   or -5; by a rubber band dragged from the point: 0 or -5; by a client
   rectangle that holds the objects' bounds: 0 or -5. */
MKP_error_code MKP_object_select_single(MKP_annotation_handle annotation, WIN_TYPE(HWND) host,
                                        WIN_TYPE(POINT)* point);
MKP_error_code MKP_object_select_multiple(MKP_annotation_handle annotation, WIN_TYPE(HWND) host,
                                          WIN_TYPE(POINT)* point);
MKP_error_code MKP_object_select_rect(MKP_annotation_handle annotation, WIN_TYPE(HWND) host,
                                      WIN_TYPE(RECT)* rect);
MKP_error_code MKP_object_selected(MKP_annotation_handle annotation, uint32_t id,
                                   uint32_t* selected);
/* -8 when the object is not selected. */
MKP_error_code MKP_object_deselect(MKP_annotation_handle annotation, WIN_TYPE(HWND) host,
                                   uint32_t id);
/* The selected objects to the top or the bottom of the drawing order. */
MKP_error_code MKP_object_bring_to_front(MKP_annotation_handle annotation, WIN_TYPE(HWND) host);
MKP_error_code MKP_object_send_to_back(MKP_annotation_handle annotation, WIN_TYPE(HWND) host);
/* Moves one object by a device offset; drags the selection from a client
   point (-5 nothing there or cancelled, -8 the object there is not
   selected). */
MKP_error_code MKP_object_move(MKP_annotation_handle annotation, WIN_TYPE(HWND) host, uint32_t id,
                               WIN_TYPE(POINT)* offset);
MKP_error_code MKP_object_move_selected(MKP_annotation_handle annotation, WIN_TYPE(HWND) host,
                                        WIN_TYPE(POINT)* point);
/* Gives one object's bounds a device width and height, keeping their
   top-left corner; drags the selection handle at a client point (-5 none
   there or cancelled). */
MKP_error_code MKP_object_resize(MKP_annotation_handle annotation, WIN_TYPE(HWND) host, uint32_t id,
                                 WIN_TYPE(SIZE)* size);
MKP_error_code MKP_object_resize_point(MKP_annotation_handle annotation, WIN_TYPE(HWND) host,
                                       WIN_TYPE(POINT)* point);
/* Rotation by degrees about the centre of the object's or the selection's
   bounds; mirror and flip about the middle of those bounds. */
MKP_error_code MKP_object_rotate(MKP_annotation_handle annotation, WIN_TYPE(HWND) host,
                                 uint32_t id, double degrees);
MKP_error_code MKP_object_rotate_selected(MKP_annotation_handle annotation, WIN_TYPE(HWND) host,
                                          double degrees);
MKP_error_code MKP_object_mirror(MKP_annotation_handle annotation, WIN_TYPE(HWND) host,
                                 uint32_t id);
MKP_error_code MKP_object_mirror_selected(MKP_annotation_handle annotation, WIN_TYPE(HWND) host);
MKP_error_code MKP_object_flip(MKP_annotation_handle annotation, WIN_TYPE(HWND) host, uint32_t id);
MKP_error_code MKP_object_flip_selected(MKP_annotation_handle annotation, WIN_TYPE(HWND) host);
/* The top-left corner and the size of an object's bounds without its line
   thickness, device units without the scroll origin; -5 when it has none. */
MKP_error_code MKP_object_position_get(MKP_annotation_handle annotation, WIN_TYPE(HWND) host,
                                       uint32_t id, WIN_TYPE(POINT)* position);
MKP_error_code MKP_object_size_get(MKP_annotation_handle annotation, WIN_TYPE(HWND) host,
                                   uint32_t id, WIN_TYPE(SIZE)* size);

/* ---- Attributes ----
   _set_next: the value objects created next take. _set_selected: every
   selected object (-5 when none is). _set: one object (its area repainted;
   -35 when its type has no such attribute). _get: one
   object's value (-35 likewise). Thicknesses are device pixels. */
MKP_error_code MKP_object_foreground_set_next(MKP_annotation_handle annotation,
                                              WIN_TYPE(COLORREF) colour);
MKP_error_code MKP_object_foreground_set(MKP_annotation_handle annotation, WIN_TYPE(HWND) host,
                                         uint32_t id, WIN_TYPE(COLORREF) colour);
MKP_error_code MKP_object_foreground_set_selected(MKP_annotation_handle annotation,
    WIN_TYPE(HWND) host, WIN_TYPE(COLORREF) colour);
MKP_error_code MKP_object_foreground_get(MKP_annotation_handle annotation, uint32_t id,
                                         WIN_TYPE(COLORREF)* colour);
MKP_error_code MKP_object_background_set_next(MKP_annotation_handle annotation,
                                              WIN_TYPE(COLORREF) colour);
MKP_error_code MKP_object_background_set(MKP_annotation_handle annotation, WIN_TYPE(HWND) host,
                                         uint32_t id, WIN_TYPE(COLORREF) colour);
MKP_error_code MKP_object_background_set_selected(MKP_annotation_handle annotation,
    WIN_TYPE(HWND) host, WIN_TYPE(COLORREF) colour);
MKP_error_code MKP_object_background_get(MKP_annotation_handle annotation, uint32_t id,
                                         WIN_TYPE(COLORREF)* colour);
MKP_error_code MKP_object_line_thickness_set_next(MKP_annotation_handle annotation,
                                                  uint16_t thickness);
MKP_error_code MKP_object_line_thickness_set(MKP_annotation_handle annotation, WIN_TYPE(HWND) host,
                                             uint32_t id, uint16_t thickness);
MKP_error_code MKP_object_line_thickness_set_selected(MKP_annotation_handle annotation,
    WIN_TYPE(HWND) host, uint16_t thickness);
MKP_error_code MKP_object_line_thickness_get(MKP_annotation_handle annotation, uint32_t id,
                                             uint16_t* thickness);
/* Styles 0 to 4, else -28. */
MKP_error_code MKP_object_line_style_set_next(MKP_annotation_handle annotation, uint16_t style);
MKP_error_code MKP_object_line_style_set(MKP_annotation_handle annotation, WIN_TYPE(HWND) host,
                                         uint32_t id, uint16_t style);
MKP_error_code MKP_object_line_style_set_selected(MKP_annotation_handle annotation,
    WIN_TYPE(HWND) host, uint16_t style);
MKP_error_code MKP_object_line_style_get(MKP_annotation_handle annotation, uint32_t id,
                                         uint16_t* style);
/* Paint modes: bits 1, 2 and 4, else -26. */
MKP_error_code MKP_object_mode_set_next(MKP_annotation_handle annotation, uint16_t mode);
MKP_error_code MKP_object_mode_set(MKP_annotation_handle annotation, WIN_TYPE(HWND) host,
                                   uint32_t id, uint16_t mode);
MKP_error_code MKP_object_mode_set_selected(MKP_annotation_handle annotation,
    WIN_TYPE(HWND) host, uint16_t mode);
MKP_error_code MKP_object_mode_get(MKP_annotation_handle annotation, uint32_t id, uint16_t* mode);
/* Patterns 0 to 6, else -29. */
MKP_error_code MKP_object_pattern_set_next(MKP_annotation_handle annotation, uint16_t pattern);
MKP_error_code MKP_object_pattern_set(MKP_annotation_handle annotation, WIN_TYPE(HWND) host,
                                      uint32_t id, uint16_t pattern);
MKP_error_code MKP_object_pattern_set_selected(MKP_annotation_handle annotation,
    WIN_TYPE(HWND) host, uint16_t pattern);
MKP_error_code MKP_object_pattern_get(MKP_annotation_handle annotation, uint32_t id,
                                      uint16_t* pattern);
/* The next bitmap goes into the annotation's resources, which then own it. */
MKP_error_code MKP_object_bitmap_set_next(MKP_annotation_handle annotation,
                                          WIN_TYPE(HBITMAP) bitmap);
MKP_error_code MKP_object_bitmap_set(MKP_annotation_handle annotation, WIN_TYPE(HWND) host,
                                     uint32_t id, WIN_TYPE(HBITMAP) bitmap);
MKP_error_code MKP_object_bitmap_set_selected(MKP_annotation_handle annotation,
    WIN_TYPE(HWND) host, WIN_TYPE(HBITMAP) bitmap);
MKP_error_code MKP_object_bitmap_get(MKP_annotation_handle annotation, uint32_t id,
                                     WIN_TYPE(HBITMAP)* bitmap);
/* A null font, or a handle that is no font, is refused with -25. */
MKP_error_code MKP_object_font_set_next(MKP_annotation_handle annotation, WIN_TYPE(HFONT) font);
MKP_error_code MKP_object_font_set(MKP_annotation_handle annotation, WIN_TYPE(HWND) host,
                                   uint32_t id, WIN_TYPE(HFONT) font);
MKP_error_code MKP_object_font_set_selected(MKP_annotation_handle annotation,
    WIN_TYPE(HWND) host, WIN_TYPE(HFONT) font);
/* Fills a 60-byte LOGFONTA. */
MKP_error_code MKP_object_font_get(MKP_annotation_handle annotation, uint32_t id, void* logfont);
/* Texts of at most 65535 characters. */
MKP_error_code MKP_object_text_set_next(MKP_annotation_handle annotation, const char* text);
MKP_error_code MKP_object_text_set(MKP_annotation_handle annotation, WIN_TYPE(HWND) host,
                                   uint32_t id, const char* text);
MKP_error_code MKP_object_text_set_selected(MKP_annotation_handle annotation,
    WIN_TYPE(HWND) host, const char* text);
/* The address of the object's own stored text. */
MKP_error_code MKP_object_text_get(MKP_annotation_handle annotation, uint32_t id,
                                   const char** text);
/* Arrow-head size (physical units) and type (0 to 3, else -40). */
MKP_error_code MKP_object_arrow_set_next(MKP_annotation_handle annotation, uint16_t size,
                                         uint16_t type);
MKP_error_code MKP_object_arrow_set(MKP_annotation_handle annotation, WIN_TYPE(HWND) host,
                                    uint32_t id, uint16_t size, uint16_t type);
MKP_error_code MKP_object_arrow_set_selected(MKP_annotation_handle annotation,
    WIN_TYPE(HWND) host, uint16_t size, uint16_t type);
MKP_error_code MKP_object_arrow_get(MKP_annotation_handle annotation, uint32_t id, uint16_t* size,
                                    uint16_t* type);

#ifdef __cplusplus
}
#endif

#endif
