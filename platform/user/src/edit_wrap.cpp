// The edit control's line layout.
#include "edit_wrap.h"

#include <win/codepage.h>

namespace win::user {
namespace {

// Cuts text into display lines and measures the x positions within a line. layoutLines splits the
// text at CR LF and hands each paragraph to wrapParagraph, which adds up widths character by
// character and appends an EditLine at each wrap and at the paragraph's end. linePositions
// measures with the same unitAt and widthAt, so its positions agree with the line breaks. Nothing
// is kept between calls; x counts from the line's start because a tab's width depends on it.
inline bool blank(unsigned char c) {
    return c == ' ' || c == '\t';
}

// Bytes of the character at i: 2 for a pair of a double-byte code page.
inline size_t unitAt(std::string_view text, size_t i, size_t end, const EditMetrics& m) {
    return m.doubleByte && i + 1 < end && IsDBCSLeadByte(static_cast<BYTE>(text[i])) ? 2 : 1;
}

inline int widthAt(std::string_view text, size_t i, size_t bytes, int x, const EditMetrics& m) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\t') return nextTabStop(m, x) - x;
    int w = m.advance[c];
    if (bytes == 2) w += m.advance[static_cast<unsigned char>(text[i + 1])];
    return w;
}

// Appends the lines of one paragraph [begin, end).
void wrapParagraph(std::string_view text, size_t begin, size_t end, const EditMetrics& m, int width,
                   std::vector<EditLine>& lines) {
    size_t start = begin;
    while (true) {
        int x = 0;
        size_t breakAt = start;  // after the last blank run of the line
        size_t i = start;
        bool wrapped = false;
        while (i < end) {
            const size_t bytes = unitAt(text, i, end, m);
            const int w = widthAt(text, i, bytes, x, m);
            if (blank(static_cast<unsigned char>(text[i]))) {
                x += w;
                i += bytes;
                breakAt = i;
                continue;
            }
            // i > start keeps at least one character on a line, so the loop moves on even when a
            // character is wider than the width.
            if (width > 0 && x + w > width && i > start) {
                // With all advances 10 and a width of 50, "ab cd ef" is cut at 6, before the e:
                // the blank at 5 passed the width, but blanks are not tested against it.
                const size_t cut = breakAt > start ? breakAt : i;
                lines.push_back({start, cut - start, cut, true});
                start = cut;
                wrapped = true;
                break;
            }
            x += w;
            i += bytes;
        }
        if (!wrapped) {
            lines.push_back({start, end - start, end, false});
            return;
        }
    }
}

}  // namespace

int nextTabStop(const EditMetrics& m, int x) {
    for (int stop : m.tabStops) {
        if (stop > x) return stop;
    }
    const int interval = m.tabInterval > 0 ? m.tabInterval : 1;
    const int base = m.tabStops.empty() ? 0 : m.tabStops.back();
    // With stops 20 and 50 and an interval of 32, an x of 60 gives 50 + (10 / 32 + 1) * 32 = 82.
    return base + ((x - base) / interval + 1) * interval;
}

void layoutLines(std::string_view text, const EditMetrics& m, int width, bool breaks,
                 std::vector<EditLine>& lines) {
    lines.clear();
    size_t begin = 0;
    const size_t n = text.size();
    while (true) {
        size_t end = n;
        if (breaks) {
            size_t at = text.find("\r\n", begin);
            if (at != std::string_view::npos) end = at;
        }
        wrapParagraph(text, begin, end, m, width, lines);
        if (end == n) return;
        // wrapParagraph set next to the CR; step over the CR LF pair. Text that ends in CR LF gets
        // a last empty line.
        lines.back().next = end + 2;
        begin = end + 2;
    }
}

void linePositions(std::string_view line, const EditMetrics& m, std::vector<int>& positions) {
    positions.resize(line.size());
    int x = 0;
    for (size_t i = 0; i < line.size();) {
        const size_t bytes = unitAt(line, i, line.size(), m);
        x += widthAt(line, i, bytes, x, m);
        for (size_t k = 0; k < bytes; ++k) positions[i + k] = x;
        i += bytes;
    }
}

}  // namespace win::user
