// The edit control: soft breaks where displayed lines end, the same breaks
// in the invisible re-wrapping edit, tab stops, focus notifications,
// colours from the parent, its messages, and editing from the keyboard.
#include <win/clipboard.h>
#include <win/dc.h>
#include <win/font.h>
#include <win/memory.h>
#include <win/text.h>
#include <win/user_qt.h>

#include <QWidget>
#include <cstring>

#include "dialog_test.h"
#include "qt_input.h"

namespace {

using namespace win;
using namespace usertest;

// The control id that make() gives an edit. It comes back in the low word of WM_COMMAND's wParam,
// where the focus and change tests look for it.
constexpr int kEditId = 31902;
constexpr DWORD kEditorStyle = 0x40800004;  // WS_CHILD | WS_BORDER | ES_MULTILINE
constexpr DWORD kRewrapStyle = 0x80800004;  // WS_POPUP | WS_BORDER | ES_MULTILINE
constexpr char kFox[] = "the quick brown fox jumps over the lazy dog";

// A negative lfHeight asks for the height of the characters, not of the cell: 8 points at 96 dots
// per inch are 8 * 96 / 72 = 10.67, rounded to 11. The caller owns the font and must delete it.
HFONT eightPoint() {
    LOGFONTA lf{};
    lf.lfHeight = -11;
    lf.lfWeight = FW_NORMAL;
    std::strcpy(lf.lfFaceName, "MS Sans Serif");
    return CreateFontIndirectA(&lf);
}

// The buffer has one byte more than the reported length for the terminator, and is then cut to the
// count really copied. While EM_FMTLINES is on, the result contains the soft breaks.
std::string textOf(HWND hwnd) {
    const int n = GetWindowTextLengthA(hwnd);
    std::string s(size_t(n) + 1, '\0');
    s.resize(size_t(GetWindowTextA(hwnd, s.data(), n + 1)));
    return s;
}

// Splits at every separator and keeps empty parts, so n separators give n + 1 parts and an empty
// string gives one empty part. The separator must not be empty, or the search would stay in place
// and the loop would not end.
std::vector<std::string> split(const std::string& s, const std::string& by) {
    std::vector<std::string> parts;
    size_t at = 0;
    for (;;) {
        size_t next = s.find(by, at);
        parts.push_back(s.substr(at, next == std::string::npos ? std::string::npos : next - at));
        if (next == std::string::npos) return parts;
        at = next + by.size();
    }
}

// Adds the 8-point font to the dialog fixture. Edits from make() use it, and width() measures with
// the same font, so the tests can work out for themselves where a line has to break.
class Edit : public DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        font = eightPoint();
    }
    void TearDown() override {
        DialogTest::TearDown();
        // Deleted after the base class has cleaned up, because the edits were handed this font by
        // WM_SETFONT.
        DeleteObject(font);
    }
    // Without a parent the edit goes to owner(), which is then the window that gets its WM_COMMAND
    // notifications.
    HWND make(DWORD style, int width, int height, HWND parent = HWND()) {
        HWND e =
            CreateWindowExA(0, "Edit", "", style, 0, 0, width, height, parent ? parent : owner(),
                            HMENU(UINT(kEditId)), HINSTANCE(), nullptr);
        EXPECT_TRUE(e);
        SendMessageA(e, WM_SETFONT, WPARAM(font.value), FALSE);
        return keep(e);
    }
    // The width of a text in the 8-point font.
    int width(const std::string& s) {
        HDC dc = GetDC(HWND());
        HGDIOBJ old = SelectObject(dc, font);
        SIZE size{};
        GetTextExtentPointA(dc, s.data(), int(s.size()), &size);
        // The old font goes back before the DC is released, so that the DC doesn't keep hold of
        // this one.
        SelectObject(dc, old);
        ReleaseDC(HWND(), dc);
        return size.cx;
    }
    HFONT font;
};

