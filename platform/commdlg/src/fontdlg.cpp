// ChooseFontA: a font dialog of this layer (Qt's has no colour choice) over
// the GDI layer's font enumeration.
#include <strings.h>
#include <win/dc.h>
#include <win/font.h>
#include <win/paint.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "dlgcommon.h"

namespace win {
namespace {

using namespace cdlg;

// The colour list of the effects: the 16 standard colours.
struct NamedColour {
    // Red is in the lowest byte, so 0x0000FF is red and 0xFF0000 is blue.
    COLORREF colour;
    const char* name;
};
constexpr NamedColour kColours[16] = {
    {0x000000, "Black"},  {0x000080, "Maroon"},  {0x008000, "Green"}, {0x008080, "Olive"},
    {0x800000, "Navy"},   {0x800080, "Purple"},  {0x808000, "Teal"},  {0x808080, "Gray"},
    {0xC0C0C0, "Silver"}, {0x0000FF, "Red"},     {0x00FF00, "Lime"},  {0x00FFFF, "Yellow"},
    {0xFF0000, "Blue"},   {0xFF00FF, "Fuchsia"}, {0xFFFF00, "Aqua"},  {0xFFFFFF, "White"},
};
// Suggestions only: the size box can be edited, and other sizes are accepted by FontDialog::state.
constexpr int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

// Reaches collectFace through the LPARAM of the enumeration, which carries both the filter and the
// result.
struct FaceList {
    std::vector<std::string> faces;
    bool outlineOnly;
};

// Returning 1 keeps the enumeration going, also for a face that is skipped; 0 would end it early.
int collectFace(const LOGFONTA* font, const TEXTMETRICA*, DWORD type, LPARAM data) {
    auto* list = reinterpret_cast<FaceList*>(data);
    if (list->outlineOnly && !(type & TRUETYPE_FONTTYPE)) return 1;
    // A face name can fill its whole array without a NUL, so the length is bounded.
    list->faces.emplace_back(font->lfFaceName, strnlen(font->lfFaceName, LF_FACESIZE));
    return 1;
}

// Returns an index rather than a yes or no, so that callers can take the list's own spelling:
// "arial" finds "Arial". A null or empty name gives -1, as does an unknown one.
int findFace(const std::vector<std::string>& faces, const char* name) {
    if (!name || !*name) return -1;
    for (size_t i = 0; i < faces.size(); ++i)
        if (strcasecmp(faces[i].c_str(), name) == 0) return int(i);
    return -1;
}

// What the dialog shows and answers.
struct FontState {
    std::string face;
    bool bold = false, italic = false, underline = false, strikeOut = false;
    // Tenths of a point, as in CHOOSEFONTA's iPointSize: 120 is 12 points.
    int pointTenths = 120;
    COLORREF colour = 0;
};

// The dialog's widgets.
class FontDialog final : public QDialog {
  public:
    FontDialog(const std::vector<std::string>& faces, const FontState& s, bool effects) {
        setWindowTitle("Font");
        auto* grid = new QGridLayout(this);
        grid->addWidget(new QLabel("&Font:"), 0, 0);
        grid->addWidget(new QLabel("Font st&yle:"), 0, 1);
        grid->addWidget(new QLabel("&Size:"), 0, 2);
        faceList = new QListWidget;
        faceList->setObjectName("faces");
        for (const std::string& f : faces) faceList->addItem(fromAnsi(f));
        int at = findFace(faces, s.face.c_str());
        // An unknown face selects the first row, because state() refuses to answer without a
        // current item.
        faceList->setCurrentRow(at < 0 ? 0 : at);
        styleBox = new QComboBox;
        styleBox->setObjectName("style");
        styleBox->addItems({"Regular", "Italic", "Bold", "Bold Italic"});
        // The order of the four items encodes the style: 1 stands for italic and 2 for bold, so
        // bold italic is 3. state() decodes the index the same way, and the items must keep this
        // order.
        styleBox->setCurrentIndex((s.bold ? 2 : 0) + (s.italic ? 1 : 0));
        sizeBox = new QComboBox;
        sizeBox->setObjectName("size");
        sizeBox->setEditable(true);
        for (int size : kSizes) sizeBox->addItem(QString::number(size));
        // 105 tenths show as "10.5", 120 as "12".
        sizeBox->setEditText(QString::number(s.pointTenths / 10.0));
        grid->addWidget(faceList, 1, 0);
        grid->addWidget(styleBox, 1, 1, Qt::AlignTop);
        grid->addWidget(sizeBox, 1, 2, Qt::AlignTop);
        underline = new QCheckBox("&Underline");
        underline->setObjectName("underline");
        strikeOut = new QCheckBox("Stri&keout");
        strikeOut->setObjectName("strikeout");
        colourBox = new QComboBox;
        colourBox->setObjectName("colour");
        for (const NamedColour& c : kColours) colourBox->addItem(c.name);
        // A colour that is not in the table shows as Black, the first entry.
        colourBox->setCurrentIndex(0);
        for (int i = 0; i < 16; ++i)
            if (kColours[i].colour == (s.colour & 0xFFFFFF)) colourBox->setCurrentIndex(i);
        underline->setChecked(s.underline);
        strikeOut->setChecked(s.strikeOut);
        grid->addWidget(underline, 2, 0);
        grid->addWidget(strikeOut, 3, 0);
        grid->addWidget(colourBox, 4, 0);
        // Without CF_EFFECTS the widgets are hidden but still exist, so state() can read them in
        // either case; writeResult then ignores what they hold.
        for (QWidget* w : {static_cast<QWidget*>(underline), static_cast<QWidget*>(strikeOut),
                           static_cast<QWidget*>(colourBox)})
            w->setVisible(effects);
        QWidget* buttons = okCancelButtons(this);
        grid->addWidget(buttons, 5, 0, 1, 3);
    }

