// File associations: which program the desktop opens each of the twelve
// file extensions with, over the desktop's MIME defaults (GIO). An
// extension stands for its MIME type; a class is a desktop entry id, and
// the program's own is "qvimage.desktop". The user's remembered choices sit
// in the registry key "File Associations".
#ifndef APP_FILEASSOC_H
#define APP_FILEASSOC_H

#include <array>
#include <string>

namespace qvimage {

inline constexpr const char* kFileAssociationsKey =
    "Software\\Pellworth\\Quorvane Imaging\\File Associations";
// The program's class for every extension: its desktop entry.
inline constexpr const char* kProgramClass = "qvimage.desktop";
// What the File Types page shows for an extension the program opens.
inline constexpr const char* kProgramDescription = "Quorvane Imaging";

struct FileType {
    const char* extension;
    const char* mimeType;
};
// The extensions of the File Types page, in the order of its check boxes.
inline constexpr std::array<FileType, 12> kFileTypes = {{
    {"AWD", "image/x-awd"},
    {"BMP", "image/bmp"},
    {"DCX", "image/x-dcx"},
    {"DSQ", "application/x-dsq"},
    {"GIF", "image/gif"},
    {"JPE", "image/jpeg"},
    {"JPEG", "image/jpeg"},
    {"JPG", "image/jpeg"},
    {"PCX", "image/vnd.zbrush.pcx"},
    {"TIF", "image/tiff"},
    {"TIFF", "image/tiff"},
    {"ZWF", "application/x-zwf"},
}};

// The MIME type of one of the twelve extensions (letter case ignored), or
// null for any other text.
const char* MimeTypeOfExtension(const std::string& extension);

// Points the extension's type at a class: the class's desktop entry becomes
// the user's default for the type. For the program's class its desktop
// entry is written into the user's applications folder when the desktop
// knows none, and for the types of its own a MIME package (then
// update-mime-database). An empty class resets the user's association of
// the type. Failures are silent; an unknown extension changes nothing.
void SetExtensionClass(const std::string& extension, const std::string& className);

// The display name of the application that opens the extension's type now,
// or empty text when there is none (or the extension is unknown).
std::string GetExtensionDescription(const std::string& extension);

// True when a description names this program (its upper-cased text holds
// "QUORVANE").
bool IsProgramDescription(const std::string& description);

// Points again at the program every extension of the remembered choices
// with data "True" whose type another program has taken; the first twelve
// values of the key are looked at, names that are no extension of the table
// are skipped. Nothing when the key is missing.
void ReassertAssociations();

}  // namespace qvimage

#endif
