// Saving and loading a control's properties through property bags and
// streams.
#include <afx/propexchange.h>
#include <afx/stdole.h>
#include <win/gdiobj.h>
#include <win/memory.h>
#include <win/objidl.h>

#include <cstring>
#include <vector>

#include "afxtest.h"

namespace {

using namespace win;
using namespace afxtest;
using namespace qvtestctrl;

// Fills a control with values that differ from its reset state, saves it, and loads the result
// into a second, fresh control, where the same values must come back. One pair of helpers writes
// and checks the values; another turns a control into stream bytes and back, so that tests can
// damage the bytes in between. The bag tests call IPersistPropertyBag directly. Refused loads are
// checked from the other side: the control must keep what it held before. The fixture holds one
// control, a_, for the length of a test, and further controls are released by the test that
// creates them.
class Persistence : public ControlTest {
  protected:
    void SetUp() override {
        ControlTest::SetUp();
        a_ = create();
        ASSERT_NE(a_, nullptr);
    }
    void TearDown() override {
        // The test framework runs TearDown even after a fatal failure in SetUp, so a_ may still be
        // null here. The control goes before the base fixture is torn down.
        if (a_ != nullptr) a_->Release();
        ControlTest::TearDown();
    }
    // The returned pointer carries a reference that the caller must release. A failed query is
    // recorded without stopping the test, so the result can then be null.
    template <class I>
    I* as(IDispatch* d, const IID& iid) {
        I* p = nullptr;
        EXPECT_EQ(d->QueryInterface(iid, reinterpret_cast<void**>(&p)), S_OK);
        return p;
    }
    // Every kind set to something that is not its reset value.
    void setEverything(IDispatch* d) {
        ASSERT_EQ(put(d, kCount, i4(-123456)), S_OK);
        ASSERT_EQ(put(d, kLevel, i2(99)), S_OK);
        ASSERT_EQ(put(d, kRatio, r4(0.25f)), S_OK);
        ASSERT_EQ(put(d, kFlag, boolean(true)), S_OK);
        ASSERT_EQ(put(d, kCaption, text("Grüße €")), S_OK);
        ASSERT_EQ(put(d, kTint, i4(0x00123456)), S_OK);
        // Six different pixels, three to a row, so that swapped rows or channels would show after
        // a round trip. expectEverything looks at two of them.
        const DWORD pixels[6] = {0x000000FF, 0x0000FF00, 0x00FF0000, 0x00FFFFFF, 0, 0x00808080};
        HBITMAP bitmap = CreateBitmap(3, 2, 1, 32, pixels);
        PICTDESC desc{};
        desc.cbSizeofstruct = sizeof desc;
        desc.picType = static_cast<UINT>(PICTYPE_BITMAP);
        desc.bmp.hbitmap = bitmap;
        VARIANT picture;
        VariantInit(&picture);
        picture.vt = VT_DISPATCH;
        // TRUE hands the bitmap to the picture, which deletes it when it goes; nothing here may
        // delete it as well.
        ASSERT_EQ(OleCreatePictureIndirect(&desc, IID_IPictureDisp, TRUE,
                                           reinterpret_cast<void**>(&picture.pdispVal)),
                  S_OK);
        ASSERT_EQ(put(d, kStamp, picture), S_OK);
        VARIANT font;
        // The font is an object: it is fetched, changed through IFont and then put back as the
        // property's value.
        ASSERT_EQ(get(d, DISPID_FONT, &font), S_OK);
        ASSERT_EQ(font.vt, VT_DISPATCH);
        IFont* f = as<IFont>(font.pdispVal, IID_IFont);
        BSTR name = bstrFromAnsi("Arial");
        f->put_Name(name);
        SysFreeString(name);
        CY size;
        // CY counts in ten-thousandths, so 120000 is a size of 12 points.
        size.int64 = 120000;
        f->put_Size(size);
        f->put_Bold(TRUE);
        f->put_Italic(TRUE);
        f->Release();
        ASSERT_EQ(put(d, DISPID_FONT, font), S_OK);
    }
    void expectEverything(IDispatch* d) {
        EXPECT_EQ(getLong(d, kCount), -123456);
        EXPECT_EQ(getLong(d, kLevel), 99);
        VARIANT v;
        ASSERT_EQ(get(d, kRatio, &v), S_OK);
        EXPECT_FLOAT_EQ(v.fltVal, 0.25f);
        // A true VARIANT_BOOL is -1, not 1, once widened to a long.
        EXPECT_EQ(getLong(d, kFlag), -1);
        ASSERT_EQ(get(d, kCaption, &v), S_OK);
        EXPECT_EQ(textOf(v), "Grüße €");
        VariantClear(&v);
        EXPECT_EQ(getLong(d, kTint), 0x00123456);
        ASSERT_EQ(get(d, kStamp, &v), S_OK);
        ASSERT_EQ(v.vt, VT_DISPATCH);
        IPicture* p = as<IPicture>(v.pdispVal, IID_IPicture);
        SHORT type = 0;
        OLE_HANDLE handle = 0;
        p->get_Type(&type);
        p->get_Handle(&handle);
        EXPECT_EQ(type, PICTYPE_BITMAP);
        DWORD pixels[6] = {};
        // The call returns the number of bytes copied: 3 x 2 pixels of 4 bytes make 24.
        EXPECT_EQ(GetBitmapBits(HBITMAP(handle), sizeof pixels, pixels), LONG(sizeof pixels));
        // Index 1 is the second pixel of the first row and index 5 the last of the second row (1 *
        // 3 + 2), so both rows are covered.
        EXPECT_EQ(pixels[1], 0x0000FF00u);
        EXPECT_EQ(pixels[5], 0x00808080u);
        p->Release();
        // p had a reference of its own; this gives back the one the variant holds. Clearing also
        // readies v for the next value.
        VariantClear(&v);
        ASSERT_EQ(get(d, DISPID_FONT, &v), S_OK);
        IFont* f = as<IFont>(v.pdispVal, IID_IFont);
        BSTR name = nullptr;
        CY size{};
        BOOL bold = FALSE, italic = FALSE;
        f->get_Name(&name);
        f->get_Size(&size);
        f->get_Bold(&bold);
        f->get_Italic(&italic);
        EXPECT_EQ(ansiFromBstr(name), "Arial");
        EXPECT_EQ(size.int64, 120000);
        EXPECT_TRUE(bold);
        EXPECT_TRUE(italic);
        SysFreeString(name);
        f->Release();
        VariantClear(&v);
    }
    // Saves into a growing memory stream and returns as many bytes as the stream reports. The null
    // handle makes the stream allocate its own memory, and TRUE makes it free that memory with its
    // last reference.
    std::string saved(IDispatch* d) {
        IPersistStreamInit* persist = as<IPersistStreamInit>(d, IID_IPersistStreamInit);
        IStream* stream = nullptr;
        EXPECT_EQ(CreateStreamOnHGlobal(HGLOBAL(), TRUE, &stream), S_OK);
        EXPECT_EQ(persist->Save(stream, TRUE), S_OK);
        STATSTG stat;
        stream->Stat(&stat, STATFLAG_NONAME);
        std::string bytes(stat.cbSize.QuadPart, '\0');
        LARGE_INTEGER zero{};
        // Save leaves the position behind the last byte written, so a read without this seek would
        // find nothing.
        stream->Seek(zero, STREAM_SEEK_SET, nullptr);
        ULONG got = 0;
        stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &got);
        stream->Release();
        persist->Release();
        return bytes;
    }
    // Returns Load's result unchecked, because the callers test for refusals as well as for
    // success. The bytes are written to a new stream and the position set back to the start, where
    // Load begins to read.
    HRESULT loadBytes(IDispatch* d, const std::string& bytes) {
        IPersistStreamInit* persist = as<IPersistStreamInit>(d, IID_IPersistStreamInit);
        IStream* stream = nullptr;
        CreateStreamOnHGlobal(HGLOBAL(), TRUE, &stream);
        stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
        LARGE_INTEGER zero{};
        stream->Seek(zero, STREAM_SEEK_SET, nullptr);
        const HRESULT r = persist->Load(stream);
        stream->Release();
        persist->Release();
        return r;
    }
    IDispatch* a_ = nullptr;
};

