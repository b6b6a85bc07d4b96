// DrawTextA: formatted text in a rectangle.
#include <win/error.h>
#include <win/text.h>

#include <cstring>
#include <string>
#include <vector>

#include "metarecord.h"
#include "textout.h"

namespace win {

using namespace gdi;

namespace {

// A line as drawn: its bytes with the prefix marks taken out, and the
// character that a mark underlines (-1: none).
struct Line {
    std::string text;
    // An index into text, after the marks are taken out, not into the caller's string.
    int mark = -1;
};

// "&File" becomes "File" with mark 0, and "A&&B" becomes "A&B" with no mark. Only the first mark
// counts, and a lone & at the very end is kept as text.
Line displayed(const char* text, int count, UINT format) {
    Line line;
    if ((format & DT_NOPREFIX) != 0) {
        line.text.assign(text, size_t(count));
        return line;
    }
    for (int i = 0; i < count; ++i) {
        if (text[i] == '&' && i + 1 < count) {
            ++i;
            if (text[i] != '&' && line.mark < 0) line.mark = int(line.text.size());
        }
        line.text.push_back(text[i]);
    }
    return line;
}

// Measuring for line breaks and laying out for drawing both go through lay, so a line that was
// found to fit has the same width when drawn.
class Formatter {
  public:
    Formatter(RealFont& font, UINT format) : font_(font), format_(format) {}

    void layout(const Line& line, TextLayout& out) {
        lay(line.text.data(), int(line.text.size()), out);
        // The underline's ends are found by measuring the text before the marked character, then
        // the text including it. For "File" with mark 0 it runs from the width of nothing to the
        // width of "F".
        if (line.mark >= 0 && line.mark < int(line.text.size())) {
            TextLayout part;
            lay(line.text.data(), line.mark, part);
            out.markFrom = part.width;
            const unsigned char b = static_cast<unsigned char>(line.text[size_t(line.mark)]);
            // A double-byte character is measured whole, since half of it has no width of its own.
            const int bytes = font_.leadByte(b) && line.mark + 1 < int(line.text.size()) ? 2 : 1;
            lay(line.text.data(), line.mark + bytes, part);
            out.markTo = part.width;
        }
    }
    int width(const char* text, int count) {
        TextLayout out;
        // Measured as displayed, so the & marks take no room when lines are broken.
        layout(displayed(text, count, format_), out);
        return out.width;
    }

  private:
    void lay(const char* text, int count, TextLayout& out) {
        if ((format_ & DT_EXPANDTABS) != 0)
            tabbedLayout(font_, text, count, 0, nullptr, 0, 1, out);
        else
            layoutText(font_, text, count, nullptr, 1, out);
    }

