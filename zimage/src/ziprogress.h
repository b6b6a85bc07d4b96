// Progress reporting and cancellation. One instance of the process (the
// last one given to ZI_SetProgressFunc) receives every report; a stop
// answer is kept as -991 by the instance whose export is running.
#pragma once

#include "ziinstance.h"

// The running instance is the owner of what an export's first handle
// names, for the length of the export. Answers the one it replaces.
ZI_Handle ZiEnterRunning(ZI_Handle instance);
void ZiLeaveRunning(ZI_Handle previous);

// One report: nothing when there is no live progress instance with a
// callback, or when the clock shows the same whole second as the last
// report and less than 333 ms from it; otherwise the callback learns the
// running instance's operation. With keepStop a stop answer is kept as
// -991 by the running instance. Answers the callback's answer (0 when not
// called).
int32_t ZiProgressReport(bool keepStop);

// The report of colour matching: code 29, without the throttle; a stop
// answer is kept as -991 and answered as 1, else 0.
int32_t ZiColorMatchProgress();

// The operation reported for a stage of a running autoscan session.
ZI_Operation ZiStageOperation(int32_t stage);
