// Writes the seed corpus of the framework-text fuzz target: a separator
// byte (bit 0: backslash, else space) and a text, one file each.
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const struct {
        char separator;
        const char* text;
    } seeds[] = {
        {1, "C:\\dir\\sub\\file.txt"},
        {0, "The quick brown fox jumps"},
        {0, "Wait... the quick brown"},
        {1, "C:\\...\\x"},
        {0, "a ...b c"},
        {1, "\\\\server\\share\\folder\\deeper\\name.dsq"},
        {0, "Cannot find '%s' %d %%"},
    };
    int n = 0;
    for (const auto& s : seeds) {
        const std::string path = std::string(argv[1]) + "/seed" + std::to_string(n++);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) return 1;
        std::fputc(s.separator, f);
        std::fputs(s.text, f);
        std::fclose(f);
    }
    return 0;
}
