// Run-time errors. Inside the program an error is a forms::Error value: the
// run time throws it from a call that fails (a missing array element, a bad
// property value, a refused DDE link ...) and the program catches it where
// it handles errors. Err holds the last error raised or caught by the run
// time. An event handler that lets an Error out does not unwind into the
// window layer: the run time stores it in Err and reports it (see
// ReportUnhandledError). No exception crosses a C boundary.
#ifndef FORMS_ERROR_H
#define FORMS_ERROR_H

#include <exception>
#include <string>

namespace win::forms {

// Run-time error numbers the run time raises.
inline constexpr long vbErrInvalidCall = 5;
inline constexpr long vbErrOverflow = 6;
inline constexpr long vbErrSubscript = 9;
inline constexpr long vbErrTypeMismatch = 13;
inline constexpr long vbErrBadFileName = 52;
inline constexpr long vbErrFileNotFound = 53;
inline constexpr long vbErrFileAlreadyOpen = 55;
inline constexpr long vbErrFileExists = 58;
inline constexpr long vbErrPermissionDenied = 70;
inline constexpr long vbErrPathNotFound = 76;
inline constexpr long vbErrObjectNotSet = 91;
inline constexpr long vbErrNoDdeServer = 282;
inline constexpr long vbErrDdeRefused = 285;
inline constexpr long vbErrDdeTimeout = 286;
inline constexpr long vbErrNoSuchElement = 340;
inline constexpr long vbErrNotAnArray = 343;
inline constexpr long vbErrAlreadyLoaded = 360;
inline constexpr long vbErrCannotLoadOrUnload = 361;
inline constexpr long vbErrDesignTimeControl = 362;
inline constexpr long vbErrInvalidProperty = 380;
inline constexpr long vbErrInvalidIndex = 381;
inline constexpr long vbErrModalForm = 400;
inline constexpr long vbErrCancel = 32755;

// An error as the program sees it: number, description, source.
class Error : public std::exception {
  public:
    Error() = default;
    // Without a description the standard one of the number is taken.
    explicit Error(long number, std::string description = {}, std::string source = {});
    long Number = 0;
    std::string Description;
    std::string Source;
    const char* what() const noexcept override { return Description.c_str(); }
};

// The standard description of a run-time error number ("Application-defined
// or object-defined error" for numbers without one).
std::string ErrorDescription(long number);

// The Err object.
class ErrObject {
  public:
    long Number = 0;
    std::string Description;
    std::string Source;
    // Sets Err and throws the Error.
    [[noreturn]] void Raise(long number, std::string source = {}, std::string description = {});
    // Number 0, texts empty.
    void Clear() noexcept;
    // Sets Err from an error that was caught.
    void Set(const Error& error);
};
extern ErrObject Err;

// Throws Error(number) after setting Err: what every failing run-time call
// does.
[[noreturn]] void RaiseError(long number, std::string description = {});

// What happens to an error an event handler let out: Err is set, then the
// reporter runs (by default a message box "Run-time error 'N':" with the
// description, critical icon, App.Title as caption). Set a reporter of
// your own (null: the default) and get the one before.
using UnhandledErrorReporter = void (*)(const Error&);
UnhandledErrorReporter SetUnhandledErrorReporter(UnhandledErrorReporter reporter) noexcept;
void ReportUnhandledError(const Error& error) noexcept;

}  // namespace win::forms

#endif
