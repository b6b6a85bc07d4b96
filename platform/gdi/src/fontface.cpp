// FreeType faces of the installed fonts.
#include "fontface.h"

#include <win/codepage.h>

#include FT_ADVANCES_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H

#include <QFile>
#include <deque>
#include <map>
#include <utility>

namespace win::gdi {

// Opens font files through one FreeType library, created on first use, and keeps what is needed
// per face: metric tables, character maps and cached advances. FaceData::of shares faces by file
// and index, while open() makes a separate one on each call. If FreeType can't start, the library
// stays null and open() returns null. glyph() switches the face's current character map, so a
// shared face carries state between calls, which active_ tracks.
FT_Library ftLibrary() {
    static FT_Library library = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) l = nullptr;
        return l;
    }();
    return library;
}

namespace {

std::string ansiOf(const std::u16string& text) {
    if (text.empty()) return {};
    const int n =
        WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), out.data(), n, nullptr,
                            nullptr);
    return out;
}

// The text of a name record: UTF-16 big-endian on the Windows platform,
// single bytes (read as Latin-1) on the others.
std::u16string nameText(const FT_SfntName& name) {
    std::u16string text;
    if (name.platform_id == TT_PLATFORM_MICROSOFT) {
        // Two bytes make one unit, high byte first: 0x00 0x41 is 'A'. An odd last byte is ignored.
        for (FT_UInt i = 0; i + 1 < name.string_len; i += 2)
            text.push_back(char16_t((name.string[i] << 8) | name.string[i + 1]));
    } else {
        for (FT_UInt i = 0; i < name.string_len; ++i) text.push_back(char16_t(name.string[i]));
    }
    return text;
}

}  // namespace

std::string sfntName(FT_Face face, unsigned nameId) {
    if (face == nullptr || !FT_IS_SFNT(face)) return {};
    // Windows English, any Windows language, then Macintosh English.
    int best = -1, bestRank = 4;
    const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
    for (FT_UInt i = 0; i < count; ++i) {
        FT_SfntName name;
        if (FT_Get_Sfnt_Name(face, i, &name) != 0 || name.name_id != nameId) continue;
        int rank = 4;
        if (name.platform_id == TT_PLATFORM_MICROSOFT)
            rank = name.language_id == TT_MS_LANGID_ENGLISH_UNITED_STATES ? 0 : 1;
        else if (name.platform_id == TT_PLATFORM_MACINTOSH &&
                 name.language_id == TT_MAC_LANGID_ENGLISH)
            rank = 2;
        if (rank < bestRank) {
            best = int(i);
            bestRank = rank;
        }
    }
    if (best < 0) return {};
    FT_SfntName name;
    if (FT_Get_Sfnt_Name(face, FT_UInt(best), &name) != 0) return {};
    return ansiOf(nameText(name));
}

std::string sfntFamilyName(FT_Face face) {
    return sfntName(face, TT_NAME_ID_FONT_FAMILY);
}

std::shared_ptr<FaceData> FaceData::open(const std::string& file, int index) {
    FT_Library library = ftLibrary();
    if (library == nullptr) return nullptr;
    std::shared_ptr<FaceData> d(new FaceData);
    if (FT_New_Face(library, file.c_str(), index, &d->face_) != 0) {
        // Keeps the destructor from releasing a face that was never opened.
        d->face_ = nullptr;
        return nullptr;
    }
    d->file_ = file;
    d->index_ = index;
    FT_Face f = d->face_;
    if (FT_IS_SFNT(f)) {
        // These tables belong to the FreeType face and are valid only until the destructor closes
        // it.
        d->os2_ = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
        d->hhea_ = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(f, FT_SFNT_HHEA));
        d->head_ = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(f, FT_SFNT_HEAD));
        d->post_ = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(f, FT_SFNT_POST));
        // GDI's metrics need all four; without them the face counts as a
        // PostScript-like one.
        if (d->hhea_ == nullptr || d->head_ == nullptr || d->post_ == nullptr) d->os2_ = nullptr;
    }
    // Bitmap-only faces report zero here; upem_ then keeps its initial value.
    if (f->units_per_EM > 0) d->upem_ = f->units_per_EM;
    for (FT_Int i = 0; i < f->num_charmaps; ++i) {
        FT_CharMap m = f->charmaps[i];
        // The first map of each encoding is kept; later ones are ignored.
        if (m->encoding == FT_ENCODING_UNICODE && d->unicodeMap_ == nullptr) d->unicodeMap_ = m;
        if (m->encoding == FT_ENCODING_MS_SYMBOL && d->symbolMap_ == nullptr) d->symbolMap_ = m;
    }
    // FT_New_Face may already have selected a map. active_ has to agree with it, because glyph()
    // skips the switch when the two are equal.
    d->active_ = f->charmap;
    // -1 marks an advance not yet asked for.
    d->advances_.assign(size_t(f->num_glyphs > 0 ? f->num_glyphs : 0), -1);
    return d;
}

