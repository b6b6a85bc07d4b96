// EDIT: the edit control, a window of its own that keeps its text, lays it
// out with the edit layout (edit_wrap.cpp) and draws it with the DC text
// calls; single-line or multi-line, with caret, selection, keyboard and
// mouse editing and the clipboard keys.
//
// The text is kept without soft breaks; with EM_FMTLINES on, the text the
// control reports (WM_GETTEXT and every character index of its messages)
// holds CR CR LF where a line wraps.
#include <win/bitblt.h>
#include <win/clipboard.h>
#include <win/dc.h>
#include <win/dialog.h>
#include <win/draw.h>
#include <win/input.h>
#include <win/memory.h>
#include <win/metrics.h>
#include <win/paint.h>
#include <win/region.h>
#include <win/update.h>
#include <win/winstate.h>

#include <algorithm>
#include <cstring>

#include "controlfont.h"
#include "controls_internal.h"
#include "edit_wrap.h"

namespace win {
namespace user {
namespace {

// Edits, lays out and draws the text of one window. editProc fetches the window's EditData, offers
// each message to the handler shared by the controls, and passes the rest to the helpers for keys,
// mouse, painting and EM_ messages. Changes to the text go through replaceSelection, or setText
// for a whole new text; both run layout again, because the lines hold offsets into the text.
// Inside, positions are raw offsets, and the message handlers convert them for callers.
// EditFormatLinesA uses the same wrapping without a window.
constexpr size_t kDefaultLimit = 32767;
constexpr size_t kNoLimit = 0x7FFFFFFE;
constexpr int kMargin = 1;
constexpr int kDefaultTabUnits = 32;
// The steps of 3 in stripSoftBreaks, reported and rawOf are the length of this string and must
// change with it.
constexpr char kSoftBreak[] = "\r\r\n";

// The selection runs between anchor, the end that stays, and caret, the end that moves. Either may
// be the larger, so code that needs them in order uses selMin and selMax; equal values mean no
// selection. The lines are derived from text, font, tab stops and window width, and metrics points
// into font, so the two must live together.
struct EditData : ControlData {
    std::string text;
    std::vector<EditLine> lines;
    size_t anchor = 0, caret = 0;  // raw offsets
    bool caretAtEnd = false;       // the caret shows at the end of its wrapped line
    bool fmtLines = false;
    bool modified = false;
    bool focused = false;
    bool tracking = false;
    size_t limit = kDefaultLimit;
    std::vector<int> tabUnits;  // EM_SETTABSTOPS, dialog units
    int topLine = 0;
    // In pixels, whereas topLine counts lines; scrollToCaret holds it at 0 while the control
    // wraps.
    int scrollX = 0;
    // -1 means no column is remembered; typing, clicks and keys other than the vertical ones reset
    // it.
    int goalX = -1;  // the x Up and Down keep
    FontMeasure font;
    EditMetrics metrics;
};

// Read from the window at each call and not kept in EditData, so a style change such as
// EM_SETREADONLY counts at once.
DWORD styleOf(HWND hwnd) {
    return DWORD(GetWindowLongA(hwnd, GWL_STYLE));
}
bool multiLine(HWND hwnd) {
    return (styleOf(hwnd) & ES_MULTILINE) != 0;
}
// Multi-line edits wrap their lines unless they scroll sideways.
bool wraps(HWND hwnd) {
    const DWORD s = styleOf(hwnd);
    return (s & ES_MULTILINE) && !(s & (ES_AUTOHSCROLL | WS_HSCROLL));
}

// The area the text is drawn in, client coordinates.
RECT textArea(HWND hwnd) {
    RECT r;
    GetClientRect(hwnd, &r);
    // Left and right lose border and margin, top and bottom only the border: a bordered client
    // area 100 wide leaves 96 for text.
    const int border = (styleOf(hwnd) & WS_BORDER) ? 1 : 0;
    r.left += border + kMargin;
    r.right -= border + kMargin;
    r.top += border;
    r.bottom -= border;
    // A window smaller than its borders gives an empty area, not one of negative size.
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

// Other code divides by this height, so it must not be 0.
int lineHeight(const EditData& d) {
    return std::max(d.font.height, 1);
}

// Counts whole lines only: 50 pixels at 16 a line give 3. The minimum of 1 keeps scrolling and
// paging working in a window lower than one line.
int visibleLines(HWND hwnd, const EditData& d) {
    const RECT a = textArea(hwnd);
    return std::max(1, int(a.bottom - a.top) / lineHeight(d));
}

// Drops each CR CR LF as a unit and keeps an ordinary CR LF: "ab\r\r\ncd" becomes "abcd". Near the
// end compare looks at fewer than three characters, which cannot match.
std::string stripSoftBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 3, kSoftBreak) == 0) {
            i += 3;
            continue;
        }
        out.push_back(text[i++]);
    }
    return out;
}

