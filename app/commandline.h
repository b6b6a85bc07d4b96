// The program's command line: the requests it carries (scan a new file,
// print, send, end afterwards, a file to open) and the execute strings a
// second start hands to the running instance.
#ifndef APP_COMMANDLINE_H
#define APP_COMMANDLINE_H

#include <cstdint>
#include <string>
#include <vector>

namespace qvimage {

struct CommandLineRequests {
    std::string DocID;
    int16_t ShowScanNew = 0;
    int16_t ShowPrint = 0;
    int16_t ShowSend = 0;
    int16_t AutoClose = 0;
};

// The value of a "/FILE=" argument: the rest after its first "=", as typed.
std::string GetSwitchValue(const std::string& argument);
// Reads the arguments (without the program's own name). A switch is a whole
// argument "/SCANNEW", "/PRINT", "/SEND" or "/AUTOCLOSE" in any letter case,
// or one beginning "/FILE="; without a switch the arguments joined by
// blanks are the file name. One leading and one trailing double quote of
// the file name are removed.
CommandLineRequests ReadCommandLine(const std::vector<std::string>& arguments);

// The execute strings a second start sends, in order: "[BRINGTOFRONT]" for
// no arguments, else those of "[AUTOCLOSE]", "[LOADIMAGEFILE("name")]",
// "[SCANNEW]", "[PRINT]", "[SEND]" that apply. A relative file name is made
// absolute against folder. A name holding a double quote cannot be sent:
// it is left out and *unsendable (when given) is set.
std::vector<std::string> ClientExecuteStrings(const std::vector<std::string>& arguments,
                                              const CommandLineRequests& requests,
                                              const std::string& folder,
                                              bool* unsendable = nullptr);

}  // namespace qvimage

#endif
