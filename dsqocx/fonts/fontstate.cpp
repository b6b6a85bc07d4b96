// Font states: construction and angles, records, equality, binding to the
// document's font table, realising and measuring, and the reader through
// which the drawing port takes a state's values.
#include "fonts/fontstate.h"

#include "core/model/docpage.h"
#include "core/objects/objectfactory.h"
#include "core/objects/objectframe.h"
#include "fonts/docfonttable.h"
#include "fonts/fontmanager.h"
#include "render/port/drawport.h"

namespace dsq {

namespace {

// In 64 bits: stored angles may lie anywhere in the 32-bit range.
Fixed normalize(int64_t a) {
    constexpr int64_t turn = kFullTurn;
    // The result lies from 0 up to, but not including, a full turn. Since % keeps the sign of a
    // negative operand, negative angles get the smallest sufficient number of turns added: with a
    // turn of 360, -90 becomes 270 and -360 becomes 0.
    return static_cast<Fixed>(a < 0 ? a + ((-1 - a) / turn + 1) * turn : a % turn);
}

}  // namespace

FontStateC::FontStateC() {
    classTag = kTagFontState;
}

// The angle is brought into one turn here, unlike in Read, which stores it unchanged.
FontStateC::FontStateC(const char* faceName, int16_t weight, bool italic, bool underline,
                       bool strikeOut, uint32_t charSetCode, Fixed fontSize, Fixed second,
                       Fixed fontAngle)
    : description(faceName, weight, italic, underline, strikeOut, charSetCode, 0, 0, 0, 0),
      size(fontSize),
      secondSize(second),
      angle(normalize(fontAngle)) {
    classTag = kTagFontState;
}

FontStateC::FontStateC(const FontDescriptorC& d, Fixed fontSize, Fixed second, Fixed fontAngle,
                       Fixed fontScale)
    : description(d),
      size(fontSize),
      secondSize(second),
      angle(normalize(fontAngle)),
      scale(fontScale) {
    classTag = kTagFontState;
}

FontStateC::FontStateC(const FontStateC& other)
    : GraphicStateI(other),
      description(other.description),
      size(other.size),
      secondSize(other.secondSize),
      angle(other.angle),
      scale(other.scale) {
    // The copy has no entry, so the fact that the font is carried would be lost with the binding.
    // The flag preserves it, and AttachFontEntry later uses it to mark the new entry embedded.
    if (other.entry_ != nullptr && other.entry_->CarriesFont()) description.flags |= kFontPlayed;
}

FontStateC& FontStateC::operator=(const FontStateC& other) {
    // Without this test, self-assignment would go on to clear the state's own entry and font id.
    if (this == &other) return *this;
    GraphicStateI::operator=(other);
    description = other.description;
    size = other.size;
    secondSize = other.secondSize;
    angle = other.angle;
    scale = other.scale;
    // These resets follow the base assignment, so the state ends up private and unbound whatever
    // the base copied.
    useCount = kPrivateUse;
    resourceIndex = kNoResourceIndex;
    fontId = kOwnFontId;
    entry_ = nullptr;
    return *this;
}

FontStateC::~FontStateC() {
    // AttachFontEntry adds no use itself, so whoever binds the state must have counted the one
    // given back here.
    if (entry_ != nullptr) entry_->AddUse(-1);
}

void FontStateC::Read(InputStreamI& stream) {
    ReadFixed(stream, size);
    ReadFixed(stream, secondSize);
    ReadFixed(stream, angle);
    ReadFixed(stream, scale);
    // The id decides whether a description follows in the stream. Any other id is just kept: the
    // entry is bound separately, through AttachFontEntry.
    ReadU16(stream, fontId);
    if (fontId == kOwnFontId) description.Read(stream);
}

void FontStateC::Write(OutputStreamI& stream) {
    WriteFixed(stream, size);
    WriteFixed(stream, secondSize);
    WriteFixed(stream, angle);
    WriteFixed(stream, scale);
    // Taken once, so the id written and the choice to write the description cannot disagree. A
    // bound state saves its entry's id, and its description is left out unless that id is 0xFFFF.
    const uint16_t id = GetFontId();
    WriteU16(stream, id);
    if (id == kOwnFontId) description.Write(stream);
}

bool FontStateC::IsEqual(const ObjectC& other) const {
    const FontStateC* state = SameResource(*this, other);
    // Neither the font id nor the entry is compared here, so a bound and an unbound state may be
    // equal.
    return state != nullptr && description.IsEqual(state->description) && size == state->size &&
           secondSize == state->secondSize && scale == state->scale && angle == state->angle;
}

ObjectC* FontStateC::Clone() const {
    return new FontStateC(*this);
}

void FontStateC::Draw(DrawPortI& port) {
    port.SetFontState(this, true);
}

void FontStateC::Transform(const TransformC& transform) {
    // Widened to 64 bits because an angle read from a stream can be any 32-bit value and the
    // subtraction could overflow. The added turn does not change the result: in degrees, 30 less a
    // rotation of 90 gives 300.
    angle = normalize(int64_t{angle} - transform.GetAngle() + kFullTurn);
}

void FontStateC::AttachFontEntry(DocFontEntryC* entry, bool copyDescription) {
    entry_ = entry;
    // A null entry unbinds the state, which keeps its description and its own font id.
    if (entry == nullptr) return;
    // Copied before the flag test, so with copyDescription the entry's own flags decide whether it
    // is marked embedded.
    if (copyDescription) description = entry->description;
    if (description.flags & kFontPlayed) entry->MarkEmbedded();
}

uint16_t FontStateC::GetFontId() const {
    // Binding leaves the fontId member alone, so callers should ask here instead of reading the
    // member.
    return entry_ != nullptr ? static_cast<uint16_t>(entry_->fontId) : fontId;
}

void FontStateC::PrepareFont() {
    if (entry_ != nullptr) entry_->LoadEmbeddedFont();
}

bool FontStateC::IsDocumentFont() const {
    // The entry alone is not enough: the owner and its document are checked in that order because
    // either may be null.
    return entry_ != nullptr && owner != nullptr && owner->document != nullptr;
}

win::HFONT FontStateC::RealizeFont(afx::Dc& dc, const PortPlacement& placement) const {
    if (entry_ != nullptr) return entry_->Realize(dc, placement, size, angle, scale);
    FontManagerI* manager = GetFontManager();
    if (manager == nullptr) return nullptr;
    // An unbound state has no substitute, so its description serves as both the document and the
    // effective font. The null memo means no fitting is kept for the next call.
    return manager->RealizeDeviceFont(nullptr, dc, placement, description, description, size, angle,
                                      scale, 0, false);
}

void FontStateC::GetMetrics(FontMetricsC& metrics) const {
    if (entry_ != nullptr) {
        entry_->GetMetrics(size, scale, metrics);
        return;
    }
    // Without a manager the metrics stay as the caller passed them in.
    if (FontManagerI* manager = GetFontManager())
        manager->GetMetrics(nullptr, description, size, scale, metrics, false);
}

namespace {

// What the drawing port reads of font states.
class FontStateReaderC final : public FontStateReaderI {
  public:
    Fixed GetSize(const FontStateC& state) const override { return state.size; }
    int32_t GetCharSetCode(const FontStateC& state) const override {
        return static_cast<int32_t>(state.description.charSetCode);
    }
    // The caller owns the object and gives it back through DeleteMetrics, which pairs with this
    // allocation.
    FontMetricsC* NewMetrics() const override { return new FontMetricsC; }
    void DeleteMetrics(FontMetricsC* metrics) const override { delete metrics; }
    void GetMetrics(const FontStateC& state, FontMetricsC& metrics) const override {
        state.GetMetrics(metrics);
    }
    win::HFONT RealizeFont(const FontStateC& state, afx::Dc& dc,
                           const PortPlacement& placement) const override {
        return state.RealizeFont(dc, placement);
    }
};

// Has no data members, so one constant instance serves all callers. It is defined before the
// initialiser below that registers its address.
const FontStateReaderC reader;

// Installed when the module loads, before any port meets a font state.
[[maybe_unused]] const bool installed = [] {
    // The bool exists so that its initialiser runs this call during static initialisation.
    SetFontStateReader(&reader);
    return true;
}();

}  // namespace

const FontStateReaderI* FontStateReader() {
    return &reader;
}

GraphicObjectI* NewFontState() {
    // Starts from the defaults, 12 points and no binding, and passes ownership to the caller.
    return new FontStateC;
}

}  // namespace dsq