// The room for text in an edit of this width with a border: the border and
// a margin on each side.
int room(int width) {
    // One pixel of border and one of margin on either side: an edit 160 wide has room for 156.
    return width - 4;
}

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Checks the wrapping from four sides that must agree: the text with its breaks, the line
// messages, the measured widths and the pixels.
TEST_F(Edit, SoftBreaksStandWhereDisplayedLinesEnd) {
    HWND edit = make(kEditorStyle | WS_VISIBLE, 160, 120);
    SendMessageA(edit, EM_FMTLINES, TRUE, 0);
    SetWindowTextA(edit, kFox);
    const std::string formatted = textOf(edit);
    // A soft break is written as CR CR LF, which tells it from the CR LF of a real line end.
    const std::vector<std::string> lines = split(formatted, "\r\r\n");
    ASSERT_GT(lines.size(), 1u);
    EXPECT_EQ(SendMessageA(edit, EM_GETLINECOUNT, 0, 0), LRESULT(lines.size()));
    std::string joined;
    size_t offset = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        joined += lines[i];
        EXPECT_EQ(SendMessageA(edit, EM_LINEINDEX, i, 0), LRESULT(offset));
        // Line indexes count the three characters of the soft break too: after a first line of 20
        // characters the second starts at 23.
        offset += lines[i].size() + 3;
        // A line keeps its blanks at its end and fits; its next word would not.
        if (i + 1 < lines.size()) {
            EXPECT_EQ(lines[i].back(), ' ');
            // Blanks at the end may hang over the edge, so they are left out when checking that
            // the line fits.
            EXPECT_LE(width(trimmed(lines[i])), room(160));
            const std::string next = lines[i + 1].substr(0, lines[i + 1].find(' '));
            // The line still ends in its blank, so adding the next word rebuilds the text as it
            // would have stood on one line. It must be too wide, which shows that the break came
            // no earlier than needed.
            EXPECT_GT(width(lines[i] + next), room(160));
        }
        // The line the control shows is the same.
        char buffer[64] = {};
        *reinterpret_cast<WORD*>(buffer) = sizeof buffer;
        // EM_GETLINE reads the buffer's size from its first word, set just above. It writes no
        // terminator, so the string is built from the returned count.
        const LRESULT n = SendMessageA(edit, EM_GETLINE, i, reinterpret_cast<LPARAM>(buffer));
        EXPECT_EQ(std::string(buffer, size_t(n)), lines[i]);
    }
    EXPECT_EQ(joined, kFox);
    // The pixels: ink on each line the control reports, none below.
    const QImage shown = grab(edit);
    TEXTMETRICA tm{};
    HDC dc = GetDC(HWND());
    HGDIOBJ old = SelectObject(dc, font);
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(HWND(), dc);
    // True if any pixel in one text row's height is not white. Two columns at each side and the
    // bottom row are left out, because the border would count as ink.
    auto inkRows = [&](int top) {
        for (int y = top; y < top + tm.tmHeight && y < shown.height() - 1; ++y) {
            for (int x = 2; x < shown.width() - 2; ++x) {
                if ((shown.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) return true;
            }
        }
        return false;
    };
    // Line i starts below the one-pixel border, so with a cell height of 13 the tops are 1, 14, 27
    // and so on.
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_TRUE(inkRows(1 + int(i) * tm.tmHeight)) << i;
    // (A descender may reach a row past its cell.)
    EXPECT_FALSE(inkRows(3 + int(lines.size()) * tm.tmHeight));
    // Without formatting the soft breaks are gone.
    SendMessageA(edit, EM_FMTLINES, FALSE, 0);
    EXPECT_EQ(textOf(edit), kFox);
}

