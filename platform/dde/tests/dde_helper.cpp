// A second program for the tests: a client that executes its arguments and
// prints each answer, or a process that holds an instance lock.
//   dde_helper exec APPLICATION TOPIC COMMAND...  ->  ACK / NAK / TIMEOUT / FAILED lines
//   dde_helper lock NAME                          ->  LOCKED, then waits to be killed
#include <unistd.h>
#include <win/dde.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    using namespace win;
    if (argc >= 4 && std::strcmp(argv[1], "exec") == 0) {
        DdeConversation* c = DdeConnect(argv[2], argv[3]);
        if (!c) {
            std::puts("NOSERVER");
            return 1;
        }
        static const char* const names[] = {"ACK", "NAK", "TIMEOUT", "FAILED"};
        for (int i = 4; i < argc; ++i)
            std::puts(names[DdeExecute(c, argv[i], DWORD(std::strlen(argv[i])))]);
        DdeDisconnect(c);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "lock") == 0) {
        if (!InstanceLock(argv[2])) {
            std::puts("BUSY");
            return 1;
        }
        std::puts("LOCKED");
        std::fflush(stdout);
        for (;;) pause();
    }
    return 2;
}
