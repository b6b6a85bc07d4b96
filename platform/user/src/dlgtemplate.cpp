// Dialog templates: reading one against its size, building one from a
// table, and the sizes of the templates built.
#include <strings.h>
#include <win/codepage.h>
#include <win/controls.h>
#include <win/dlgtemplate.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

#include "dlgtemplate_read.h"

namespace win {
namespace user {
namespace {

// Converts dialog templates between their packed byte form and structures. Writer lays out a
// DialogTemplate from a table of items, and Reader takes such bytes apart into a DialogSpec,
// checking each step against the given size. Both must agree on the order of fields, the 4-byte
// alignment before each item and the 0xFFFF mark for ordinals. Built templates are registered by
// address with their size, under a mutex, so that calls given only a pointer can find the length;
// the destructor removes the entry.
constexpr int kMaxUnits = 32767;
// The least an item takes: its record, a class word, a text word and the
// creation-data word.
constexpr size_t kMinItemBytes = sizeof(DLGITEMTEMPLATE) + 6;

struct AtomClass {
    WORD atom;
    const char* name;
};
// Used in both directions: readItem turns an atom into a class name, and atomOf finds the atom for
// a name. A class added here is therefore both read and written by its atom.
constexpr AtomClass kAtomClasses[] = {
    {kDialogButton, WC_BUTTONA},       {kDialogEdit, WC_EDITA},
    {kDialogStatic, WC_STATICA},       {kDialogListBox, WC_LISTBOXA},
    {kDialogScrollBar, WC_SCROLLBARA}, {kDialogComboBox, WC_COMBOBOXA},
};

// Keeps at_ no greater than size_, so size_ - at_ cannot wrap below zero. Every read checks what
// is left before it moves.
class Reader {
  public:
    Reader(const unsigned char* p, size_t n) : base_(p), size_(n) {}

    // Low byte first and one byte at a time, so the template needs no alignment in memory.
    bool word(WORD* out) {
        if (size_ - at_ < 2) return false;
        *out = WORD(base_[at_] | base_[at_ + 1] << 8);
        at_ += 2;
        return true;
    }
    bool dword(DWORD* out) {
        WORD low, high;
        if (!word(&low) || !word(&high)) return false;
        *out = DWORD(low) | DWORD(high) << 16;
        return true;
    }
    bool signedWord(int* out) {
        WORD w;
        if (!word(&w)) return false;
        *out = static_cast<SHORT>(w);
        return true;
    }
    bool size(int* out) {
        WORD w;
        // Widths and heights cannot be negative: 0x8000 is refused here, while signedWord would
        // read it as -32768.
        if (!word(&w) || w > kMaxUnits) return false;
        *out = w;
        return true;
    }
    // UTF-16 up to a 0 word, as ANSI text.
    bool text(std::string* out) {
        std::u16string chars;
        for (;;) {
            WORD c;
            if (!word(&c)) return false;
            if (c == 0) break;
            chars.push_back(char16_t(c));
        }
        out->clear();
        if (chars.empty()) return true;
        const int n = int(chars.size());
        // The first conversion only measures and the second fills the buffer. A differing count in
        // the second is treated as failure.
        const int bytes =
            WideCharToMultiByte(CP_ACP, 0, chars.data(), n, nullptr, 0, nullptr, nullptr);
        if (bytes <= 0) return false;
        out->resize(size_t(bytes));
        return WideCharToMultiByte(CP_ACP, 0, chars.data(), n, out->data(), bytes, nullptr,
                                   nullptr) == bytes;
    }
    // 0 (none), 0xFFFF and an ordinal, or a text.
    bool field(TemplateField* out) {
        WORD first;
        if (!word(&first)) return false;
        if (first == 0xFFFF) {
            out->ordinal = true;
            return word(&out->number);
        }
        // Leaves the field as it was, which the callers rely on being empty.
        if (first == 0) return true;
        // The word just read was the first character of a text, so it is given back before the
        // text is read.
        at_ -= 2;
        return text(&out->text);
    }
    bool align4() {
        // Rounds up from the start of the template, not from the memory address: 18 becomes 20,
        // and 20 stays.
        const size_t next = (at_ + 3) & ~size_t(3);
        if (next > size_) return false;
        at_ = next;
        return true;
    }
    // Hands out a pointer into the caller's bytes without copying, so the template must outlive
    // the use of an item's data.
    bool bytes(size_t n, const unsigned char** out) {
        if (size_ - at_ < n) return false;
        *out = base_ + at_;
        at_ += n;
        return true;
    }
    size_t left() const { return size_ - at_; }