// The breaks made without a window are the control's, for the same font,
// width and tab stop, also from a text that holds old soft breaks.
TEST_F(Edit, FormattingWithoutAWindowGivesTheControlsSoftBreaks) {
    const int tabs = 16;
    HWND edit = make(kEditorStyle | WS_VISIBLE, 160, 120);
    // A single value sets stops at every multiple of it, here 16, 32, 48 dialog units.
    // EditFormatLinesA gets the same number.
    SendMessageA(edit, EM_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&tabs));
    SendMessageA(edit, EM_FMTLINES, TRUE, 0);
    const std::string text = std::string(kFox) + "\tand\tthen\r\nsome";
    SetWindowTextA(edit, text.c_str());
    const std::string shown = textOf(edit);
    // Asked back from the control, so both ways of breaking measure with the very same font.
    const HFONT font = HFONT(uint32_t(SendMessageA(edit, WM_GETFONT, 0, 0)));
    char out[1024] = {};
    EXPECT_EQ(EditFormatLinesA(font, TRUE, 160, tabs, text.c_str(), out, sizeof out),
              int(shown.size()));
    EXPECT_EQ(std::string(out), shown);
    // Now the input already has soft breaks. They have to be dropped before wrapping anew, or the
    // result would grow with each round.
    EXPECT_EQ(EditFormatLinesA(font, TRUE, 160, tabs, shown.c_str(), out, sizeof out),
              int(shown.size()));
    EXPECT_EQ(std::string(out), shown);
    // A short buffer takes what fits.
    EXPECT_EQ(EditFormatLinesA(font, TRUE, 160, tabs, text.c_str(), out, 5), int(shown.size()));
    // A size of 5 holds four characters and the terminator; the return value is still the full
    // length, so a caller can tell that the text was cut.
    EXPECT_EQ(std::string(out), shown.substr(0, 4));
}

// With 56 pixels of room and no blank in the word, the break has to fall between letters. Joining
// the parts must give the word back with nothing lost or added.
TEST_F(Edit, AWordWiderThanTheBoxIsBrokenInside) {
    HWND edit = make(kEditorStyle | WS_VISIBLE, 60, 120);
    SendMessageA(edit, EM_FMTLINES, TRUE, 0);
    const std::string word = "Supercalifragilisticexpialidocious";
    SetWindowTextA(edit, word.c_str());
    const std::vector<std::string> lines = split(textOf(edit), "\r\r\n");
    ASSERT_GT(lines.size(), 1u);
    std::string joined;
    for (const std::string& l : lines) {
        EXPECT_LE(width(l), room(60)) << l;
        joined += l;
    }
    EXPECT_EQ(joined, word);
}

TEST_F(Edit, TheInvisibleRewrapEditBreaksAsTheEditorDoes) {
    const std::string text = std::string(kFox) + "\r\n\r\nand\tthen some more words " + kFox;
    HWND editor = make(kEditorStyle | WS_VISIBLE, 160, 200);
    // Made directly and not through make(), which would put owner() in place of the missing
    // parent.
    HWND rewrap = CreateWindowExA(0, "Edit", "", kRewrapStyle, 0, 0, 160, 200, HWND(), HMENU(),
                                  HINSTANCE(), nullptr);
    ASSERT_TRUE(rewrap);
    keep(rewrap);
    SendMessageA(rewrap, WM_SETFONT, WPARAM(font.value), FALSE);
    // Both edits go through the same steps, with formatting turned on before the text and again
    // after it, and must end with the same breaks.
    for (HWND e : {editor, rewrap}) {
        SendMessageA(e, EM_FMTLINES, TRUE, 0);
        SetWindowTextA(e, text.c_str());
        SendMessageA(e, EM_FMTLINES, TRUE, 0);
    }
    EXPECT_FALSE(IsWindowVisible(rewrap));
    EXPECT_EQ(textOf(rewrap), textOf(editor));
    // Formatted text set again keeps its breaks where they were.
    SetWindowTextA(rewrap, textOf(editor).c_str());
    EXPECT_EQ(textOf(rewrap), textOf(editor));
}

TEST_F(Edit, ATypedLineBreakStaysWhereSoftBreaksGo) {
    HWND edit = make(kEditorStyle | WS_VISIBLE | ES_AUTOVSCROLL, 160, 120);
    SetFocus(edit);
    typeText(edit, "ab\ncd");
    // The typed newline is stored as CR LF. Both lines are short, so turning formatting on below
    // has nothing to add.
    EXPECT_EQ(textOf(edit), "ab\r\ncd");
    SendMessageA(edit, EM_FMTLINES, TRUE, 0);
    EXPECT_EQ(textOf(edit), "ab\r\ncd");
    EXPECT_EQ(SendMessageA(edit, EM_GETLINECOUNT, 0, 0), 2);
}

// The first column of a row band with dark ink, or -1.
int firstInk(const QImage& image, int top, int bottom, int from) {
    // Goes column by column, so the first hit is the leftmost ink whatever its row.
    for (int x = from; x < image.width(); ++x) {
        for (int y = top; y < bottom; ++y) {
            if (qGray(image.pixel(x, y)) < 128) return x;
        }
    }
    return -1;
}

