/* Progress of the page API: the client function and the task types it is
   told about. */
#ifndef ZPAGE_ZPTASKS_H
#define ZPAGE_ZPTASKS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The client's progress function: (task type, percent 0-100 or -1 when no
   percentage can be given); answers 0 to stop the running operation. */
typedef int32_t (*ZP_PROGRESSFUNC)(int32_t taskType, int32_t percent);

/* Task types. */
enum {
    ZP_TASK_PRINT = 129,
    ZP_TASK_SCAN = 130,
    ZP_TASK_READ_FILE = 131,
    ZP_TASK_SAVE_FILE = 132,
    ZP_TASK_DELETE_PAGE = 133,
    ZP_TASK_ORIENT = 513,
    ZP_TASK_DESKEW = 514,
    ZP_TASK_CROP = 515,
    ZP_TASK_ROTATE = 516,
    ZP_TASK_CLEAR = 517,
    ZP_TASK_INVERT = 518,
    ZP_TASK_SHARPEN = 519,
    ZP_TASK_BLUR = 520,
    ZP_TASK_FIND_SEGMENTS = 521,
    ZP_TASK_SEGMENT = 522,
    ZP_TASK_MOIRE = 523,
    ZP_TASK_ENHANCE = 524,
    ZP_TASK_RESIZE = 525,
    ZP_TASK_MERGE_SEGMENTS = 526,
    ZP_TASK_REMOVE_SHADING = 527,
    ZP_TASK_REMOVE_LINES = 528,
    ZP_TASK_REMOVE_PEPPER = 529,
    ZP_TASK_CONVERT_TYPE = 530,
    ZP_TASK_BRIGHTNESS_CONTRAST = 531,
    ZP_TASK_GAMMA = 532,
    ZP_TASK_AUTOSCAN = 533,
    ZP_TASK_RESOLUTION = 534,
    ZP_TASK_COLOR_CORRECT = 535
};

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
