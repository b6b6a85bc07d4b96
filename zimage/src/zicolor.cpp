// Colour matching: the colour-management module loaded by name and driven
// through its seven entry points, colour worlds and profile lists.
#include "zicolor.h"

#include <win/module.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "ziinstance.h"
#include "ziprogress.h"
#include "ziresult.h"

namespace {

// Keeps one process-wide module handle with its entry points and user count, and turns the
// module's statuses into ZiColorCode values. A colour world is made by opening the chain's
// profiles, writing quality and intent into their headers, concatenating them and closing them
// again. Create needs the module loaded beforehand and takes its own use of it only once the world
// exists. Match then converts pixels through that world. Dispose releases the world first and the
// library use second, since releasing it needs the module.
constexpr const char* kModuleName = "LHColSyn.dll";

// The process-wide holder: the module is loaded exactly when it has a
// handle, and then every entry point is known.
struct Holder {
    // Null means not loaded. IsLoaded tests this field alone, so Load sets it only after all the
    // entry points are resolved.
    win::HMODULE module = nullptr;
    uint32_t users = 0;
    const char* name = kModuleName;
    // Each pointer takes its type from the declaration in the module's header, so a changed
    // signature there shows up at the calls below.
    decltype(&CMOpenProfile) openProfile = nullptr;
    decltype(&CMGetProfileHeader) getHeader = nullptr;
    decltype(&CMSetProfileHeader) setHeader = nullptr;
    decltype(&CWConcatColorWorld) concat = nullptr;
    decltype(&CMCloseProfile) closeProfile = nullptr;
    decltype(&CWMatchBitmap) matchBitmap = nullptr;
    decltype(&CWDisposeColorWorld) disposeWorld = nullptr;
};

Holder g_holder;

// Clears the handle, the count and every entry pointer but carries the name over, so a name set by
// UseModuleName survives an unload or a failed load.
void forgetModule() {
    const char* name = g_holder.name;
    g_holder = Holder{};
    g_holder.name = name;
}

// Writes the entry even when the lookup gives null. Load therefore clears the whole holder when
// one name is missing.
template <typename Fn>
bool resolve(win::HMODULE module, const char* name, Fn* entry) {
    *entry = reinterpret_cast<Fn>(win::GetProcAddress(module, name));
    return *entry != nullptr;
}

// Ignores both arguments: the progress answer comes from ZiColorMatchProgress, and MatchBitmap
// passes no data of its own for the callback.
int32_t matchProgress(int32_t, void*) {
    return ZiColorMatchProgress();
}

// The quality word a profile entry asks for, or -1 for none; false for a
// value that is not a quality.
bool qualityWord(uint32_t quality, int32_t* word) {
    // Accepted values are zero or a single bit, and the word is that bit's position: 4 gives 2, 8
    // gives 3. A combination such as 3 is refused and leaves the word unwritten.
    switch (quality) {
        case 0:
            *word = -1;
            return true;
        case 1:
            *word = 0;
            return true;
        case 2:
            *word = 1;
            return true;
        case 4:
            *word = 2;
            return true;
        case 8:
            *word = 3;
            return true;
        default:
            return false;
    }
}

}  // namespace

// All or nothing for the first user; later calls only raise the count. After two loads and one
// unload the count is 1 and the module stays.
bool ZiColorLibrary::Load() {
    Holder& h = g_holder;
    if (!h.module) {
        // The error mode belongs to the whole process, so the previous one is restored right after
        // the load, before its outcome is looked at.
        const win::UINT previous = win::SetErrorMode(win::SEM_NOOPENFILEERRORBOX);
        win::HMODULE module = win::LoadLibraryA(h.name);
        win::SetErrorMode(previous);
        if (!module) return false;
        if (!resolve(module, "CMOpenProfile", &h.openProfile) ||
            !resolve(module, "CMGetProfileHeader", &h.getHeader) ||
            !resolve(module, "CMSetProfileHeader", &h.setHeader) ||
            !resolve(module, "CWConcatColorWorld", &h.concat) ||
            !resolve(module, "CMCloseProfile", &h.closeProfile) ||
            !resolve(module, "CWMatchBitmap", &h.matchBitmap) ||
            !resolve(module, "CWDisposeColorWorld", &h.disposeWorld)) {
            win::FreeLibrary(module);
            forgetModule();
            return false;
        }
        h.module = module;
        h.users = 0;
    }
    ++h.users;
    return true;
}