TEST_F(Edit, TabStopsInDialogUnitsMoveATabToTheNextStop) {
    HWND edit = make(kEditorStyle | WS_VISIBLE, 300, 40);
    SetWindowTextA(edit, "\tl");
    // The low word is the horizontal base unit, and four dialog units make one of them. With a
    // base of 8, a stop at 16 units lies at 2 + 16 * 8 / 4 = 34 pixels.
    const int baseX = LOWORD(DWORD(GetDialogBaseUnits()));
    int previous = -1;
    for (int units : {16, 40, 64}) {
        SCOPED_TRACE(units);
        SendMessageA(edit, EM_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&units));
        const QImage shown = grab(edit);
        const int ink = firstInk(shown, 2, 14, 2);
        const int stop = 2 + units * baseX / 4;  // border and margin, then the stop
        EXPECT_GE(ink, stop);
        EXPECT_LE(ink, stop + 3);  // the left bearing of "l"
        // Each wider stop must move the letter further right, so a control that ignored the
        // message would fail on the second pass.
        EXPECT_GT(ink, previous);
        previous = ink;
    }
}

TEST_F(Edit, AClickOnAnotherWindowSendsKillFocus) {
    HWND edit = make(kEditorStyle | WS_VISIBLE, 160, 60);
    HWND button = CreateWindowExA(0, "Button", "other", kChild, 200, 10, 60, 20, owner(), HMENU(7u),
                                  HINSTANCE(), nullptr);
    SetFocus(edit);
    pump();
    // Cleared after the edit has the focus, so that what is found below comes from the click.
    log().clear();
    click(button, centreOf(button));
    pump();
    bool killed = false;
    for (const Logged& e : log().entries()) {
        // 0x200 is EN_KILLFOCUS in the high word, next to the control id in the low one; lParam
        // names the edit itself.
        killed |= e.hwnd == owner() && e.message == WM_COMMAND &&
                  e.wParam == MAKEWPARAM(kEditId, 0x200) && e.lParam == LPARAM(edit.value);
    }
    EXPECT_TRUE(killed);
}

TEST_F(Edit, TheParentsBrushPaintsTheBackgroundAndItsTextColourTheText) {
    // A COLORREF has red in its lowest byte while QRgb has blue there. That is why red is 0x0000FF
    // here and 0xFF0000 when the pixel is checked.
    constexpr COLORREF kRed = 0x0000FF, kBlue = 0xFF0000;
    HBRUSH red = CreateSolidBrush(kRed);
    setReaction([&](HWND, UINT m, WPARAM wParam, LPARAM, LRESULT* result) {
        if (m != WM_CTLCOLOREDIT) return false;
        HDC dc(static_cast<uint32_t>(wParam));
        SetTextColor(dc, kBlue);
        SetBkColor(dc, kRed);
        *result = LRESULT(red.value);
        return true;
    });
    HWND edit = make(kEditorStyle | WS_VISIBLE, 160, 40);
    SetWindowTextA(edit, "MMMM");
    const QImage shown = grab(edit);
    // Taken off before the brush is deleted: a later paint would otherwise be answered with a dead
    // handle, and the lambda refers to locals of this test.
    setReaction(nullptr);
    DeleteObject(red);
    EXPECT_EQ(shown.pixel(150, 30) & 0xFFFFFF, 0xFF0000u);  // red as RGB
    bool blueText = false;
    for (int y = 1; y < 14; ++y) {
        for (int x = 2; x < 60; ++x) {
            const QRgb p = shown.pixel(x, y);
            // Loose limits rather than exact blue, because smoothed letter edges mix with the red
            // ground.
            blueText |= qBlue(p) > 200 && qRed(p) < 100;
        }
    }
    EXPECT_TRUE(blueText);
}

