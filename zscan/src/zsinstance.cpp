// The instance registry and the exports ZS_InitInstance and ZS_EndInstance.
#include "zsinstance.h"

#include <zscan/zscan.h>

#include <cstdint>
#include <new>

#include "zscall.h"
#include "zslog.h"

namespace {

// The registry is a singly linked list of heap records, and the list owns them. ZS_InitInstance
// pushes a record at the head, the lookups walk the list by id, and ZS_EndInstance unlinks and
// deletes. The head and the id counter are plain globals that all these functions share.
ZsInstance* g_head = nullptr;
uint32_t g_lastId = 0;

}  // namespace

ZsInstance* ZsFindInstance(uint32_t id) noexcept {
    for (ZsInstance* i = g_head; i != nullptr; i = i->next) {
        if (i->id == id) return i;
    }
    return nullptr;
}

CScanDriver* ZsSourceOf(uint32_t id) noexcept {
    ZsInstance* instance = ZsFindInstance(id);
    return instance != nullptr ? instance->source.get() : nullptr;
}

extern "C" int ZS_InitInstance(uint32_t userValue, uint32_t* instanceId) {
    ZsLogStart();
    if (instanceId == nullptr) return ZS_BADPARAMETER;
    // Tested before the increment: one more step would wrap the counter to 0 and then issue 1 a
    // second time.
    if (g_lastId == UINT32_MAX) return ZS_ERR_NOMEMORY;  // every id was issued
    auto* instance = new (std::nothrow) ZsInstance;
    if (instance == nullptr) return ZS_ERR_NOMEMORY;
    instance->id = ++g_lastId;
    instance->userValue = userValue;
    instance->next = g_head;
    g_head = instance;
    *instanceId = instance->id;
    return ZS_OK;
}

extern "C" int ZS_EndInstance(uint32_t instanceId) {
    ZsLog(kLogEntry, "ZS_EndInstance");
    // Holds the address of the pointer that leads to the record, so the head is unlinked by the
    // same assignment as a later record.
    ZsInstance** link = &g_head;
    while (*link != nullptr && (*link)->id != instanceId) link = &(*link)->next;
    ZsInstance* instance = *link;
    if (instance == nullptr) return ZS_ERR_UNKNOWNINSTANCE;
    *link = instance->next;
    // The instance goes whatever the source answers.
    if (instance->source) ZsGuard([&]() -> int { return instance->source->DeInitialize(); });
    delete instance;
    return ZS_OK;
}
