// Realising and releasing fonts: a PFR font becomes a face the device
// contexts can use, either an installed face that already matches it or a
// TrueType font built from its outlines, written to a temporary file and
// installed for the process through a font-resource file.
#include "fonts/fontlib/fontplayer.h"

#include <win/error.h>
#include <win/files.h>
#include <win/font.h>
#include <win/message.h>
#include <win/paint.h>
#include <win/winstate.h>

#include <cstring>

#include "fonts/fontlib/fontcore.h"

namespace dsq {

using namespace win;

namespace {

// Upper bound on the font-resource names tried for one font, so a run of taken names ends in
// kPlayerNotInstalled instead of looping on.
constexpr uint32_t kFotAttempts = 64;

// Announces a change of the system font table to the top-level windows. SendMessageA is
// synchronous, so the caller waits until they have handled it.
void Broadcast() {
    SendMessageA(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);
}

// Looks for an installed face that can stand in for the PFR font: same charset class, italic state
// and weight, and equal pitch and family bits. Returning 0 ends the enumeration at the first
// match, and the answer travels back through installedFace.
int EnumFaceProc(const LOGFONTA*, const TEXTMETRICA* tm, DWORD, LPARAM data) {
    auto* inst = reinterpret_cast<FontPlayerInstance*>(data);
    const PlayerFontInfo& f = inst->fontInfo;
    // Font charsets 0 and 2 are compared as ANSI, any other value as symbol.
    const BYTE charset = f.charset == 0 || f.charset == 2 ? ANSI_CHARSET : SYMBOL_CHARSET;
    // Mask 0xF1 keeps the family nibble and the lowest pitch bit and drops the vector, TrueType
    // and device bits. For example 0x27 against 0x21 differs by 0x06, which the mask clears, so
    // the two match.
    if (tm->tmCharSet == charset && (tm->tmItalic != 0) == (f.italic != 0) &&
        tm->tmWeight == f.weight && ((tm->tmPitchAndFamily ^ f.pitchFamily) & 0xF1) == 0) {
        inst->installedFace = 1;
        return 0;
    }
    return 1;
}

// Removes the installation and the files of a kind-0 record.
void Uninstall(FontPlayerFont* font) {
    // The resource is removed before the files are deleted, because Windows may hold them open
    // while the font is installed.
    RemoveFontResourceA(font->fotName);
    DeleteFileA(font->ttfName);
    DeleteFileA(font->fotName);
    Broadcast();
}

// Builds the current font into a fresh TrueType file and installs it
// through a new font-resource file: 0, the builder's code, or 1005 when
// the built font could not be installed. No file is left on failure.
uint32_t BuildAndInstall(FontPlayerInstance* inst, FontPlayerFont* font, const char* family) {
    if (TtfFileOpen(font->ttfName, 1) != 0) return kTtfWriteFailed;
    int32_t rc = TtfBuildFont(inst->core, font->faceName, family);
    // The file is closed even after a failed build. A close error is reported only when the
    // builder gave no code of its own.
    if (TtfFileClose() != 0 && rc == 0) rc = kTtfWriteFailed;
    if (rc != 0) {
        DeleteFileA(font->ttfName);
        return static_cast<uint32_t>(rc);
    }
    // The resource file is created exclusively; a taken name is retried.
    bool made = false;
    for (uint32_t attempt = 0; attempt < kFotAttempts && !made; ++attempt) {
        FontPlayerMakeFotName(font->fotName, attempt);
        if (font->fotName[0] == '\0') break;
        made = CreateScalableFontResourceA(0, font->fotName, font->ttfName, nullptr) != FALSE;
        // Only a name collision is worth another attempt; with any other error a different name
        // would not help.
        if (!made && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (!made || AddFontResourceA(font->fotName) <= 0) {
        // The resource file is deleted only if this call created it; otherwise the name in fotName
        // may belong to somebody else's file.
        if (made) DeleteFileA(font->fotName);
        DeleteFileA(font->ttfName);
        font->fotName[0] = font->ttfName[0] = '\0';
        return kPlayerNotInstalled;
    }
    Broadcast();
    return 0;
}

// Appends a handle to the font table (grown by 16); false when no memory.
bool AppendFont(FontPlayerInstance* inst, HGLOBAL h, FontPlayerFont* font) {
    if (inst->fontCount >= inst->fontCapacity) {
        const uint32_t bytes =
            static_cast<uint32_t>(inst->fontCapacity + 16) * static_cast<uint32_t>(sizeof(HGLOBAL));
        // With 16 slots in use, this asks for 32 handles. The capacity is raised only after the
        // allocation succeeds, so a failure leaves the table's bookkeeping as it was.
        if (!GlobalReAlloc(inst->fontTable, bytes, GMEM_MOVEABLE | GMEM_ZEROINIT)) return false;
        inst->fontCapacity += 16;
    }
    auto* table = static_cast<HGLOBAL*>(GlobalLock(inst->fontTable));
    // The record remembers its own slot; FontPlayerReleaseFont relies on index and table agreeing.
    font->index = static_cast<uint16_t>(inst->fontCount);
    table[inst->fontCount++] = h;
    GlobalUnlock(inst->fontTable);
    return true;
}

// The kind-0 record of the face name, or null.
HGLOBAL FindBuiltFace(FontPlayerInstance* inst, const char* face) {
    auto* table = static_cast<HGLOBAL*>(GlobalLock(inst->fontTable));
    HGLOBAL found = nullptr;
    for (int32_t i = 0; i < inst->fontCount && !found; ++i) {
        auto* f = static_cast<FontPlayerFont*>(GlobalLock(table[i]));
        if (!f) continue;
        // Kind-1 records are passed over, since they stand for faces installed by others and own
        // no files. The name comparison is case-sensitive.
        if (f->kind == 0 && std::strcmp(f->faceName, face) == 0) found = table[i];
        GlobalUnlock(table[i]);
    }
    GlobalUnlock(inst->fontTable);
    return found;
}

// Builds or finds the face for one PFR resource. It points the shared core at the resource,
// prepares the TrueType builder, then reuses an installed face, replaces an earlier build of the
// same name, or installs a new one. *result must be null on entry, because a non-null value later
// means that an existing record was reused.
uint32_t Realize(HGLOBAL handle, FontPlayerInstance* inst, HGLOBAL resource,
                 const FontPlayerRealizeOptions* options, HGLOBAL* result) {
    const char* family = options ? options->family : nullptr;
    uint16_t encoding = 0, option2 = 0xFFFF;
    // Encoding and option2 are read only from version 2 on; older callers get 0 and 0xFFFF.
    if (options && options->version >= 2) {
        encoding = options->encoding;
        option2 = options->option2;
    }
    auto* res = static_cast<FontPlayerResource*>(resource ? GlobalLock(resource) : nullptr);
    if (!res) return kPlayerBadResource;
    HGLOBAL fh = GlobalAlloc(GHND, sizeof(FontPlayerFont));
    if (!fh) {
        GlobalUnlock(resource);
        return kPlayerNoFontMemory;
    }
    auto* font = static_cast<FontPlayerFont*>(GlobalLock(fh));
    uint32_t rc = FontPlayerBuildCore(handle, inst);
    if (rc == 0) {
        inst->mapProc = res->mapProc;
        inst->mapUser = res->mapUser;
        // Room for the builder's created font.
        FontPlayerDropCreatedFont(inst->core, nullptr);
        rc = static_cast<uint32_t>(FontCoreSelectSource(inst->core, res->index));
        if (rc == 0) rc = static_cast<uint32_t>(FontCoreSelectFont(inst->core, 0));
    }
    if (rc == 0) {
        FontPlayerReadFontInfo(inst, &inst->fontInfo);
        // The default character map takes the font's charset as its user value, so this has to
        // follow the reading of the font information and precede TtfBuildPrepare.
        if (res->mapProc == FontPlayerDefaultCharMap) inst->mapUser = inst->fontInfo.charset;
        rc = static_cast<uint32_t>(TtfBuildPrepare(inst->core, TtfFileWrite, TtfFileSeek,
                                                   TtfFileTell, nullptr, inst->mapProc,
                                                   inst->mapUser, encoding, option2));
    }
    GlobalUnlock(resource);
    if (rc == 0) {
        // GHND zeroed the record, so the last byte left out of the copy stays the terminator even
        // for an overlong name.
        std::strncpy(font->faceName, inst->fontInfo.faceName, sizeof font->faceName - 1);
        const HGLOBAL found = FindBuiltFace(inst, font->faceName);
        // The system is asked only when no built record has this name. Otherwise our own installed
        // copy could match and be recorded as a kind-1 face, without the files it owns.
        if (!found && FontPlayerIsFaceInstalled(handle) != 0) {
            font->kind = 1;
        } else {
            rc = BuildAndInstall(inst, font, family);
            if (rc == 0 && found) {
                // The new installation stands; the old one goes.
                auto* old = static_cast<FontPlayerFont*>(GlobalLock(found));
                Uninstall(old);
                // The old record takes over the new file names and one more use, so handles given
                // out earlier stay valid and the later release removes the new files. The
                // temporary record is then freed.
                std::memcpy(old->ttfName, font->ttfName, sizeof old->ttfName);
                std::memcpy(old->fotName, font->fotName, sizeof old->fotName);
                old->useCount++;
                GlobalUnlock(found);
                GlobalUnlock(fh);
                GlobalFree(fh);
                *result = found;
            }
        }
        TtfBuildRelease();
    }
    // Runs after failures too, because the core is shared with the text calls and was switched to
    // another source and font above.
    if (inst->coreBuilt) {
        // Back to bitmap output, with the font the text calls chose.
        FontPlayerSetupGlyphOutput(handle, inst);
        if (inst->hasCreated && FontCoreSelectFont(inst->core, inst->createdFont) != 0)
            inst->hasCreated = 0;
    }
    if (rc != 0) {
        GlobalUnlock(fh);
        GlobalFree(fh);
        return rc;
    }
    // The reused record is already in the table and fh has been freed, so nothing below may touch
    // font.
    if (*result) return 0;
    font->useCount = 1;
    if (!AppendFont(inst, fh, font)) {
        // Without a table entry no release could ever reach this font, so a built one is
        // uninstalled at once.
        if (font->kind == 0) {
            Uninstall(font);
        }
        GlobalUnlock(fh);
        GlobalFree(fh);
        return kPlayerNoFontMemory;
    }
    GlobalUnlock(fh);
    *result = fh;
    return 0;
}

}  // namespace

extern "C" {

// Asks GDI whether the face in fontInfo is already present, so that information must have been
// read first. Answers 0 as well when the instance cannot be locked or no device context is
// available.
uint32_t FontPlayerIsFaceInstalled(HGLOBAL handle) {
    auto* inst = static_cast<FontPlayerInstance*>(GlobalLock(handle));
    if (!inst) return 0;
    inst->installedFace = 0;
    const HDC dc = GetDC(inst->window);
    if (dc) {
        EnumFontFamiliesA(dc, inst->fontInfo.faceName, EnumFaceProc,
                          reinterpret_cast<LPARAM>(inst));
        ReleaseDC(inst->window, dc);
    }
    const uint32_t answer = inst->installedFace;
    GlobalUnlock(handle);
    return answer;
}

// Locks the instance and its data around Realize and turns its code into a handle or null. The
// code is kept in lastError, which a success leaves unchanged.
HGLOBAL FontPlayerRealizeFont(HGLOBAL handle, uint32_t, uint32_t, HGLOBAL resource,
                              const FontPlayerRealizeOptions* options) {
    auto* inst = static_cast<FontPlayerInstance*>(GlobalLock(handle));
    if (!inst) return nullptr;
    FontPlayerLockData(inst);
    HGLOBAL result = nullptr;
    const uint32_t rc = Realize(handle, inst, resource, options, &result);
    if (rc != 0) inst->lastError = rc;
    FontPlayerUnlockData(inst);
    GlobalUnlock(handle);
    return rc == 0 ? result : nullptr;
}

// Gives back one use of a font; the record, and a built font's installation, go with the last one.
// A font realised twice under one handle therefore needs two releases.
uint32_t FontPlayerReleaseFont(HGLOBAL handle, HGLOBAL fh) {
    auto* inst = static_cast<FontPlayerInstance*>(GlobalLock(handle));
    if (!inst) return kPlayerBadInstance;
    auto* font = static_cast<FontPlayerFont*>(fh ? GlobalLock(fh) : nullptr);
    auto* table = static_cast<HGLOBAL*>(GlobalLock(inst->fontTable));
    // A handle is accepted only if its record's index leads back to the same handle in the table.
    // A rejected one still answers 0 and shows only in lastError.
    if (!font || font->index >= inst->fontCount || table[font->index] != fh) {
        if (font) GlobalUnlock(fh);
        GlobalUnlock(inst->fontTable);
        inst->lastError = kPlayerBadFont;
        GlobalUnlock(handle);
        return 0;
    }
    if (--font->useCount == 0) {
        inst->fontCount--;
        // Closes the gap and renumbers the moved records. With four fonts and slot 1 released, the
        // entries of slots 2 and 3 move to 1 and 2, and slot 3 is cleared.
        for (int32_t i = font->index; i < inst->fontCount; ++i) {
            table[i] = table[i + 1];
            if (auto* f = static_cast<FontPlayerFont*>(GlobalLock(table[i]))) {
                f->index = static_cast<uint16_t>(i);
                GlobalUnlock(table[i]);
            }
        }
        table[inst->fontCount] = nullptr;
        if (font->kind == 0) Uninstall(font);
        GlobalUnlock(fh);
        GlobalFree(fh);
    } else {
        GlobalUnlock(fh);
    }
    GlobalUnlock(inst->fontTable);
    GlobalUnlock(handle);
    return 0;
}

}  // extern "C"

}  // namespace dsq
