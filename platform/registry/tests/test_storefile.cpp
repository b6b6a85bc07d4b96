// The store file format: what the writer writes, that every tree comes back
// the same, and that files that are not whole are refused.
#include <gtest/gtest.h>
#include <win/codepage.h>
#include <win/registry.h>

#include <string>
#include <vector>

#include "keytree.h"
#include "storefile.h"

using namespace win;
using namespace win::detail;

namespace {

// Checks the text form of a store on trees and strings in memory, without touching a file. Trees
// are built with keyAt and set, written by writeStoreText and read back by readStoreText;
// roundTrip does both and compares, while refused expects the reader to fail with a reason. Here
// keyAt creates the path through applyChange and then looks it up with findKey, which wants a
// shared_ptr. The one it gets points at the caller's root without owning it, so nothing is freed,
// and the returned reference is valid only while that root lives.
RegKey& keyAt(RegKey& root, const KeyPath& path) {
    EXPECT_TRUE(applyChange(root, RegChange{RegChange::Kind::CreateKey, path, {}, 0, {}}));
    return *findKey(std::shared_ptr<RegKey>(std::shared_ptr<RegKey>{}, &root), path);
}

// Creates the key when needed, and an empty path means the root itself. Data with NUL bytes must
// be passed as a std::string with its length, since a plain literal would end at the first NUL.
void set(RegKey& root, const KeyPath& path, const std::string& name, DWORD type,
         const std::string& data) {
    keyAt(root, path).setValue(name, type, data);
}

// Reads text that must be whole.
void readWhole(const std::string& text, RegKey* root) {
    StoreFileError error;
    // A failed ASSERT leaves only this helper. The calling test goes on, with whatever the reader
    // left in the tree.
    ASSERT_TRUE(readStoreText(text, root, &error)) << error.line << ": " << error.reason << "\n"
                                                   << text;
}

bool refused(const std::string& text) {
    RegKey root;
    StoreFileError error;
    // The reader must also say why: a failure with an empty reason does not count as a refusal.
    return !readStoreText(text, &root, &error) && !error.reason.empty();
}

// Puts the lines between the header and the closing END, so that a test can give only the part it
// is about.
std::string file(const std::string& lines) {
    return "QVREG 1\n" + lines + "END\n";
}

// Writes the tree, reads it back and compares.
void roundTrip(const RegKey& tree) {
    std::string text = writeStoreText(tree);
    RegKey back;
    readWhole(text, &back);
    EXPECT_TRUE(sameTree(tree, back)) << text;
    // Writing the tree that was read must give the same text again, which also catches differences
    // in order or spelling.
    EXPECT_EQ(writeStoreText(back), text);
}

// Switches the process's code page for the life of the object and then puts the old one back, even
// when the test is skipped or fails. A result of 0 from SetACP is taken as a failed switch, so
// active has to be asked before relying on the code page.
class CodePageScope {
  public:
    explicit CodePageScope(UINT cp) : old_(SetACP(cp)) {}
    ~CodePageScope() { SetACP(old_); }
    bool active() const { return old_ != 0; }

  private:
    UINT old_;
};

const KeyPath kSettings = {"Software", "Pellworth", "Quorvane Imaging", "Settings"};

}  // namespace

