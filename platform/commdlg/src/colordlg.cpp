// ChooseColorA over Qt's non-native colour dialog.
#include <QColorDialog>

#include "dlgcommon.h"

namespace win {
namespace {

using namespace cdlg;

// Runs the colour dialog for a caller's CHOOSECOLORA record and writes the result back into it.
// ChooseColorA checks the record first, loads its colours into a QColorDialog, gives that a window
// and calls the hook, then takes the answer from the installed script or from the user. The two
// helpers convert between QColor and COLORREF, whose low byte is red.
QColor toQColor(COLORREF c) {
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// Red 0x12, green 0x34 and blue 0x56 give 0x563412; alpha is dropped and the top byte stays 0.
COLORREF fromQColor(const QColor& c) {
    return COLORREF(c.red()) | COLORREF(c.green()) << 8 | COLORREF(c.blue()) << 16;
}

}  // namespace

BOOL ChooseColorA(CHOOSECOLORA* cc) noexcept {
    if (!cc) return fail(CDERR_INITIALIZATION);
    if (DWORD e = checkRecord(cc->lStructSize, sizeof(CHOOSECOLORA), cc->hwndOwner)) return fail(e);
    if (DWORD e = checkHook(cc->Flags, CC_ENABLEHOOK, reinterpret_cast<void*>(cc->lpfnHook)))
        return fail(e);
    // Constructing a widget without a QApplication aborts the process, so this check has to come
    // before the QColorDialog below.
    if (!cc->lpCustColors || !haveApplication()) return fail(CDERR_INITIALIZATION);
    try {
        const COLORREF initial = (cc->Flags & CC_RGBINIT) ? cc->rgbResult & 0xFFFFFF : 0;
        QColorDialog dialog;
        dialog.setOption(QColorDialog::DontUseNativeDialog);
        dialog.setWindowModality(Qt::ApplicationModal);
        // Qt keeps custom colours in static storage shared by its colour dialogs, so the caller's
        // 16 replace whatever an earlier call left there.
        for (int i = 0; i < 16; ++i) QColorDialog::setCustomColor(i, toQColor(cc->lpCustColors[i]));
        dialog.setCurrentColor(toQColor(initial));
        HWND hwnd = openDialogWindow(&dialog, (cc->Flags & CC_ENABLEHOOK) ? cc->lpfnHook : nullptr,
                                     reinterpret_cast<LPARAM>(cc));
        if (!hwnd) return fail(CDERR_INITIALIZATION);

        if (CommonDialogScript* script = GetCommonDialogScript()) {
            ColorDialogRequest request;
            request.dialog = hwnd;
            request.flags = cc->Flags;
            request.initial = fromQColor(dialog.currentColor());
            for (int i = 0; i < 16; ++i) request.custom[i] = cc->lpCustColors[i];
            ColorDialogAnswer answer = script->colorDialogAnswer(request);
            if (answer.cancel) return cancelled();
            for (const auto& [index, colour] : answer.custom)
                if (index >= 0 && index < 16) cc->lpCustColors[index] = colour & 0xFFFFFF;
            cc->rgbResult = answer.color & 0xFFFFFF;
            return succeed();
        }
        bool accepted = execDialog(&dialog);
        // The custom colours the user set are kept even after a Cancel.
        for (int i = 0; i < 16; ++i) cc->lpCustColors[i] = fromQColor(QColorDialog::customColor(i));
        if (!accepted) return cancelled();
        cc->rgbResult = fromQColor(dialog.selectedColor());
        return succeed();
    } catch (...) {
        // An exception leaving this noexcept function would end the process.
        return fail(CDERR_MEMALLOCFAILURE);
    }
}

}  // namespace win