  private:
    const unsigned char* base_;
    size_t size_;
    size_t at_ = 0;
};

bool readItem(Reader& r, DialogItemSpec* item) {
    if (!r.align4() || !r.dword(&item->style) || !r.dword(&item->exStyle) ||
        !r.signedWord(&item->x) || !r.signedWord(&item->y) || !r.size(&item->cx) ||
        !r.size(&item->cy) || !r.word(&item->id)) {
        return false;
    }
    TemplateField cls;
    if (!r.field(&cls)) return false;
    if (cls.ordinal) {
        auto known = std::find_if(std::begin(kAtomClasses), std::end(kAtomClasses),
                                  [&](const AtomClass& a) { return a.atom == cls.number; });
        // An atom outside the table has no class name to create a window from, so the whole
        // template is refused.
        if (known == std::end(kAtomClasses)) return false;
        item->className = known->name;
    } else {
        if (cls.text.empty()) return false;
        item->className = std::move(cls.text);
    }
    if (!r.field(&item->text)) return false;
    WORD dataSize;
    if (!r.word(&dataSize)) return false;
    if (dataSize != 0) {
        // The count includes its own word, which was just read.
        if (dataSize < 2) return false;
        const unsigned char* rest;
        if (!r.bytes(dataSize - 2u, &rest)) return false;
        // Steps back over the count word, so the control gets its creation data with the size in
        // front. A count of 6 gives 6 bytes: the word itself and 4 of content.
        item->data = rest - 2;
        item->dataSize = dataSize;
    }
    return true;
}

struct KnownTemplates {
    std::mutex mutex;
    std::vector<std::pair<const void*, size_t>> entries;
};

KnownTemplates& known() {
    // Never deleted, so that templates with static lifetime can still remove their entries while
    // the process shuts down.
    static auto* k = new KnownTemplates;  // lives as long as the process
    return *k;
}

// Writes the table's template.
class Writer {
  public:
    std::vector<unsigned char> bytes;

