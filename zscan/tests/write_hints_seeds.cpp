// Writes the seed corpus of the hints-file fuzz target into the folder named
// on the command line: hints files as a user would write them, with the
// sections, keys and line forms the reader knows.
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string every =
        "; hints of the scanners we know\r\n"
        "[test:0 Rev 1.0]\r\n"
        "ADF=SET&TEST\r\nXFERMECH=NATIVE\r\nXFERCOUNT=1\r\nTWAINUI=SHOW\r\nINDICATORS=ON\r\n"
        "INVERTB=YES\r\nINVERTG=YES\r\nINVERTC=YES\r\nREGADF=CENTER\r\nREGFLAT=CENTER\r\n"
        "GAMMA=2.2\r\nPAGESIZE=AUTOMATIC\r\nSCANNERID=TEST-0\r\n<END>\r\n";
    const struct {
        const char* name;
        std::string bytes;
    } seeds[] = {
        {"every_key.dat", every},
        {"prefix.dat",
         "[Alpha]\r\nADF=YES\r\n<END>\r\n[Alpha 2 Rev 1.3]\r\nadf = set\r\nXFERCOUNT\r\n<END>\r\n"},
        {"nested.dat", "[A]\r\nADF=NO\r\n[Other]\r\nGAMMA=1\r\n   \r\n<END> \r\nTWAINUI=SHOW\r\n"},
        {"long_line.dat", "[A]\r\nSCANNERID=" + std::string(69, 'x') +
                              "\r\nSCANNERID=" + std::string(70, 'y') + "\r\n<END>\r\n"},
        {"line_feeds.dat", "[]\nXFERMECH=NATIVE\n\tINDICATORS = ON\n"},
        {"unended.dat", "[test:0 Rev 1.0]\rADF=SHEET\rGAMMA=0"},
        {"headers.dat", "[Al[A]]\r\n[]]\r\nREGADF=CENTER   \r\n"},
    };
    for (const auto& s : seeds) {
        const std::string path = std::string(argv[1]) + "/" + s.name;
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr || std::fwrite(s.bytes.data(), 1, s.bytes.size(), f) != s.bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::fclose(f);
    }
    return 0;
}
