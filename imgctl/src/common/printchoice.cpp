// The controls' shared print choice.
#include "printchoice.h"

namespace imgctl {

PrintChoice& sharedPrintChoice() {
    static PrintChoice choice;
    return choice;
}

}  // namespace imgctl
