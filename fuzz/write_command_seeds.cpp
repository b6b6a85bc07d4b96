// Writes the seed corpus of fuzz_qvimage_commands: the execute strings of
// each command, a second start's strings and argument vectors of each kind.
#include <fstream>
#include <string>
#include <vector>

// Writes one file per seed into an existing folder, with a first byte that tells the two kinds
// apart: 0 before an execute string, 1 before an argument vector. Numbering starts at 1 for each
// kind, giving execute-1 to execute-11 and line-1 to line-9.
int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string folder = argv[1];
    const std::vector<std::string> executes = {
        "[AUTOCLOSE]",
        "[LOADIMAGEFILE(\"/home/u/A b\\c.tif\")]",
        "[loadimagefile(\"\")]",
        "[LOADIMAGEFILE(/home/u/a.tif)]",
        "[FINDTAB(\"::odma\\vi\\42\")]",
        "[BRINGTOFRONT]",
        "[SCANNEW]",
        "print",
        "[SEND]",
        "[PRINT(1,2,3,4,5,6,7,8,9)]",
        "[NOSUCH]",
    };
    const std::vector<std::vector<std::string>> lines = {
        {},
        {"my file.tif"},
        {"\"a b.tif\""},
        {"/FILE=\"a b.tif\"", "/PRINT"},
        {"/file=Scans/A.TIF"},
        {"/SCANNEW", "/AUTOCLOSE", "/SEND"},
        {"/home/u/print/a.tif"},
        {"my", "file.tif"},
        {"/PRINT", "/FILE=rel/say \"hi\".tif"},
    };
    int n = 0;
    for (const std::string& e : executes)
        std::ofstream(folder + "/execute-" + std::to_string(++n), std::ios::binary) << '\0' << e;
    n = 0;
    for (const auto& line : lines) {
        std::ofstream out(folder + "/line-" + std::to_string(++n), std::ios::binary);
        out << '\1';
        for (size_t i = 0; i < line.size(); ++i) {
            // A zero byte stands between arguments, so {"my", "file.tif"} stays distinct from {"my
            // file.tif"}. The empty vector leaves just the leading 1.
            if (i) out << '\0';
            out << line[i];
        }
    }
    return 0;
}
