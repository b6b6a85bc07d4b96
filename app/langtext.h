// The texts of the dialogs. LoadLangString is the program's one road to a
// user-interface text: the language library's text of that number. Each
// dialog's Load handler calls its localising procedure with the form; the
// procedure sets the texts of its table in order, finding the controls by
// name. A failure (a control the form lacks, error 730; an array element it
// lacks, 340) is the run time's Error and goes to the Load handler; the
// texts before it stay set.
#ifndef APP_LANGTEXT_H
#define APP_LANGTEXT_H

#include <forms/form.h>

#include <cstdint>
#include <span>
#include <string>

namespace qvimage {

// Text `number` of the language library (QV_LANG, bound by name at the first
// call): GetLanguageString into 512 characters, its first n for the length n
// answered. Raises error 53 when the library cannot be loaded and 453 when it
// lacks the export.
std::string LoadLangString(int32_t number);

// One text of a form: its control by name (null: the form itself) and array
// index (-1: not an element), the property (tab 0: the caption; n: the
// caption of tab n of a tab strip), the text's number and what follows it
// (null: nothing).
struct FormText {
    const char* control;
    int index;
    int tab;
    int32_t number;
    const char* appended;
};

// Sets each text in order (error 438 for a control without that property).
void ApplyFormTexts(win::forms::Form& form, std::span<const FormText> texts);

// The control of that name (and index, for an element of a control array):
// error 730 when the form has no control of the name, 343 for an index on a
// single control, 340 for an element the array lacks.
win::forms::Control& ControlNamed(const win::forms::Form& form, const char* name, int index = -1);

// The localising procedures of the dialogs.
void LocalizeScanSelect(win::forms::Form& form);
void LocalizeGammaScheme(win::forms::Form& form);
// The caption is "About " and the program's title; lblTessary gets the
// website line (text 2131, or "Visit our website at:", a line break and the
// address the build names; empty when it names none).
void LocalizeAbout(win::forms::Form& form, const std::string& programTitle);
void LocalizeProgress(win::forms::Form& form);
void LocalizeImageInfo(win::forms::Form& form);
void LocalizeInsert(win::forms::Form& form);
void LocalizeModifyImage(win::forms::Form& form);
void LocalizeImgScan(win::forms::Form& form);
void LocalizeZWFOptions(win::forms::Form& form);
void LocalizeGenPrefs(win::forms::Form& form);

}  // namespace qvimage

#endif
