// Property streams from outside: the reader refuses what is not whole and
// never reads out of bounds; what it takes writes back to the same bytes;
// a control loading the bytes either refuses them and keeps its members, or
// takes them and saves a stream that loads again to the same.
#include <afx/controlbase.h>
#include <afx/propexchange.h>
#include <win/memory.h>
#include <win/objidl.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

using namespace win;

void check(bool ok) {
    if (!ok) __builtin_trap();
}

// A control with a property of every kind.
class FuzzCtrl final : public afx::ControlBase {
  public:
    std::span<const afx::DispatchEntry> GetDispatchMap() const override { return {}; }
    void DoPropExchange(afx::PropExchange* px) override {
        ExchangeVersion(px, 0x00010000);
        afx::PX_Bool(px, "Flag", flag);
        afx::PX_Short(px, "Level", level);
        afx::PX_Long(px, "Count", count);
        afx::PX_Float(px, "Ratio", ratio);
        afx::PX_Color(px, "Tint", tint);
        afx::PX_String(px, "Caption", caption);
        afx::PX_Picture(px, "Stamp", stamp);
        afx::PX_Font(px, "Font", font);
    }
    BOOL flag = FALSE;
    short level = 3;
    LONG count = 4;
    float ratio = 0.5f;
    OLE_COLOR tint = 6;
    std::string caption = "seven";
    afx::PictureHolder stamp;
    afx::FontHolder font;
};

IStream* streamOf(const void* data, size_t size) {
    IStream* s = nullptr;
    CreateStreamOnHGlobal(HGLOBAL(), TRUE, &s);
    s->Write(data, static_cast<ULONG>(size), nullptr);
    LARGE_INTEGER zero{};
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
    return s;
}

std::string bytesOf(IStream* s) {
    STATSTG stat;
    s->Stat(&stat, STATFLAG_NONAME);
    std::string out(stat.cbSize.QuadPart, '\0');
    LARGE_INTEGER zero{};
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
    ULONG got = 0;
    s->Read(out.data(), static_cast<ULONG>(out.size()), &got);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    afx::PropStreamContents contents;
    const HRESULT read = afx::readPropStream(data, size, &contents);
    if (SUCCEEDED(read)) {
        const std::string again = afx::writePropStream(contents);
        check(again.size() == size && std::memcmp(again.data(), data, size) == 0);
    }

    auto* control = new FuzzCtrl;
    IStream* in = streamOf(data, size);
    const HRESULT loaded = control->Load(in);
    in->Release();
    if (FAILED(loaded)) {
        check(control->count == 4 && control->level == 3 && control->caption == "seven");
    } else {
        IStream* out = streamOf(nullptr, 0);
        check(SUCCEEDED(control->Save(out, TRUE)));
        const std::string first = bytesOf(out);
        out->Release();
        auto* copy = new FuzzCtrl;
        IStream* back = streamOf(first.data(), first.size());
        check(SUCCEEDED(copy->Load(back)));
        back->Release();
        IStream* second = streamOf(nullptr, 0);
        check(SUCCEEDED(copy->Save(second, TRUE)));
        check(bytesOf(second) == first);
        second->Release();
        copy->Release();
    }
    control->Release();
    return 0;
}
