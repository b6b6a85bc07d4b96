// The font recorder interface: opening and closing the instance, one
// recording (strike keys, output, work area, the capture of the DC's font,
// the characters, the finish), the three writers, the spill file and the
// default character mapping.
#include "fonts/fontlib/recorder/fontrecorder.h"

#include <win/codepage.h>
#include <win/files.h>

#include <cstring>
#include <new>

#include "fonts/fontlib/pfrformat.h"

namespace dsq {

using namespace win;

namespace {

// The instances whose recording runs, found by the core's user value.
constexpr int32_t kRunningSlots = 8;
// The two arrays change together: slot i pairs an instance with its user value, and a null pointer
// marks the slot free.
FontRecorderInstance* gRunning[kRunningSlots];
uint32_t gRunningUser[kRunningSlots];

// With an instance this takes the first free slot. With null it clears the first slot whose user
// value matches. A registration that finds no free slot changes nothing, and the writers then
// answer 1 for that user value.
void setRunning(uint32_t user, FontRecorderInstance* r) {
    for (int32_t i = 0; i < kRunningSlots; ++i) {
        if (r ? gRunning[i] == nullptr : gRunningUser[i] == user) {
            gRunning[i] = r;
            gRunningUser[i] = r ? user : 0;
            return;
        }
    }
}

// Windows-1252 to 16-bit codes; the five undefined bytes stand for
// themselves.
const uint16_t* latinTable() {
    // Built on the first call and kept for later ones. The length is passed explicitly, so byte 0
    // is converted like the others, and if the conversion does not yield 256 codes each byte maps
    // to itself.
    static uint16_t table[256];
    static bool made = false;
    if (!made) {
        char bytes[256];
        WCHAR wide[256];
        for (int32_t i = 0; i < 256; ++i) bytes[i] = static_cast<char>(i);
        const int n = MultiByteToWideChar(1252, 0, bytes, 256, wide, 256);
        for (int32_t i = 0; i < 256; ++i)
            table[i] = n == 256 ? static_cast<uint16_t>(wide[i]) : static_cast<uint16_t>(i);
        made = true;
    }
    return table;
}

// The writer of output mode 0. The caller's procedure is not told a position, so pieces must
// arrive in sequence: after 100 bytes at position 0 the next piece must be at 100. Position 0 is
// accepted at any time as a new start. The result is 0 on success and 1 on failure.
int32_t procedureWriter(const void* bytes, uint32_t count, uint32_t position, uint32_t user) {
    FontRecorderInstance* r = FontRecorderRunning(user);
    if (!r) return 1;
    if (position != 0 && position != r->expectedPosition) return 1;
    auto proc = reinterpret_cast<FontRecorderWriteProc>(r->output);
    // A short write counts as a failure, and the expected position then stays where it was.
    if (!proc || proc(r->outputValue, bytes, count) != count) return 1;
    r->expectedPosition = position + count;
    return 0;
}

// The writer of output mode 1. The block is allocated once, at its full size, which is read from
// the header fields in the first piece; later pieces are only copied into it.
int32_t memoryWriter(const void* bytes, uint32_t count, uint32_t position, uint32_t user) {
    FontRecorderInstance* r = FontRecorderRunning(user);
    if (!r) return 1;
    if (r->firstPiece) {
        // Cleared before the checks, so when the first piece fails no later piece is taken for a
        // header; with no block allocated, those are refused below.
        r->firstPiece = 0;
        if (count < kPfrGlyphOffset + 3) return 1;
        const auto* b = static_cast<const uint8_t*>(bytes);
        // The block reaches to the end of the glyph section and 8 bytes further: a section of 5000
        // bytes at offset 1200 gives 6208.
        const uint32_t size = PfrGetU24(b + kPfrGlyphSize) + PfrGetU24(b + kPfrGlyphOffset) + 8;
        r->memoryOutput = GlobalAlloc(GHND, size);
        if (!r->memoryOutput) return 1;
        r->memorySize = size;
    }
    // The sum is taken in 64 bits so that a large position cannot wrap round and pass the bound.
    if (!r->memoryOutput || uint64_t{position} + count > r->memorySize) return 1;
    auto* p = static_cast<uint8_t*>(GlobalLock(r->memoryOutput));
    if (!p) return 1;
    std::memcpy(p + position, bytes, count);
    GlobalUnlock(r->memoryOutput);
    return 0;
}

// The writer of output mode 2. Positions count from fileBase, so the recording can lie behind
// other data in the same file.
int32_t fileWriter(const void* bytes, uint32_t count, uint32_t position, uint32_t user) {
    FontRecorderInstance* r = FontRecorderRunning(user);
    if (!r) return 1;
    const HFILE file = static_cast<HFILE>(r->output);
    const int64_t at = int64_t{r->fileBase} + position;
    // _llseek takes a signed 32-bit offset, hence the upper bound. It answers the new position, so
    // any other answer means the seek failed.
    if (at > 0x7FFFFFFF || _llseek(file, static_cast<LONG>(at), 0) != at) return 1;
    if (_lwrite(file, static_cast<LPCSTR>(bytes), count) != count) return 1;
    return 0;
}

// The spill file, made on the first write in the private temporary folder.
int32_t spillWrite(const void* bytes, uint32_t count, uint32_t offset, uint32_t user) {
    FontRecorderInstance* r = FontRecorderRunning(user);
    if (!r) return 1;
    if (!r->spillFile) {
        char folder[MAX_PATH];
        // On a buffer that is too small the call answers the size needed, so a result of MAX_PATH
        // or more is a failure too.
        const DWORD n = GetTempPathA(MAX_PATH, folder);
        if (n == 0 || n >= MAX_PATH) return 1;
        // With a unique number of 0, Windows picks the name and creates the empty file. That is
        // why the file is opened rather than created below, and deleted again when the opening
        // fails.
        if (GetTempFileNameA(folder, "SCR", 0, r->spillName) == 0) return 1;
        OFSTRUCT of{};
        const HFILE file = OpenFile(r->spillName, &of, OF_READWRITE);
        if (file == HFILE_ERROR) {
            DeleteFileA(r->spillName);
            r->spillName[0] = 0;
            return 1;
        }
        r->spillFile = file;
    }
    // Reads and writes share one file pointer, so each call seeks to its own offset first.
    if (_llseek(r->spillFile, static_cast<LONG>(offset), 0) != static_cast<LONG>(offset)) return 1;
    if (_lwrite(r->spillFile, static_cast<LPCSTR>(bytes), count) != count) return 1;
    return 0;
}

// Fails when nothing has been spilled yet, and also when fewer bytes than asked for come back.
int32_t spillRead(void* bytes, uint32_t count, uint32_t offset, uint32_t user) {
    FontRecorderInstance* r = FontRecorderRunning(user);
    if (!r || !r->spillFile) return 1;
    if (_llseek(r->spillFile, static_cast<LONG>(offset), 0) != static_cast<LONG>(offset)) return 1;
    if (_lread(r->spillFile, bytes, count) != count) return 1;
    return 0;
}

// Lays the strike keys: every size at every resolution, sizes outer.
int32_t strikeKeys(const FontRecorderStrikeRequest* s, uint32_t* keys, uint16_t* count) {
    *count = 0;
    if (!s || s->present < 1) return kRecOk;
    const int32_t n =
        (s->sizeCount > 0 ? s->sizeCount : 0) * (s->resolutionCount > 0 ? s->resolutionCount : 0);
    // Eight is the length of the key array in FontRecorderRecordFont, so the limit must change
    // together with that array.
    if (n > 8 || (n > 0 && (!s->sizes || !s->resolutions))) return kRecBadStrikes;
    for (int32_t i = 0; i < s->sizeCount; ++i) {
        for (int32_t j = 0; j < s->resolutionCount; ++j) {
            // Taken in 64 bits: a product of 32768 and more no longer fits
            // the key's 16 bits of whole pixels.
            const uint64_t product = uint64_t{s->sizes[i]} * s->resolutions[j];
            if (product >= 32768) return kRecBadStrikes;
            // Points times dots per inch over 72 gives pixels, kept as 16.16: 12 points at 96 dpi
            // is 1152 * 65536 / 72 = 1048576, which is 16.0.
            keys[(*count)++] = static_cast<uint32_t>(product * 65536 / 72);
        }
    }
    return kRecOk;
}

}  // namespace

FontRecorderInstance* FontRecorderRunning(uint32_t user) {
    // The pointer is tested as well because free slots hold user value 0, which would otherwise
    // match a search for 0.
    for (int32_t i = 0; i < kRunningSlots; ++i)
        if (gRunning[i] && gRunningUser[i] == user) return gRunning[i];
    return nullptr;
}

// The two widths choose the direction: bytes to bytes and codes to codes are copied, bytes to
// codes go through the table, and codes to bytes search it backwards. When no recording runs under
// the user value, encoding 0 applies.
extern "C" int32_t FontRecorderDefaultMap(const void* source, int32_t sourceWidth, uint32_t count,
                                          void* destination, int32_t destinationWidth,
                                          uint32_t* outCount, uint32_t user) {
    int32_t encoding = 0;
    if (FontRecorderInstance* r = FontRecorderRunning(user)) encoding = r->encoding;
    const uint16_t* latin = latinTable();
    auto entry = [&](uint32_t b) {
        // For a symbol font byte 0x41 becomes 0xF041; otherwise the Windows-1252 table applies,
        // where byte 0x80 becomes 0x20AC.
        return encoding == 1 ? static_cast<uint16_t>(0xF000 + b) : latin[b & 255];
    };
    const auto* s8 = static_cast<const uint8_t*>(source);
    const auto* s16 = static_cast<const uint16_t*>(source);
    auto* d8 = static_cast<uint8_t*>(destination);
    auto* d16 = static_cast<uint16_t*>(destination);
    for (uint32_t i = 0; i < count; ++i) {
        if (sourceWidth == 1 && destinationWidth == 1) {
            d8[i] = s8[i];
        } else if (sourceWidth == 1) {
            d16[i] = entry(s8[i]);
        } else if (destinationWidth == 0) {
            d16[i] = s16[i];
        } else {
            // 16-bit codes back to bytes: the first byte mapped to the code,
            // 256 for none (kept in a 16-bit destination).
            uint16_t b = 256;
            // The search runs upwards, so the lowest byte wins if two map to the same code.
            for (uint32_t k = 0; k < 256; ++k)
                if (entry(k) == s16[i]) {
                    b = static_cast<uint16_t>(k);
                    break;
                }
            // Written as 16 bits although the destination width is 1, so the caller's buffer needs
            // two bytes for each code.
            d16[i] = b;
        }
    }
    if (outCount) *outCount = count;
    return 0;
}

// GHND gives a zero-filled block. The finish of a recording relies on that, since it tests the
// buffers and the recording font for null before releasing them.
extern "C" FontRecorderHandle FontRecorderOpen() {
    const HGLOBAL h = GlobalAlloc(GHND, sizeof(FontRecorderInstance));
    if (!h) return HGLOBAL{};
    auto* r = static_cast<FontRecorderInstance*>(GlobalLock(h));
    if (!r) {
        GlobalFree(h);
        return HGLOBAL{};
    }
    r->lastError = 0;
    r->atmPresent = 0;
    // The ATM font manager, when it is installed and running.
    const HMODULE atm = LoadLibraryA("ATM32T");
    if (atm) {
        using IsUp = int32_t (*)();
        auto isUp = reinterpret_cast<IsUp>(GetProcAddress(atm, "ATMIsUp16"));
        // The library reference is kept only when the manager reports that it is up;
        // FontRecorderClose releases it. In the other case it is given back at once.
        if (isUp && isUp()) {
            r->atmPresent = 1;
            r->atm = atm;
        } else {
            FreeLibrary(atm);
        }
    }
    // The handle goes out unlocked; each entry point locks the block for its own duration.
    GlobalUnlock(h);
    return h;
}

extern "C" int32_t FontRecorderClose(FontRecorderHandle recorder) {
    if (auto* r = static_cast<FontRecorderInstance*>(GlobalLock(recorder))) {
        // Released before the block is freed, because the module handle is stored inside it.
        if (r->atm) FreeLibrary(r->atm);
        GlobalUnlock(recorder);
    }
    GlobalFree(recorder);
    return 0;
}

// Reading does not clear the code, and neither does a later successful recording: it stays until
// another failure replaces it.
extern "C" uint32_t FontRecorderLastError(FontRecorderHandle recorder) {
    auto* r = static_cast<FontRecorderInstance*>(GlobalLock(recorder));
    if (!r) return kFontRecorderNoLock;
    const uint32_t e = r->lastError;
    GlobalUnlock(recorder);
    return e;
}

namespace {

// Adds code 0 first, then bytes 32 to 255, or the caller's list of 16-bit codes (kind 2) or of
// bytes. A mapping procedure that reports failure ends the list without an error, so the
// characters added before it stay in the recording.
int32_t recordCharacters(FontRecorderInstance* r, RecorderContext* rc, uint32_t options,
                         const void* characters, uint32_t count, int32_t kind,
                         FontRecorderCharMapProc map, uint32_t mapUser) {
    uint16_t& cell = *r->characterCell;
    auto add = [&](uint32_t code, uint32_t glyph) {
        // The core is handed the address of the cell, not the glyph value, so the cell must be
        // filled before each add.
        cell = static_cast<uint16_t>(glyph);
        const int32_t answer = RecorderAddCharacter(rc, code, &cell, 0);
        // A character the font lacks, or whose outline cannot be had, has
        // no glyph; the recording goes on.
        return answer == kRecGlyphFailed ? kRecOk : answer;
    };
    if (int32_t code = add(0, 0)) return code;
    uint16_t codes[256];
    uint16_t glyphs[256];
    uint32_t n = 0, out = 0;
    if (!(options & kFontRecorderListOnly)) {
        uint8_t bytes[224];
        for (uint32_t i = 0; i < 224; ++i) bytes[i] = static_cast<uint8_t>(32 + i);
        if (map(bytes, 1, 224, codes, 0, &out, mapUser)) return kRecOk;
        n = 224;
        // The byte itself selects the glyph, while the mapped value is the code it is recorded
        // under.
        for (uint32_t i = 0; i < n; ++i) glyphs[i] = bytes[i];
    } else if (kind == 2) {
        const auto* list = static_cast<const uint16_t*>(characters);
        // The list goes in blocks that fit the arrays on the stack: 600 characters are taken as
        // 256, 256 and 88.
        for (uint32_t start = 0; start < count; start += 256) {
            const uint32_t k = count - start < 256 ? count - start : 256;
            // The reverse direction: the list already holds the character codes, and the mapping
            // supplies the glyph for each.
            if (map(list + start, 0, k, glyphs, 1, &out, mapUser)) return kRecOk;
            for (uint32_t i = 0; i < k; ++i)
                if (int32_t code = add(list[start + i], glyphs[i])) return code;
        }
        return kRecOk;
    } else {
        const auto* list = static_cast<const uint8_t*>(characters);
        for (uint32_t start = 0; start < count; start += 256) {
            const uint32_t k = count - start < 256 ? count - start : 256;
            if (map(list + start, 1, k, codes, 0, &out, mapUser)) return kRecOk;
            for (uint32_t i = 0; i < k; ++i)
                if (int32_t code = add(codes[i], list[start + i])) return code;
        }
        return kRecOk;
    }
    for (uint32_t i = 0; i < n; ++i)
        if (int32_t code = add(codes[i], glyphs[i])) return code;
    return kRecOk;
}

}  // namespace

// The instance stays locked for the whole call, because the callbacks reach it through a plain
// pointer that must not move. Each exit after the lock goes through finishEarly, which stores a
// failing code and unlocks.
extern "C" int32_t FontRecorderRecordFont(FontRecorderHandle recorder, HDC dc,
                                          const FontRecorderStrikeRequest* strikes,
                                          uint32_t options, int32_t outputMode, uintptr_t output,
                                          uintptr_t outputValue, const void* characters,
                                          uint32_t count, int32_t kind,
                                          FontRecorderCharMapProc map) {
    auto* r = static_cast<FontRecorderInstance*>(GlobalLock(recorder));
    if (!r) return kFontRecorderNoLock;
    auto finishEarly = [&](int32_t code) {
        if (code) r->lastError = static_cast<uint32_t>(code);
        GlobalUnlock(recorder);
        return code;
    };
    // A list-only request without characters succeeds and writes nothing.
    if ((options & kFontRecorderListOnly) && (!characters || count == 0)) return finishEarly(0);
    if (outputMode < 0 || outputMode > 2) return finishEarly(kFontRecorderBadOutput);
    const uint32_t user = recorder.value;
    uint32_t mapUser = user;
    FontRecorderCharMapProc mapProc = FontRecorderDefaultMap;
    if (map) {
        mapProc = map;
        // A caller's procedure gets the user value from the strike request, or 0 without one. The
        // default mapping needs the handle's value to find the instance.
        mapUser = strikes && strikes->present >= 1 ? strikes->user : 0;
    }
    uint32_t keys[8];
    if (int32_t code = strikeKeys(strikes, keys, &r->strikeCount)) return finishEarly(code);
    // The keys live in this call's frame, so the pointer is cleared again before returning.
    r->strikeKeys = keys;
    r->dc = dc;
    r->user = user;
    r->outputMode = outputMode;
    r->output = output;
    r->outputValue = outputValue;
    // An instance can record several times, so what the writers and the spill file left behind is
    // reset here.
    r->expectedPosition = 0;
    r->firstPiece = 1;
    r->memoryOutput = HGLOBAL{};
    r->memorySize = 0;
    r->spillFile = 0;
    r->spillName[0] = 0;
    PfrWriteProc writer = procedureWriter;
    if (outputMode == 1) {
        writer = memoryWriter;
    } else if (outputMode == 2) {
        writer = fileWriter;
        r->fileBase = static_cast<int32_t>(outputValue);
        // An output value of -1 means that the recording starts at the file's current position,
        // which a seek by 0 from there reports.
        if (static_cast<intptr_t>(outputValue) == -1)
            r->fileBase = _llseek(static_cast<HFILE>(output), 0, 1);
    }
    auto* area = new (std::nothrow) uint8_t[kFontRecorderWorkArea];
    if (!area) return finishEarly(kFontRecorderNoWorkArea);
    // Must come before RecorderOpen: the callbacks passed to it find the instance only through
    // this registration.
    setRunning(user, r);
    RecorderContext* rc = nullptr;
    int32_t code =
        RecorderOpen(&rc, area, kFontRecorderWorkArea, spillWrite, spillRead, writer, user);
    if (code == kRecOk) {
        // Capture: ATM's outlines for its own fonts, else the platform's.
        bool type1 = false;
        if (r->atmPresent && r->atm) {
            using Selected = int32_t (*)(HDC);
            auto selected = reinterpret_cast<Selected>(GetProcAddress(r->atm, "ATMFontSelected16"));
            // If the entry point is missing, or the manager does not claim the font, the TrueType
            // capture is used.
            type1 = selected && selected(dc);
        }
        uint16_t logical = 0;
        uint16_t cell = 0;
        r->characterCell = &cell;
        r->callerMap = map != nullptr;
        r->callOptions = options;
        r->callKind = kind;
        code = type1 ? CaptureType1Begin(r, rc, &logical) : CaptureTrueTypeBegin(r, rc, &logical);
        if (code == kRecOk)
            code = recordCharacters(r, rc, options, characters, count, kind, mapProc, mapUser);
        // The font data is ended only when everything before it succeeded, while the core is
        // closed in either case.
        if (code == kRecOk) code = RecorderEndFontData(rc);
        RecorderClose(rc);
    }
    // Finish.
    if (r->defaultOutline) {
        delete[] r->defaultOutline;
        r->defaultOutline = nullptr;
        r->defaultOutlineSize = 0;
    }
    if (r->aux) {
        delete[] r->aux;
        r->aux = nullptr;
        r->auxSize = 0;
    }
    if (outputMode == 1) {
        // On success the block passes to the caller, and output and outputValue are the addresses
        // that receive its handle and size. After a failure it is freed here.
        if (code == kRecOk && r->memoryOutput) {
            *reinterpret_cast<HGLOBAL*>(output) = r->memoryOutput;
            *reinterpret_cast<uint32_t*>(outputValue) = r->memorySize;
        } else if (r->memoryOutput) {
            GlobalFree(r->memoryOutput);
        }
        r->memoryOutput = HGLOBAL{};
    }
    // The file is closed before it is deleted, since Windows does not delete a file that is held
    // open this way.
    if (r->spillFile) {
        _lclose(r->spillFile);
        r->spillFile = 0;
    }
    if (r->spillName[0]) {
        DeleteFileA(r->spillName);
        r->spillName[0] = 0;
    }
    if (r->recordingFont) {
        // The previous font goes back first, because a font must not be deleted while it is
        // selected into a device context.
        SelectObject(dc, r->recordingFontPrevious);
        DeleteObject(r->recordingFont);
        r->recordingFont = HFONT{};
    }
    r->strikeKeys = nullptr;
    r->strikeCount = 0;
    r->characterCell = nullptr;
    setRunning(user, nullptr);
    delete[] area;
    return finishEarly(code);
}

}  // namespace dsq
