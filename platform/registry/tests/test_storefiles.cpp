// The store's files: damaged ones give way to their backup, files edited in
// place are read again, unreadable ones are never replaced; import, export
// and qvreg.
#include <gtest/gtest.h>
#include <qvtest/temp_registry_root.h>
#include <sys/stat.h>
#include <unistd.h>
#include <win/registry.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "registry_test.h"

using namespace win;
using regtest::createKey;
using regtest::queryBytes;
using regtest::readFile;
using regtest::setBytes;
using regtest::writeFile;

namespace {

// Fixture for the tests that change a store's files behind its back. The member root belongs to
// one test; a test that needs a second, untouched store builds another TempRegistryRoot in its
// body, and the calls after that work on the new one.
class StoreFiles : public ::testing::Test {
  protected:
    qvtest::TempRegistryRoot registry;

    // Two generations of the user store: the file holds v = "new", its
    // backup v = "old".
    void twoGenerations() {
        // The order decides the outcome: the second pass turns what the first one wrote into the
        // backup. Swapped, the file would hold "old", and the tests that expect "old" from the
        // backup would prove nothing.
        for (const char* v : {"old", "new"}) {
            HKEY key = createKey(HKEY_CURRENT_USER, "Software\\Pellworth");
            // An ASSERT macro returns from the function it stands in, so this helper has to return
            // void.
            ASSERT_EQ(setBytes(key, "v", REG_SZ, v), ERROR_SUCCESS);
            ASSERT_EQ(setBytes(key, "bin", REG_BINARY, std::string("\x01\x02", 2)), ERROR_SUCCESS);
            ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
        }
        registry.restart();
    }
    // Opens the key afresh on each call, so the answer reflects the store at that moment and not a
    // handle from before a change. Any failure to open gives "<no key>", which no test stores as
    // text.
    std::string value() {
        HKEY key;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Pellworth", 0, KEY_READ, &key) != 0) {
            return "<no key>";
        }
        std::string v = queryBytes(key, "v");
        RegCloseKey(key);
        return v;
    }
    // Returns full paths, so that a caller can read the files set aside. The order is that of the
    // directory iterator, which is unspecified: check the count before using an element.
    static std::vector<std::string> damagedFiles(const qvtest::TempRegistryRoot& store) {
        std::vector<std::string> found;
        for (const auto& e : std::filesystem::directory_iterator(store.folder())) {
            std::string name = e.path().filename().string();
            // With a start position of 0, rfind can match at the front alone, which makes this a
            // prefix test: "user.reg.bak" gives npos and is not counted.
            if (name.rfind("user.reg.damaged-", 0) == 0) found.push_back(e.path().string());
        }
        return found;
    }
};

// Replaces the first occurrence. A missing pattern fails the test through EXPECT, because ASSERT
// cannot be used in a function that returns a value; the text then comes back unchanged.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

}  // namespace

TEST_F(StoreFiles, ADamagedFileGivesWayToItsBackup) {
    // The text names the damage in failure messages. The functions take the file's content by
    // value, so they may edit it and return it.
    const std::vector<std::pair<const char*, std::function<std::string(std::string)>>> damages = {
        {"cut in a line", [](std::string t) { return t.substr(0, t.size() / 2); }},
        {"header byte flipped",
         [](std::string t) {
             // Flips the lowest bit of the third byte: 'R' (0x52) becomes 'S' (0x53), and the
             // header reads "QVSEG 1".
             t[2] ^= 0x01;
             return t;
         }},
        {"unknown type", [](std::string t) { return replaced(t, "=sz:", "=sx:"); }},
        {"unbalanced quotes", [](std::string t) { return replaced(t, "\"new\"", "\"new"); }},
    };
    for (const auto& [what, damage] : damages) {
        // A new root for each damage: files set aside in an earlier round would otherwise add to
        // the count of one expected below.
        qvtest::TempRegistryRoot store;
        twoGenerations();
        const std::string file = store.file(HKEY_CURRENT_USER);
        // Read before the damage is done, since recovery may change both files; it is the
        // reference for the restored store file.
        const std::string backup = readFile(file + ".bak");
        const std::string damaged = damage(readFile(file));
        writeFile(file, damaged);

        // Has to exist before value(), because that first read finds the damage and reports it.
        regtest::DebugOutput debug;
        EXPECT_EQ(value(), "old") << what;
        EXPECT_NE(debug.text().find("damaged"), std::string::npos) << what << debug.text();
        EXPECT_NE(debug.text().find("user.reg.bak is used"), std::string::npos) << debug.text();
        std::vector<std::string> aside = damagedFiles(store);
        ASSERT_EQ(aside.size(), 1u) << what;
        // The damaged content is kept byte for byte, so nothing a user might still rescue from it
        // is lost.
        EXPECT_EQ(readFile(aside[0]), damaged);
        // The backup is the store file again, and the store goes on.
        EXPECT_EQ(readFile(file), backup) << what;
        ASSERT_EQ(setBytes(HKEY_CURRENT_USER, "after", REG_SZ, "1"), ERROR_SUCCESS);
        store.restart();
        EXPECT_EQ(queryBytes(HKEY_CURRENT_USER, "after"), "1");
        // Still one file: after the new value and a restart, the recovered store reads as whole
        // and is not set aside again.
        EXPECT_EQ(damagedFiles(store).size(), 1u);
    }
}

