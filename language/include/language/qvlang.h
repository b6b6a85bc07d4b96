/* The exports of the language library QV_LANG: user-interface texts looked
   up by number, in the user's language when a satellite table is installed
   beside the program and in the library's own English table otherwise, and
   helpers that put a text into a window, a menu item or a message box. For
   C (C11) and C++ (C++17 and later); C++ names the platform types
   win::HWND, win::HMENU, C names them HWND, HMENU (32-bit values in both).

   The program loads the library by name (LoadLibraryA("QV_LANG")) and binds
   each export by its name at its first call; one user-interface thread
   calls them (nothing is locked). Texts are ANSI bytes (code page 1252);
   buffer sizes count characters with the terminator. A number found in no
   table gives an empty, terminated text and length 0.

   A satellite is a data file (a resource container written by qvres from a
   table file): it is read, never run. Its name is the prefix the program
   gives (its folder and "/QV_") followed by a language name, "GERM.DLL" for
   instance. A satellite text "Reserved" stands for the English text of its
   number; an own text "Reserved" is empty. */
#ifndef LANGUAGE_QVLANG_H
#define LANGUAGE_QVLANG_H

#include <stdint.h>
#include <win/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Keeps the prefix of the satellites' paths (at most 1023 bytes of it; null
   reads as empty), replacing the one before. Answers 1. */
int32_t SetLanguagePath(const char* prefix);

/* Chooses and opens the satellite, once: unless the own text 0 is
   "English" (letter case ignored) nothing is chosen. Otherwise, on the
   first call, "Language" under [Preferences] of the Windows profile
   (default "AutoDetect"; AutoDetect means the file of the user's language,
   "GERM.DLL" for German, and stays "AutoDetect" for a language without
   one) is appended to the prefix when the whole path fits 1024 bytes, and
   that file, when it exists, is opened as the satellite; a missing or
   unreadable one leaves the English table. Every call counts one use (the
   library's unload drops one; the last frees the satellite). Copies the
   path (the prefix, and the satellite's name when appended) into path,
   when not null, cut to 255 characters and terminated. Answers 1. */
int32_t LoadLanguageDLL(char* path);

/* Copies text `number` into the buffer (size characters with the
   terminator): the satellite's, else the own table's. Answers the length
   copied; 0 for an empty or missing text, a null buffer or a size below 1. */
int32_t GetLanguageString(int32_t number, char* buffer, int32_t size);

/* As GetLanguageString, taking the text from the satellite file at
   `library` (opened for this call and closed again) in the place of the
   chosen satellite; a null, empty or missing path uses the own table.
   0 for a null buffer. */
int32_t GetDLLString(int32_t number, const char* library, char* buffer, int32_t size);

/* Sets text `number` (up to 1023 characters) as the window's text unless it
   is empty. 0 when the handle is not a window, else 1. */
int32_t SetWindowString(WIN_TYPE(HWND) window, int32_t number);

/* Shows a message box owned by `owner` with text `number` under title
   `caption` (up to 1023 characters each) and the MB_ style, and answers
   what MessageBoxA answered (the button chosen, 0 on failure). */
int32_t LanguageMessageBox(WIN_TYPE(HWND) owner, int32_t number, int32_t caption, uint32_t style);

/* Replaces the text of the menu's item (named by `flags`: MF_BYCOMMAND or
   MF_BYPOSITION) by text `number` (up to 231 characters), keeping the
   item's state and giving it the identifier `item`, then redraws the
   window's menu bar. 1 when done; 0 for a null or bad menu, a missing item
   or a failed change. */
int32_t ModifyMenuItem(WIN_TYPE(HWND) window, WIN_TYPE(HMENU) menu, uint32_t item, int32_t number,
                       uint32_t flags);

/* Replaces the text of the popup item at `position` by text `number` (up
   to 255 characters), keeping its submenu and the low byte of its state,
   then redraws the window's menu bar. Answers 1 for a null or bad menu, 2
   when there is no item there, 3 when the item opens no submenu, 4 when the
   change failed, 5 when done. */
int32_t ModifyMenuPopup(WIN_TYPE(HWND) window, WIN_TYPE(HMENU) menu, int32_t position,
                        int32_t number);

/* For a menu, its submenu at `position`; for a window, its menu (position
   unused); null for a null handle or any other. */
#if defined(__cplusplus) && defined(__clang__)
/* The handle is returned as the plain 32-bit value a C caller sees. */
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif
WIN_TYPE(HMENU) GetMenuHandle(WIN_TYPE(HANDLE) handle, int32_t position);
#if defined(__cplusplus) && defined(__clang__)
#pragma clang diagnostic pop
#endif

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
