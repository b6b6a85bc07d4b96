// The main window's life: its load, its first activation, which carries out
// the start's requests, its unload, which closes everything down, and Exit.
#ifndef APP_FRMIMAGING_LIFE_H
#define APP_FRMIMAGING_LIFE_H

#include <win/types.h>

namespace qvimage {

// The language library loaded at the start; freed last at the unload.
extern win::HMODULE LanguageLibrary;

void frmImaging_Load();
void frmImaging_Activate();
void frmImaging_Unload(int& Cancel);
// Unloads the main window, which ends the program.
void mnuExit_Click();
// Unloads every loaded window, the most recently loaded first.
void UnloadAllForms();
// Connects the window's Load, Activate and Unload (before it loads).
void ConnectLifeHandlers();

}  // namespace qvimage

#endif