TEST(StoreFile, WritesKeysAndValuesAsText) {
    RegKey root;
    set(root, kSettings, "FaxPrinter", REG_SZ, "(None)");
    set(root, kSettings, "Toolbar", REG_BINARY, std::string("\x65\x00\xff", 3));
    set(root, kSettings, "Count", REG_DWORD, std::string("\x64\x00\x00\x01", 4));
    set(root, kSettings, "", REG_SZ, std::string("x\0", 2));
    // A key without values or subkeys gets a line of its own, or it would be lost. Keys that are
    // only passed through, such as Software, get none, because the longer paths imply them.
    keyAt(root, {".zwf"});
    set(root, {"SOFTWARE", "WOI", "O/i"}, "Odd", 11, "\x01\x02");
    set(root, {"SOFTWARE", "WOI", "O/i"}, "Short", REG_DWORD, std::string("\x07\x00", 2));
    set(root, {"SOFTWARE", "WOI", "O/i"}, "List", REG_MULTI_SZ, std::string("a\0b\0\0", 5));
    set(root, {"SOFTWARE", "WOI", "O/i"}, "Path", REG_EXPAND_SZ, "%HOME%");
    set(root, {}, "At root", REG_SZ, "");

    // Keys come sorted and values in the order they were set. "Software" keeps its first spelling
    // although "SOFTWARE" was used later. The bytes 64 00 00 01 become dword 01000064, lowest byte
    // first. A REG_DWORD of two bytes does not fit that form and is written as hex(4), and type
    // 11, which has no name in the format, as hex(11).
    EXPECT_EQ(writeStoreText(root),
              "QVREG 1\n"
              "[]\n"
              "\"At root\"=sz:\"\"\n"
              "[.zwf]\n"
              "[Software\\Pellworth\\Quorvane Imaging\\Settings]\n"
              "\"FaxPrinter\"=sz:\"(None)\"\n"
              "\"Toolbar\"=binary:6500ff\n"
              "\"Count\"=dword:01000064\n"
              "\"\"=sz:\"x\\0\"\n"
              "[Software\\WOI\\O/i]\n"
              "\"Odd\"=hex(11):0102\n"
              "\"Short\"=hex(4):0700\n"
              "\"List\"=multi_sz:\"a\\0b\\0\\0\"\n"
              "\"Path\"=expand_sz:\"%HOME%\"\n"
              "END\n");
    roundTrip(root);
    // Only the key named and what is below it.
    EXPECT_EQ(writeStoreText(root, {"software", "woi"}),
              "QVREG 1\n[Software\\WOI\\O/i]\n\"Odd\"=hex(11):0102\n\"Short\"=hex(4):0700\n"
              "\"List\"=multi_sz:\"a\\0b\\0\\0\"\n\"Path\"=expand_sz:\"%HOME%\"\nEND\n");
}

TEST(StoreFile, EveryByteStringComesBackTheSame) {
    RegKey root;
    // Key names hold anything but NUL and the separator; value names
    // anything but NUL.
    const std::vector<std::string> names = {
        "q\"uote/slash",
        "tab\tnl\ncr\rdel\x7f",
        "caf\xe9 \xfc\xdf",
        "holes \x81\x8d\x8f\x90\x9d",
        "100%",
        "]x[",
        "\xe6\xbc\xa2",  // UTF-8 bytes as 1252 characters
    };
    // Each string serves as key name, part of a subkey name, value name and data, because key
    // names and quoted text are escaped in different ways.
    for (const std::string& n : names) {
        set(root, {n, "sub " + n}, n, REG_SZ, n);
        set(root, {n}, n + "\\\x01", REG_BINARY, n);
    }
    std::string everyByte;
    // Data may hold every byte, NUL included, which the names above may not.
    for (int b = 0; b < 256; ++b) everyByte.push_back(static_cast<char>(b));
    set(root, {"all"}, "bytes", REG_SZ, everyByte);
    roundTrip(root);

    const std::string text = writeStoreText(root);
    // The file is UTF-8: the byte E9 of code page 1252 is written as C3 A9.
    EXPECT_NE(text.find("[caf\xc3\xa9 \xc3\xbc\xc3\x9f]"), std::string::npos)
        << "UTF-8 in the file";
    // Key names escape with a percent sign, so the sign itself has to be written as %25.
    EXPECT_NE(text.find("[100%25]"), std::string::npos);
    EXPECT_NE(text.find("\"tab\\tnl\\ncr\\rdel\\x7f\""), std::string::npos);
    // Bytes that stand for no character in code page 1252 are kept as \x escapes.
    EXPECT_NE(text.find("holes \\x81\\x8d"), std::string::npos);
}