    // What the widgets hold; false for a size that is no number above 0.
    bool state(FontState* s) const {
        if (!faceList->currentItem()) return false;
        s->face = toAnsi(faceList->currentItem()->text());
        s->italic = styleBox->currentIndex() & 1;
        s->bold = styleBox->currentIndex() >= 2;
        s->underline = underline->isChecked();
        s->strikeOut = strikeOut->isChecked();
        s->colour = kColours[std::max(0, colourBox->currentIndex())].colour;
        bool ok = false;
        double points = sizeBox->currentText().toDouble(&ok);
        // Sizes above 1638 points are refused along with text that is no number.
        if (!ok || points <= 0 || points > 1638) return false;
        // Rounded to a tenth: 10.26 points become 103 tenths.
        s->pointTenths = int(std::lround(points * 10));
        return true;
    }

    void accept() override {
        FontState s;
        // An invalid size leaves the dialog open, with the user's input still in it.
        if (state(&s)) QDialog::accept();
    }

  private:
    QListWidget* faceList;
    QComboBox* styleBox;
    QComboBox* sizeBox;
    QCheckBox* underline;
    QCheckBox* strikeOut;
    QComboBox* colourBox;
};

void writeResult(CHOOSEFONTA* cf, const FontState& s, int dpi, bool effects) {
    LOGFONTA* lf = cf->lpLogFont;
    // Starting from the caller's record keeps the fields not set below, such as the character set
    // and the quality.
    LOGFONTA out = *lf;
    // Tenths of a point over 720 give inches: 120 at 96 dots per inch is 16, stored as -16. The
    // minus sign asks for the character height, not the cell height.
    out.lfHeight = -LONG(std::lround(s.pointTenths * double(dpi) / 720.0));
    out.lfWidth = 0;
    out.lfEscapement = 0;
    out.lfOrientation = 0;
    out.lfWeight = s.bold ? 700 : 400;
    out.lfItalic = s.italic;
    out.lfUnderline = effects && s.underline;
    out.lfStrikeOut = effects && s.strikeOut;
    // The array is cleared first and at most LF_FACESIZE - 1 bytes are copied, so the name ends in
    // a NUL even when it is cut.
    std::memset(out.lfFaceName, 0, LF_FACESIZE);
    std::memcpy(out.lfFaceName, s.face.data(), std::min<size_t>(s.face.size(), LF_FACESIZE - 1));
    *lf = out;
    cf->iPointSize = s.pointTenths;
    if (effects) cf->rgbColors = s.colour & 0xFFFFFF;
    WORD type = s.bold ? BOLD_FONTTYPE : REGULAR_FONTTYPE;
    if (s.italic) type |= ITALIC_FONTTYPE;
    // CF_SCREENFONTS or a missing DC makes it a screen font, even when printer fonts were asked
    // for as well.
    type |= (cf->Flags & CF_SCREENFONTS) || !cf->hDC ? SCREEN_FONTTYPE : PRINTER_FONTTYPE;
    cf->nFontType = type;
}

}  // namespace

BOOL ChooseFontA(CHOOSEFONTA* cf) noexcept {
    if (!cf) return fail(CDERR_INITIALIZATION);
    if (DWORD e = checkRecord(cf->lStructSize, sizeof(CHOOSEFONTA), cf->hwndOwner)) return fail(e);
    if (DWORD e = checkHook(cf->Flags, CF_ENABLEHOOK, reinterpret_cast<void*>(cf->lpfnHook)))
        return fail(e);
    if (!cf->lpLogFont || !haveApplication()) return fail(CDERR_INITIALIZATION);
    // One of the two font sources has to be named; with neither there is nothing to enumerate.
    if (!(cf->Flags & CF_BOTH)) return fail(CFERR_NOFONTS);
    try {
        // Printer fonts come from the caller's DC, screen fonts from the screen's.
        const bool printer =
            (cf->Flags & CF_PRINTERFONTS) && !(cf->Flags & CF_SCREENFONTS) && cf->hDC;
        HDC dc = printer ? cf->hDC : GetDC(HWND{});
        FaceList list{{}, (cf->Flags & CF_TTONLY) != 0};
        EnumFontFamiliesA(dc, nullptr, collectFace, reinterpret_cast<LPARAM>(&list));
        int dpi = GetDeviceCaps(dc, LOGPIXELSY);
        // Only the screen's DC was taken here and has to be released; a printer DC belongs to the
        // caller.
        if (!printer) ReleaseDC(HWND{}, dc);
        // The resolution is a divisor below, so a device that reports none is treated as 96.
        if (dpi <= 0) dpi = 96;
        // unique removes only neighbours, so the list must be sorted first. Names that differ in
        // letter case both stay.
        std::sort(list.faces.begin(), list.faces.end());
        list.faces.erase(std::unique(list.faces.begin(), list.faces.end()), list.faces.end());
        if (list.faces.empty()) return fail(CFERR_NOFONTS);

        const bool effects = (cf->Flags & CF_EFFECTS) != 0;
        FontState start;
        start.face = list.faces.front();
        if (cf->Flags & CF_INITTOLOGFONTSTRUCT) {
            const LOGFONTA& lf = *cf->lpLogFont;
            // One byte more than the field, and zeroed, so that a name filling all of lfFaceName
            // still ends in a NUL.
            char face[LF_FACESIZE + 1] = {};
            std::memcpy(face, lf.lfFaceName, LF_FACESIZE);
            int at = findFace(list.faces, face);
            // A face that is not installed is tried again under its substitute. If that fails too,
            // the first face of the list stays.
            if (at < 0) at = findFace(list.faces, GetFontSubstitute(face));
            if (at >= 0) start.face = list.faces[size_t(at)];
            // Weights from 600 up count as bold. writeResult knows just 400 and 700, so a weight
            // between them is not preserved.
            start.bold = lf.lfWeight >= 600;
            start.italic = lf.lfItalic != 0;
            start.underline = effects && lf.lfUnderline;
            start.strikeOut = effects && lf.lfStrikeOut;
            if (lf.lfHeight != 0) {
                // Cell heights and character heights are treated alike; only the size of the
                // number counts.
                LONG h = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
                // Whole points, as a height from points at this resolution reads back.
                start.pointTenths = 10 * int(std::lround(double(h) * 72.0 / dpi));
            }
        }
        if (effects) start.colour = cf->rgbColors & 0xFFFFFF;

        FontDialog dialog(list.faces, start, effects);
        dialog.setWindowModality(Qt::ApplicationModal);
        HWND hwnd = openDialogWindow(&dialog, (cf->Flags & CF_ENABLEHOOK) ? cf->lpfnHook : nullptr,
                                     reinterpret_cast<LPARAM>(cf));
        if (!hwnd) return fail(CDERR_INITIALIZATION);

        // The script sees the same starting values as the widgets, but its answer goes straight to
        // writeResult. Its size and colour are therefore not held to the widgets' choices.
        if (CommonDialogScript* script = GetCommonDialogScript()) {
            FontDialogRequest request;
            request.dialog = hwnd;
            request.flags = cf->Flags;
            request.faces = list.faces;
            request.face = start.face;
            request.bold = start.bold;
            request.italic = start.italic;
            request.underline = start.underline;
            request.strikeOut = start.strikeOut;
            request.pointTenths = start.pointTenths;
            request.color = start.colour;
            request.effects = effects;
            for (;;) {
                FontDialogAnswer a = script->fontDialogAnswer(request);
                if (a.cancel) return cancelled();
                int at = findFace(list.faces, a.face.c_str());
                if (at < 0 || a.pointTenths <= 0) continue;  // the dialog stays
                // The face comes from the list, not from the answer, so the caller gets the
                // installed spelling.
                FontState s{list.faces[size_t(at)], a.bold, a.italic, a.underline, a.strikeOut,
                            a.pointTenths,          a.color};
                writeResult(cf, s, dpi, effects);
                return succeed();
            }
        }
        if (!execDialog(&dialog)) return cancelled();
        FontState s;
        // accept() has already tested the same widgets before closing, so this is a second check
        // on the values actually written.
        if (!dialog.state(&s)) return cancelled();
        writeResult(cf, s, dpi, effects);
        return succeed();
    } catch (...) {
        return fail(CDERR_MEMALLOCFAILURE);
    }
}

}  // namespace win