TEST_F(Persistence, EveryKindRoundTripsThroughAPropertyBag) {
    setEverything(a_);
    IPropertyBag* bag = nullptr;
    ASSERT_EQ(afx::createMemoryPropertyBag(&bag), S_OK);
    IPersistPropertyBag* out = as<IPersistPropertyBag>(a_, IID_IPersistPropertyBag);
    // The second TRUE asks for every property to be saved, including those that still have their
    // default value.
    ASSERT_EQ(out->Save(bag, TRUE, TRUE), S_OK);
    out->Release();
    VARIANT version;
    VariantInit(&version);
    ASSERT_EQ(bag->Read(u"_Version", &version, nullptr), S_OK);
    EXPECT_EQ(version.lVal, 0x00010000);

    // The new control has had nothing set, so the values found in it below can only have come from
    // the bag.
    IDispatch* b = create();
    IPersistPropertyBag* in = as<IPersistPropertyBag>(b, IID_IPersistPropertyBag);
    ASSERT_EQ(in->Load(bag, nullptr), S_OK);
    in->Release();
    expectEverything(b);
    b->Release();
    bag->Release();
}

// Loads bags that hold only part of the properties. A property the bag does not name keeps the
// control's current value, here a count of 5, and is not reset.
TEST_F(Persistence, ABagWithoutAPropertyLeavesItsMember) {
    ASSERT_EQ(put(a_, kCount, i4(5)), S_OK);
    ASSERT_EQ(put(a_, kLevel, i2(1)), S_OK);
    IPropertyBag* bag = nullptr;
    ASSERT_EQ(afx::createMemoryPropertyBag(&bag), S_OK);
    VARIANT level = i2(42);
    ASSERT_EQ(bag->Write(u"level", &level), S_OK);  // names without regard to case
    IPersistPropertyBag* in = as<IPersistPropertyBag>(a_, IID_IPersistPropertyBag);
    ASSERT_EQ(in->Load(bag, nullptr), S_OK);
    EXPECT_EQ(getLong(a_, kLevel), 42);
    EXPECT_EQ(getLong(a_, kCount), 5);  // no default applied
    // A newer version than the control's is refused before anything changes.
    VARIANT newer = i4(0x00020000);
    // 43 differs from the 42 loaded before, so a load that applied the level before looking at the
    // version would show.
    VARIANT level2 = i2(43);
    bag->Write(u"_Version", &newer);
    // This replaces the entry written as "level" above, since names match without regard to case.
    bag->Write(u"Level", &level2);
    EXPECT_EQ(in->Load(bag, nullptr), STG_E_OLDFORMAT);
    EXPECT_EQ(getLong(a_, kLevel), 42);
    in->Release();
    bag->Release();
}