void ZiColorLibrary::Unload() {
    Holder& h = g_holder;
    // A surplus call does nothing, which keeps the unsigned count from wrapping below zero.
    if (!h.module || h.users == 0) return;
    if (--h.users > 0) return;
    win::FreeLibrary(h.module);
    forgetModule();
}

bool ZiColorLibrary::IsLoaded() {
    return g_holder.module != nullptr;
}

void ZiColorLibrary::UseModuleName(const char* name) {
    // Only the pointer is kept, so the string must outlive its use here. A module already loaded
    // stays; the name counts at the next real load.
    g_holder.name = name ? name : kModuleName;
}

int32_t ZiColorLibrary::OpenProfile(const char* path, IcmProfileRef* profile) {
    if (!IsLoaded()) return kColorNotLoaded;
    if (!path || !profile) return kColorBadArgument;
    // The location holds the path in a field of fixed size: a longer path
    // is refused, never cut.
    const size_t length = strnlen(path, ICM_PATH_BYTES);
    // A length equal to the field size means no terminator was found within it. The longest
    // accepted path is one byte shorter, leaving room for the terminator copied below.
    if (length >= ICM_PATH_BYTES) return kColorBadArgument;
    IcmProfileLocation location{};
    location.kind = ICM_FILE_LOCATION;
    std::memcpy(location.path, path, length + 1);
    switch (g_holder.openProfile(profile, &location)) {
        case ICM_OK:
            return kColorDone;
        case ICM_ERR_CANNOT_OPEN:
        case ICM_ERR_NOT_FOUND:
        case ICM_ERR_BAD_LOCATION:
            return kColorCannotOpen;
        default:
            return kColorBadArgument;
    }
}

int32_t ZiColorLibrary::GetHeader(IcmProfileRef profile, IcmProfileHeader* header) {
    if (!IsLoaded()) return kColorNotLoaded;
    // Zeroed before the call, so fields the module does not write read as zero. When the module is
    // not loaded the header is left untouched.
    std::memset(header, 0, sizeof *header);
    return g_holder.getHeader(profile, header) == ICM_OK ? kColorDone : kColorFailed;
}

int32_t ZiColorLibrary::SetHeader(IcmProfileRef profile, const IcmProfileHeader* header) {
    if (!IsLoaded()) return kColorNotLoaded;
    return g_holder.setHeader(profile, header) == ICM_OK ? kColorDone : kColorFailed;
}

int32_t ZiColorLibrary::Concat(IcmProfileRef* profiles, uint16_t count, IcmWorldRef* world) {
    if (!IsLoaded()) return kColorNotLoaded;
    // Zero is refused before the subtraction below, where the last index would wrap to 65535.
    if (count == 0) return kColorBadArgument;
    auto* set = static_cast<IcmProfileSet*>(
        std::malloc(sizeof(IcmProfileSet) + sizeof(IcmProfileRef) * count));
    if (!set) return kColorNoMemory;
    // The set carries both the last index and the count: two profiles give last 1 and count 2.
    set->last = static_cast<uint16_t>(count - 1);
    set->count = count;
    for (uint16_t i = 0; i < count; ++i) set->profiles[i] = profiles[i];
    const IcmStatus status = g_holder.concat(world, set);
    std::free(set);
    return status == ICM_OK ? kColorDone : kColorFailed;
}

int32_t ZiColorLibrary::CloseProfile(IcmProfileRef profile) {
    if (!IsLoaded()) return kColorNotLoaded;
    return g_holder.closeProfile(profile) == ICM_OK ? kColorDone : kColorFailed;
}

