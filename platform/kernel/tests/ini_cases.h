// Profile files of the profile tests, also written as the fuzz seeds.
#ifndef KERNEL_TESTS_INI_CASES_H
#define KERNEL_TESTS_INI_CASES_H

namespace kerneltest {

// The debug-trace file, the print profile and the awkward cases in one file.
inline constexpr char kMainIni[] =
    "; a comment line\r\n"
    "[ZIMAGE]\r\n"
    "LOG=2\r\n"
    "LOGFILE = trace.log   \r\n"
    "\r\n"
    "[zscan]\r\n"
    "  Log  =  12 apples\r\n"
    "LogFile=\"  quoted  \"\r\n"
    ";LOG=9\r\n"
    "single='x'\r\n"
    "mismatched=\"x'\r\n"
    "empty=\r\n"
    "negative=-17\r\n"
    "plus=+8\r\n"
    "huge=99999999999\r\n"
    "word=abc\r\n"
    "no equals sign\r\n"
    "=no key\r\n"
    "dup=first\r\n"
    "DUP=second\r\n"
    "[LimitBandSize]\r\n"
    "BandSize=64\r\n"
    "HP LaserJet=0\r\n"
    "Epson=200\r\n"
    "[Zimage]\r\n"
    "LOG=later section of the same name\r\n"
    "EXTRA=1\r\n";

// Unix line ends, a byte-order mark, a broken header and a key before any
// section.
inline constexpr char kOddIni[] =
    "\xEF\xBB\xBF"
    "orphan=1\n"
    "[first]\n"
    "a=1\n"
    "[broken\n"
    "b=2\n"
    "[ spaced name ] trailing text\n"
    "c=3\r"
    "d=4";

}  // namespace kerneltest

#endif
