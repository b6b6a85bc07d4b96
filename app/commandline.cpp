// Reading the command line and making the second start's execute strings.
#include "commandline.h"

#include <algorithm>
#include <cctype>

namespace qvimage {

namespace {

// Each char goes through unsigned char because toupper is undefined for negative values, which
// bytes of non-ASCII names can have. The text is taken by value, so the caller's copy keeps its
// letter case.
std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

constexpr char kFileSwitch[] = "/FILE=";

}  // namespace

std::string GetSwitchValue(const std::string& argument) {
    const size_t equals = argument.find('=');
    return equals == std::string::npos ? std::string() : argument.substr(equals + 1);
}

CommandLineRequests ReadCommandLine(const std::vector<std::string>& arguments) {
    CommandLineRequests r;
    bool anySwitch = false, fileSeen = false;
    for (const std::string& a : arguments) {
        // The upper-cased copy serves only for matching; the file name is later cut from the
        // argument as typed, so its letter case survives.
        const std::string u = upper(a);
        int16_t* flag = u == "/SCANNEW"     ? &r.ShowScanNew
                        : u == "/PRINT"     ? &r.ShowPrint
                        : u == "/SEND"      ? &r.ShowSend
                        : u == "/AUTOCLOSE" ? &r.AutoClose
                                            : nullptr;
        if (flag) {
            *flag = -1;
            anySwitch = true;
        } else if (u.starts_with(kFileSwitch)) {
            // The first "/FILE=" wins even when its value is empty, and later ones are ignored.
            if (!fileSeen) r.DocID = GetSwitchValue(a);
            fileSeen = anySwitch = true;
        }
    }
    // With at least one switch present, arguments that match none are dropped. Without one, {"my",
    // "scan.tif"} becomes "my scan.tif".
    if (!anySwitch) {
        for (size_t i = 0; i < arguments.size(); ++i) {
            if (i) r.DocID += ' ';
            r.DocID += arguments[i];
        }
    }
    // The two ends are tested separately, and the second test checks for empty text again because
    // a lone quote is already used up by the first.
    if (!r.DocID.empty() && r.DocID.front() == '"') r.DocID.erase(0, 1);
    if (!r.DocID.empty() && r.DocID.back() == '"') r.DocID.pop_back();
    return r;
}

std::vector<std::string> ClientExecuteStrings(const std::vector<std::string>& arguments,
                                              const CommandLineRequests& requests,
                                              const std::string& folder, bool* unsendable) {
    std::vector<std::string> out;
    bool empty = true;
    // A list holding nothing but empty strings counts as no arguments, just like an empty list.
    for (const std::string& a : arguments) empty = empty && a.empty();
    if (empty) return {"[BRINGTOFRONT]"};
    if (requests.AutoClose) out.emplace_back("[AUTOCLOSE]");
    if (!requests.DocID.empty()) {
        // With folder "/home/a", the name "b.tif" is sent as "/home/a/b.tif"; a folder that
        // already ends in a slash gets no second one.
        std::string name = requests.DocID;
        // A document manager's identifier is no path of this folder.
        if (name.front() != '/' && upper(name).find("::ODMA") == std::string::npos)
            name = (folder.empty() || folder.back() == '/' ? folder : folder + "/") + name;
        // The name travels between double quotes, so a quote inside it would end it early. The
        // test comes after the folder is added, so a quote in the folder counts too.
        if (name.find('"') != std::string::npos) {
            if (unsendable) *unsendable = true;
        } else {
            out.push_back("[LOADIMAGEFILE(\"" + name + "\")]");
        }
    }
    if (requests.ShowScanNew) out.emplace_back("[SCANNEW]");
    if (requests.ShowPrint) out.emplace_back("[PRINT]");
    if (requests.ShowSend) out.emplace_back("[SEND]");
    return out;
}

}  // namespace qvimage