TEST_F(StoreFiles, WithoutAWholeBackupTheStoreStartsEmpty) {
    twoGenerations();
    const std::string file = registry.file(HKEY_CURRENT_USER);
    // Cut inside a quoted text, with neither a closing quote nor an END line; the backup below
    // lacks even the header.
    writeFile(file, "QVREG 1\n[Software]\n\"v\"=sz:\"cut");
    writeFile(file + ".bak", "not a store\n");
    regtest::DebugOutput debug;
    EXPECT_EQ(value(), "<no key>");
    EXPECT_NE(debug.text().find("starts empty"), std::string::npos) << debug.text();
    EXPECT_EQ(damagedFiles(registry).size(), 1u);
    ASSERT_EQ(setBytes(HKEY_CURRENT_USER, "fresh", REG_SZ, "1"), ERROR_SUCCESS);
    // The key itself is written as "[]", as the value sits directly under HKEY_CURRENT_USER. No
    // RegCloseKey comes before this read: a change made through the predefined key is already in
    // the file.
    EXPECT_EQ(readFile(file), "QVREG 1\n[]\n\"fresh\"=sz:\"1\"\nEND\n");

    // No backup at all.
    qvtest::TempRegistryRoot other;
    // A header with no END line is a cut file too. With nothing to fall back on, the open reports
    // a missing key, as in an empty store, and not a read error.
    writeFile(other.file(HKEY_CLASSES_ROOT), "QVREG 1\n");
    HKEY h;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, ".zwf", 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
}

TEST_F(StoreFiles, AFileOverTheLimitCountsAsDamaged) {
    twoGenerations();
    const std::string file = registry.file(HKEY_CURRENT_USER);
    // One byte over the limit: 64 << 20 is 67108864, so the file becomes 67108865 bytes long.
    // truncate fills the added part with zero bytes.
    ASSERT_EQ(truncate(file.c_str(), (off_t{64} << 20) + 1), 0);
    regtest::DebugOutput debug;
    EXPECT_EQ(value(), "old");
    EXPECT_NE(debug.text().find("larger than 64 MiB"), std::string::npos) << debug.text();
}

