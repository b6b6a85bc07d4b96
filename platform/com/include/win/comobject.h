// The reference count and QueryInterface answer shared by the layers' own
// heap objects.
#ifndef WIN_COMOBJECT_H
#define WIN_COMOBJECT_H

#include <win/comtypes.h>

#include <atomic>

namespace win {

// An object made of one or more interfaces, counted from 1 at its creation;
// the last Release deletes the Derived. AddRef and Release here serve every
// interface of the list.
template <class Derived, class... Interfaces>
class RefCounted : public Interfaces... {
  public:
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete static_cast<Derived*>(this);
        return left;
    }

  protected:
    RefCounted() = default;
    ~RefCounted() = default;

  private:
    std::atomic<ULONG> refs_{1};
};

// Ends a QueryInterface: the interface that the identifier named (null for
// none) goes to *object, with a reference added; none answers E_NOINTERFACE.
inline HRESULT answerInterface(IUnknown* found, void** object) {
    *object = found;
    if (found == nullptr) return E_NOINTERFACE;
    found->AddRef();
    return S_OK;
}

}  // namespace win

#endif
