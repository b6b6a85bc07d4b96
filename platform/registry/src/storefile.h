// The store's file format: text a person can read.
//
//   QVREG 1
//   [Software\Pellworth\Quorvane Imaging\Settings]
//   "FaxPrinter"=sz:"(None)"
//   "Toolbar"=binary:6500000066000000
//   ""=sz:"the default value\0"
//   END
//
// The first line names the format and its version, the last is "END"; every
// line ends with a line feed. A line "[path]" starts a key (its components
// joined by "\", "[]" the root itself); the value lines below it belong to
// it. Keys on the way to a key are there without lines of their own; the
// writer writes a line for every key that has values or no subkeys. A value
// line is "name"=type:data, "" naming the default value. Types: sz,
// expand_sz and multi_sz with their data as quoted text, binary as hex
// digits, dword as the eight hex digits of the little-endian number, and
// hex(N) with hex digits for any other type number N (or a dword of another
// size). Empty lines and lines starting with ";" are skipped.
//
// Text is UTF-8. Quoted text escapes \\ \" \0 \n \r \t and \xHH (one byte);
// key paths escape %HH. Names and data are ANSI bytes in memory: a character
// of the ANSI code page is written as its UTF-8 form, and every byte that is
// not one (or a control character) as an escape, so every byte string comes
// back the same; a UTF-8 character without a form in the code page reads as
// its UTF-8 bytes.
#ifndef WIN_REGISTRY_STOREFILE_H
#define WIN_REGISTRY_STOREFILE_H

#include <cstddef>
#include <string>
#include <string_view>

#include "keytree.h"

namespace win::detail {

inline constexpr std::string_view kStoreHeader = "QVREG 1";
inline constexpr std::string_view kStoreTrailer = "END";

struct StoreFileError {
    size_t line = 0;  // 1 the first; 0 for the file as a whole
    std::string reason;
};

// Reads a whole store file into an empty root. False, with the reason, for a
// file that is not whole: over kMaxStoreFileSize, a header or trailer that is
// not ours, a line cut short or that is none of the above, a name or data
// over the limits, a bad escape, invalid UTF-8. The root then holds what was
// read before the fault, in no particular order.
bool readStoreText(std::string_view text, RegKey* root, StoreFileError* error);

// The store file of a tree; with a non-empty prefix only the key at that
// path and what is below it (the path must name a key of the tree).
std::string writeStoreText(const RegKey& root, const KeyPath& prefix = {});

}  // namespace win::detail

#endif