int32_t ZiColorLibrary::MatchBitmap(IcmWorldRef world, IcmBitmap* bitmap) {
    if (!IsLoaded()) return kColorNotLoaded;
    return g_holder.matchBitmap(world, bitmap, matchProgress, nullptr, nullptr) == ICM_OK
               ? kColorDone
               : kColorFailed;
}

void ZiColorLibrary::DisposeWorld(IcmWorldRef world) {
    if (IsLoaded()) g_holder.disposeWorld(world);
}

ZiColorWorld::ZiColorWorld(ZiInstance* owner, int32_t kind)
    : ZiOwnedObject(ZiKind::Part, owner), kind_(kind) {}

ZiColorWorld::~ZiColorWorld() {
    Dispose();
}

// Tests only the outer shape of the chain. Whether an entry is a file and has a path is left to
// OpenEntry.
bool ZiColorWorld::CheckChain(const ZI_ColorChain* chain) {
    if (!chain || chain->size != sizeof(ZI_ColorChain) || chain->count < 2 || !chain->entries)
        return false;
    for (uint16_t i = 0; i < chain->count; ++i) {
        const ZI_ProfileEntry& e = chain->entries[i];
        if (e.size != sizeof(ZI_ProfileEntry) || !e.data || e.dataSize == 0) return false;
    }
    return true;
}

bool ZiColorWorld::Create(const ZI_ColorChain* chain) {
    // The old world goes first, so a failed Create leaves none. If this world was the module's
    // last user, the module is unloaded here and the check below fails; another user must hold it.
    Dispose();
    ZiProfileList* list = ZiMake<ZiProfileList>(Owner());
    if (!list) return false;
    bool ok = true;
    if (!ZiColorLibrary::IsLoaded()) {
        Keep(ZI_ERR_NO_COLOR_LIBRARY);
        ok = false;
    } else if (!CheckChain(chain)) {
        Keep(ZI_ERR_BAD_ARGUMENT);
        ok = false;
    }
    // The chain is read only when both checks passed; it may be null otherwise.
    ok = ok && list->Open(chain);
    if (ok) {
        const int32_t code = ZiColorLibrary::Concat(list->Profiles(), list->Count(), &world_);
        if (code != kColorDone) {
            Keep(ZiMapColorResult(code));
            world_ = nullptr;
            ok = false;
        }
    }
    // A world whose profiles cannot all be closed is not kept either.
    if (!list->Close()) {
        // made_ is still false at this point, so Dispose would skip this world; it has to be
        // released directly.
        if (world_) ZiColorLibrary::DisposeWorld(world_);
        world_ = nullptr;
        ok = false;
    }
    ZiOwnedObject::Destroy(list);
    if (!ok) return false;
    made_ = true;
    // Taken last, and the answer is remembered, so that Dispose drops a use only if one was really
    // counted.
    usesLibrary_ = ZiColorLibrary::Load();
    return true;
}

bool ZiColorWorld::Match(uint8_t* pixels, uint32_t pixelsPerLine, uint32_t lines,
                         uint32_t bytesPerLine) {
    // The bitmap's fields are signed 32-bit, hence the upper bounds. The caller must make lines
    // long enough: 100 pixels of three bytes need at least 300 bytes per line.
    if (!pixels || pixelsPerLine == 0 || lines == 0 || bytesPerLine == 0 ||
        pixelsPerLine > INT32_MAX || lines > INT32_MAX || bytesPerLine > INT32_MAX) {
        Keep(ZI_ERR_BAD_ARGUMENT);
        return false;
    }
    if (!made_ || !world_) {
        Keep(ZI_ERR_PROCESSING);
        return false;
    }
    // The constructor accepts any kind; an unsupported one is first refused here.
    if (kind_ != 0 && kind_ != 1) {
        Keep(ZiMapColorResult(kColorKindNotSupported));
        return false;
    }
    IcmBitmap bitmap{};
    bitmap.image = pixels;
    bitmap.width = static_cast<int32_t>(pixelsPerLine);
    bitmap.height = static_cast<int32_t>(lines);
    bitmap.rowBytes = static_cast<int32_t>(bytesPerLine);
    bitmap.pixelSize = 24;
    bitmap.space = kind_ == 0 ? ICM_RGB24_SPACE : ICM_BGR24_SPACE;
    const int32_t code = ZiColorLibrary::MatchBitmap(world_, &bitmap);
    if (code != kColorDone) {
        Keep(ZiMapColorResult(code));
        return false;
    }
    return true;
}

