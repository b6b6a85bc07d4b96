// Files and numbers as the program's code uses them: FileDateTime, FileLen,
// Kill, FileCopy, Shell, and the number helpers (Val, CInt, CLng, Fix, Int,
// Hex, Format of dates). Failures raise run-time errors: 53 file not found,
// 70 permission denied, 75 path/file access error, 76 path not found, 5 a
// bad argument, 6 overflow.
#ifndef FORMS_HELPERS_H
#define FORMS_HELPERS_H

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace win::forms {

// A date and time of the local time zone, to the second.
struct DateTime {
    int Year = 1899, Month = 12, Day = 30;
    int Hour = 0, Minute = 0, Second = 0;
};

// The file's last-modified time (error 53 when it does not exist).
DateTime FileDateTime(const std::string& path);
// The file's length in bytes (error 53).
int64_t FileLen(const std::string& path);
// Deletes a file (error 53 when none, 70 when it may not be deleted).
void Kill(const std::string& path);
// Copies a file over any file of the target name, through a temporary file
// in the target's folder renamed into place (53 no source, 70 no right to
// read or write, 76 no such target folder).
void FileCopy(const std::string& source, const std::string& target);
// Starts a program with an argument vector (never a shell); answers a
// non-zero task id (error 53 when the program is not there, 70 when it may
// not run, 5 for an empty program).
long Shell(const std::string& program, const std::vector<std::string>& arguments = {},
           int windowStyle = 1);

// The number at the start of a text: blanks skipped, a sign, digits, a
// decimal point and an exponent, or &H / &O numbers; 0 when none ("250%"
// gives 250, "abc" 0).
double Val(const std::string& text) noexcept;
// Rounding to whole numbers with halves to even, held to the type's range
// (error 6 overflow outside it).
int16_t CInt(double value);
int32_t CLng(double value);
// Towards zero, and the largest whole number not above the value.
double Fix(double value) noexcept;
double Int(double value) noexcept;
// Upper-case hexadecimal of the value rounded as CLng (negative numbers in
// two's complement: Hex(-1) is "FFFF" for 16-bit values, "FFFFFFFF" else).
std::string Hex(double value);
// A date in the format "mm/dd/yy" (also "mm/dd/yyyy", "yyyy-mm-dd",
// "hh:nn:ss" and their combinations separated by a blank: m, d, y, h, n, s
// of one or two letters, yyyy four; others stand as they are).
std::string Format(const DateTime& date, const std::string& format);
// The current local time.
DateTime Now() noexcept;

}  // namespace win::forms

#endif
