// The process-wide object list that issues and resolves handles, and the
// base classes of every object of the module.
#pragma once

#include <pixmill/context.h>
#include <zimage/zibase.h>

#include <cstddef>
#include <new>
#include <utility>

class ZiInstance;

// What a handle names. Parts of another object (an image's analysis copy)
// carry a handle but no export accepts it.
enum class ZiKind : uint8_t { Instance, Image, Stream, Part };

class ZiObject {
  public:
    ZiObject(const ZiObject&) = delete;
    ZiObject& operator=(const ZiObject&) = delete;
    virtual ~ZiObject();

    ZI_Handle Handle() const { return handle_; }
    ZiKind Kind() const { return kind_; }

    // The live object with the handle, or null; newest first.
    static ZiObject* Find(ZI_Handle handle);
    // The live objects, newest first: Newest(), then Older() until null.
    static ZiObject* Newest();
    ZiObject* Older() const { return older_; }

  protected:
    // Takes the next serial number and becomes the newest object.
    explicit ZiObject(ZiKind kind);
    void BecomePart() { kind_ = ZiKind::Part; }

  private:
    ZiObject* older_;
    ZiObject* newer_;
    ZI_Handle handle_;
    ZiKind kind_;
};

// Everything that belongs to an instance: its memory comes from the
// instance's allocator and its library calls use the instance's context.
// Made with ZiMake and ended with ZiOwnedObject::Destroy, never with delete.
class ZiOwnedObject : public ZiObject {
  public:
    ZiInstance* Owner() const { return owner_; }
    PxmContext* Context() const { return context_; }

    // Records into the owner's kept result (library numbers mapped first).
    ZI_Result Keep(ZI_Result result) const;
    ZI_Result KeepLibrary(PxmError error) const;

    // Runs the destructor and gives the memory back to the owner.
    static void Destroy(ZiOwnedObject* object);
    // True while another object (which ends it) holds this one.
    virtual bool IsHeld() const { return false; }

  protected:
    ZiOwnedObject(ZiKind kind, ZiInstance* owner);

  private:
    ZiInstance* owner_;
    PxmContext* context_;
};

void* ZiOwnerAlloc(ZiInstance* owner, size_t size);

// Makes an owned object in the owner's memory; null (with -1000 kept) when
// the memory cannot be had.
template <typename T, typename... Args>
T* ZiMake(ZiInstance* owner, Args&&... args) {
    static_assert(alignof(T) <= alignof(std::max_align_t));
    void* memory = ZiOwnerAlloc(owner, sizeof(T));
    if (!memory) return nullptr;
    return new (memory) T(owner, std::forward<Args>(args)...);
}

// The object of a kind with the handle, cast to its class; T names the
// kind as T::kKind.
template <typename T>
T* ZiFind(ZI_Handle handle) {
    ZiObject* object = ZiObject::Find(handle);
    return object && object->Kind() == T::kKind ? static_cast<T*>(object) : nullptr;
}
