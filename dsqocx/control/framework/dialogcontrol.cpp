// The operations of DialogControl written in terms of its others, the
// default event routing, numbers in controls and text fitting.
#include "control/framework/dialogcontrol.h"

#include <win/dc.h>
#include <win/font.h>
#include <win/paint.h>
#include <win/window.h>

#include <algorithm>

#include "core/memblock.h"

namespace dsq {

// The strings are looked up before the first of them is added, so the comparison is with the list
// as it stood at the call. A new string that occurs twice in strings is therefore added twice,
// even with skipExisting set.
void DialogControl::ListAddNewStrings(uint16_t id, const StringList& strings, int32_t skipExisting,
                                      FitMode mode) {
    StringList chosen;
    for (const std::string& s : strings)
        if (!skipExisting || ListFindString(id, s) == -1) chosen.push_back(s);
    ListAddStrings(id, chosen, mode);
}

void DialogControl::ListSetStrings(uint16_t id, const StringList& strings, FitMode mode) {
    ListClear(id, mode);
    ListAddStrings(id, strings, mode);
}

void DialogControl::ListGetStrings(uint16_t id, StringList& out) {
    const int32_t count = ListGetCount(id);
    // A negative count is clamped, since as a size_t it would ask for an enormous vector. What out
    // held before is dropped either way.
    out.assign(size_t(std::max(count, 0)), std::string());
    for (int32_t i = 0; i < count; ++i) ListGetString(id, i, out[size_t(i)]);
}

int32_t DialogControl::ListGetStringsAt(uint16_t id, const IndexList& indices, StringList& out) {
    if (ListGetCount(id) > 0) {
        out.assign(indices.size(), std::string());
        for (size_t i = 0; i < indices.size(); ++i) ListGetString(id, indices[i], out[i]);
    }
    return int32_t(out.size());
}

int32_t DialogControl::ListRemoveString(uint16_t id, const std::string& text, FitMode mode) {
    // The search ignores letter case, so "ABC" removes an item "abc". One item goes per call, and
    // without a match the answer is simply the present count.
    const int32_t index = ListFindString(id, text);
    if (index >= 0) ListRemoveAt(id, index, mode);
    return ListGetCount(id);
}

// Turns the indices into texts before anything is removed, because a removal moves up the items
// behind it. Taking 1 and then 2 by index from A, B, C, D would remove B and D instead of B and C.
int32_t DialogControl::ListRemoveAtIndices(uint16_t id, const IndexList& indices, FitMode mode) {
    StringList texts;
    ListGetStringsAt(id, indices, texts);
    return ListRemoveStrings(id, texts, mode);
}

int32_t DialogControl::OnControlEvent(uint16_t id, ControlKind kind, int32_t event) {
    // An id that Execute answers with 1 goes no further, so it takes precedence over the hooks,
    // OnOK and OnCancel included. Id 0 skips this step.
    if (id != 0 && Execute(id) == 1) return 1;
    if (event != 1) return 0;
    switch (kind) {
        case 1:
            // Ids 1 and 2 are IDOK and IDCANCEL. The answer is 1 even where the hook is the empty
            // default, so a push button's event 1 counts as handled in every case.
            switch (id) {
                case 1:
                    OnOK();
                    break;
                case 2:
                    OnCancel();
                    break;
                case 3:
                    OnButton3();
                    break;
                case 4:
                    OnButton4();
                    break;
                case 5:
                    OnButton5();
                    break;
                default:
                    OnButtonClicked(id);
                    break;
            }
            return 1;
        case 2:
            OnRadioClicked(id);
            return 1;
        case 3:
            OnCheckClicked(id);
            return 1;
        default:
            return 0;
    }
}

void DialogControl::SetNumber(uint16_t id, int32_t value) {
    // Ample room: the longest value, -2147483648, takes 11 characters and the terminator.
    char text[256];
    FormatLong(text, value);
    SetControlText(id, text, 0);
}

int32_t DialogControl::GetNumber(uint16_t id) {
    std::string text;
    GetControlText(id, text);
    return ParseNumber(text.c_str());
}

int32_t EllipsisShortenerC::ShortenOnce(std::string& text, char separator) const {
    if (text.empty()) return 0;
    size_t start = 0, length = 0;
    if (!FindPart(text, separator, &start, &length)) return 0;
    ReplacePart(text, start, length);
    return 1;
}

bool EllipsisShortenerC::FindPart(const std::string& text, char separator, size_t* start,
                                  size_t* length) const {
    size_t p = text.find(separator);
    if (p == std::string::npos) return false;
    // Steps over a marker left by an earlier call, so that p lands on the separator behind it. In
    // C:\...\two\file.txt p goes from 2 to 6.
    if (text.find(marker) == p + 1) p += marker.size() + 1;
    if (p >= text.size()) return false;
    const size_t e = text.find(separator, p + 1);
    // A part needs a separator on both sides, so what follows the last separator is never dropped
    // and C:\file.txt stays as it is.
    if (e == std::string::npos) return false;
    *start = p;
    *length = e - p + 1;
    return true;
}

void EllipsisShortenerC::ReplacePart(std::string& text, size_t start, size_t length) const {
    const size_t e = start + length - 1;
    // The first replacement keeps the opening separator in front of the marker. Later ones drop
    // it, because the marker is already there and the closing separator at e is enough.
    if (text.find(marker) == std::string::npos) {
        text = text.substr(0, start + 1) + marker + text.substr(e);
    } else {
        text = text.substr(0, start) + text.substr(e);
    }
}

namespace {

// The width of a text on the DC, in device units.
int32_t deviceWidth(win::HDC dc, const std::string& text) {
    win::SIZE size{};
    win::GetTextExtentPointA(dc, text.c_str(), int(text.size()), &size);
    // Converting both ends and subtracting cancels any origin offset of the DC, and gives the same
    // units as the room in FitTextToControl.
    win::POINT ends[2] = {{0, 0}, {size.cx, size.cy}};
    win::LPtoDP(dc, ends, 2);
    return ends[1].x - ends[0].x;
}

}  // namespace

void FitTextToControl(std::string& text, char separator, win::HWND control) {
    const win::HDC dc = win::GetDC(control);
    if (!dc) return;
    win::RECT client{};
    win::GetClientRect(control, &client);
    win::POINT corners[2] = {{client.left, client.top}, {client.right, client.bottom}};
    win::LPtoDP(dc, corners, 2);
    const int32_t room = corners[1].x - corners[0].x;
    const EllipsisShortenerC shortener;
    // The first shortening can make the text longer, as when a one-letter part gives way to three
    // dots, so the width is measured again each time. When no part is left, the text stays wider
    // than the control.
    while (deviceWidth(dc, text) > room)
        if (!shortener.ShortenOnce(text, separator)) break;
    win::ReleaseDC(control, dc);
}

int32_t MeasureText(win::HWND control, const std::string& text) {
    return MeasureWidestText(control, StringList{text}).cx;
}

win::SIZE MeasureWidestText(win::HWND control, const StringList& texts) {
    win::SIZE widest{0, 0};
    const win::HDC dc = win::GetDC(control);
    if (!dc) return widest;
    for (const std::string& t : texts) {
        win::SIZE size{};
        win::GetTextExtentPointA(dc, t.c_str(), int(t.size()), &size);
        // Width and height are maximised separately and may come from different texts. An empty
        // list gives 0 by 0.
        widest.cx = std::max(widest.cx, size.cx);
        widest.cy = std::max(widest.cy, size.cy);
    }
    win::ReleaseDC(control, dc);
    return widest;
}

}  // namespace dsq