TEST_F(Edit, MessagesOfTheDialogs) {
    HWND edit = make(kEditorStyle | WS_VISIBLE | ES_AUTOVSCROLL, 160, 60);
    SetWindowTextA(edit, "one\r\ntwo");
    EXPECT_EQ(SendMessageA(edit, EM_LINEINDEX, 1, 0), 5);
    EXPECT_EQ(SendMessageA(edit, EM_LINEINDEX, 2, 0), -1);
    // EM_LINELENGTH takes a character position, not a line number: position 5 is in "two", which
    // has 3 characters.
    EXPECT_EQ(SendMessageA(edit, EM_LINELENGTH, 5, 0), 3);
    // Appending: the selection at the end, then the new text.
    SendMessageA(edit, EM_SETSEL, 32767, 32767);
    SendMessageA(edit, EM_SCROLLCARET, 0, 0);
    SendMessageA(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("\r\nthree"));
    EXPECT_EQ(textOf(edit), "one\r\ntwo\r\nthree");
    EXPECT_TRUE(SendMessageA(edit, EM_GETMODIFY, 0, 0));
    DWORD start = 0, end = 0;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // The caret stands behind the inserted text: 3 + 2 + 3 + 2 + 5 = 15. The 32767 sent before was
    // cut down to the end of the text.
    EXPECT_EQ(start, 15u);
    EXPECT_EQ(end, 15u);
    // Deleting the leading lines: select up to a line's start, replace.
    const LRESULT at = SendMessageA(edit, EM_LINEINDEX, 2, 0);
    SendMessageA(edit, EM_SETSEL, 0, at);
    SendMessageA(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(""));
    EXPECT_EQ(textOf(edit), "three");
    // The pair 0 and -1 selects the whole text, so the end comes back as its length, 5.
    SendMessageA(edit, EM_SETSEL, 0, -1);
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(end, 5u);
    SendMessageA(edit, EM_SETREADONLY, TRUE, 0);
    EXPECT_TRUE(GetWindowLongA(edit, GWL_STYLE) & LONG(ES_READONLY));
    SendMessageA(edit, EM_SETMODIFY, FALSE, 0);
    EXPECT_FALSE(SendMessageA(edit, EM_GETMODIFY, 0, 0));
}

TEST_F(Edit, TypingKeepsToTheLimitAndEditsWithTheKeys) {
    HWND size = make(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 40, 20);
    SendMessageA(size, EM_LIMITTEXT, 3, 0);
    SetFocus(size);
    log().clear();
    typeText(size, "1234");
    EXPECT_EQ(textOf(size), "123");
    int changes = 0;
    for (const Logged& e : log().entries()) {
        changes += e.hwnd == owner() && e.message == WM_COMMAND &&
                   e.wParam == MAKEWPARAM(kEditId, EN_CHANGE);
    }
    // The fourth key is refused by the limit of 3, so it changes nothing and sends no EN_CHANGE.
    EXPECT_EQ(changes, 3);

    HWND edit = make(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 200, 20);
    SetFocus(edit);
    typeText(edit, "hello world");
    tap(edit, Qt::Key_Home);
    keyPress(edit, Qt::Key_Shift, Qt::ShiftModifier);
    // The key state follows the messages taken from the queue, so Shift has to be handled before
    // the arrows arrive.
    pump();
    for (int i = 0; i < 5; ++i) tap(edit, Qt::Key_Right, Qt::ShiftModifier);
    keyRelease(edit, Qt::Key_Shift);
    pump();
    DWORD start = 0, end = 0;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 5u);
    // Ctrl+C, then End, then Ctrl+V.
    keyPress(edit, Qt::Key_Control, Qt::ControlModifier);
    pump();
    tap(edit, Qt::Key_C, Qt::ControlModifier);
    keyRelease(edit, Qt::Key_Control);
    pump();
    // End drops the selection; without it the paste would replace "hello" instead of adding to the
    // end.
    tap(edit, Qt::Key_End);
    keyPress(edit, Qt::Key_Control, Qt::ControlModifier);
    pump();
    tap(edit, Qt::Key_V, Qt::ControlModifier);
    keyRelease(edit, Qt::Key_Control);
    pump();
    EXPECT_EQ(textOf(edit), "hello worldhello");
    tap(edit, Qt::Key_Backspace);
    tap(edit, Qt::Key_Left);
    tap(edit, Qt::Key_Delete);
    // Backspace takes the last 'o', Left steps over the last 'l', and Delete removes that 'l':
    // "worldhello" becomes "worldhell" and then "worldhel".
    EXPECT_EQ(textOf(edit), "hello worldhel");
}

}  // namespace