// The metrics of a font and of the tab stops (dialog units).
void setMetrics(EditMetrics& m, const FontMeasure& font, const std::vector<int>& tabUnits) {
    // Only a pointer is kept, so the FontMeasure must outlive the metrics, and setMetrics must run
    // again once the font is measured anew.
    m.advance = font.advance.data();
    m.doubleByte = GetACP() == 932;
    const int baseX = LOWORD(uintptr_t(GetDialogBaseUnits()));
    // Four units are one base width: with baseX 8, the default 32 units come to 64 pixels.
    auto pixels = [&](int units) { return units * baseX / 4; };
    m.tabStops.clear();
    m.tabInterval = pixels(kDefaultTabUnits);
    // A single value is the distance between repeating stops, while several values are positions
    // of their own and leave the default interval in place. With baseX 8, one value of 16 puts a
    // stop at each 32 pixels. The minimum of 1 keeps the interval above zero.
    if (tabUnits.size() == 1) {
        m.tabInterval = std::max(1, pixels(tabUnits[0]));
    } else {
        for (int u : tabUnits) m.tabStops.push_back(pixels(u));
    }
}

// Must run after a change of text, font, tab stops or size, before d.lines is used again. The font
// is measured first because the metrics point into it. Callers index the first line and clamp to
// size() - 1, so they rely on at least one line being there even for empty text.
void layout(HWND hwnd, EditData& d) {
    d.font = measureFont(controlFont(hwnd));
    setMetrics(d.metrics, d.font, d.tabUnits);
    const RECT a = textArea(hwnd);
    // Width 0 asks for no wrapping, so a wrapping edit passes at least 1 even when its area is
    // empty.
    layoutLines(d.text, d.metrics, wraps(hwnd) ? std::max(1, int(a.right - a.left)) : 0,
                multiLine(hwnd), d.lines);
}

// The line that shows a raw offset.
int lineOf(const EditData& d, size_t offset, bool atEnd) {
    auto it = std::upper_bound(d.lines.begin(), d.lines.end(), offset,
                               [](size_t o, const EditLine& l) { return o < l.start; });
    int line = std::max(0, int(it - d.lines.begin()) - 1);
    if (atEnd && line > 0 && d.lines[size_t(line)].start == offset &&
        d.lines[size_t(line - 1)].soft) {
        --line;
    }
    return line;
}

int caretLine(const EditData& d) {
    return lineOf(d, d.caret, d.caretAtEnd);
}

// Offsets as the control reports them: with EM_FMTLINES each soft break
// before an offset counts three characters.
size_t reported(const EditData& d, size_t raw) {
    if (!d.fmtLines) return raw;
    size_t breaks = 0;
    for (const EditLine& l : d.lines) {
        if (!l.soft || l.next > raw) break;
        ++breaks;
    }
    return raw + 3 * breaks;
}

// Takes an offset as a caller counts it and returns the raw one, never past the end of the text.
// With "hello world" wrapped after the space, the break covers offsets 6 to 8: these give raw 6,
// and so does 9, the "w" itself. Without EM_FMTLINES the offset is only clamped.
size_t rawOf(const EditData& d, size_t offset) {
    if (!d.fmtLines) return std::min(offset, d.text.size());
    size_t shift = 0;
    for (const EditLine& l : d.lines) {
        if (!l.soft) continue;
        const size_t at = l.next + shift;  // the break's first character, reported
        if (offset < at) break;
        if (offset < at + 3) return l.next;
        // Later breaks sit three characters further on for each break already passed.
        shift += 3;
    }
    return std::min(offset - shift, d.text.size());
}

std::string withSoftBreaks(const std::string& text, const std::vector<EditLine>& lines) {
    std::string out;
    out.reserve(text.size() + lines.size() * 3);
    for (const EditLine& l : lines) {
        // Copies up to next and not just length, so the characters between a line's shown end and
        // the next line, such as a hard break, stay in the text.
        out.append(text, l.start, l.next - l.start);
        if (l.soft) out += kSoftBreak;
    }
    return out;
}

std::string reportedText(const EditData& d) {
    if (!d.fmtLines) return d.text;
    return withSoftBreaks(d.text, d.lines);
}

// Measured from the left edge of the line, before scrollX is taken off. The bytes are measured
// from the line's start so that tabs reach their right stops, and an offset beyond the shown part
// gives the line's full width.
int xOf(const EditData& d, int line, size_t offset) {
    const EditLine& l = d.lines[size_t(line)];
    if (offset <= l.start) return 0;
    std::vector<int> positions;
    const size_t n = std::min(offset - l.start, l.length);
    linePositions(std::string_view(d.text).substr(l.start, n), d.metrics, positions);
    return positions.empty() ? 0 : positions.back();
}

// The offset in a line nearest to x.
size_t offsetAt(const EditData& d, int line, int x) {
    const EditLine& l = d.lines[size_t(line)];
    std::vector<int> positions;
    linePositions(std::string_view(d.text).substr(l.start, l.length), d.metrics, positions);
    int before = 0;
    for (size_t i = 0; i < positions.size(); ++i) {
        // The middle of a character decides: for one from 0 to 10 the bound is 5, so x 4 lands
        // before it and x 5 after it.
        if (x < (before + positions[i] + 1) / 2) return l.start + i;
        before = positions[i];
        // The second byte of a pair has the same position as the first; skipping it keeps the
        // result from falling inside the character.
        if (i + 1 < positions.size() && positions[i + 1] == positions[i]) ++i;  // a pair
    }
    return l.start + l.length;
}

void redraw(HWND hwnd) {
    InvalidateRect(hwnd, nullptr, TRUE);
}