TEST_F(StoreFiles, AFileReplacedOrEditedInPlaceIsReadAgain) {
    twoGenerations();
    // This read comes before the edit so that the store has already seen the old content and must
    // notice the change.
    EXPECT_EQ(value(), "new");
    const std::string file = registry.file(HKEY_CURRENT_USER);
    // Same inode, other size.
    writeFile(file, "QVREG 1\n[Software\\Pellworth]\n\"v\"=sz:\"edited\"\nEND\n");
    EXPECT_EQ(value(), "edited");
    // A handle open across the change follows it.
    HKEY key;
    // Opened with write access as well, because the same handle adds "w" after the file has been
    // replaced.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Pellworth", 0, KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    writeFile(file + ".new", "QVREG 1\n[Software\\Pellworth]\n\"v\"=sz:\"renamed\"\nEND\n");
    // Unlike the write in place above, a rename puts another inode under the same name.
    ASSERT_EQ(rename((file + ".new").c_str(), file.c_str()), 0);
    EXPECT_EQ(queryBytes(key, "v"), "renamed");
    ASSERT_EQ(setBytes(key, "w", REG_SZ, "mine"), ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // The new value is added to the replaced content. Neither "edited" nor the "bin" value from
    // twoGenerations() comes back, so the store did not write out what it held before the rename.
    EXPECT_EQ(readFile(file),
              "QVREG 1\n[Software\\Pellworth]\n\"v\"=sz:\"renamed\"\n\"w\"=sz:\"mine\"\nEND\n");
}

TEST_F(StoreFiles, AFileThatCannotBeReadIsNeverReplaced) {
    twoGenerations();
    const std::string file = registry.file(HKEY_CURRENT_USER);
    const std::string before = readFile(file);
    // Something that is no file in its place, and (unless root, who reads
    // everything) a file without the right to read it.
    ASSERT_EQ(rename(file.c_str(), (file + ".kept").c_str()), 0);
    // A directory under the store's name makes reading fail without the file being absent; an
    // absent file could be taken for a new, empty store.
    ASSERT_EQ(mkdir(file.c_str(), 0700), 0);
    registry.restart();
    // The call reports the failure, yet the change is kept: the end of the test finds "pending" in
    // the store.
    EXPECT_EQ(setBytes(HKEY_CURRENT_USER, "v", REG_SZ, "pending"), ERROR_ACCESS_DENIED);
    // rmdir succeeds on an empty directory, so this also checks that the store neither replaced
    // the directory nor put anything into it.
    ASSERT_EQ(rmdir(file.c_str()), 0);
    ASSERT_EQ(rename((file + ".kept").c_str(), file.c_str()), 0);
    if (geteuid() != 0) {
        ASSERT_EQ(chmod(file.c_str(), 0), 0);
        EXPECT_EQ(setBytes(HKEY_CURRENT_USER, "w", REG_SZ, "pending"), ERROR_ACCESS_DENIED);
        ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    }
    // Compared before the next successful read, which allows the pending changes to be written.
    EXPECT_EQ(readFile(file), before);
    // Readable again: read, and the pending changes go on top of it.
    EXPECT_EQ(value(), "new");
    registry.restart();
    EXPECT_EQ(queryBytes(HKEY_CURRENT_USER, "v"), "pending");
}

TEST_F(StoreFiles, ImportAndExportInTheStoresFormat) {
    ASSERT_EQ(
        registry.seed(HKEY_CLASSES_ROOT,
                      "[WangImage.EditCtrl.1\\ANNOTATION_TOOL_PALETTE\\TEXT_TOOL\\FONT_NAME]\n"
                      "\"FONT_NAME\"=sz:\"Arial\"\n"
                      "[WangImage.EditCtrl.1\\ANNOTATION_TOOL_PALETTE\\TEXT_TOOL\\FONT_SIZE]\n"
                      "\"FONT_SIZE\"=sz:\"10\"\n"
                      "[.tif]\n\"\"=sz:\"QV5.TIF.Image\\0\"\n"),
        ERROR_SUCCESS);
    const std::string exported = registry.folder() + "/out.reg";
    // The path is given in lower case and still matches, while the export shows the names as they
    // were created. Sections carry the path from the root key, not from the exported one, and
    // parents without values get no section. The ".tif" key lies outside the path and is left out.
    ASSERT_EQ(regExportFile(HKEY_CLASSES_ROOT, "wangimage.editctrl.1\\annotation_tool_palette",
                            exported.c_str()),
              ERROR_SUCCESS);
    const std::string text = readFile(exported);
    EXPECT_EQ(text,
              "QVREG 1\n"
              "[WangImage.EditCtrl.1\\ANNOTATION_TOOL_PALETTE\\TEXT_TOOL\\FONT_NAME]\n"
              "\"FONT_NAME\"=sz:\"Arial\"\n"
              "[WangImage.EditCtrl.1\\ANNOTATION_TOOL_PALETTE\\TEXT_TOOL\\FONT_SIZE]\n"
              "\"FONT_SIZE\"=sz:\"10\"\n"
              "END\n");

    // Into another store: merged with what is there.
    qvtest::TempRegistryRoot other;
    // A size of 0 still stores the whole text with its terminator, as the 8 bytes checked below
    // show. It becomes the key's default value, next to which the import puts FONT_NAME.
    ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT,
                           "WangImage.EditCtrl.1\\ANNOTATION_TOOL_PALETTE\\TEXT_TOOL\\FONT_NAME",
                           REG_SZ, "Courier", 0),
              ERROR_SUCCESS);
    ASSERT_EQ(regImportFile(HKEY_CLASSES_ROOT, exported.c_str()), ERROR_SUCCESS);
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT,
                            "WangImage.EditCtrl.1\\ANNOTATION_TOOL_PALETTE\\TEXT_TOOL\\FONT_NAME",
                            0, KEY_READ, &key),
              ERROR_SUCCESS);
    EXPECT_EQ(queryBytes(key, "FONT_NAME"), "Arial");
    EXPECT_EQ(queryBytes(key, ""), std::string("Courier\0", 8));
    RegCloseKey(key);

    writeFile(other.folder() + "/bad.reg", "QVREG 1\n[Imported]\n\"v\"=sz:\"x");
    EXPECT_EQ(regImportFile(HKEY_CLASSES_ROOT, (other.folder() + "/bad.reg").c_str()),
              ERROR_BAD_FORMAT);
    // A bad file is refused as a whole: not even the key from its intact second line has been
    // created.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "Imported", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(regImportFile(HKEY_CLASSES_ROOT, (other.folder() + "/missing.reg").c_str()),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(regImportFile(HKEY_CLASSES_ROOT, nullptr), ERROR_INVALID_PARAMETER);
    // Confirms that the export held back ".tif", since this store was filled from the exported
    // file.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, ".tif", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(regImportFile(HKEY(12345), exported.c_str()), ERROR_INVALID_HANDLE);
    EXPECT_EQ(regExportFile(HKEY_CLASSES_ROOT, "Missing", exported.c_str()), ERROR_FILE_NOT_FOUND);
}