// Beyond equal values, the second control must save the very same bytes, so the stream may depend
// on nothing but the property values.
TEST_F(Persistence, AStreamMadeBySaveLoadsBackEqual) {
    setEverything(a_);
    const std::string bytes = saved(a_);
    ASSERT_GT(bytes.size(), 12u);
    EXPECT_EQ(bytes.substr(0, 4), "QVPX");
    IDispatch* b = create();
    ASSERT_EQ(loadBytes(b, bytes), S_OK);
    expectEverything(b);
    EXPECT_EQ(saved(b), bytes);
    b->Release();
}

// Derives broken streams from one good stream and expects a specific error for each. The good
// stream holds a count of -123456 and a level of 99, values that must not turn up in a control
// after a refused load.
TEST_F(Persistence, UnsoundStreamsAreRefusedAndChangeNothing) {
    setEverything(a_);
    const std::string good = saved(a_);
    afx::PropStreamContents contents;
    ASSERT_EQ(
        afx::readPropStream(reinterpret_cast<const uint8_t*>(good.data()), good.size(), &contents),
        S_OK);
    // The good stream is parsed and written again with just the version raised, so the version is
    // the one reason left to refuse it.
    contents.version = 0x00010001;
    const std::string newer = afx::writePropStream(contents);
    std::string beyond = good;
    beyond[8] = static_cast<char>(beyond[8] + 1);  // the length says one byte more
    std::string unknownKind = good;
    unknownKind[16] = 9;  // the first entry's kind
    // Each case pairs damaged bytes with the error they must give; the text names the case when it
    // fails. Cutting off three bytes at the end has the same effect as raising the length: the
    // stream promises more than it holds.
    struct Case {
        const char* what;
        std::string bytes;
        HRESULT expected;
    } cases[] = {
        {"a higher version", newer, STG_E_OLDFORMAT},
        {"a length beyond the stream", beyond, STG_E_READFAULT},
        {"an unknown kind", unknownKind, STG_E_INVALIDHEADER},
        {"a cut header", good.substr(0, 7), STG_E_READFAULT},
        {"a cut entry", good.substr(0, good.size() - 3), STG_E_READFAULT},
    };
    for (const Case& c : cases) {
        IDispatch* b = create();
        // The count is set to 777 and the level left at 0. Both differ from the stream's values,
        // so a load that applied even one entry before failing would be caught.
        ASSERT_EQ(put(b, kCount, i4(777)), S_OK);
        EXPECT_EQ(loadBytes(b, c.bytes), c.expected) << c.what;
        EXPECT_EQ(getLong(b, kCount), 777) << c.what;
        EXPECT_EQ(getLong(b, kLevel), 0) << c.what;
        b->Release();
    }
    // Every shorter prefix of a sound stream is refused.
    IDispatch* b = create();
    // Starts with the empty stream and stops one byte short of the whole. One control takes all
    // these loads, so the count of 0 afterwards covers every one of them.
    for (size_t n = 0; n < good.size(); ++n) {
        EXPECT_TRUE(FAILED(loadBytes(b, good.substr(0, n)))) << n;
    }
    EXPECT_EQ(getLong(b, kCount), 0);
    b->Release();
}

}  // namespace