// Moves the view only as far as needed to show the caret's line, then redraws. The lines must be
// current, since both the line and x come from them.
void scrollToCaret(HWND hwnd, EditData& d) {
    const int line = caretLine(d);
    const int shown = visibleLines(hwnd, d);
    if (line < d.topLine) d.topLine = line;
    if (line >= d.topLine + shown) d.topLine = line - shown + 1;
    if (!wraps(hwnd)) {
        const RECT a = textArea(hwnd);
        const int width = std::max(1, int(a.right - a.left));
        const int x = xOf(d, line, d.caret);
        // Going past an edge leaves a quarter of the width beyond the caret, so the view does not
        // move at each character. With width 200 and scrollX 0, a caret at 210 sets scrollX to 60
        // and shows at 150.
        if (x < d.scrollX) d.scrollX = std::max(0, x - width / 4);
        if (x >= d.scrollX + width) d.scrollX = x - width + width / 4;
    } else {
        d.scrollX = 0;
    }
    redraw(hwnd);
}

// Clamps both ends to the text but does not scroll; callers that want the caret in view use
// moveCaret or EM_SCROLLCARET.
void setSelection(HWND hwnd, EditData& d, size_t anchor, size_t caret, bool atEnd = false) {
    d.anchor = std::min(anchor, d.text.size());
    d.caret = std::min(caret, d.text.size());
    d.caretAtEnd = atEnd;
    redraw(hwnd);
}

size_t selMin(const EditData& d) {
    return std::min(d.anchor, d.caret);
}
size_t selMax(const EditData& d) {
    return std::max(d.anchor, d.caret);
}

// The fit of the text for user input: a multi-line edit that cannot scroll
// down keeps to its lines, a single-line edit that cannot scroll sideways
// to its width.
bool fits(HWND hwnd, const EditData& d) {
    const DWORD s = styleOf(hwnd);
    if (s & ES_MULTILINE) {
        if (s & (ES_AUTOVSCROLL | WS_VSCROLL)) return true;
        // Counts the lines of the last layout, so layout must have run on the text being tested.
        return int(d.lines.size()) <= visibleLines(hwnd, d);
    }
    if (s & ES_AUTOHSCROLL) return true;
    const RECT a = textArea(hwnd);
    return xOf(d, 0, d.text.size()) <= a.right - a.left;
}

// Replaces the selection; `user` input keeps to the limit and the fit.
// False when nothing could be put in.
bool replaceSelection(HWND hwnd, EditData& d, std::string_view with, bool user) {
    // Text taken from a control with EM_FMTLINES on may hold soft breaks; stored as they are, they
    // would turn into hard ones.
    std::string insert = stripSoftBreaks(with);
    if (!multiLine(hwnd)) {
        // One line: the text up to a line break.
        size_t at = insert.find_first_of("\r\n");
        // Only user input is cut at the break; EM_REPLACESEL puts the text in whole.
        if (at != std::string::npos && user) insert.resize(at);
    }
    const size_t lo = selMin(d), hi = selMax(d);
    const size_t kept = d.text.size() - (hi - lo);
    bool cut = false;
    // The selection is going away, so it does not count: with limit 10, 8 characters and 2 of them
    // selected, 6 are kept and 4 of the new ones go in.
    if (kept + insert.size() > d.limit) {
        insert.resize(d.limit > kept ? d.limit - kept : 0);
        cut = true;
    }
    // Nothing to add and nothing to remove, so the text, the modified flag and EN_CHANGE are left
    // alone. With a selection the call goes on and deletes it, even if the limit left nothing to
    // insert.
    if (insert.empty() && lo == hi) {
        if (cut) notifyParent(hwnd, EN_MAXTEXT);
        return false;
    }
    // Whether the text fits is known only after it is laid out, so the change is made first and
    // this copy allows it to be taken back.
    const std::string before = d.text;
    const size_t oldAnchor = d.anchor, oldCaret = d.caret;
    d.text.replace(lo, hi - lo, insert);
    d.anchor = d.caret = lo + insert.size();
    d.caretAtEnd = false;
    layout(hwnd, d);
    if (user && !fits(hwnd, d)) {
        d.text = before;
        d.anchor = oldAnchor;
        d.caret = oldCaret;
        // The lines still describe the rejected text and must be rebuilt before the parent hears
        // of it.
        layout(hwnd, d);
        notifyParent(hwnd, EN_MAXTEXT);
        return false;
    }
    d.modified = true;
    scrollToCaret(hwnd, d);
    // The parent may read the text or send messages from its handler, so notifications wait until
    // text, lines and scroll position agree.
    if (cut) notifyParent(hwnd, EN_MAXTEXT);
    notifyParent(hwnd, EN_CHANGE);
    return true;
}

bool readOnly(HWND hwnd) {
    return (styleOf(hwnd) & ES_READONLY) != 0;
}

// Clipboard.
void copy(HWND hwnd, const EditData& d) {
    const size_t lo = selMin(d), hi = selMax(d);
    // An empty selection leaves the clipboard's present contents in place, since EmptyClipboard
    // comes only after this test.
    if (lo == hi || !OpenClipboard(hwnd)) return;
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(0x0002, hi - lo + 1);
    if (auto* p = static_cast<char*>(GlobalLock(block))) {
        // Raw text is copied, so soft breaks do not reach the clipboard even with EM_FMTLINES on.
        std::memcpy(p, d.text.data() + lo, hi - lo);
        p[hi - lo] = '\0';
        GlobalUnlock(block);
        // Once the clipboard takes the block it belongs to the system; it is freed here only when
        // it was refused.
        if (!SetClipboardData(CF_TEXT, block)) GlobalFree(block);
    }
    CloseClipboard();
}