TEST_F(StoreFiles, QvregImportsDumpsAndExports) {
    const std::string input = registry.folder() + "/in.reg";
    writeFile(input,
              "QVREG 1\n[Software\\Pellworth\\Quorvane Imaging\\Settings]\n"
              "\"ScanMode\"=sz:\"2\"\nEND\n");
    const std::string qvreg = QVREG;
    ASSERT_EQ(std::system((qvreg + " import HKEY_CURRENT_USER '" + input + "'").c_str()), 0);
    // Equal byte for byte because the input is already in the form the store writes and the store
    // was empty before.
    EXPECT_EQ(readFile(registry.file(HKEY_CURRENT_USER)), readFile(input));

    // Four backslashes in the literal are two in the command, and the shell, finding them
    // unquoted, passes one on to the tool.
    FILE* dump = popen((qvreg + " dump HKEY_CURRENT_USER Software\\\\Pellworth").c_str(), "r");
    ASSERT_NE(dump, nullptr);
    std::string text;
    char buffer[256];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, dump)) != 0;) text.append(buffer, n);
    EXPECT_EQ(pclose(dump), 0);
    EXPECT_EQ(text, readFile(input));

    const std::string output = registry.folder() + "/out.reg";
    // The root key can be given as a number: -2147483647 is 0x80000001 as a signed 32-bit value,
    // which is HKEY_CURRENT_USER.
    ASSERT_EQ(std::system((qvreg + " export -2147483647 '" + output + "'").c_str()), 0);
    EXPECT_EQ(readFile(output), readFile(input));
    // std::system returns a wait status, hence WEXITSTATUS. The short name HKCU is not accepted
    // and ends with 2; a file that cannot be imported ends with 1.
    EXPECT_EQ(WEXITSTATUS(std::system((qvreg + " import HKCU x 2>/dev/null").c_str())), 2);
    EXPECT_EQ(WEXITSTATUS(std::system(
                  (qvreg + " import HKEY_CURRENT_USER /nonexistent 2>/dev/null").c_str())),
              1);
}
