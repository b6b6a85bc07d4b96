// The program's start: the command line read, a second start handing its
// requests to the running instance, or the language library, the splash
// window and the main window.
#ifndef APP_STARTUP_H
#define APP_STARTUP_H

#include <string>
#include <vector>

namespace qvimage {

// Runs the start with the arguments (without the program's name). Answers
// the program's exit status when it ends here (a second start: 0; a failed
// start: 1), or -1 when the main window is up and the message loop runs
// the program from here on.
int Main(const std::vector<std::string>& arguments);

}  // namespace qvimage

#endif
