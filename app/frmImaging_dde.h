// The main window as the source of the topic "IMGCOMMAND": the execute
// strings of other programs of the same user, and Timer1, which starts a
// scan asked for over it.
#ifndef APP_FRMIMAGING_DDE_H
#define APP_FRMIMAGING_DDE_H

#include <array>
#include <cstdint>
#include <string>

namespace qvimage {

inline constexpr size_t kMaxExecuteLength = 8192;
inline constexpr size_t kMaxTokenLength = 4095;
inline constexpr int kTokenCount = 10;

// The tokens of an execute string: token 0 the command, 1 to 9 its
// arguments, and whether each was quoted.
struct ExecuteTokens {
    std::array<std::string, kTokenCount> Token;
    std::array<bool, kTokenCount> Quoted{};
};
// Splits an execute string. False (tokens unusable) for a string over
// kMaxExecuteLength bytes, more than nine separators or a token over
// kMaxTokenLength bytes.
bool TokenizeExecute(const std::string& command, ExecuteTokens& tokens);

enum class DdeCommand {
    Refused,
    AutoClose,
    LoadImageFile,
    FindTab,
    BringToFront,
    ScanNew,
    Print,
    Send
};
// The command of an execute string and its argument (the file name of
// LOADIMAGEFILE, the identifier of FINDTAB). Refused for anything else, for
// a string the tokenizer refuses and for LOADIMAGEFILE without a quoted
// argument.
DdeCommand ParseExecute(const std::string& command, std::string& argument);

// The link-execute handler of frmImaging: Cancel 0 accepts.
void frmImaging_LinkExecute(const std::string& CmdStr, int& Cancel);
// The tick of Timer1.
void Timer1_Timer();
// Connects the link-execute event and Timer1, and starts serving the topic
// (the window must be loaded).
void ConnectDdeHandlers();

}  // namespace qvimage

#endif
