// The object list: serial handles from 1, newest object first.
#include "ziobject.h"

#include "ziinstance.h"

namespace {
// Links every live object into one doubly linked list: construction issues a handle and puts the
// object at the head, destruction unlinks it, and lookup walks from the head. Owned objects reach
// their instance through the stored owner, for the kept result and for giving their memory back.
ZiObject* g_newest = nullptr;
ZI_Handle g_issued = 0;
}  // namespace

ZiObject::ZiObject(ZiKind kind) : older_(g_newest), newer_(nullptr), kind_(kind) {
    if (++g_issued == 0) ++g_issued;  // 0 names nothing
    handle_ = g_issued;
    if (older_) older_->newer_ = this;
    g_newest = this;
}

ZiObject::~ZiObject() {
    if (older_) older_->newer_ = newer_;
    // Without a newer neighbour the object was the head, so the head moves to the older one, or to
    // null for the last object.
    if (newer_)
        newer_->older_ = older_;
    else
        g_newest = older_;
}

ZiObject* ZiObject::Find(ZI_Handle handle) {
    if (handle == 0) return nullptr;
    for (ZiObject* o = g_newest; o; o = o->older_)
        if (o->handle_ == handle) return o;
    return nullptr;
}

ZiObject* ZiObject::Newest() {
    return g_newest;
}

ZiOwnedObject::ZiOwnedObject(ZiKind kind, ZiInstance* owner)
    : ZiObject(kind), owner_(owner), context_(owner->Context()) {}

ZI_Result ZiOwnedObject::Keep(ZI_Result result) const {
    return owner_->RecordResult(result);
}

ZI_Result ZiOwnedObject::KeepLibrary(PxmError error) const {
    return owner_->RecordLibrary(error);
}

void ZiOwnedObject::Destroy(ZiOwnedObject* object) {
    if (!object) return;
    // Read before the destructor runs, because the object's fields end with it and the owner is
    // still needed to take the memory.
    ZiInstance* owner = object->owner_;
    object->~ZiOwnedObject();
    owner->Free(object);
}

void* ZiOwnerAlloc(ZiInstance* owner, size_t size) {
    void* memory = owner->Alloc(size);
    if (!memory) owner->RecordResult(ZI_ERR_NO_MEMORY);
    return memory;
}