    void word(unsigned w) {
        bytes.push_back(static_cast<unsigned char>(w & 0xFF));
        bytes.push_back(static_cast<unsigned char>((w >> 8) & 0xFF));
    }
    void dword(DWORD d) {
        word(d & 0xFFFF);
        word(d >> 16);
    }
    void text(LPCSTR s) {
        if (s != nullptr && *s != '\0') {
            const int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
            // A failed conversion returns 0; the one remaining zero character then makes the loop
            // below write nothing, and the text comes out empty.
            std::u16string chars(size_t(std::max(n, 1)), u'\0');
            MultiByteToWideChar(CP_ACP, 0, s, -1, chars.data(), n);
            for (char16_t c : chars) {
                if (c == 0) break;
                word(c);
            }
        }
        word(0);
    }
    void field(LPCSTR s) {
        // A pointer whose upper bits are all zero is a resource number made by MAKEINTRESOURCEA,
        // not an address to read. Null also looks like that, so it is ruled out first and written
        // as an empty text.
        if (s != nullptr && (reinterpret_cast<uintptr_t>(s) >> 16) == 0) {
            word(0xFFFF);
            word(static_cast<unsigned>(reinterpret_cast<uintptr_t>(s)));
        } else {
            text(s);
        }
    }
    void align4() {
        while (bytes.size() % 4 != 0) bytes.push_back(0);
    }
};

// Gives 0 for null or for a class outside the table; the caller then writes the class by name.
WORD atomOf(LPCSTR name) {
    if (name == nullptr) return 0;
    for (const AtomClass& a : kAtomClasses) {
        if (strcasecmp(a.name, name) == 0) return a.atom;
    }
    return 0;
}

}  // namespace

// On failure the output may be partly filled, so callers must not use it then.
bool readDialogTemplate(const void* bytes, size_t size, DialogSpec* out) noexcept {
    if (bytes == nullptr || out == nullptr) return false;
    try {
        Reader r(static_cast<const unsigned char*>(bytes), size);
        WORD count;
        if (!r.dword(&out->style) || !r.dword(&out->exStyle) || !r.word(&count) ||
            !r.signedWord(&out->x) || !r.signedWord(&out->y) || !r.size(&out->cx) ||
            !r.size(&out->cy)) {
            return false;
        }
        // Tested before the items are allocated, so that a false count cannot ask for more items
        // than the bytes could hold. Alignment is ignored, which makes this a lower bound;
        // readItem still checks each field.
        if (size_t(count) * kMinItemBytes > r.left()) return false;
        if (!r.field(&out->menu) || !r.field(&out->className) || !r.text(&out->caption)) {
            return false;
        }
        if (out->className.ordinal) return false;  // only named dialog classes
        out->hasFont = (out->style & DS_SETFONT) != 0;
        // Point size and face are in the bytes only when DS_SETFONT is set. Reading them without
        // it would consume the start of the first item.
        if (out->hasFont && (!r.word(&out->pointSize) || !r.text(&out->face))) return false;
        out->items.clear();
        out->items.resize(count);
        for (DialogItemSpec& item : out->items) {
            if (!readItem(r, &item)) return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool knownTemplateSize(const void* bytes, size_t* size) noexcept {
    KnownTemplates& k = known();
    std::lock_guard<std::mutex> lock(k.mutex);
    for (const auto& [p, n] : k.entries) {
        // Only the exact start address matches; a pointer into the middle of a template is
        // unknown.
        if (p == bytes) {
            *size = n;
            return true;
        }
    }
    return false;
}

void noteTemplate(const void* bytes, size_t size, bool add) noexcept {
    KnownTemplates& k = known();
    std::lock_guard<std::mutex> lock(k.mutex);
    auto it = std::find_if(k.entries.begin(), k.entries.end(),
                           [&](const auto& e) { return e.first == bytes; });
    // Any old entry goes first, which serves removal and also keeps a single size for each address
    // when one is registered again.
    if (it != k.entries.end()) k.entries.erase(it);
    if (!add) return;
    try {
        k.entries.emplace_back(bytes, size);
    } catch (...) {
        // Unknown then: the Indirect calls refuse it.
    }
}

}  // namespace user

DialogTemplate::DialogTemplate(const DialogHeader& header,
                               std::initializer_list<DialogItem> items) noexcept {
    // The count is stored in 16 bits. A longer table leaves the template empty and unregistered.
    if (items.size() > 0xFFFF) return;
    try {
        user::Writer w;
        DWORD style = header.style;
        // Naming a face is enough to get the font fields. If the style has DS_SETFONT but no face
        // is given, an empty name is written below, since the reader expects both fields.
        if (header.face != nullptr) style |= DS_SETFONT;
        w.dword(style);
        w.dword(header.exStyle);
        w.word(unsigned(items.size()));
        // Only the low 16 bits are kept: an x of -1 is written as 0xFFFF and read back as -1.
        for (int v : {header.x, header.y, header.cx, header.cy}) w.word(unsigned(v));
        w.word(0);  // no menu
        if (header.className != nullptr) {
            w.text(header.className);
        } else {
            w.word(0);
        }
        w.text(header.caption);
        if (style & DS_SETFONT) {
            w.word(header.pointSize);
            w.text(header.face != nullptr ? header.face : "");
        }
        for (const DialogItem& item : items) {
            w.align4();
            w.dword(item.style);
            w.dword(item.exStyle);
            for (int v : {item.x, item.y, item.cx, item.cy}) w.word(unsigned(v));
            w.word(unsigned(item.id));
            if (WORD atom = user::atomOf(item.className)) {
                w.word(0xFFFF);
                w.word(atom);
            } else {
                w.text(item.className);
            }
            w.field(item.text);
            w.word(0);  // no creation data
        }
        bytes_ = std::move(w.bytes);
        // Registered after the move, because the address recorded must be that of the buffer the
        // object keeps.
        user::noteTemplate(bytes_.data(), bytes_.size(), true);
    } catch (...) {
        bytes_.clear();
    }
}

DialogTemplate::~DialogTemplate() {
    // The entry is removed before the bytes are freed. Otherwise other data later placed at that
    // address would be taken for a template of the old size.
    if (!bytes_.empty()) user::noteTemplate(bytes_.data(), 0, false);
}

}  // namespace win