void paste(HWND hwnd, EditData& d) {
    if (readOnly(hwnd) || !OpenClipboard(hwnd)) return;
    std::string text;
    HGLOBAL block(static_cast<uint32_t>(GetClipboardData(CF_TEXT).value));
    if (const auto* p = static_cast<const char*>(GlobalLock(block))) {
        // The length is bounded by the block's size, in case the data has no terminator.
        text.assign(p, strnlen(p, GlobalSize(block)));
        GlobalUnlock(block);
    }
    // Closed before the text goes in, because replaceSelection notifies the parent, which may want
    // the clipboard itself.
    CloseClipboard();
    if (!text.empty()) replaceSelection(hwnd, d, text, true);
}

void clearSelection(HWND hwnd, EditData& d) {
    if (!readOnly(hwnd) && selMin(d) != selMax(d)) replaceSelection(hwnd, d, "", true);
}

// A step to the left or right over a character (CR LF is one).
size_t stepLeft(const EditData& d, size_t p) {
    if (p == 0) return 0;
    // Without this test the caret could stop between CR and LF, and a Backspace would leave half a
    // line break.
    if (p >= 2 && d.text.compare(p - 2, 2, "\r\n") == 0) return p - 2;
    if (d.metrics.doubleByte && p >= 2 && IsDBCSLeadByte(BYTE(d.text[p - 2]))) return p - 2;
    return p - 1;
}
size_t stepRight(const EditData& d, size_t p) {
    if (p >= d.text.size()) return d.text.size();
    if (d.text.compare(p, 2, "\r\n") == 0) return p + 2;
    if (d.metrics.doubleByte && p + 1 < d.text.size() && IsDBCSLeadByte(BYTE(d.text[p])))
        return p + 2;
    return p + 1;
}

// Only blanks, tabs and line breaks separate words, so punctuation belongs to the word next to it.
bool isWordChar(char c) {
    return c != ' ' && c != '\t' && c != '\r' && c != '\n';
}

// Skips blanks first and then the word, ending at a word's start: in "foo, bar", offset 8 goes to
// 5 and 5 goes to 0.
size_t wordLeft(const EditData& d, size_t p) {
    while (p > 0 && !isWordChar(d.text[p - 1])) --p;
    while (p > 0 && isWordChar(d.text[p - 1])) --p;
    return p;
}
// Skips the rest of the word and then the blanks, so it too stops at a word's start: in "foo,
// bar", 0 goes to 5.
size_t wordRight(const EditData& d, size_t p) {
    while (p < d.text.size() && isWordChar(d.text[p])) ++p;
    while (p < d.text.size() && !isWordChar(d.text[p])) ++p;
    return p;
}

// With extend the anchor stays and the selection grows or shrinks; without it both ends meet at
// the caret.
void moveCaret(HWND hwnd, EditData& d, size_t to, bool extend, bool atEnd = false) {
    d.caret = std::min(to, d.text.size());
    if (!extend) d.anchor = d.caret;
    d.caretAtEnd = atEnd;
    scrollToCaret(hwnd, d);
}

void verticalMove(HWND hwnd, EditData& d, int lines, bool extend) {
    const int line = caretLine(d);
    // The column is taken at the first vertical move and kept for the following ones, so passing
    // through a short line does not lose it.
    if (d.goalX < 0) d.goalX = xOf(d, line, d.caret);
    // Moving beyond the first or last line stops there, so a page move near the end goes to the
    // last line.
    const int target = std::clamp(line + lines, 0, int(d.lines.size()) - 1);
    const size_t to = offsetAt(d, target, d.goalX);
    const EditLine& l = d.lines[size_t(target)];
    const int goal = d.goalX;
    // The end of a wrapped line is also the start of the next; without this flag the caret would
    // show one line too low.
    moveCaret(hwnd, d, to, extend, l.soft && to == l.start + l.length);
    d.goalX = goal;
}

