// A table of objects named by 32-bit handle values, for every platform layer
// (global memory, modules, device contexts, GDI objects, windows, registry
// keys, ...). A value is never a pointer: it names a slot of one table, and
// the table answers only values it issued for an object that is still there.
//
// Bit layout of a handle value:
//
//   31        26 25              16 15                          0
//   +-----------+------------------+-----------------------------+
//   |   kind    |    generation    |         slot index          |
//   +-----------+------------------+-----------------------------+
//
// - kind (6 bits): the HandleKind of the table that issued it; a table refuses
//   a value of another kind without looking at its slots.
// - generation (10 bits, 1 to 1023, never 0): counts the reuses of the slot;
//   removing an object moves the slot to its next generation, so a value kept
//   after its object was removed (stale) is refused. Values whose generation
//   bits are 0, such as the registry's predefined keys, never name an entry.
// - slot index (16 bits): up to 65536 live objects per table.
// Freed slots are reused oldest first, so a stale value could only alias a
// new object after 1023 reuses of its slot, each separated by every other
// free slot's reuse. The value 0 is never issued (the generation is never 0).
//
// Every operation takes the table's one mutex, so a table may be used from
// any thread; an object found by find() is the caller's to keep alive (the
// table never frees what it holds unless it is destroyed while owning it).
#ifndef WIN_HANDLES_H
#define WIN_HANDLES_H

#include <win/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace win {

// One kind per table; a layer adds its kinds here so that no two collide.
enum class HandleKind : uint32_t {
    GlobalMemory = 1,
    Module = 2,
    Resource = 3,    // resources found in modules (and their data handles)
    DataModule = 4,  // modules loaded as data files
    Window = 8,
    Menu = 9,
    Cursor = 10,
    Icon = 11,
    Timer = 12,
    DeviceContext = 16,
    Bitmap = 17,
    Palette = 18,
    Pen = 19,
    Brush = 20,
    Font = 21,
    Region = 22,
    Metafile = 23,
    Printer = 24,      // printers opened through the spooler
    Drop = 25,         // lists of files dropped on a window
    EnhMetafile = 26,  // enhanced metafiles
    Annotation = 28,   // annotation handles of MKP32 (below 32: positive values)
    File = 30,         // handle files (below 32, so that HFILE values stay positive)
    RegistryKey = 32,
    Test = 63,  // for tests of the table itself
};

// The untyped table: slots of void pointers. Use HandleTable below.
class HandleTableCore {
  public:
    static constexpr uint32_t kIndexBits = 16;
    static constexpr uint32_t kGenerationBits = 10;
    static constexpr uint32_t kKindShift = 26;
    static constexpr uint32_t kMaxSlots = 1u << kIndexBits;
    static constexpr uint32_t kMaxGeneration = (1u << kGenerationBits) - 1;

    // maxSlots: at most kMaxSlots (larger values are cut to it).
    explicit HandleTableCore(HandleKind kind, uint32_t maxSlots = kMaxSlots) noexcept;
    HandleTableCore(const HandleTableCore&) = delete;
    HandleTableCore& operator=(const HandleTableCore&) = delete;

    // Stores a non-null object and answers its new value, or 0 when the
    // table is full or its slots cannot grow.
    uint32_t insert(void* object) noexcept;
    // The object a value names, or null for 0, another kind, a never-issued
    // or a stale value.
    void* find(uint32_t value) const noexcept;
    // Takes the object out (its value becomes stale) and answers it, or null
    // when the value names nothing.
    void* remove(uint32_t value) noexcept;
    // Takes every object out and answers them.
    std::vector<void*> removeAll() noexcept;
    size_t count() const noexcept;
    HandleKind kind() const noexcept { return kind_; }

    static HandleKind kindOf(uint32_t value) noexcept {
        return static_cast<HandleKind>(value >> kKindShift);
    }

    // For visit(): the mutex and a lookup made while holding it.
    std::mutex& mutex() const noexcept { return mutex_; }
    void* findLocked(uint32_t value) const noexcept;

  private:
    struct Slot {
        void* object = nullptr;
        uint32_t generation = 1;
        uint32_t nextFree = 0;  // index + 1 of the next free slot, 0 at the end
    };

    void* takeLocked(uint32_t index) noexcept;

    HandleKind kind_;
    uint32_t maxSlots_;
    mutable std::mutex mutex_;
    std::vector<Slot> slots_;
    uint32_t freeHead_ = 0;  // index + 1, 0 when no slot is free
    uint32_t freeTail_ = 0;
    size_t live_ = 0;
};

inline uint32_t handleValue(uint32_t value) {
    return value;
}
template <class Tag>
uint32_t handleValue(Handle<Tag> h) {
    return h.value;
}

// A table that owns objects of type T and names them by handles of type H
// (a Handle<Tag> of <win/types.h>, or plain uint32_t).
template <class T, class H = uint32_t>
class HandleTable {
  public:
    explicit HandleTable(HandleKind kind, uint32_t maxSlots = HandleTableCore::kMaxSlots) noexcept
        : core_(kind, maxSlots) {}
    ~HandleTable() {
        for (void* p : core_.removeAll()) delete static_cast<T*>(p);
    }

    // Takes the object and answers its handle; on a full table the object is
    // destroyed and the handle is 0.
    H insert(std::unique_ptr<T> object) noexcept {
        uint32_t v = object ? core_.insert(object.get()) : 0;
        if (v != 0) object.release();
        return H(v);
    }
    // The object, or null; it stays owned by the table.
    T* find(H h) const noexcept { return static_cast<T*>(core_.find(handleValue(h))); }
    // Takes the object out; null when the handle names nothing.
    std::unique_ptr<T> remove(H h) noexcept {
        return std::unique_ptr<T>(static_cast<T*>(core_.remove(handleValue(h))));
    }
    // Calls f(T&) while holding the table's mutex, so that nothing removes the
    // object meanwhile (f must not use this table); false (and no call) when
    // the handle names nothing.
    template <class F>
    bool visit(H h, F&& f) {
        std::lock_guard<std::mutex> lock(core_.mutex());
        T* p = static_cast<T*>(core_.findLocked(handleValue(h)));
        if (p == nullptr) return false;
        f(*p);
        return true;
    }
    size_t count() const noexcept { return core_.count(); }
    HandleKind kind() const noexcept { return core_.kind(); }

  private:
    HandleTableCore core_;
};

}  // namespace win

#endif