void ZiColorWorld::Dispose() {
    if (made_ && world_) ZiColorLibrary::DisposeWorld(world_);
    world_ = nullptr;
    made_ = false;
    if (usesLibrary_) ZiColorLibrary::Unload();
    usesLibrary_ = false;
}

bool ZiProfileList::Open(const ZI_ColorChain* chain) {
    if (open_) {
        Keep(ZI_ERR_PROCESSING);
        return false;
    }
    // One slot for each entry of the chain, so count_ cannot run past the array while Open goes
    // through the entries.
    profiles_ = static_cast<IcmProfileRef*>(std::calloc(chain->count, sizeof(IcmProfileRef)));
    if (!profiles_) {
        Keep(ZI_ERR_NO_MEMORY);
        return false;
    }
    // Set before the first entry is opened, because Close does nothing on a list that is not open
    // and the array would stay allocated after a failure.
    open_ = true;
    count_ = 0;
    // An intent above 3 falls back to 0 instead of failing: 7 is treated as 0.
    const uint32_t intent = chain->intent <= 3 ? chain->intent : 0;
    for (uint16_t i = 0; i < chain->count; ++i) {
        if (!OpenEntry(chain->entries[i], i == 0, intent)) {
            Close();
            return false;
        }
    }
    return true;
}

bool ZiProfileList::OpenEntry(const ZI_ProfileEntry& entry, bool first, uint32_t intent) {
    if (entry.kind != ZI_PROFILE_KIND_FILE) {
        Keep(ZI_ERR_NOT_SUPPORTED);
        return false;
    }
    const auto* file = static_cast<const ZI_ProfileFile*>(entry.data);
    if (!file->path) {
        Keep(ZI_ERR_BAD_ARGUMENT);
        return false;
    }
    IcmProfileRef profile = nullptr;
    int32_t code = ZiColorLibrary::OpenProfile(file->path, &profile);
    if (code != kColorDone) {
        Keep(ZiMapColorResult(code));
        return false;
    }
    // Recorded before the quality and header steps, so that Close also closes this profile when
    // one of them fails.
    profiles_[count_++] = profile;
    int32_t quality = -1;
    if (!qualityWord(file->quality, &quality)) {
        Keep(ZI_ERR_BAD_ARGUMENT);
        return false;
    }
    IcmProfileHeader header;
    if (quality >= 0) {
        code = ZiColorLibrary::GetHeader(profile, &header);
        // Assigned even after a failed read, but SetHeader runs only when the read succeeded.
        header.quality = static_cast<uint32_t>(quality);
        if (code == kColorDone) code = ZiColorLibrary::SetHeader(profile, &header);
    }
    if (code == kColorDone && first) {
        // Read afresh, so that writing the intent keeps the quality just stored.
        code = ZiColorLibrary::GetHeader(profile, &header);
        header.flags |= intent << ICM_INTENT_SHIFT;
        if (code == kColorDone) code = ZiColorLibrary::SetHeader(profile, &header);
    }
    if (code != kColorDone) {
        Keep(ZiMapColorResult(code));
        return false;
    }
    return true;
}

bool ZiProfileList::Close() {
    if (!open_) return true;
    bool ok = true;
    // Goes on after a failure, so one profile that will not close does not keep the others open.
    for (uint16_t i = 0; i < count_; ++i)
        if (ZiColorLibrary::CloseProfile(profiles_[i]) != kColorDone) ok = false;
    std::free(profiles_);
    profiles_ = nullptr;
    count_ = 0;
    open_ = false;
    if (!ok) Keep(ZI_ERR_PROCESSING);
    return ok;
}