// True means the key was dealt with, even if it changed nothing, as Up does in a single-line edit.
// False sends it on to DefWindowProcA.
bool keyDown(HWND hwnd, EditData& d, WPARAM key) {
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool control = GetKeyState(VK_CONTROL) < 0;
    const int line = caretLine(d);
    const EditLine& l = d.lines[size_t(line)];
    if (key != VK_UP && key != VK_DOWN && key != VK_PRIOR && key != VK_NEXT) d.goalX = -1;
    switch (key) {
        case VK_LEFT:
            // A plain arrow with text selected only drops the selection, at the end it points to;
            // the caret takes no further step.
            if (!shift && selMin(d) != selMax(d)) {
                moveCaret(hwnd, d, selMin(d), false);
            } else {
                moveCaret(hwnd, d, control ? wordLeft(d, d.caret) : stepLeft(d, d.caret), shift);
            }
            return true;
        case VK_RIGHT:
            if (!shift && selMin(d) != selMax(d)) {
                moveCaret(hwnd, d, selMax(d), false);
            } else {
                moveCaret(hwnd, d, control ? wordRight(d, d.caret) : stepRight(d, d.caret), shift);
            }
            return true;
        case VK_UP:
        case VK_DOWN:
            if (multiLine(hwnd)) verticalMove(hwnd, d, key == VK_UP ? -1 : 1, shift);
            return true;
        case VK_PRIOR:
        case VK_NEXT:
            if (multiLine(hwnd)) {
                const int page = visibleLines(hwnd, d);
                verticalMove(hwnd, d, key == VK_PRIOR ? -page : page, shift);
            }
            return true;
        case VK_HOME:
            moveCaret(hwnd, d, control ? 0 : l.start, shift);
            return true;
        case VK_END:
            if (control) {
                moveCaret(hwnd, d, d.text.size(), shift);
            } else {
                // l.soft becomes the caret's end flag, so End on a wrapped line stays on that
                // line.
                moveCaret(hwnd, d, l.start + l.length, shift, l.soft);
            }
            return true;
        case VK_DELETE:
            if (readOnly(hwnd)) return true;
            // Shift+Delete cuts.
            if (shift) {
                copy(hwnd, d);
                clearSelection(hwnd, d);
            } else {
                // With nothing selected, the next character is first selected by moving the caret
                // over it, which removes a CR LF as one. At the end of the text the caret stays
                // and nothing is deleted.
                if (selMin(d) == selMax(d)) d.caret = stepRight(d, d.caret);
                if (selMin(d) != selMax(d)) replaceSelection(hwnd, d, "", true);
            }
            return true;
        case VK_INSERT:
            if (control) copy(hwnd, d);
            if (shift) paste(hwnd, d);
            return true;
        default:
            return false;
    }
}

// Handles characters, while keyDown handles keys; the clipboard shortcuts with letters arrive here
// as control characters.
void character(HWND hwnd, EditData& d, WPARAM wParam) {
    const auto c = static_cast<unsigned char>(wParam & 0xFF);
    d.goalX = -1;
    switch (c) {
        case 0x03:  // Ctrl+C
            copy(hwnd, d);
            return;
        case 0x16:  // Ctrl+V
            paste(hwnd, d);
            return;
        case 0x18:  // Ctrl+X
            if (readOnly(hwnd)) return;
            copy(hwnd, d);
            clearSelection(hwnd, d);
            return;
        case 0x08:  // Backspace
            if (readOnly(hwnd)) return;
            // Selects the character before the caret by moving the anchor back; at offset 0
            // nothing gets selected and nothing happens.
            if (selMin(d) == selMax(d)) d.anchor = stepLeft(d, d.caret);
            if (selMin(d) != selMax(d)) replaceSelection(hwnd, d, "", true);
            return;
        case '\r':
        case '\n':
            // Either character is stored as CR LF, the one form of break that stepLeft and
            // stepRight treat as a unit.
            if (multiLine(hwnd) && !readOnly(hwnd)) replaceSelection(hwnd, d, "\r\n", true);
            return;
        case '\t':
            if (multiLine(hwnd) && !readOnly(hwnd)) replaceSelection(hwnd, d, "\t", true);
            return;
        default:
            // Control characters without a case above are dropped and not inserted as text.
            if (c < 0x20 || c == 0x7F || readOnly(hwnd)) return;
            replaceSelection(hwnd, d, std::string_view(reinterpret_cast<const char*>(&c), 1), true);
            return;
    }
}

// The raw offset under a client point.
size_t offsetAtPoint(HWND hwnd, const EditData& d, int x, int y, bool* atEnd) {
    const RECT a = textArea(hwnd);
    int line = d.topLine + (y - int(a.top)) / lineHeight(d);
    // Integer division rounds toward zero, so 5 pixels above the area would still count as the top
    // line. Using the line before it lets a drag above the edge scroll up, since moveCaret scrolls
    // to the caret.
    if (y < a.top) line = d.topLine - 1;
    line = std::clamp(line, 0, int(d.lines.size()) - 1);
    // offsetAt works from the line's unscrolled left edge, so the scroll distance is added back.
    const size_t at = offsetAt(d, line, x - int(a.left) + d.scrollX);
    const EditLine& l = d.lines[size_t(line)];
    *atEnd = l.soft && at == l.start + l.length;
    return at;
}

