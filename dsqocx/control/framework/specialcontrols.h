// The special controls a ControlDialogC can give controls of its template:
// colour swatches (a push button that opens the colour dialog, the
// owner-drawn button after it showing the colour), the font chooser's
// choice, a bitmap button and a progress bar. The icon scroller and the
// dialogs' parts of these live in ControlDialogC.
#ifndef DSQ_CONTROL_FRAMEWORK_SPECIALCONTROLS_H
#define DSQ_CONTROL_FRAMEWORK_SPECIALCONTROLS_H

#include <afx/controls.h>
#include <afx/gdiobject.h>
#include <win/font.h>

#include <cstdint>
#include <string>

#include "core/model/objectroot.h"

namespace dsq {

// Owner-drawn: the whole item as a rectangle of the colour, black edged.
class ColourSwatchC : public afx::Button {
  public:
    void DrawItem(win::DRAWITEMSTRUCT* item) override;
    win::COLORREF colour = 0;
};

// Owner-drawn: the bitmap centred when it fits, else stretched over the
// item; the dialog's background round it.
class BitmapButtonC : public afx::Button {
  public:
    void DrawItem(win::DRAWITEMSTRUCT* item) override;
    afx::Bitmap bitmap;
};

// The position a dialog gives its progress bar.
class ProgressPositionI {
  public:
    virtual ~ProgressPositionI() = default;
    virtual void SetPosition(int32_t position) = 0;
};

class ProgressBarC : public afx::ProgressCtrl, public ProgressPositionI {
  public:
    // Sends PBM_SETPOS only when the position changes.
    void SetPosition(int32_t position) override;
    int32_t lastPosition = 0;
};

// A font description: face, LOGFONT weight, the three effects (0 or 1) and
// the size in 16.16 points.
class FontChoiceC : public ObjectC {
  public:
    std::string faceName;
    int32_t weight = 0;
    int32_t italic = 0;
    int32_t underline = 0;
    int32_t strikeOut = 0;
    int32_t size = 0;
};

// The LOGFONT of a choice for a screen of `dpi` dots per inch: the
// character height in pixels rounded to nearest (negative), or a cell
// height for a negative size.
win::LOGFONTA FontChoiceLogFont(const FontChoiceC& choice, int32_t dpi);

// Runs the font dialog on the choice (screen TrueType fonts, no owner);
// OK stores the chosen font in it. True for OK.
bool ChooseFontForButton(FontChoiceC& choice);

}  // namespace dsq

#endif
