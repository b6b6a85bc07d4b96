// Profile writes of the tests, also written as fuzz seeds: a text, one
// write, and the text it gives.
#ifndef KERNEL_TESTS_PROFILE_WRITE_CASES_H
#define KERNEL_TESTS_PROFILE_WRITE_CASES_H

namespace kerneltest {

// Describes single edits to a profile text, each as input, one write and the whole text expected
// back. The three string arguments choose the operation: a value sets the key, a null value
// removes it, and a null key removes the section. Since expected is the complete result, untouched
// lines, blanks and line ends count as much as the changed line.
struct ProfileWriteCase {
    const char* what;
    const char* text;
    const char* section;
    const char* key;    // null: the section goes
    const char* value;  // null: the key goes
    const char* expected;
};

// In the first row z=3 lands after x=1 but before the blank line, and takes the LF of its
// neighbours. An empty text has no line end to follow and gets CR LF. In the row where k=1 goes
// from between "[a]" CR and a lone LF, plain deletion would fuse the two into one CR LF and lose
// the empty line, so the header's end becomes CR LF and the LF stays.
inline constexpr ProfileWriteCase kProfileWriteCases[] = {
    {"a new key follows the section's last entry", "[a]\nx=1\n\n[b]\ny=2\n", "a", "z", "3",
     "[a]\nx=1\nz=3\n\n[b]\ny=2\n"},
    {"a key is replaced in place, names matched ignoring case and blanks",
     "[A]\r\n  Key = old \r\nk2=v\r\n", " a ", "KEY", "new", "[A]\r\nKEY=new\r\nk2=v\r\n"},
    {"a key goes from the first section of the name only",
     "[a]\nk=1\nk=2\nj=0\n[b]\nk=3\n[a]\nk=4\n", "a", "k", nullptr,
     "[a]\nj=0\n[b]\nk=3\n[a]\nk=4\n"},
    {"every section of the name goes", "; top\n[a]\nk=1\n[b]\nk=2\n[A]\nk=3\n", "a", nullptr,
     nullptr, "; top\n[b]\nk=2\n"},
    {"a new section follows a last line without an end", "[a]\nk=1", "b", "k", "2",
     "[a]\nk=1\n[b]\nk=2\n"},
    {"an entry in a section without entries follows the header", "[a]\n; note\n[b]\n", "a", "k",
     "1", "[a]\nk=1\n; note\n[b]\n"},
    {"keys before the first section belong to none", "\xEF\xBB\xBFk=0\r\n[a]\r\n", "a", "k", "1",
     "\xEF\xBB\xBFk=0\r\n[a]\r\nk=1\r\n"},
    {"a replaced first line keeps the byte-order mark and its lack of an end",
     "\xEF\xBB\xBF[a]\rk=0", "a", "k", "1", "\xEF\xBB\xBF[a]\rk=1"},
    {"an empty file gets the section", "", "ODMA Application Extensions", "VI Verediv", ".TIF",
     "[ODMA Application Extensions]\r\nVI Verediv=.TIF\r\n"},
    {"comments and headers with trailing text stay", "[a] old\n;k=1\nk = 2\n", "a", "k", "3",
     "[a] old\n;k=1\nk=3\n"},
    {"a new line ending in CR keeps a following empty line apart", "[a]\rk=1\r\n\n", "a", "j", "2",
     "[a]\rk=1\r\nj=2\r\n\n"},
    {"a removed line between a CR end and an empty line leaves them apart", "[a]\rk=1\r\n\nj=2\n",
     "a", "k", nullptr, "[a]\r\n\nj=2\n"},
    {"removing what is not there changes nothing", "[a]\nk=1\n", "a", "j", nullptr, "[a]\nk=1\n"},
};

}  // namespace kerneltest

#endif
