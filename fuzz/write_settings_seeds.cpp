// Writes the seed corpus of fuzz_settings: the first run's values, values
// at and past their limits, and window positions of each kind.
#include <fstream>
#include <string>
#include <vector>

#include "settings_input.h"

// Builds every seed as a list of texts, then joins each into length-prefixed bytes and writes
// seed1 to seed8. Position in the list is what gives a text its meaning, so the defaults must keep
// the order of kValueNames.
int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string folder = argv[1];
    std::vector<std::string> defaults = {"0,0,0,0,0", "/home", "TRUE", "TRUE", "TRUE",  "5",
                                         "110",       "85",    "1",    "2",    "FALSE", "(None)",
                                         "0",         "1",     "100",  "10",   "25",    "50",
                                         "75",        "100",   "150",  "200",  "400",   "600"};
    std::vector<std::vector<std::string>> seeds;
    // This seed has 24 texts and so ends before the window position.
    seeds.push_back(defaults);
    // Copies the defaults, replaces texts by index and appends the position as the 25th text. For
    // example, {14, "700"} changes FitToCustom.
    auto with = [&](std::vector<std::pair<size_t, std::string>> changes, std::string position) {
        std::vector<std::string> s = defaults;
        for (auto& [i, t] : changes) s[i] = t;
        s.push_back(position);
        seeds.push_back(s);
    };
    with({{14, "700"}, {15, "5"}, {8, "7"}, {12, "-1"}, {13, "0"}, {5, "6"}},
         "2,100,100,9000,6000");
    with({{2, "true"}, {3, "1"}, {4, "Yes"}, {9, "x"}, {11, std::string(81, 'F')}},
         "0,600,450,9000,6000");
    with({{1, "C:\\Docs\\"}, {6, "1e3"}, {7, "&H40"}, {16, "12.5"}}, "0,11600,450,300,6000");
    // The explicit length 5 keeps the zero byte and the x after it; without it the text would end
    // at "Fax".
    with({{9, " 1 "}, {11, std::string("Fax\0x", 5)}}, "0,600,450,9000");
    // Gives the first value only; the input ends before the others.
    seeds.push_back({"1,2"});
    // Remembered file-type choices after the position: names and data.
    std::vector<std::string> withChoices = defaults;
    // The position has to be present, or the first name would be taken for it.
    withChoices.push_back("0,0,0,0,0");
    for (const char* t : {"JPG", "True", "GIF", "true", "XYZ", "True", "TIFF", "True", "BMP",
                          "False", "dcx", "True"})
        withChoices.push_back(t);
    seeds.push_back(withChoices);
    std::vector<std::string> oddChoices = defaults;
    oddChoices.push_back("0,0,0,0,0");
    // Names and data alternate here too, with 70-character texts on either side of a pair.
    for (const std::string& t :
         {std::string("ZWF"), std::string("True\0x", 6), std::string(70, 'A'), std::string("True"),
          std::string("PCX"), std::string(70, 'T'), std::string(""), std::string("True")})
        oddChoices.push_back(t);
    seeds.push_back(oddChoices);
    int n = 0;
    for (const auto& s : seeds)
        std::ofstream(folder + "/seed" + std::to_string(++n), std::ios::binary)
            << settingsfuzz::join(s);
    return 0;
}
