// The Sound (object code 15): a loudspeaker icon of its own pixel size that
// plays a WAV file when activated; the file is chosen in the open-file
// dialog. One placement or playback runs at a time in the process.
#include <win/bitblt.h>
#include <win/commdlg.h>
#include <win/dc.h>
#include <win/gdiobj.h>
#include <win/mci.h>
#include <win/message.h>
#include <win/module.h>
#include <win/msgbox.h>
#include <win/paint.h>
#include <win/strings.h>
#include <win/subclass.h>
#include <win/update.h>
#include <win/window.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/geometry.h"
#include "engine/handle.h"
#include "engine/memory.h"
#include "engine/next.h"
#include "engine/record.h"
#include "engine/resources.h"
#include "engine/store.h"
#include "engine/view.h"
#include "objects/types.h"

namespace mkp {

namespace {

// Keeps a sound icon's corner and the id of its file path in a record, draws the icon and plays
// the file. The icon has a fixed pixel size, so its logical bounds are worked out from the current
// zoom whenever they are needed. activate makes a PlayState, hooks playbackProc into the host
// window and starts the device; the device's notification, the end of the window or the end of the
// annotation leads to endPlayback, which frees the state. The placing and playing pointers keep
// placement and playback from overlapping.
constexpr size_t kLeft = 14, kTop = 18, kStringId = 22, kReserved = 26;
constexpr uint32_t kSize = 30;
constexpr int kIcon = 204, kIconMask = 205, kPlaying = 403, kPlayingMask = 404;
// Columns 21 to 31 hold the part of the icon that is repainted when the sound ends.
constexpr int kIconSize = 32, kWavesFrom = 21;
constexpr int kFilterText = 3907, kDialogTitle = 3908, kErrorCaption = 3909, kUnknownError = 3910;

win::POINT corner(const uint8_t* rec) {
    return {MKP_rec_get<int32_t>(rec, kLeft), MKP_rec_get<int32_t>(rec, kTop)};
}
void setCorner(uint8_t* rec, win::POINT p) {
    MKP_rec_put<int32_t>(rec, kLeft, p.x);
    MKP_rec_put<int32_t>(rec, kTop, p.y);
}

// The icon's size in logical units at the current zoom.
win::POINT iconExtent(Annotation* ann) {
    return MKP_view_to_logical(ann, {kIconSize, kIconSize});
}

// A negative id means no text. That case and an unknown id both give an empty string, so callers
// need no null test.
const char* storedPath(Annotation* ann, const uint8_t* rec) {
    const int32_t id = MKP_rec_get<int32_t>(rec, kStringId);
    const char* path = id < 0 ? nullptr : MKP_res_string_get(ann, uint32_t(id));
    return path != nullptr ? path : "";
}

win::HBITMAP loadBitmap(int id) {
    return win::LoadBitmapA(win::ThisModule(), win::MAKEINTRESOURCEA(id));
}

// Picture and mask are needed together: if one fails to load nothing is drawn, and the other is
// still freed.
void drawIcon(win::HDC dc, win::POINT at, int icon, int mask) {
    win::HBITMAP picture = loadBitmap(icon), clear = loadBitmap(mask);
    if (picture && clear) {
        win::BITMAP info{};
        win::GetObject(picture, sizeof info, &info);
        MKP_geom_masked_blit(dc, at.x, at.y, info.bmWidth, info.bmHeight, picture, clear,
                             win::SRCPAINT);
    }
    if (clear) win::DeleteObject(clear);
    if (picture) win::DeleteObject(picture);
}

// Only the corner is scaled; the picture keeps its pixel size at every zoom.
void paint(Annotation* ann, uint8_t* rec, win::HDC dc) {
    drawIcon(dc, MKP_view_to_device(ann, corner(rec)), kIcon, kIconMask);
}

// The result depends on the zoom: when the view is enlarged, the same 32 pixels cover fewer
// logical units.
void bounds(Annotation* ann, uint8_t* rec, win::RECT* r) {
    const win::POINT c = corner(rec), e = iconExtent(ann);
    *r = {c.x, c.y, MKP_add32(c.x, e.x), MKP_add32(c.y, e.y)};
}

int hitTest(Annotation* ann, uint8_t* rec, win::POINT p) {
    win::RECT b;
    bounds(ann, rec, &b);
    return MKP_bounds_hit_widened(b, p);
}

void move(Annotation*, uint8_t* rec, win::POINT offset) {
    const win::POINT c = corner(rec);
    setCorner(rec, {MKP_add32(c.x, offset.x), MKP_add32(c.y, offset.y)});
}

// The size is fixed in pixels, so there is nothing to change.
void resize(Annotation*, uint8_t*, const win::RECT*) {}

void penExtent(Annotation* ann, uint8_t*, win::SIZE* extent) {
    const win::POINT e = iconExtent(ann);
    *extent = {e.x, e.y};
}

// The icon stays upright: only its centre is turned, and the corner is then set half an icon up
// and left of it.
void rotate(Annotation* ann, uint8_t* rec, double, double cos, double sin, win::POINT pivot,
            win::POINT offset) {
    win::RECT r;
    bounds(ann, rec, &r);
    const win::POINT e = iconExtent(ann);
    setCorner(rec, MKP_recentred_corner(MKP_rotated_corners_bounds(r, cos, sin, pivot, offset), e.x,
                                        e.y));
}

// As in MKP_sized_mirror, but with the icon's extent at the current zoom: axis 100, corner 20 and
// extent 32 give 2 * (100 - 16) - 20 = 148.
void mirror(Annotation* ann, uint8_t* rec, int32_t axis) {
    win::POINT c = corner(rec);
    c.x = MKP_add32(2 * (int64_t(axis) - iconExtent(ann).x / 2), -int64_t(c.x));
    setCorner(rec, c);
}

void flip(Annotation* ann, uint8_t* rec, int32_t axis) {
    win::POINT c = corner(rec);
    c.y = MKP_add32(2 * (int64_t(axis) - iconExtent(ann).y / 2), -int64_t(c.y));
    setCorner(rec, c);
}

// The value carries a pointer to the new path. A result of 0 tells that the attribute is not one
// this object has.
int attributeSet(Annotation* ann, uint8_t* rec, uint16_t attribute, uintptr_t value) {
    if (attribute != MKP_ATTRIBUTE_TEXT) return 0;
    MKP_record_text_replace(ann, rec, reinterpret_cast<const char*>(value));
    return 1;
}

int attributeGet(Annotation* ann, uint8_t* rec, uint16_t attribute, uintptr_t* value) {
    if (attribute != MKP_ATTRIBUTE_TEXT) return 0;
    *value = reinterpret_cast<uintptr_t>(storedPath(ann, rec));
    return 1;
}

void frameGet(Annotation* ann, uint8_t* rec, uint16_t* kind, win::RECT* frame) {
    *kind = 1;
    bounds(ann, rec, frame);
}

// The sound file choice: the stored path splits at its last '/' or '\'
// into the initial folder and name.
int edit(Annotation* ann, uint8_t* rec, win::HWND host) {
    const char* path = storedPath(ann, rec);
    const char* slash = nullptr;
    for (const char* p = path; *p != '\0'; ++p) {
        // The last separator wins, so a path C:/waves/bell.wav gives the folder C:/waves and the
        // name bell.wav. Without a separator the whole text is the name and the folder stays
        // empty.
        if (*p == '/' || *p == '\\') slash = p;
    }
    char file[260] = {};
    char folder[260] = {};
    const char* name = slash != nullptr ? slash + 1 : path;
    // At most 259 characters are copied into a zeroed buffer, so the terminator is there even for
    // a longer name.
    std::strncpy(file, name, sizeof file - 1);
    if (slash != nullptr) {
        const size_t n = std::min(size_t(slash - path), sizeof folder - 1);
        std::memcpy(folder, path, n);
    }
    char filter[128] = {};
    char title[64] = {};
    // The dialog needs two nulls at the end of the filter list. Loading one byte less than the
    // buffer holds keeps the last byte zero, even when the text fills the rest.
    win::LoadStringA(win::ThisModule(), kFilterText, filter, sizeof filter - 1);
    win::LoadStringA(win::ThisModule(), kDialogTitle, title, sizeof title);
    // The resource separates the parts with '|', where the dialog expects nulls.
    for (char& c : filter) {
        if (c == '|') c = '\0';
    }
    char caption[32];
    const win::HWND owner = MKP_topmost_owner(MKP_dialog_owner(host, caption));
    win::OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = folder;
    ofn.lpstrTitle = title;
    // OFN_ENABLEHOOK is what makes the dialog use lpfnHook.
    ofn.Flags = win::OFN_HIDEREADONLY | win::OFN_ENABLEHOOK | win::OFN_FILEMUSTEXIST;
    ofn.lpfnHook = MKP_front_hook;
    // Cancelling leaves the stored path as it was; the result is 1 in both cases.
    if (win::GetOpenFileNameA(&ofn)) MKP_record_text_replace(ann, rec, file);
    return 1;
}

// ---- Placement and playback share the Sound's state slot: one of them
// at a time.
void* placing = nullptr;
struct PlayState;
// The state belongs to this pointer from activate until the playback ends or fails to start.
PlayState* playing = nullptr;

struct PlayState {
    // 0 until a device is open, which tells endPlayback that there is nothing to close.
    win::MCIDEVICEID device;
    // A handle and an id instead of pointers: the annotation or the object may be gone when the
    // sound ends, and both are looked up again then.
    MKP_annotation_handle annotation;
    uint32_t id;
    win::HWND host;
    win::RECT waves;  // client coordinates
};

void endPlayback(PlayState* s, bool repaint);

// endPlayback frees s, so s must not be used after either call. The notification ends here, but
// WM_NCDESTROY is passed on because the window's other procedures need it; no repaint is asked for
// a window that is going away.
win::LRESULT playbackProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam,
                          win::UINT_PTR, win::DWORD_PTR refData) {
    auto* s = reinterpret_cast<PlayState*>(refData);
    if (message == win::MM_MCINOTIFY) {
        endPlayback(s, true);
        return 0;
    }
    if (message == win::WM_NCDESTROY) endPlayback(s, false);
    return win::DefSubclassProc(hwnd, message, wParam, lParam);
}

// Closes the device, takes the procedure off the host and, while the
// annotation and the object live, repaints the waves part of the icon.
void endPlayback(PlayState* s, bool repaint) {
    if (s->device != 0) win::mciSendCommandA(s->device, win::MCI_CLOSE, 0, 0);
    win::RemoveWindowSubclass(s->host, playbackProc, 0);
    Annotation* ann = MKP_annotation_block(s->annotation);
    // The annotation is tested first because the store lookup needs it.
    if (repaint && ann != nullptr && MKP_store_exists(ann, s->id)) {
        win::InvalidateRect(s->host, &s->waves, win::TRUE);
    }
    // Cleared with the state, so that the next placement or playback can start.
    playing = nullptr;
    MKP_mem_free(s);
}

// The caller has only the record's address, so the store is walked until an object with that same
// address turns up. If none does, the result is 0xFFFFFFFF.
uint32_t idOf(Annotation* ann, const uint8_t* rec) {
    MKP_list_iterator it{};
    uint32_t id = 0;
    for (int more = MKP_store_first(ann, &it, &id); more; more = MKP_store_next(ann, &it, &id)) {
        if (MKP_store_record(ann, id) == rec) return id;
    }
    return 0xFFFFFFFF;
}

int activate(Annotation* ann, uint8_t* rec, win::HWND host) {
    // Shares the guard with create: a second sound is refused while one plays or is being placed.
    if (placing != nullptr || playing != nullptr) return 0;
    auto* s = static_cast<PlayState*>(MKP_mem_alloc_zero(sizeof(PlayState)));
    if (s == nullptr) return 0;
    playing = s;
    const win::POINT origin = MKP_view_origin_get(ann, host);
    // The icon is drawn at the device position, while the waves rectangle for InvalidateRect needs
    // client coordinates, hence the origin taken off.
    const win::POINT at = MKP_device_held(MKP_view_to_device(ann, corner(rec)));
    const win::POINT client{at.x - origin.x, at.y - origin.y};
    *s = PlayState{0,
                   ann->self,
                   idOf(ann, rec),
                   host,
                   {client.x + kWavesFrom, client.y, client.x + kIconSize, client.y + kIconSize}};
    // Hooked in before the device starts, so that the notification finds the procedure in place.
    win::SetWindowSubclass(host, playbackProc, 0, reinterpret_cast<win::DWORD_PTR>(s));
    // The playing icon is drawn outside a paint message, so clipping to the paint rectangle is off
    // meanwhile. The inner block ends the life of h before the flag is set back.
    ann->clip_to_paint_rect = 0;
    {
        MKP_host_dc h(ann, host);
        if (h.dc) drawIcon(h.dc, at, kPlaying, kPlayingMask);
    }
    ann->clip_to_paint_rect = 1;

    // The stand-in device plays WAV files only, whatever the file's name.
    win::MCI_OPEN_PARMSA open{};
    open.lpstrElementName = storedPath(ann, rec);
    win::MCIERROR error = win::mciSendCommandA(0, win::MCI_OPEN, win::MCI_OPEN_ELEMENT,
                                               reinterpret_cast<win::DWORD_PTR>(&open));
    if (error == 0) {
        s->device = open.wDeviceID;
        win::MCI_PLAY_PARMS play{};
        // With MCI_NOTIFY the play command returns at once, and the host later gets MM_MCINOTIFY,
        // which playbackProc handles.
        play.dwCallback = host.value;
        error = win::mciSendCommandA(s->device, win::MCI_PLAY, win::MCI_NOTIFY,
                                     reinterpret_cast<win::DWORD_PTR>(&play));
        // The sound is running; from here on the state is freed by endPlayback.
        if (error == 0) return 1;
        win::mciSendCommandA(s->device, win::MCI_CLOSE, 0, 0);
        s->device = 0;
    }
    win::MessageBeep(win::MB_ICONEXCLAMATION);
    char text[256] = {};
    // An error without a text of its own gets the general message from the resources.
    if (!win::mciGetErrorStringA(error, text, sizeof text) || text[0] == '\0') {
        win::LoadStringA(win::ThisModule(), kUnknownError, text, sizeof text);
    }
    char caption[32] = {};
    win::LoadStringA(win::ThisModule(), kErrorCaption, caption, sizeof caption);
    win::MessageBoxA(host, text, caption, 0x2030);
    const win::RECT waves = s->waves;
    win::RemoveWindowSubclass(host, playbackProc, 0);
    playing = nullptr;
    MKP_mem_free(s);
    win::InvalidateRect(host, &waves, win::FALSE);
    return 0;
}

MKP_error_code prepare(Annotation* ann, uint8_t* rec) {
    // Set before the text is stored: storedPath takes a negative id as no text, while the 0 of a
    // cleared record would count as a real id.
    MKP_rec_put<int32_t>(rec, kStringId, -1);
    MKP_rec_put<int32_t>(rec, kReserved, -1);
    return MKP_record_text_replace(ann, rec, MKP_next_text_get(ann)) ? MKP_SUCCESS
                                                                     : MKP_ERR_OUT_OF_MEMORY;
}

MKP_error_code create(Annotation* ann, win::HWND host, win::POINT logical, uint8_t* rec) {
    if (placing != nullptr || playing != nullptr) return MKP_SUCCESS;
    win::HBITMAP icon = loadBitmap(kIcon);
    // Stays zero if the icon cannot be loaded, and the placement then runs with an empty size.
    win::BITMAP info{};
    if (icon) win::GetObject(icon, sizeof info, &info);
    win::POINT at{};
    const int end =
        MKP_placement_run(ann, host, logical, info.bmWidth, info.bmHeight, &placing, &at);
    // Only the measurements were needed; drawIcon loads its own copies.
    if (icon) win::DeleteObject(icon);
    if (end == kBandRunning) return MKP_SUCCESS;
    if (end < 0) return end;
    if (end != kBandAccepted) return MKP_ERR_INTERRUPTED;
    // The placement gives a device position, while the record keeps logical units.
    setCorner(rec, MKP_view_to_logical(ann, at));
    // Marked ready only when the corner is in place, and before the icon is painted from the
    // record.
    rec[kOffReady] = 1;
    MKP_paint_new_object(ann, host, kSoundType.ops, rec);
    // The icon is already visible while the user picks the file. Cancelling the dialog does not
    // undo the creation; the text set by prepare stays.
    edit(ann, rec, host);
    return MKP_SUCCESS;
}

// Only the first corner of the block counts, since the icon brings its own size.
void fromBlock(Annotation* ann, uint8_t* rec, const uint8_t* block) {
    setCorner(rec, MKP_view_to_logical(
                       ann, {MKP_rec_get<int32_t>(block, 6), MKP_rec_get<int32_t>(block, 10)}));
}

// Writes the first corner only; offsets 14 and 18, which a sized box fills as well, are left
// alone.
void describe(Annotation* ann, const uint8_t* rec, uint8_t* block) {
    const win::POINT a = MKP_view_to_device(ann, corner(rec));
    MKP_rec_put<int32_t>(block, 6, a.x);
    MKP_rec_put<int32_t>(block, 10, a.y);
}

}  // namespace

// Ends a playback that belongs to this annotation, without a repaint; one started from another
// annotation goes on.
void MKP_sound_annotation_destroyed(Annotation* ann) noexcept {
    if (playing != nullptr && ann != nullptr && playing->annotation == ann->self) {
        endPlayback(playing, false);
    }
}

const MKP_object_type kSoundType = {
    MKP_OBJECT_SOUND,
    kSize,
    {
        paint,
        hitTest,
        bounds,
        move,
        resize,
        penExtent,
        rotate,
        mirror,
        flip,
        attributeSet,
        attributeGet,
        edit,
        activate,
        frameGet,
    },
    prepare,
    create,
    fromBlock,
    describe,
};

}  // namespace mkp
