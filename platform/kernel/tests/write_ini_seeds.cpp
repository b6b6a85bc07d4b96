// Writes the seed corpus of the profile fuzz target: the profile files of the
// tests, one file each, into the folder named on the command line.
#include <cstdio>
#include <string>

#include "ini_cases.h"
#include "seed_files.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const kerneltest::SeedFile seeds[] = {
        {"main.ini", kerneltest::kMainIni},
        {"odd.ini", kerneltest::kOddIni},
        {"trace.ini", "[ZIMAGE]\r\nLOG=2\r\nLOGFILE=LmApi.log\r\n[ZSCAN]\r\nLOG=4\r\n"},
        {"hints.ini", "[Alpha 2 Rev 1.3]\r\nADF = set\r\nXFERCOUNT\r\n<END>\r\n"},
        {"profile.ini",
         "[HPPCL5MS]\r\nOpaqueColorBlts=1\r\nTopToBottom=1\r\n[LimitBandSize]\r\nBandSize=100\r\n"},
    };
    return kerneltest::writeSeedFiles(argv[1], seeds) ? 0 : 1;
}
