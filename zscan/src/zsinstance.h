// The instance registry: one record per ZS_InitInstance, newest first, ids
// from 1 and never reused within the process.
#ifndef ZSCAN_SRC_ZSINSTANCE_H
#define ZSCAN_SRC_ZSINSTANCE_H

#include <cstdint>
#include <memory>

#include "scandrv.h"

struct ZsInstance {
    ZsInstance* next = nullptr;
    uint32_t id = 0;
    std::unique_ptr<CScanDriver> source;
    uint32_t userValue = 0;
};

// The instance of that id, or null.
ZsInstance* ZsFindInstance(uint32_t id) noexcept;
// The open source of the instance of that id, or null when the instance is
// unknown or has none.
CScanDriver* ZsSourceOf(uint32_t id) noexcept;

#endif
