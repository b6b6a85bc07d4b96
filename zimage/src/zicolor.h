// Colour matching through the colour-management module, loaded by name:
// the process-wide holder of the module, a stream's colour world and the
// profile list that exists while a world is made.
#pragma once

#include <icm/icm.h>
#include <zimage/zicolor.h>

#include <cstdint>

#include "ziobject.h"

// What every call into the module answers (ZiMapColorResult turns it
// into a result).
enum ZiColorCode : int32_t {
    kColorDone = 0,
    kColorFailed = 1,
    kColorBadArgument = 2,
    kColorNotLoaded = 3,
    kColorCannotOpen = 4,
    kColorKindNotSupported = 5,
    kColorNoMemory = 6
};

// The module and its seven entry points. Every instance that loaded it
// and every colour world made through it counts as a user; the module
// stays loaded while there is one.
class ZiColorLibrary {
  public:
    // Loads the module when it is not loaded (a missing module is no
    // failure) and, when it is loaded, counts one more user. True when
    // the caller became a user.
    static bool Load();
    // Drops one user; the last one frees the module.
    static void Unload();
    static bool IsLoaded();
    // The name the module is loaded by; null restores the standard name.
    // For tests, which name a module that does not exist.
    static void UseModuleName(const char* name);

    // The wrappers of the entry points.
    static int32_t OpenProfile(const char* path, IcmProfileRef* profile);
    static int32_t GetHeader(IcmProfileRef profile, IcmProfileHeader* header);
    static int32_t SetHeader(IcmProfileRef profile, const IcmProfileHeader* header);
    static int32_t Concat(IcmProfileRef* profiles, uint16_t count, IcmWorldRef* world);
    static int32_t CloseProfile(IcmProfileRef profile);
    static int32_t MatchBitmap(IcmWorldRef world, IcmBitmap* bitmap);
    static void DisposeWorld(IcmWorldRef world);
};

// The colour world of a converting get stream. Kind 0 matches lines of
// red, green, blue bytes, kind 1 of blue, green, red; fixed when made.
class ZiColorWorld final : public ZiOwnedObject {
  public:
    ZiColorWorld(ZiInstance* owner, int32_t kind);
    ~ZiColorWorld() override;

    // A chain is valid when given, its size is ours, it has at least two
    // entries, and each entry has our size, data and a data size.
    static bool CheckChain(const ZI_ColorChain* chain);

    // Makes the world from the chain; false with the reason kept (-989
    // without the module, -999 for a chain that fails the check or an
    // unusable entry, -993 for an entry that is not a file, -990 for a
    // profile that cannot be opened, -992 when the module fails, -1000).
    bool Create(const ZI_ColorChain* chain);
    // Matches lines of 24-bit pixels in place; false with the reason kept
    // (-999 for a zero argument, -992 before Create or when the module
    // fails, -991 when the progress callback stopped it).
    bool Match(uint8_t* pixels, uint32_t pixelsPerLine, uint32_t lines, uint32_t bytesPerLine);
    void Dispose();

    bool Made() const { return made_; }
    int32_t ColorKind() const { return kind_; }

  private:
    IcmWorldRef world_ = nullptr;
    bool made_ = false;
    bool usesLibrary_ = false;
    int32_t kind_;
};

// The profiles of a chain while its world is made.
class ZiProfileList final : public ZiOwnedObject {
  public:
    explicit ZiProfileList(ZiInstance* owner) : ZiOwnedObject(ZiKind::Part, owner) {}
    ~ZiProfileList() override { Close(); }

    // Opens the chain's profiles in order, setting each one's quality and
    // the first one's intent; on failure the reason is kept and nothing
    // stays open.
    bool Open(const ZI_ColorChain* chain);
    // Closes every opened profile; false (-992 kept) when one fails.
    bool Close();

    IcmProfileRef* Profiles() const { return profiles_; }
    uint16_t Count() const { return count_; }

  private:
    bool OpenEntry(const ZI_ProfileEntry& entry, bool first, uint32_t intent);

    uint16_t count_ = 0;   // profiles opened so far
    IcmProfileRef* profiles_ = nullptr;
    bool open_ = false;
};
