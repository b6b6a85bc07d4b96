// Page analysis, clean-up and segment workers: what tests may count.
#pragma once

#include <cstdint>

#include "ziimage.h"

// Calls of the library's analyses made by the workers on this thread
// since it started (tests take differences).
struct ZiAnalysisCalls {
    long copies = 0;         // analysis copies made
    long textLineMarks = 0;  // text-line markings
    long skewDetections = 0; // skew detector passes
    long pageCorners = 0;    // page-corner searches
    long contentAreas = 0;   // content-area searches
    long orientations = 0;   // orientation and landscape tests
    long pepperWindows = 0;  // windows of pepper removal on tall pages
};
extern thread_local ZiAnalysisCalls gZiAnalysisCalls;
