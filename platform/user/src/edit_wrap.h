// The edit control's line layout: the one routine that breaks its text
// into lines, used both for what it shows and for the soft breaks that
// EM_FMTLINES writes into its text, and the x positions within a line.
#ifndef USER_EDIT_WRAP_H
#define USER_EDIT_WRAP_H

#include <cstddef>
#include <string_view>
#include <vector>

namespace win::user {

// Pixel advances of the bytes of a font and the tab stops of the control.
struct EditMetrics {
    const int* advance = nullptr;  // 256 entries
    std::vector<int> tabStops;     // pixels from the line's start, ascending
    int tabInterval = 32;          // beyond the last stop (and with none)
    bool doubleByte = false;       // lead bytes of the ANSI code page start pairs
};

// The x of the tab stop after x.
int nextTabStop(const EditMetrics& m, int x);

struct EditLine {
    size_t start = 0;   // first byte
    size_t length = 0;  // bytes shown (trailing blanks of a wrapped line included)
    size_t next = 0;    // first byte of the next line (after CR LF of a hard break)
    bool soft = false;  // the line ends where the text wraps
};

// Lays the text out in lines: CR LF ends a line (when `breaks`), and with a
// width above 0 a line also ends after the last blank run before the
// character that would pass the width; a word wider than the width is
// broken between characters. Blanks (spaces, tabs) never pass on to the
// next line. There is always at least one line.
void layoutLines(std::string_view text, const EditMetrics& m, int width, bool breaks,
                 std::vector<EditLine>& lines);

// The x after each byte of a line's bytes, from 0 at its start (a pair's
// lead byte gets its pair's x too): positions[i] is the x before byte i + 1.
void linePositions(std::string_view line, const EditMetrics& m, std::vector<int>& positions);

}  // namespace win::user

#endif