TEST(StoreFile, TwoByteCharactersOfCodePage932) {
    CodePageScope scope(932);
    if (!scope.active() || GetACP() != 932) GTEST_SKIP() << "no code page 932 here";
    RegKey root;
    // 0x95 0x5C is one character: its trail byte is no separator.
    set(root, {"\x95\x5c", "\x8a\xbf"}, "\x8a\xbf", REG_SZ, "\x8a\xbf\x95\x5c");
    // Bytes that are no character there, and a lead byte at the end.
    set(root, {"odd\x82"}, "\x82\x5c", REG_SZ, std::string("\x82\x5c\xfd\x81", 4));
    roundTrip(root);
    const std::string text = writeStoreText(root);
    // The trail byte 5C of the first name went into its UTF-8 form, so the only backslash left is
    // the separator between the two keys.
    EXPECT_NE(text.find("[\xe8\xa1\xa8\\\xe6\xbc\xa2]"), std::string::npos) << text;
    EXPECT_NE(text.find("\"\xe6\xbc\xa2\xe8\xa1\xa8\""), std::string::npos) << text;

    // A character without a form in the code page stays as its UTF-8 bytes.
    RegKey other;
    readWhole(file("[k]\n\"v\"=sz:\"\xc3\xa9\"\n"), &other);
    EXPECT_EQ(other.subkeys[0]->values[0].data, "\xc3\xa9");
}

TEST(StoreFile, LaterLinesAddToEarlierOnes) {
    RegKey root;
    readWhole(file("; a comment\n\n[B\\x]\n\"v\"=sz:\"1\"\n\"w\"=sz:\"2\"\n[a]\n[b]\n"
                   "\"V\"=sz:\"3\"\n[b\\X]\n"),
              &root);
    // [B\x] creates B and x, and the later [b] and [b\X] find these same keys, so the root has
    // only a and B.
    ASSERT_EQ(root.subkeys.size(), 2u);
    EXPECT_EQ(root.subkeys[0]->name, "a");
    const RegKey& b = *root.subkeys[1];
    EXPECT_EQ(b.name, "B");
    ASSERT_EQ(b.values.size(), 1u);
    // The line after [b] belongs to B and not to x, whose own "v" still holds "1" below.
    EXPECT_EQ(b.values[0].name, "V");
    ASSERT_EQ(b.subkeys.size(), 1u);
    const RegKey& x = *b.subkeys[0];
    EXPECT_EQ(x.name, "x");
    ASSERT_EQ(x.values.size(), 2u);
    EXPECT_EQ(x.values[0].name, "v");
    EXPECT_EQ(x.values[0].data, "1");
}

