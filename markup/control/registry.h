// Which control owns which annotation. The control module fills the list
// at attach and empties it at detach; the engine's hooks find the owner of
// an annotation here and tell it. Without a control module (the engine used
// through its exports alone) the list does not exist and nothing is told.
#ifndef MARKUP_CONTROL_REGISTRY_H
#define MARKUP_CONTROL_REGISTRY_H

#include <markup/mkp.h>
#include <win/types.h>

#include <cstddef>
#include <cstdint>

#include "engine/list.h"

namespace mkp {

// What an owning control answers the engine.
class MKP_control_sink {
  public:
    virtual int16_t inquireModify(uint32_t id, uint16_t type) = 0;
    virtual void modified(uint32_t id, uint16_t type) = 0;
    virtual void selection(uint16_t code, uint32_t id, int selected) = 0;
    virtual void dialogTitle(uint16_t type, char* title, size_t room) = 0;
    virtual void menuCustomise(win::HMENU menu, uint16_t type) = 0;
    virtual void menuActivate(uint16_t type, uint32_t command) = 0;
    virtual void preCreate(win::HWND host, uint16_t code, win::POINT point) = 0;
    virtual void toolbarClosed() = 0;

  protected:
    ~MKP_control_sink() = default;
};

#pragma pack(push, 1)
struct MKP_control_entry {
    uint32_t annotation;
    MKP_control_sink* control;
};
#pragma pack(pop)

// The process's list of MKP_control_entry, or null before the module starts.
extern MKP_list* MKP_control_registry;

// The owner of an annotation, or null.
MKP_control_sink* MKP_control_find(MKP_annotation_handle annotation) noexcept;
// Adds an entry: 1, or 0 when memory fails or there is no list.
int MKP_control_register(MKP_annotation_handle annotation, MKP_control_sink* control) noexcept;
void MKP_control_unregister(MKP_annotation_handle annotation) noexcept;

}  // namespace mkp

#endif
