// Internal view of the component family.
#pragma once

#include <cstddef>

namespace pxm {

// C-heap allocation of the component family (pools, component records);
// tests replace it to make allocations fail. Blocks go back with std::free.
extern void* (*componentHeapAlloc)(size_t);

}  // namespace pxm