FaceData::~FaceData() {
    if (face_ != nullptr) FT_Done_Face(face_);
}

std::shared_ptr<FaceData> FaceData::of(const FaceEntry& entry) {
    // Faces in use are shared; the last few stay open after their last use.
    // A change of the installed fonts opens them anew (a file of the same
    // name may hold another font now).
    static auto* open = new std::map<std::pair<std::string, int>, std::weak_ptr<FaceData>>;
    static auto* recent = new std::deque<std::shared_ptr<FaceData>>;
    static uint64_t generation = 0;
    constexpr size_t kRecent = 32;
    if (generation != FontCatalogue::generation()) {
        generation = FontCatalogue::generation();
        // Drops only the references held here: a face still in use elsewhere lives on until its
        // holders let go, but new requests don't get it.
        open->clear();
        recent->clear();
    }
    auto key = std::make_pair(entry.file, entry.index);
    auto it = open->find(key);
    std::shared_ptr<FaceData> d = it != open->end() ? it->second.lock() : nullptr;
    if (d == nullptr) {
        // A failure isn't remembered, so the next request tries the file again.
        d = FaceData::open(entry.file, entry.index);
        if (d == nullptr) return nullptr;
        (*open)[key] = d;
        // Entries of closed faces are swept out whenever a face is opened, which keeps the map
        // from growing with every font ever used.
        for (auto i = open->begin(); i != open->end();)
            i = i->second.expired() ? open->erase(i) : ++i;
    }
    // Repeated requests for one face take a single slot, but A, B, A, B takes four, so the 32
    // slots may hold fewer than 32 different faces.
    if (recent->empty() || recent->back() != d) {
        recent->push_back(d);
        if (recent->size() > kRecent) recent->pop_front();
    }
    return d;
}

const QByteArray& FaceData::bytes() {
    if (!bytesRead_) {
        // Set before the attempt, so a file that can't be opened is tried once and then keeps
        // giving empty bytes.
        bytesRead_ = true;
        QFile f(QString::fromLocal8Bit(file_.c_str()));
        if (f.open(QIODevice::ReadOnly)) bytes_ = f.readAll();
    }
    return bytes_;
}

FT_UInt FaceData::glyph(char32_t c, bool symbol) {
    FT_CharMap map = symbol ? symbolMap_ : unicodeMap_;
    // Falls back to the other kind of map, then to whatever map FreeType has current. Without any
    // the answer is 0, the missing glyph.
    if (map == nullptr) map = symbol ? unicodeMap_ : symbolMap_;
    if (map == nullptr) map = face_->charmap;
    if (map == nullptr) return 0;
    if (map != active_) {
        // active_ is updated only after the switch succeeded, so a failed one is tried again next
        // time.
        if (FT_Set_Charmap(face_, map) != 0) return 0;
        active_ = map;
    }
    return FT_Get_Char_Index(face_, FT_ULong(c));
}

FT_Pos FaceData::advance(FT_UInt glyph) {
    // A glyph index beyond the face's count has no cache slot and gets no width.
    if (glyph >= advances_.size()) return 0;
    int32_t& a = advances_[glyph];
    if (a < 0) {
        FT_Fixed v = 0;
        // Asked for in unscaled font units, so one cached value serves all sizes: 1139 in a face
        // of 2048 units per em is about 8.9 pixels at 16 pixels per em.
        if (FT_Get_Advance(face_, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING, &v) != 0) v = 0;
        // Failures and negative advances are stored as 0, since a negative value would read as not
        // yet asked for.
        a = int32_t(v < 0 ? 0 : v);
    }
    return a;
}

}  // namespace win::gdi
