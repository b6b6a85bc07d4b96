// Run-time errors and the Err object.
#include <forms/error.h>
#include <forms/runtime.h>
#include <win/msgbox.h>

#include <atomic>
#include <utility>

namespace win::forms {

// Turns error numbers into exceptions and keeps the latest in Err, one object shared by the whole
// program. RaiseError goes through ErrObject::Raise, which builds an Error, copies it into Err and
// throws it, so code that catches it can read either. An Error handed to ReportUnhandledError goes
// to the reporter installed by SetUnhandledErrorReporter, or to a message box if there is none.
ErrObject Err;

namespace {

struct Text {
    long number;
    const char* text;
};
constexpr Text kTexts[] = {
    {3, "Return without GoSub"},
    {5, "Invalid procedure call or argument"},
    {6, "Overflow"},
    {7, "Out of memory"},
    {9, "Subscript out of range"},
    {11, "Division by zero"},
    {13, "Type mismatch"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {55, "File already open"},
    {57, "Device I/O error"},
    {58, "File already exists"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {75, "Path/File access error"},
    {76, "Path not found"},
    {91, "Object variable or With block variable not set"},
    {282, "No foreign application responded to a DDE initiate"},
    {285, "Foreign application won't perform DDE method or operation"},
    {286, "Timeout while waiting for DDE response"},
    {340, "Control array element does not exist"},
    {343, "Object not an array"},
    {360, "Object already loaded"},
    {361, "Can't load or unload this object"},
    {362, "Can't unload controls created at design time"},
    {364, "Object was unloaded"},
    {380, "Invalid property value"},
    {381, "Invalid property array index"},
    {400, "Form already displayed; can't show modally"},
    {438, "Object doesn't support this property or method"},
    {32755, "Cancel was selected."},
};

// Null selects defaultReport. Atomic, so the reporter can be swapped while another thread is
// loading it.
std::atomic<UnhandledErrorReporter> reporter{nullptr};

void defaultReport(const Error& e) {
    std::string text = "Run-time error '" + std::to_string(e.Number) + "':\n\n" + e.Description;
    MsgBox(text, MB_OK | MB_ICONHAND, App.Title());
}

}  // namespace

// A number missing from the table, such as 1000, gets the general text.
std::string ErrorDescription(long number) {
    for (const Text& t : kTexts)
        if (t.number == number) return t.text;
    return "Application-defined or object-defined error";
}

// An empty description is filled from the table, so number 53 alone yields "File not found"; a
// text that was passed in is kept.
Error::Error(long number, std::string description, std::string source)
    : Number(number),
      Description(description.empty() ? ErrorDescription(number) : std::move(description)),
      Source(std::move(source)) {}

void ErrObject::Raise(long number, std::string source, std::string description) {
    // Error takes the description before the source, the reverse of Raise's own parameters.
    Error e(number, std::move(description), std::move(source));
    Set(e);
    throw e;
}

void ErrObject::Clear() noexcept {
    Number = 0;
    Description.clear();
    Source.clear();
}

void ErrObject::Set(const Error& error) {
    Number = error.Number;
    Description = error.Description;
    Source = error.Source;
}

void RaiseError(long number, std::string description) {
    Err.Raise(number, {}, std::move(description));
}

// Returns the reporter it replaces, so a caller can put that one back later.
UnhandledErrorReporter SetUnhandledErrorReporter(UnhandledErrorReporter r) noexcept {
    return reporter.exchange(r);
}

void ReportUnhandledError(const Error& error) noexcept {
    // The function is noexcept, so an exception leaving the reporter or the message box would end
    // the program; it is swallowed here. Err is set first, so a reporter that reads it finds this
    // error.
    try {
        Err.Set(error);
        UnhandledErrorReporter r = reporter.load();
        if (r != nullptr)
            r(error);
        else
            defaultReport(error);
    } catch (...) {
    }
}

}  // namespace win::forms