    RealFont& font_;
    UINT format_;
};

// The byte ranges of the lines of a text in a width.
std::vector<std::pair<int, int>> lines(const char* text, int count, UINT format, int width,
                                       Formatter& f) {
    // Each pair is a start and an end (exclusive) in bytes of the original text, with the & marks
    // still in it.
    std::vector<std::pair<int, int>> out;
    std::vector<std::pair<int, int>> paragraphs;
    if ((format & DT_SINGLELINE) != 0) {
        paragraphs.push_back({0, count});
    } else {
        int start = 0;
        for (int i = 0; i < count; ++i) {
            // CR, LF and CR LF each end one paragraph. "a\n\nb" gives {0,1}, {2,2} and {3,4}, so a
            // blank line is kept.
            if (text[i] != '\r' && text[i] != '\n') continue;
            paragraphs.push_back({start, i});
            if (text[i] == '\r' && i + 1 < count && text[i + 1] == '\n') ++i;
            start = i + 1;
        }
        // A break at the very end adds no empty line, and an empty text gives no lines at all,
        // unless DT_SINGLELINE is set.
        if (start < count) paragraphs.push_back({start, count});
    }
    for (auto [a, b] : paragraphs) {
        // An empty paragraph is added here because the loop below would produce no line for it.
        if ((format & DT_WORDBREAK) == 0 || a == b) {
            out.push_back({a, b});
            continue;
        }
        int pos = a;
        while (pos < b) {
            // The longest run of whole words that fits; the first word always.
            int end = pos;
            // Tries one more word at a time, measuring from the line's start. If "one two three"
            // has room for "one two", end goes 3, 7, then stops, and the line is {0,7}. Going on
            // to i == b lets a trailing space count as well.
            for (int i = pos; i <= b;) {
                int j = i;
                while (j < b && text[j] != ' ') ++j;
                // The first word is taken without measuring: a word wider than the rectangle still
                // gets a line, and pos advances each time round, so the outer loop ends.
                if (end == pos || f.width(text + pos, j - pos) <= width)
                    end = j;
                else
                    break;
                if (j >= b) break;
                i = j + 1;
            }
            // Spaces at the break belong to neither line: they are cut from this one's end and
            // skipped before the next. Spaces that open a paragraph stay.
            int trimmed = end;
            while (trimmed > pos && text[trimmed - 1] == ' ') --trimmed;
            out.push_back({pos, trimmed});
            pos = end;
            while (pos < b && text[pos] == ' ') ++pos;
        }
    }
    return out;
}

}  // namespace

int DrawTextA(HDC hdc, LPCSTR text, int count, RECT* rect, UINT format) noexcept {
    if (text == nullptr || rect == nullptr || count < -1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (count == -1) count = int(std::strlen(text));
    // Copied because DT_CALCRECT writes to *rect, while the code below still needs the rectangle
    // as passed.
    const RECT given = *rect;
    const Call call(GdiCall::DrawTextA,
                    {given.left, given.top, given.right, given.bottom, int32_t(format), count},
                    bytesOf(text, size_t(count)));
    auto run = [&](Dc& dc, bool draw) -> int {
        RealFont* f = dcFont(dc);
        if (f == nullptr) return 0;
        const FontScale s = fontScale(dc);
        // Widths, heights and positions are in device units from here on; only the results are
        // turned back by toLogicalLength.
        const QRect box = deviceRect(dc, given);
        const int lineHeight = f->metrics().tmHeight;
        Formatter formatter(*f, format);
        const std::vector<std::pair<int, int>> ranges =
            lines(text, count, format, box.width(), formatter);
        const bool single = (format & DT_SINGLELINE) != 0;
        int top = box.top();
        // Vertical placement applies to single lines only. In a box 100 high with lines of 16,
        // centring starts 42 down and DT_BOTTOM 84 down; the + 1 there is needed because
        // QRect::bottom() is the last row inside the box.
        if (single && (format & DT_VCENTER) != 0)
            top = box.top() + (box.height() - lineHeight) / 2;
        else if (single && (format & DT_BOTTOM) != 0)
            top = box.bottom() + 1 - lineHeight;
        int widest = 0;
        int y = top;
        for (auto [a, b] : ranges) {
            TextLayout layout;
            const Line shown = displayed(text + a, b - a, format);
            formatter.layout(shown, layout);
            widest = std::max(widest, layout.width);
            // With DT_CALCRECT lines are still laid out for widest, but neither drawn nor
            // recorded.
            if ((format & DT_CALCRECT) == 0) {
                int x = box.left();
                // Each line is centred or right-aligned by its own width, which may put x left of
                // the box if the line is wider.
                if ((format & DT_CENTER) != 0)
                    x = box.left() + (box.width() - layout.width) / 2;
                else if ((format & DT_RIGHT) != 0)
                    x = box.left() + box.width() - layout.width;
                const UINT options = (format & DT_NOCLIP) != 0 ? 0 : ETO_CLIPPED;
                if (draw)
                    drawLayout(dc, *f, QPointF(x, y), TA_TOP | TA_LEFT, options, &box, layout);
                else if (!recordTextLine(dc, *f, x, y, true, options, &given, shown.text.data(),
                                         int(shown.text.size()), layout))
                    return 0;
            }
            y += lineHeight;
        }
        const int height = int(ranges.size()) * lineHeight;
        if ((format & DT_CALCRECT) != 0) {
            // Only right and bottom change, so the rectangle keeps its corner and shrinks or grows
            // to the text.
            rect->right = given.left + toLogicalLength(widest, s.x);
            rect->bottom = given.top + toLogicalLength(height, s.y);
        }
        // For a line placed lower in the box, the result runs from the top of the box to the
        // bottom of the text: 42 + 16 = 58 in the centred example, before conversion.
        if (single && (format & (DT_VCENTER | DT_BOTTOM)) != 0)
            return toLogicalLength(top - box.top() + height, s.y);
        return toLogicalLength(height, s.y);
    };
    // Measuring goes round onTextCall, as it has no output. The false passed for draw has no
    // effect, since run reaches neither output branch.
    if ((format & DT_CALCRECT) != 0) return withDc(hdc, 0, [&](Dc& dc) { return run(dc, false); });
    return onTextCall(hdc, 0, call, run);
}

}  // namespace win