void paint(HWND hwnd, EditData& d) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!dc) return;
    const DWORD style = styleOf(hwnd);
    const bool enabled = IsWindowEnabled(hwnd);
    // A read-only or disabled edit asks for its colours as static text does.
    const UINT ask = (style & ES_READONLY) || !enabled ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
    // Must come before GetTextColor below, because the colours for the text are set on this DC
    // while asking.
    HBRUSH brush = askColours(hwnd, ask, dc);
    RECT client;
    GetClientRect(hwnd, &client);
    FillRect(dc, &client, brush);
    if (style & WS_BORDER) {
        HBRUSH frame = GetSysColorBrush(COLOR_WINDOWFRAME);
        const RECT sides[] = {{0, 0, client.right, 1},
                              {0, client.bottom - 1, client.right, client.bottom},
                              {0, 0, 1, client.bottom},
                              {client.right - 1, 0, client.right, client.bottom}};
        for (const RECT& s : sides) FillRect(dc, &s, frame);
    }
    const COLORREF text = enabled ? GetTextColor(dc) : GetSysColor(COLOR_GRAYTEXT);
    const RECT a = textArea(hwnd);
    // Set only after background and frame are drawn, since both reach outside the text area.
    IntersectClipRect(dc, a.left, a.top, a.right, a.bottom);
    HFONT old = selectFont(dc, controlFont(hwnd));
    SetBkMode(dc, TRANSPARENT);
    const bool showSelection = d.focused || (style & ES_NOHIDESEL);
    // A hidden selection becomes the empty range 0 to 0, which selects nothing in the lines below.
    const size_t lo = showSelection ? selMin(d) : 0, hi = showSelection ? selMax(d) : 0;
    HBRUSH highlight = GetSysColorBrush(COLOR_HIGHLIGHT);
    const int h = lineHeight(d);
    // One line more than fits whole, for the part of a line at the bottom; the clip region cuts it
    // off.
    const int shown = visibleLines(hwnd, d) + 1;
    std::vector<int> positions;
    std::vector<int> advances;
    for (int k = 0; k < shown; ++k) {
        const int line = d.topLine + k;
        if (line >= int(d.lines.size())) break;
        const EditLine& l = d.lines[size_t(line)];
        const int y = int(a.top) + k * h;
        const int x0 = int(a.left) - d.scrollX;
        std::string_view bytes = std::string_view(d.text).substr(l.start, l.length);
        linePositions(bytes, d.metrics, positions);
        // Each position is the right edge of a byte, so the left edge of byte i is the position of
        // the one before.
        auto xAt = [&](size_t i) { return i == 0 ? 0 : positions[i - 1]; };
        // Selected part of the line.
        const size_t s0 = std::clamp(lo, l.start, l.start + l.length) - l.start;
        // Limits the selection to this line, counted from its start: for a line at 6 of length 5,
        // a selection from 3 to 8 gives 0 to 2.
        const size_t s1 = std::clamp(hi, l.start, l.start + l.length) - l.start;
        if (s1 > s0) {
            RECT sel{x0 + xAt(s0), y, x0 + xAt(s1), y + h};
            FillRect(dc, &sel, highlight);
        }
        // Runs between tabs, each in its colour.
        size_t i = 0;
        while (i < bytes.size()) {
            // A tab is not drawn; the positions after it already include its width.
            if (bytes[i] == '\t') {
                ++i;
                continue;
            }
            size_t j = i;
            const bool selected = i >= s0 && i < s1;
            while (j < bytes.size() && bytes[j] != '\t' && (j >= s0 && j < s1) == selected) ++j;
            advances.resize(j - i);
            // The widths come from the same positions that clicks and the caret use, so the drawn
            // characters stand where they are measured.
            for (size_t m = i; m < j; ++m) advances[m - i] = positions[m] - xAt(m);
            SetTextColor(dc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : text);
            drawText(dc, x0 + xAt(i), y, bytes.data() + i, int(j - i), advances.data());
            i = j;
        }
    }
    if (d.focused) {
        const int line = caretLine(d);
        const int k = line - d.topLine;
        if (k >= 0 && k < shown) {
            const int x = int(a.left) - d.scrollX + xOf(d, line, d.caret);
            // The caret is a one-pixel column inverted over the finished text, so it must be drawn
            // last.
            PatBlt(dc, x, int(a.top) + k * h, 1, h, DSTINVERT);
        }
    }
    selectFont(dc, old);
    EndPaint(hwnd, &ps);
}

// Starts afresh with the caret at 0, no scrolling and the modified flag off. The limit is not
// applied, and notifying is left to the caller.
void setText(HWND hwnd, EditData& d, const char* text) {
    d.text = stripSoftBreaks(text != nullptr ? text : "");
    d.anchor = d.caret = 0;
    d.caretAtEnd = false;
    d.topLine = 0;
    d.scrollX = 0;
    d.modified = false;
    layout(hwnd, d);
    redraw(hwnd);
}

