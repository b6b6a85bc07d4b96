// A property bag in memory.
#include <afx/propexchange.h>
#include <win/comobject.h>

#include <new>
#include <string>
#include <vector>

namespace afx {

using namespace win;

namespace {

// Keeps named variants in a list and matches names without regard to ASCII case. Write copies a
// value in under the lowered name, and Read hands out a copy in the type that the caller has put
// into the variant. The bag owns the stored variants and clears them in its destructor.
class MemoryPropertyBag final : public RefCounted<MemoryPropertyBag, IPropertyBag> {
  public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        const bool known = iid == IID_IUnknown || iid == IID_IPropertyBag;
        return answerInterface(known ? this : nullptr, object);
    }

    HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog*) override {
        if (name == nullptr || value == nullptr) return E_POINTER;
        const Entry* e = find(name);
        if (e == nullptr) return E_INVALIDARG;
        // The wanted type must be taken before VariantInit resets vt to VT_EMPTY. A stored VT_I4
        // of 7 read with VT_BSTR gives the text "7"; VT_EMPTY asks for the value as stored.
        const VARTYPE wanted = value->vt;
        VariantInit(value);
        if (wanted == VT_EMPTY) return VariantCopy(value, &e->value);
        return VariantChangeType(value, &e->value, 0, wanted);
    }

    HRESULT Write(LPCOLESTR name, VARIANT* value) override {
        if (name == nullptr || value == nullptr) return E_POINTER;
        try {
            Entry* e = find(name);
            if (e == nullptr) {
                entries_.push_back(Entry{lower(name), {}});
                e = &entries_.back();
                // VariantCopyInd clears its target first, so a new entry must already hold a valid
                // empty variant.
                VariantInit(&e->value);
            }
            // Follows VT_BYREF, so the entry holds the value itself and no pointer into the
            // caller's memory.
            return VariantCopyInd(&e->value, value);
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }

  private:
    struct Entry {
        std::u16string name;
        VARIANT value;
    };
    friend RefCounted;
    ~MemoryPropertyBag() {
        for (Entry& e : entries_) VariantClear(&e.value);
    }
    static std::u16string lower(LPCOLESTR name) {
        std::u16string out;
        for (; *name != 0; ++name) {
            const char16_t c = *name;
            // Folds A to Z alone: Caption and CAPTION meet, while accented letters keep their
            // case.
            out += (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
        }
        return out;
    }
    Entry* find(LPCOLESTR name) {
        const std::u16string key = lower(name);
        for (Entry& e : entries_) {
            if (e.name == key) return &e;
        }
        return nullptr;
    }

    std::vector<Entry> entries_;
};

}  // namespace

HRESULT createMemoryPropertyBag(IPropertyBag** bag) noexcept {
    if (bag == nullptr) return E_POINTER;
    *bag = new (std::nothrow) MemoryPropertyBag;
    return *bag != nullptr ? S_OK : E_OUTOFMEMORY;
}

}  // namespace afx
