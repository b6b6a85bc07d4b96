/*
 * Runs a font recorder inside a heap work area, with its spill store and its output kept in
 * memory, and builds a recording's records straight in that area. Opening claims a slot in a table
 * shared by the recorders; the slot number travels through the recorder as the user value and
 * leads the callbacks back to their object. Record builders allocate in a loop that asks the
 * recorder to make room and tries again. Opening comes first, then physical fonts, then the
 * logical fonts, characters and strikes that hang on them.
 */
#include "fonts/testsupport/recdriver.h"

#include <algorithm>
#include <cstring>

namespace dsqtest {

using namespace dsq;

namespace {

TestRecorder* gRecorders[64];

TestRecorder* lookup(uint32_t user) {
    return user < 64 ? gRecorders[user] : nullptr;
}

// Non-zero means failure. The call counter runs on past the chosen failure, so just that one call
// fails and later ones work again; the default of -1 matches no call.
int32_t spillWrite(const void* bytes, uint32_t count, uint32_t offset, uint32_t user) {
    TestRecorder* t = lookup(user);
    if (!t || t->spillWriteCalls++ == t->failSpillWrite) return 1;
    if (offset > t->spill.size()) return 1;  // the store never has holes
    // An overwrite inside the store keeps its size, and one crossing the end grows it: with 1024
    // bytes held, 1024 bytes at offset 512 leave 1536.
    if (t->spill.size() < offset + count) t->spill.resize(offset + count);
    std::memcpy(t->spill.data() + offset, bytes, count);
    t->spillWrites.emplace_back(offset, count);
    return 0;
}

int32_t spillRead(void* bytes, uint32_t count, uint32_t offset, uint32_t user) {
    TestRecorder* t = lookup(user);
    if (!t || t->spillReadCalls++ == t->failSpillRead) return 1;
    // The sum is taken in 64 bits so that a large offset cannot wrap round and pass. A read
    // reaching past the end fails whole, with nothing copied.
    if (uint64_t{offset} + count > t->spill.size()) return 1;
    std::memcpy(bytes, t->spill.data() + offset, count);
    return 0;
}

int32_t writeOut(const void* bytes, uint32_t count, uint32_t position, uint32_t user) {
    TestRecorder* t = lookup(user);
    // Refused writes add no piece, so once the chosen count is reached every later write fails
    // too, unlike the spill failures.
    if (!t || static_cast<int64_t>(t->pieces.size()) == t->failWrite) return 1;
    // A misplaced piece is only flagged; its bytes are still appended in order of arrival.
    if (position != t->out.size()) t->outOfOrder = true;
    t->pieces.emplace_back(position, count);
    const auto* b = static_cast<const uint8_t*>(bytes);
    t->out.insert(t->out.end(), b, b + count);
    return 0;
}

// Spill mode 2 reads the records back elsewhere: fonts are found again by
// their reference numbers after every allocation.
PhysicalFont* refind(RecorderContext* rc, uint16_t reference) {
    for (PhysicalFont* f = rc->physical; f; f = f->next)
        if (f->reference == reference) {
            // A failed selection gives null, just as an unknown reference does.
            if (RecorderSelectPhysicalFont(rc, f)) return nullptr;
            return f;
        }
    return nullptr;
}

// Unbalanced binary tree ordered by code. Equal codes go to the higher side, so duplicates are
// kept. The node's own links must already be null, which the callers' memset sees to.
template <typename Node>
void insertNode(Node** root, Node* node) {
    while (*root) root = node->code < (*root)->code ? &(*root)->lower : &(*root)->higher;
    *root = node;
}

}  // namespace

TestRecorder::~TestRecorder() {
    // A recorder that was never opened still has user 0, a slot that may belong to another one,
    // hence the identity check.
    if (user < 64 && gRecorders[user] == this) gRecorders[user] = nullptr;
}

int32_t TestRecorder::open(uint32_t size) {
    for (user = 0; user < 64 && gRecorders[user]; ++user) {
    }
    // Registered before RecorderOpen, so that a callback made during opening already finds this
    // object.
    gRecorders[user] = this;
    areaSize = size;
    area = std::make_unique<uint8_t[]>(size);
    return RecorderOpen(&rc, area.get(), size, spillWrite, spillRead, writeOut, user);
}

void* TestRecorder::fontData(uint32_t n) {
    for (;;) {
        if (void* p = RecFontDataAlloc(rc, n)) return p;
        if (RecorderMakeRoom(rc) != 0) return nullptr;
    }
}

void* TestRecorder::high(uint32_t n) {
    for (;;) {
        if (void* p = RecHighAlloc(rc, n)) return p;
        if (RecorderMakeRoom(rc) != 0) return nullptr;
    }
}

PhysicalFont* TestRecorder::addPhysical(const std::string& identifier,
                                        const std::vector<uint8_t>& aux,
                                        uint16_t outlineResolution) {
    auto* f = static_cast<PhysicalFont*>(fontData(sizeof(PhysicalFont)));
    if (!f) return nullptr;
    std::memset(f, 0, sizeof *f);
    // The terminating zero is stored and counted: "Abc" has an identifierLength of 4.
    auto* id = static_cast<char*>(fontData(static_cast<uint32_t>(identifier.size() + 1)));
    if (!id) return nullptr;
    std::memcpy(id, identifier.c_str(), identifier.size() + 1);
    f->identifier = id;
    f->identifierLength = static_cast<uint16_t>(identifier.size() + 1);
    f->reference = static_cast<uint16_t>(rc->physicalCount++);
    f->outlineResolution = outlineResolution;
    f->metricsResolution = 1000;
    f->accuracy = 262;
    f->state = kPhysHorizontal | kPhysChanged;
    f->bitmapOffset = 0;
    f->bitmaps = nullptr;
    f->auxSize = static_cast<uint32_t>(aux.size());
    // Auxiliary data of 256 bytes or more goes to the spill section and is known by its offset;
    // shorter data stays in the work area. With none, the memset has left the pointer null.
    if (aux.size() >= 256) {
        if (SpillWriteSection(rc, kSectionAux, aux.data(), f->auxSize, rc->auxSpillOffset))
            return nullptr;
        f->auxOffset = rc->auxSpillOffset;
        rc->auxSpillOffset += f->auxSize;
        f->state |= kPhysAuxSpilled;
    } else if (!aux.empty()) {
        auto* a = static_cast<uint8_t*>(fontData(f->auxSize));
        if (!a) return nullptr;
        std::memcpy(a, aux.data(), aux.size());
        f->aux = a;
    }
    // Appended at the tail, so the list keeps the order of creation.
    PhysicalFont** at = &rc->physical;
    while (*at) at = &(*at)->next;
    *at = f;
    if (RecorderSelectPhysicalFont(rc, f)) return nullptr;
    return f;
}

LogicalFont* TestRecorder::addLogical(PhysicalFont* font, uint16_t style, int16_t thickness,
                                      int16_t lineJoin, int32_t miterLimit) {
    auto* l = static_cast<LogicalFont*>(fontData(sizeof(LogicalFont)));
    if (!l) return nullptr;
    std::memset(l, 0, sizeof *l);
    l->number = static_cast<uint16_t>(rc->logicalCount++);
    l->physical = font->reference;
    // The identity matrix in 16.16; the other two entries are zero from the memset.
    l->matrix[0] = l->matrix[3] = 0x10000;
    l->style = style;
    l->thickness = thickness;
    l->lineJoin = lineJoin;
    l->miterLimit = miterLimit;
    LogicalFont** at = &font->logical;
    while (*at) at = &(*at)->next;
    *at = l;
    return l;
}

RecorderCharacter* TestRecorder::addChar(PhysicalFont* font, uint16_t code, int16_t setWidth,
                                         uint16_t size, uint32_t offset, int ascii) {
    if (RecorderSelectPhysicalFont(rc, font)) return nullptr;
    // Making room may move the font, so its reference number is saved first and the pointer is
    // looked up anew afterwards.
    const uint16_t reference = font->reference;
    auto* c = static_cast<RecorderCharacter*>(high(sizeof(RecorderCharacter)));
    if (!c || !(font = refind(rc, reference))) return nullptr;
    std::memset(c, 0, sizeof *c);
    c->code = code;
    c->setWidth = setWidth;
    c->stringSize = size;
    c->stringOffset = offset;
    if (ascii >= 0) {
        c->ascii = static_cast<uint8_t>(ascii);
        font->state |= kPhysAsciiPresent;
        // Example: code 65 with ascii 97 sets both flags, while code 300 with ascii 65 sets only
        // the first. A negative ascii sets neither.
        if (code <= 255 && ascii != code) font->state |= kPhysAsciiDiffers;
    }
    // One character beyond a limit widens the field for the whole font; these flags are never
    // cleared here.
    if (code > 255) font->state |= kPhysTwoByteCodes;
    if (size >= 256) font->state |= kPhysTwoByteSizes;
    if (offset >= 65536) font->state |= kPhysThreeByteOffsets;
    // The first character fixes the standard width. Widths 500, 500, 600 set the proportional flag
    // at the third and leave the standard at 500.
    if (font->charCount == 0)
        font->standardSetWidth = setWidth;
    else if (setWidth != font->standardSetWidth)
        font->state |= kPhysProportional;
    insertNode(&font->chars, c);
    ++font->charCount;
    font->state |= kPhysChanged;
    return c;
}

Strike* TestRecorder::addStrike(PhysicalFont* font, uint16_t xppm, uint16_t yppm) {
    if (RecorderSelectPhysicalFont(rc, font)) return nullptr;
    const uint16_t reference = font->reference;
    if (!font->bitmaps) {
        auto* info = static_cast<BitmapInfo*>(high(sizeof(BitmapInfo)));
        if (!info || !(font = refind(rc, reference))) return nullptr;
        std::memset(info, 0, sizeof *info);
        // Attached before the strike is allocated, so that it is reached through the font again if
        // that allocation moves things.
        font->bitmaps = info;
    }
    auto* s = static_cast<Strike*>(high(sizeof(Strike)));
    if (!s || !(font = refind(rc, reference))) return nullptr;
    std::memset(s, 0, sizeof *s);
    s->key = uint32_t{yppm} << 16 | xppm;
    // Sorted by yppm, then xppm, as yppm fills the key's upper half: 10 by 12 gives 786442, ahead
    // of 12 by 12 with 786444.
    Strike** at = &font->bitmaps->strikes;
    while (*at && (*at)->key < s->key) at = &(*at)->next;
    s->next = *at;
    *at = s;
    ++font->bitmaps->strikeCount;
    font->state |= kPhysChanged;
    return s;
}

BitmapCharacter* TestRecorder::addBitmapChar(PhysicalFont* font, Strike* strike, uint16_t code,
                                             uint16_t size, uint32_t offset) {
    if (RecorderSelectPhysicalFont(rc, font)) return nullptr;
    const uint16_t reference = font->reference;
    const uint32_t key = strike->key;
    auto* c = static_cast<BitmapCharacter*>(high(sizeof(BitmapCharacter)));
    if (!c || !(font = refind(rc, reference))) return nullptr;
    // The strike may have moved along with its font, so it is found again by its key.
    for (strike = font->bitmaps->strikes; strike && strike->key != key;) strike = strike->next;
    if (!strike) return nullptr;
    std::memset(c, 0, sizeof *c);
    c->code = code;
    c->stringSize = size;
    c->stringOffset = offset;
    // Field widths are kept per strike here, not per font as for outline characters.
    if (code > 255) strike->flags |= kStrikeTwoByteCodes;
    if (size >= 256) strike->flags |= kStrikeTwoByteSizes;
    if (offset >= 65536) strike->flags |= kStrikeThreeByteOffsets;
    insertNode(&strike->chars, c);
    ++strike->count;
    font->state |= kPhysChanged;
    return c;
}

int64_t TestRecorder::addGlyphString(const std::vector<uint8_t>& bytes) {
    for (;;) {
        if (auto* p =
                static_cast<uint8_t*>(RecLowAllocBytes(rc, static_cast<uint32_t>(bytes.size())))) {
            std::memcpy(p, bytes.data(), bytes.size());
            // Taken before the string is kept, while the section's size is still where this string
            // starts. Offset 0 is valid, so failure is -1.
            const int64_t offset = rc->glyphSectionSize;
            if (RecKeepGlyphString(rc, static_cast<uint16_t>(bytes.size()))) return -1;
            return offset;
        }
        if (RecorderMakeRoom(rc) != 0) return -1;
    }
}

// Page 2 covers bytes 2048 to 3071. A page not wholly inside the store comes back as zeros.
std::vector<int16_t> spillIndexPage(const TestRecorder& t, uint32_t page) {
    std::vector<int16_t> entries(512, 0);
    if ((page + 1) * 1024 <= t.spill.size())
        std::memcpy(entries.data(), t.spill.data() + page * 1024, 1024);
    return entries;
}

}  // namespace dsqtest