// The room includes the terminator, the result does not: "abcdef" with room 5 gives "abcd" and 4.
LRESULT copyOut(const std::string& text, WPARAM room, char* buffer) {
    if (room == 0 || buffer == nullptr) return 0;
    const size_t n = std::min(text.size(), size_t(room) - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return LRESULT(n);
}

// A negative index stands for the line of the caret.
int lineOfReported(const EditData& d, LPARAM index) {
    if (index < 0) return caretLine(d);
    return lineOf(d, rawOf(d, size_t(index)), false);
}

LRESULT editMessage(HWND hwnd, EditData& d, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case EM_GETSEL: {
            const size_t lo = reported(d, selMin(d)), hi = reported(d, selMax(d));
            if (auto* p = reinterpret_cast<DWORD*>(wParam)) *p = DWORD(lo);
            if (auto* p = reinterpret_cast<DWORD*>(lParam)) *p = DWORD(hi);
            // The packed result has 16 bits for each end, so larger offsets give -1; the two
            // DWORDs still receive the full values.
            return lo > 0xFFFF || hi > 0xFFFF ? -1 : MAKELRESULT(UINT(lo), UINT(hi));
        }
        case EM_SETSEL: {
            const int start = int(wParam), end = int(lParam);
            // A start of -1 drops the selection and leaves the caret where it is. A negative end
            // means the end of the text, so 0 and -1 select the whole of it.
            if (start == -1) {
                setSelection(hwnd, d, d.caret, d.caret);
                return TRUE;
            }
            const size_t a = rawOf(d, size_t(std::max(start, 0)));
            const size_t b = end < 0 ? d.text.size() : rawOf(d, size_t(end));
            setSelection(hwnd, d, a, b);
            return TRUE;
        }
        case EM_REPLACESEL: {
            auto* text = reinterpret_cast<const char*>(lParam);
            // Passed as not being user input, so the fit is not tested, though the limit still
            // holds.
            replaceSelection(hwnd, d, text != nullptr ? text : "", false);
            return 0;
        }
        case EM_SCROLLCARET:
            scrollToCaret(hwnd, d);
            return TRUE;
        case EM_GETMODIFY:
            return d.modified ? TRUE : FALSE;
        case EM_SETMODIFY:
            d.modified = wParam != 0;
            return 0;
        case EM_GETLINECOUNT:
            return LRESULT(d.lines.size());
        case EM_LINEINDEX: {
            const int line = int(wParam) < 0 ? caretLine(d) : int(wParam);
            if (line >= int(d.lines.size())) return -1;
            return LRESULT(reported(d, d.lines[size_t(line)].start));
        }
        case EM_LINEFROMCHAR:
            // Going through int keeps a 32-bit -1 negative when WPARAM is wider.
            return lineOfReported(d, LPARAM(int(wParam)));
        case EM_LINELENGTH:
            return LRESULT(d.lines[size_t(lineOfReported(d, LPARAM(int(wParam))))].length);
        case EM_GETLINE: {
            auto* buffer = reinterpret_cast<char*>(lParam);
            if (buffer == nullptr || wParam >= d.lines.size()) return 0;
            // The caller puts the buffer's size in its first word, which must be read before the
            // text overwrites it. The copied line gets no terminator.
            WORD room;
            std::memcpy(&room, buffer, sizeof room);
            const EditLine& l = d.lines[wParam];
            const size_t n = std::min(l.length, size_t(room));
            std::memcpy(buffer, d.text.data() + l.start, n);
            return LRESULT(n);
        }
        case EM_LIMITTEXT:
            // Applies to later insertions; text already longer than the new limit is not cut.
            d.limit = wParam == 0 ? kNoLimit : size_t(wParam);
            return 0;
        case EM_FMTLINES:
            // Changes only how text and offsets are reported; the stored text and its lines stay
            // as they are.
            d.fmtLines = wParam != 0;
            return wParam != 0;
        case EM_SETTABSTOPS: {
            auto* stops = reinterpret_cast<const int*>(lParam);
            d.tabUnits.clear();
            if (wParam > 0 && stops == nullptr) return FALSE;
            // At most 1024 stops are taken, whatever count the caller gives.
            for (WPARAM i = 0; i < wParam && i < 1024; ++i) d.tabUnits.push_back(stops[i]);
            std::sort(d.tabUnits.begin(), d.tabUnits.end());
            layout(hwnd, d);
            redraw(hwnd);
            return TRUE;
        }
        case EM_SETREADONLY: {
            const DWORD style = styleOf(hwnd);
            // The flag is kept in the window's style, where readOnly and paint look for it.
            SetWindowLongA(hwnd, GWL_STYLE,
                           LONG(wParam ? style | ES_READONLY : style & ~ES_READONLY));
            redraw(hwnd);
            return TRUE;
        }
        default:
            return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

}  // namespace

LRESULT editProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    ControlCall call;
    LRESULT result = 0;
    std::shared_ptr<EditData> d = controlAs<EditData>(hwnd);
    if (commonControlMessage(hwnd, message, wParam, lParam, &result)) {
        // The line breaks depend on the font, so the text is laid out again once the shared
        // handler has taken the new one.
        if (message == WM_SETFONT && d) {
            layout(hwnd, *d);
            scrollToCaret(hwnd, *d);
        }
        return result;
    }
    try {
        // The data is created at WM_NCCREATE; messages before that, or after WM_NCDESTROY dropped
        // it, get the default handling.
        if (!d && message != WM_NCCREATE) return DefWindowProcA(hwnd, message, wParam, lParam);
        switch (message) {
            case WM_NCCREATE: {
                auto data = std::make_shared<EditData>();
                if (!setControlData(hwnd, data)) return FALSE;
                layout(hwnd, *data);
                return DefWindowProcA(hwnd, message, wParam, lParam);
            }
            case WM_CREATE: {
                auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
                // A name that is a resource number is not a string pointer and must not be read,
                // so the text starts empty.
                setText(hwnd, *d,
                        cs != nullptr && !IS_INTRESOURCE(cs->lpszName) ? cs->lpszName : "");
                return 0;
            }
            case WM_SETTEXT:
                setText(hwnd, *d, reinterpret_cast<const char*>(lParam));
                // Only a single-line edit reports a text set by the program.
                if (!multiLine(hwnd)) notifyParent(hwnd, EN_CHANGE);
                return TRUE;
            case WM_GETTEXT:
                return copyOut(reportedText(*d), wParam, reinterpret_cast<char*>(lParam));
            case WM_GETTEXTLENGTH:
                return LRESULT(reportedText(*d).size());
            case WM_GETDLGCODE: {
                LRESULT code = DLGC_HASSETSEL | DLGC_WANTCHARS | DLGC_WANTARROWS;
                auto* msg = reinterpret_cast<const MSG*>(lParam);
                // Return is claimed from the dialog only when both styles are set and the message
                // is that key; otherwise the dialog keeps it.
                if (msg != nullptr && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN &&
                    (styleOf(hwnd) & (ES_MULTILINE | ES_WANTRETURN)) ==
                        (ES_MULTILINE | ES_WANTRETURN)) {
                    code |= DLGC_WANTALLKEYS;
                }
                return code;
            }
            case WM_SIZE:
                layout(hwnd, *d);
                redraw(hwnd);
                return 0;
            case WM_PAINT:
                paint(hwnd, *d);
                return 0;
            case WM_ERASEBKGND:
                // Reports the background as erased, because paint fills the whole client area
                // itself.
                return 1;
            case WM_SETFOCUS:
                d->focused = true;
                redraw(hwnd);
                notifyParent(hwnd, EN_SETFOCUS);
                return 0;
            case WM_KILLFOCUS:
                d->focused = false;
                redraw(hwnd);
                notifyParent(hwnd, EN_KILLFOCUS);
                return 0;
            case WM_ENABLE:
                redraw(hwnd);
                return 0;
            case WM_LBUTTONDOWN:
            case WM_LBUTTONDBLCLK: {
                if (GetFocus() != hwnd) SetFocus(hwnd);
                bool atEnd = false;
                const size_t at =
                    offsetAtPoint(hwnd, *d, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), &atEnd);
                d->goalX = -1;
                if (message == WM_LBUTTONDBLCLK) {
                    // A double click selects the word around the offset, growing in both
                    // directions until a blank or break. It starts no drag.
                    size_t lo = at, hi = at;
                    while (lo > 0 && isWordChar(d->text[lo - 1])) --lo;
                    while (hi < d->text.size() && isWordChar(d->text[hi])) ++hi;
                    setSelection(hwnd, *d, lo, hi);
                    return 0;
                }
                moveCaret(hwnd, *d, at, (wParam & MK_SHIFT) != 0, atEnd);
                d->tracking = true;
                // With the capture, moves outside the window still arrive and a drag can go on
                // past the edge.
                SetCapture(hwnd);
                return 0;
            }
            case WM_MOUSEMOVE:
                if (d->tracking) {
                    bool atEnd = false;
                    moveCaret(
                        hwnd, *d,
                        offsetAtPoint(hwnd, *d, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), &atEnd),
                        true, atEnd);
                }
                return 0;
            case WM_LBUTTONUP:
            case WM_CAPTURECHANGED:
                if (d->tracking) {
                    // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED to this window;
                    // that second pass then finds nothing to do.
                    d->tracking = false;
                    if (message == WM_LBUTTONUP) ReleaseCapture();
                }
                return 0;
            case WM_KEYDOWN:
                if (keyDown(hwnd, *d, wParam)) return 0;
                return DefWindowProcA(hwnd, message, wParam, lParam);
            case WM_CHAR:
                character(hwnd, *d, wParam);
                return 0;
            case WM_COPY:
                copy(hwnd, *d);
                return 0;
            case WM_CUT:
                // A read-only edit still copies here; clearSelection then leaves its text alone.
                copy(hwnd, *d);
                clearSelection(hwnd, *d);
                return 0;
            case WM_PASTE:
                paste(hwnd, *d);
                return 0;
            case WM_CLEAR:
                clearSelection(hwnd, *d);
                return 0;
            case WM_NCDESTROY:
                result = DefWindowProcA(hwnd, message, wParam, lParam);
                // The default handling runs first, then the window lets go of the data; the local
                // pointer d keeps it alive until this call returns.
                setControlData(hwnd, nullptr);
                return result;
            default:
                if (message >= EM_GETSEL && message <= EM_SETREADONLY)
                    return editMessage(hwnd, *d, message, wParam, lParam);
                return DefWindowProcA(hwnd, message, wParam, lParam);
        }
    } catch (...) {
        // editProc is noexcept, so an exception leaving it, such as a failed allocation, would end
        // the program.
        return 0;
    }
}

}  // namespace user

