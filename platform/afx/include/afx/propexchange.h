// The property exchange: one DoPropExchange of a control reads its
// properties from, or writes them to, a property bag or a stream, by name
// and kind. No exchange carries a default: loading what lacks a property
// leaves its member as it is.
//
// The stream form (our own): "QVPX", the version (major << 16 | minor), the
// length of what follows, the number of entries, then each entry: its kind
// (one byte: 1 bool, 2 short, 3 long, 4 float, 5 colour, 6 string, 7
// picture, 8 font), its name (16-bit length, ANSI bytes) and its value
// (bool one byte; short, long, float, colour 2, 4, 4, 4 bytes; string 32-bit
// length and bytes; picture one type byte (0 none, 1 bitmap, 3 icon) and for
// a bitmap its width, height (32 bits each), bits per pixel (16 bits) and
// GetBitmapBits bytes (32-bit count first); font its name as a string, size
// (64-bit currency), weight and charset (16 bits each) and a byte of flags
// (1 italic, 2 underline, 4 strike-out)). All numbers little-endian. A
// stream is read whole and checked before any member changes.
#ifndef AFX_PROPEXCHANGE_H
#define AFX_PROPEXCHANGE_H

#include <afx/stdole.h>
#include <win/objidl.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace afx {

enum class PropKind : std::uint8_t {
    Bool = 1,
    Short = 2,
    Long = 3,
    Float = 4,
    Color = 5,
    String = 6,
    Picture = 7,
    Font = 8,
};

class PropExchange {
  public:
    virtual ~PropExchange() = default;
    win::BOOL IsLoading() const { return loading_; }
    // The version of what is read (or written).
    win::DWORD GetVersion() const { return version_; }
    // Saving writes `version`; loading reads the stored version into it.
    // A stored version above `version` refuses the load (FALSE; nothing is
    // exchanged afterwards).
    virtual win::BOOL ExchangeVersion(win::DWORD& version, win::DWORD defaultVersion,
                                      win::BOOL convert);
    // One property: saved from, or loaded into, *value of the kind's C++
    // type (BOOL, short, LONG, float, OLE_COLOR, std::string, PictureHolder,
    // FontHolder). FALSE when it is not loaded (missing or refused).
    virtual win::BOOL ExchangeProp(const char* name, PropKind kind, void* value) = 0;
    // Whether a load was refused for its version.
    bool refusedVersion() const { return refused_; }

  protected:
    explicit PropExchange(bool loading) : loading_(loading) {}
    bool loading_;
    bool refused_ = false;
    win::DWORD version_ = 0;
};

win::BOOL PX_Bool(PropExchange* px, const char* name, win::BOOL& value);
win::BOOL PX_Short(PropExchange* px, const char* name, short& value);
win::BOOL PX_Long(PropExchange* px, const char* name, win::LONG& value);
win::BOOL PX_Float(PropExchange* px, const char* name, float& value);
win::BOOL PX_Color(PropExchange* px, const char* name, win::OLE_COLOR& value);
win::BOOL PX_String(PropExchange* px, const char* name, std::string& value);
win::BOOL PX_Picture(PropExchange* px, const char* name, PictureHolder& value);
win::BOOL PX_Font(PropExchange* px, const char* name, FontHolder& value);

// ---- The stream form ------------------------------------------------------

// One stored value of the stream form.
struct StoredProp {
    PropKind kind;
    bool b = false;
    std::int32_t i = 0;  // short, long, colour
    float f = 0;
    std::string text;  // string; a font's name
    // Picture: type and bitmap; font: size, weight, charset, flags.
    std::uint8_t pictureType = 0;
    std::int32_t width = 0, height = 0;
    std::uint16_t bitsPixel = 0;
    std::vector<std::uint8_t> bits;
    std::int64_t fontSize = 0;
    std::int16_t weight = 0, charset = 0;
    std::uint8_t fontFlags = 0;
};

struct PropStreamContents {
    win::DWORD version = 0;
    std::vector<std::pair<std::string, StoredProp>> props;  // in stream order
};

// Reads the stream form from bytes. S_OK; STG_E_READFAULT when the bytes end
// before the length or an entry says; STG_E_INVALIDHEADER for a wrong
// signature, an unknown kind, a picture or font that does not read, or
// bytes left over. Only std::bad_alloc is thrown.
win::HRESULT readPropStream(const std::uint8_t* data, std::size_t size, PropStreamContents* out);
// The stream form of the contents.
std::string writePropStream(const PropStreamContents& contents);

// A property bag of its own, in memory (names compared without regard to
// letter case): for hosts and tests.
win::HRESULT createMemoryPropertyBag(win::IPropertyBag** bag) noexcept;

}  // namespace afx

#endif