TEST(StoreFile, RefusesFilesThatAreNotWhole) {
    // Each entry breaks the format in one place: the header, the END line and its newline, a key
    // path, an escape, a type, the quoting or the hex digits. For example, hex(4294967296) is one
    // more than a 32-bit type can hold, and dword:0000001 has seven digits instead of eight. %00
    // and %5c would bring a NUL or a separator into a key name.
    const char* const bad[] = {
        "",
        "QVREG 1\n",
        "QVREG 2\nEND\n",
        "QVRFG 1\nEND\n",
        "QVREG 1\r\nEND\n",
        "QVREG 1\nEND",
        "QVREG 1\nEND\n\n",
        "QVREG 1\nEND\n[a]\n",
        "QVREG 1\n\"v\"=sz:\"\"\nEND\n",
        "QVREG 1\n[a\nEND\n",
        "QVREG 1\n[a\\\\b]\nEND\n",
        "QVREG 1\n[\\a]\nEND\n",
        "QVREG 1\n[a\\]\nEND\n",
        "QVREG 1\n[a%00]\nEND\n",
        "QVREG 1\n[a%5cb]\nEND\n",
        "QVREG 1\n[a%4]\nEND\n",
        "QVREG 1\n[a%4g]\nEND\n",
        "QVREG 1\n[a\tb]\nEND\n",
        "QVREG 1\n[\xc3\x28]\nEND\n",
        "QVREG 1\n[a]\n\"v\"=qword:00\nEND\n",
        "QVREG 1\n[a]\n\"v\"=sz\nEND\n",
        "QVREG 1\n[a]\n\"v=sz:\"a\"\nEND\n",
        "QVREG 1\n[a]\n\"v\"=sz:\"abc\nEND\n",
        "QVREG 1\n[a]\n\"v\"=sz:\"abc\\\"\nEND\n",
        "QVREG 1\n[a]\n\"v\"=sz:abc\nEND\n",
        "QVREG 1\n[a]\n\"v\"=sz:\"a\"b\nEND\n",
        "QVREG 1\n[a]\n\"v\"sz:\"a\"\nEND\n",
        "QVREG 1\n[a]\n\"v\"=sz:\"\\q\"\nEND\n",
        "QVREG 1\n[a]\n\"v\"=sz:\"\\x4\"\nEND\n",
        "QVREG 1\n[a]\n\"v\"=sz:\"a\tb\"\nEND\n",
        "QVREG 1\n[a]\n\"v\"=sz:\"\xe9\"\nEND\n",
        "QVREG 1\n[a]\n\"v\\0\"=sz:\"\"\nEND\n",
        "QVREG 1\n[a]\n\"v\"=binary:abc\nEND\n",
        "QVREG 1\n[a]\n\"v\"=binary:zz\nEND\n",
        "QVREG 1\n[a]\n\"v\"=dword:0000001\nEND\n",
        "QVREG 1\n[a]\n\"v\"=hex():00\nEND\n",
        "QVREG 1\n[a]\n\"v\"=hex(4294967296):00\nEND\n",
        "QVREG 1\n[a]\n\"v\"=hex(1x):00\nEND\n",
        "QVREG 1\n[a]\nv=sz:\"\"\nEND\n",
    };
    for (const char* text : bad) EXPECT_TRUE(refused(text)) << text;

    // A file cut anywhere is refused.
    RegKey root;
    set(root, kSettings, "FaxPrinter", REG_SZ, "(None)");
    set(root, kSettings, "Toolbar", REG_BINARY, "\x01\x02");
    keyAt(root, {".zwf", "ShellNew"});
    const std::string whole = writeStoreText(root);
    // The longest cut lacks only the newline after END and must still be refused. That is how a
    // file written only in part is told from a whole one.
    for (size_t n = 0; n < whole.size(); ++n) {
        EXPECT_TRUE(refused(whole.substr(0, n))) << n;
    }
}

TEST(StoreFile, RefusesNamesAndDataOverTheLimits) {
    const std::string key255(255, 'k'), name16383(16383, 'n');
    const std::string data(kMaxValueSize, 'd');
    std::string hex;
    // Two digits stand for one byte, so this text is twice as long as the data it describes.
    for (size_t i = 0; i < kMaxValueSize; ++i) hex += "ab";
    RegKey root;
    // Everything exactly at its limit is still read. The refusals that follow each add one
    // character or one byte.
    readWhole(file("[" + key255 + "]\n\"" + name16383 + "\"=sz:\"" + data +
                   "\"\n\"h\"=binary:" + hex + "\n"),
              &root);
    EXPECT_TRUE(refused(file("[" + key255 + "k]\n")));
    EXPECT_TRUE(refused(file("[k]\n\"" + name16383 + "n\"=sz:\"\"\n")));
    EXPECT_TRUE(refused(file("[k]\n\"v\"=sz:\"" + data + "d\"\n")));
    EXPECT_TRUE(refused(file("[k]\n\"v\"=binary:" + hex + "00\n")));

    std::string deep = "k";
    // Begins with one component and adds kMaxKeyDepth - 1 more, which reaches the limit exactly;
    // one further "\k" goes over it.
    for (size_t i = 1; i < kMaxKeyDepth; ++i) deep += "\\k";
    RegKey deepRoot;
    readWhole(file("[" + deep + "]\n"), &deepRoot);
    EXPECT_TRUE(refused(file("[" + deep + "\\k]\n")));

    std::string huge = file("");
    huge.insert(8, kMaxStoreFileSize, ';');
    EXPECT_TRUE(refused(huge));
}