// Returns the full formatted length without terminator, even when out is null or too small, so a
// first call can measure and a second one fill a buffer of that length plus one.
int EditFormatLinesA(HFONT font, BOOL border, int width, int tabUnits, LPCSTR text, LPSTR out,
                     int room) noexcept {
    if (text == nullptr) return 0;
    try {
        const user::FontMeasure measure = user::measureFont(font);
        user::EditMetrics metrics;
        std::vector<int> tabs;
        if (tabUnits > 0) tabs.push_back(tabUnits);
        user::setMetrics(metrics, measure, tabs);
        // The same borders and margins as textArea take off, so the breaks fall where a control
        // with a client area of this width has them.
        const int area = width - 2 * ((border ? 1 : 0) + user::kMargin);
        // Text formatted earlier can be passed in again: its old soft breaks go before new ones
        // are made.
        const std::string plain = user::stripSoftBreaks(text);
        std::vector<user::EditLine> lines;
        user::layoutLines(plain, metrics, std::max(1, area), true, lines);
        const std::string formatted = user::withSoftBreaks(plain, lines);
        if (out != nullptr && room > 0) {
            const size_t n = std::min(formatted.size(), size_t(room - 1));
            std::memcpy(out, formatted.data(), n);
            out[n] = '\0';
        }
        return int(formatted.size());
    } catch (...) {
        return 0;
    }
}

}  // namespace win
