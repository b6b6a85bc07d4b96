// The command line as requests, and the execute strings a second start
// sends for them.
#include <gtest/gtest.h>

#include "commandline.h"

namespace {

using namespace qvimage;
using Args = std::vector<std::string>;

// One row of the argument table: the words of a command line and the requests expected from them.
// The four flags hold -1 for asked and 0 for not asked, the values ReadCommandLine leaves in its
// result.
struct LineCase {
    Args args;
    std::string docId;
    int16_t scanNew, print, send, autoClose;
};

TEST(CommandLine, ArgumentsGiveTheRequests) {
    // Switches match in any case, and a word counts as one only when it matches completely, so
    // "/PRINTER" and "/home/u/print/a.tif" are names. Bare words are joined with a space: "my" and
    // "file.tif" give "my file.tif". After "/print", the bare "x.tif" gives no name, and of two
    // /FILE= the first is kept.
    const LineCase cases[] = {
        {{}, "", 0, 0, 0, 0},
        {{"my file.tif"}, "my file.tif", 0, 0, 0, 0},
        {{"\"a b.tif\""}, "a b.tif", 0, 0, 0, 0},
        {{"/FILE=\"a b.tif\"", "/PRINT"}, "a b.tif", 0, -1, 0, 0},
        {{"/file=Scans/A.TIF"}, "Scans/A.TIF", 0, 0, 0, 0},
        {{"/print", "x.tif"}, "", 0, -1, 0, 0},
        {{"/SCANNEW", "/AUTOCLOSE"}, "", -1, 0, 0, -1},
        {{"/home/u/print/a.tif"}, "/home/u/print/a.tif", 0, 0, 0, 0},
        {{"my", "file.tif"}, "my file.tif", 0, 0, 0, 0},
        {{"/PRINTER"}, "/PRINTER", 0, 0, 0, 0},
        {{"/Send", "/FILE=/home/u/x.tif", "/FILE=/other.tif"}, "/home/u/x.tif", 0, 0, -1, 0},
        {{"/FILE="}, "", 0, 0, 0, 0},
        {{"\""}, "", 0, 0, 0, 0},
    };
    for (const LineCase& c : cases) {
        const CommandLineRequests r = ReadCommandLine(c.args);
        // An empty list has no element 0 to name in the message.
        const std::string what = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(r.DocID, c.docId) << what;
        EXPECT_EQ(r.ShowScanNew, c.scanNew) << what;
        EXPECT_EQ(r.ShowPrint, c.print) << what;
        EXPECT_EQ(r.ShowSend, c.send) << what;
        EXPECT_EQ(r.AutoClose, c.autoClose) << what;
    }
}

// The cut is at the first '=' only, so "/FILE=x=y" gives "x=y"; without any '=' the value is
// empty.
TEST(CommandLine, GetSwitchValueKeepsTheRestAsTyped) {
    EXPECT_EQ(GetSwitchValue("/FILE=/a/B c.tif"), "/a/B c.tif");
    EXPECT_EQ(GetSwitchValue("/FILE=x=y"), "x=y");
    EXPECT_EQ(GetSwitchValue("/FILE"), "");
}

struct ClientCase {
    Args args;
    std::vector<std::string> sent;
};

TEST(CommandLine, SecondStartSendsItsRequestsInOrder) {
    // The sent order does not follow the typed order: AUTOCLOSE comes before the file, and PRINT
    // or SEND after it, so they act on the document just loaded. A relative name is joined to the
    // folder passed in, "b.tif" becoming "/work/here/b.tif", while an ODMA identifier goes
    // unchanged. With no request at all, BRINGTOFRONT is sent.
    const ClientCase cases[] = {
        {{"/PRINT", "/FILE=/home/u/q/a b.tif"},
         {"[LOADIMAGEFILE(\"/home/u/q/a b.tif\")]", "[PRINT]"}},
        {{"/PRINT", "/FILE=\"/home/u/q/a b.tif\""},
         {"[LOADIMAGEFILE(\"/home/u/q/a b.tif\")]", "[PRINT]"}},
        {{"/AUTOCLOSE", "/SCANNEW", "/SEND"}, {"[AUTOCLOSE]", "[SCANNEW]", "[SEND]"}},
        {{}, {"[BRINGTOFRONT]"}},
        {{"rel/a.tif"}, {"[LOADIMAGEFILE(\"/work/here/rel/a.tif\")]"}},
        {{"/SEND", "/FILE=b.tif", "/AUTOCLOSE"},
         {"[AUTOCLOSE]", "[LOADIMAGEFILE(\"/work/here/b.tif\")]", "[SEND]"}},
        {{"::ODMA\\vi\\42"}, {"[LOADIMAGEFILE(\"::ODMA\\vi\\42\")]"}},
    };
    for (const ClientCase& c : cases) {
        const CommandLineRequests r = ReadCommandLine(c.args);
        bool unsendable = false;
        EXPECT_EQ(ClientExecuteStrings(c.args, r, "/work/here", &unsendable), c.sent);
        EXPECT_FALSE(unsendable);
    }
}

TEST(CommandLine, ANameWithAQuoteIsLeftOutAndTheRestSent) {
    // In the execute string the name stands between quotes, so a quote inside it would end it
    // early. The name is dropped and the flag set, but the print request still goes out.
    const Args args{"/PRINT", "/FILE=/tmp/say \"hi\".tif"};
    bool unsendable = false;
    EXPECT_EQ(ClientExecuteStrings(args, ReadCommandLine(args), "/", &unsendable),
              std::vector<std::string>{"[PRINT]"});
    EXPECT_TRUE(unsendable);
}

}  // namespace
