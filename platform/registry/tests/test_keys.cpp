// Keys: opening, creating, letter case, enumeration, deletion, handles,
// rights, limits and commits.
#include <gtest/gtest.h>
#include <qvtest/temp_registry_root.h>
#include <sys/stat.h>
#include <win/handles.h>
#include <win/registry.h>

#include <functional>
#include <string>
#include <vector>

#include "registry_test.h"

using namespace win;
using regtest::createKey;
using regtest::queryBytes;
using regtest::setBytes;

namespace {

// Exercises the registry calls inside one process, from creating and opening keys to enumeration,
// deletion, rights, limits and the writing of the store file. The fixture's TempRegistryRoot is
// built anew for each test, because GoogleTest makes a fresh fixture object per test. Keys are
// reached through handles that each test opens and closes itself, and closing a handle is also
// what commits the changes made through it, so the order of closes matters wherever a test looks
// at the file. A restart of the root makes the next call load the stores from disk again.
class Keys : public ::testing::Test {
  protected:
    qvtest::TempRegistryRoot registry;
};

// Collects the names at index 0, 1, 2 and so on until a call does not succeed. An error therefore
// looks like the end of the list: a handle that may not enumerate gives an empty vector. The
// buffer fits the longest key name, 255 bytes, and its terminator.
std::vector<std::string> subkeyNames(HKEY key) {
    std::vector<std::string> names;
    char name[256];
    for (DWORD i = 0; RegEnumKeyA(key, i, name, sizeof name) == ERROR_SUCCESS; ++i) {
        names.push_back(name);
    }
    return names;
}

// False whenever stat fails, so a path that cannot be reached counts as absent too.
bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

}  // namespace

TEST_F(Keys, CreateMakesEveryComponentAndSaysWhetherItDid) {
    HKEY h;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "A\\B\\C", 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &h, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    EXPECT_EQ(RegCloseKey(h), ERROR_SUCCESS);
    // Another letter case and a single separator at the end still name the same key, so this opens
    // it and creates nothing.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "a\\b\\c\\", 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_READ, nullptr, &h, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    HKEY same, again;
    // With a null name the call hands back the handle it was given, so there is nothing extra to
    // close. The empty name through RegOpenKeyExA below yields a second handle, which needs its
    // own RegCloseKey.
    EXPECT_EQ(RegOpenKeyA(h, nullptr, &same), ERROR_SUCCESS);
    EXPECT_EQ(same, h);
    EXPECT_EQ(RegOpenKeyExA(h, "", 0, KEY_READ, &again), ERROR_SUCCESS);
    EXPECT_NE(again, h);
    EXPECT_EQ(RegCloseKey(again), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(h), ERROR_SUCCESS);

    // The middle component was made on the way to C and is a key of its own.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "A\\B", 0, KEY_READ, &h), ERROR_SUCCESS);
    RegCloseKey(h);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "A\\B\\C\\D", 0, KEY_READ, &h),
              ERROR_FILE_NOT_FOUND);
    // A failed open clears the result, which until now held the value of a handle already closed.
    EXPECT_EQ(h, HKEY());
    // Opening never creates; the other roots are stores of their own.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "A", 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
    // An empty component is refused wherever it stands: in the middle, at the start, or at the end
    // after the one trailing separator that is allowed. Opening and creating apply the same rule.
    for (const char* bad : {"A\\\\B", "\\A", "A\\B\\\\"}) {
        EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, bad, 0, KEY_READ, &h), ERROR_INVALID_PARAMETER)
            << bad;
        EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, bad, &h), ERROR_INVALID_PARAMETER) << bad;
    }
    // The reserved argument has to be 0 and the place for the result has to be given, even though
    // the key A exists.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "A", 1, KEY_READ, &h), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "A", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(Keys, NamesKeepTheirCaseAndCompareWithout) {
    HKEY scanner = createKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\WOI\\O/i");
    RegCloseKey(scanner);
    HKEY h;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\WOI\\O/I", 0, KEY_READ, &h),
              ERROR_SUCCESS);
    RegCloseKey(h);
    // "/" is part of the name, not a separator.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\WOI\\O", 0, KEY_READ, &h),
              ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\woi", 0, KEY_READ, &h), ERROR_SUCCESS);
    // Enumeration gives the spelling used at creation, not the one used to open the key.
    EXPECT_EQ(subkeyNames(h), std::vector<std::string>{"O/i"});
    RegCloseKey(h);
    // Opening by "Software" and "software" left the single key with its first spelling.
    EXPECT_EQ(subkeyNames(HKEY_LOCAL_MACHINE), std::vector<std::string>{"SOFTWARE"});

    // Accented letters of the code page fold too.
    RegCloseKey(createKey(HKEY_CURRENT_USER, "Caf\xc9"));
    // In code page 1252 the bytes C9 and E9 are the upper and lower case of the same accented
    // letter.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "caf\xe9", 0, KEY_READ, &h), ERROR_SUCCESS);
    RegCloseKey(h);
}

TEST_F(Keys, SubkeysEnumerateByNameWithoutCase) {
    HKEY parent = createKey(HKEY_CURRENT_USER, "P");
    for (const char* name : {"b", "A", "c", "B2", "a1"}) RegCloseKey(createKey(parent, name));
    // The keys were created in another order. Comparison ignores case and puts a shorter name
    // before a longer one that begins with it, so "A" precedes "a1" and "b" precedes "B2".
    EXPECT_EQ(subkeyNames(parent), (std::vector<std::string>{"A", "a1", "b", "B2", "c"}));

    char name[8] = "xxxxxxx";
    DWORD size = 2;  // "a1" needs 3 with its terminator
    EXPECT_EQ(RegEnumKeyExA(parent, 1, name, &size, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);
    // A buffer that is too small is left untouched and does not receive part of the name.
    EXPECT_STREQ(name, "xxxxxxx");
    size = 3;
    char keyClass[4] = "zz";
    DWORD classSize = sizeof keyClass;
    FILETIME time{1, 1};
    // The size counts the terminator on the way in but not on the way out: 3 goes in for "a1" and
    // 2 comes back. Class and time are not kept, so they come back empty and zero over the values
    // preset here.
    ASSERT_EQ(RegEnumKeyExA(parent, 1, name, &size, nullptr, keyClass, &classSize, &time),
              ERROR_SUCCESS);
    EXPECT_STREQ(name, "a1");
    EXPECT_EQ(size, 2u);
    EXPECT_STREQ(keyClass, "");
    EXPECT_EQ(classSize, 0u);
    EXPECT_EQ(time.dwLowDateTime | time.dwHighDateTime, 0u);
    // Five subkeys take the indexes 0 to 4, so 5 is the first one past the end.
    EXPECT_EQ(RegEnumKeyA(parent, 5, name, sizeof name), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(RegEnumKeyA(parent, 0, nullptr, 8), ERROR_INVALID_PARAMETER);
    RegCloseKey(parent);
}

TEST_F(Keys, DeleteTakesOnlyKeysWithoutSubkeys) {
    RegCloseKey(createKey(HKEY_CLASSES_ROOT, ".zwf\\ShellNew"));
    // Refused because ShellNew is still below it. It has to go first, after which .zwf itself can
    // be deleted.
    EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, ".zwf"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, ".zwf\\Missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, ""), ERROR_ACCESS_DENIED);  // the root itself

    HKEY readOnly;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, ".zwf", 0, KEY_READ, &readOnly), ERROR_SUCCESS);
    // The right is checked on the handle passed in. The same subkey is deleted through the root
    // further down.
    EXPECT_EQ(RegDeleteKeyA(readOnly, "ShellNew"), ERROR_ACCESS_DENIED);
    RegCloseKey(readOnly);

    EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, ".ZWF\\shellnew"), ERROR_SUCCESS);
    HKEY h;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, ".zwf\\ShellNew", 0, KEY_READ, &h),
              ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, ".zwf", 0, KEY_ALL_ACCESS, &h), ERROR_SUCCESS);
    // A key may delete itself; its handle then only closes.
    EXPECT_EQ(RegDeleteKeyA(h, ""), ERROR_SUCCESS);
    // The handle is still known after its key has gone, so the answer is ERROR_KEY_DELETED and not
    // ERROR_INVALID_HANDLE.
    EXPECT_EQ(RegQueryInfoKeyA(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr),
              ERROR_KEY_DELETED);
    EXPECT_EQ(RegCloseKey(h), ERROR_SUCCESS);
    EXPECT_TRUE(subkeyNames(HKEY_CLASSES_ROOT).empty());
}

TEST_F(Keys, HandleOfAKeyDeletedElsewhereAnswersKeyDeleted) {
    HKEY gone = createKey(HKEY_CURRENT_USER, "Gone");
    ASSERT_EQ(setBytes(gone, "v", REG_SZ, "1"), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Gone"), ERROR_SUCCESS);
    // A new key of the same name is another key.
    HKEY again = createKey(HKEY_CURRENT_USER, "Gone");

    char buffer[16];
    DWORD size = sizeof buffer, nameSize = sizeof buffer;
    LONG longSize = sizeof buffer;
    HKEY h;
    // Each entry makes one call on the handle of the deleted key. The lambdas capture by
    // reference, so the buffers and sizes above must outlive the loop that runs them.
    const std::vector<std::pair<const char*, std::function<LONG()>>> calls = {
        {"query", [&] { return RegQueryValueExA(gone, "v", nullptr, nullptr, nullptr, &size); }},
        {"set", [&] { return setBytes(gone, "w", REG_SZ, "2"); }},
        {"delete value", [&] { return RegDeleteValueA(gone, "v"); }},
        {"enum value",
         [&] {
             return RegEnumValueA(gone, 0, buffer, &nameSize, nullptr, nullptr, nullptr, nullptr);
         }},
        {"enum key", [&] { return RegEnumKeyA(gone, 0, buffer, sizeof buffer); }},
        {"info",
         [&] {
             return RegQueryInfoKeyA(gone, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr);
         }},
        {"open", [&] { return RegOpenKeyExA(gone, "", 0, KEY_READ, &h); }},
        {"create", [&] { return RegCreateKeyA(gone, "Sub", &h); }},
        {"delete key", [&] { return RegDeleteKeyA(gone, "Sub"); }},
        {"query default", [&] { return RegQueryValueA(gone, nullptr, buffer, &longSize); }},
        {"set default", [&] { return RegSetValueA(gone, nullptr, REG_SZ, "x", 1); }},
    };
    // The deletion has to be noticed before anything else about the call: "v" and "Sub" do not
    // exist either, yet the answer must not be ERROR_FILE_NOT_FOUND.
    for (const auto& [what, call] : calls) EXPECT_EQ(call(), ERROR_KEY_DELETED) << what;
    EXPECT_EQ(RegCloseKey(gone), ERROR_SUCCESS);
    // The first close released the handle although its key was gone, so the second finds no
    // handle.
    EXPECT_EQ(RegCloseKey(gone), ERROR_INVALID_HANDLE);
    // The new key starts empty and does not take over the value set before the deletion.
    EXPECT_EQ(queryBytes(again, "v"), "<missing>");
    RegCloseKey(again);
}

TEST_F(Keys, ForgedAndStaleHandlesAreRefused) {
    HKEY closed = createKey(HKEY_CURRENT_USER, "K");
    ASSERT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
    HKEY live = createKey(HKEY_CURRENT_USER, "K");
    // Built like an issued handle, with the kind in the bits from 26 up and a generation of 1 from
    // bit 16, but of the module kind. The registry calls must look at the kind as well as the
    // slot.
    const uint32_t otherKind = static_cast<uint32_t>(HandleKind::Module) << 26 | 1u << 16;
    const uint32_t neverIssued = live.value + (1u << 16);  // the next generation of its slot
    // Next to the null handle and a small number stand two values just above the three roots,
    // which are 0x80000000 to 0x80000002. The closed handle must stay invalid even though its key
    // is open again through another one.
    for (HKEY bad : {HKEY(), HKEY(12345), HKEY(0x80000003u), HKEY(0x80000005u), closed,
                     HKEY(otherKind), HKEY(neverIssued)}) {
        HKEY h;
        DWORD size = 0;
        EXPECT_EQ(RegOpenKeyExA(bad, "", 0, KEY_READ, &h), ERROR_INVALID_HANDLE) << bad.value;
        EXPECT_EQ(RegQueryValueExA(bad, "v", nullptr, nullptr, nullptr, &size),
                  ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegCloseKey(bad), ERROR_INVALID_HANDLE);
    }
    RegCloseKey(live);
    // The roots cannot be closed away.
    for (HKEY root : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        // Closing a root answers success as often as it is called and changes nothing: K can still
        // be opened afterwards.
        EXPECT_EQ(RegCloseKey(root), ERROR_SUCCESS);
        EXPECT_EQ(RegCloseKey(root), ERROR_SUCCESS);
        HKEY h;
        EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "K", 0, KEY_READ, &h), ERROR_SUCCESS);
        RegCloseKey(h);
    }
}

TEST_F(Keys, HandlesRefuseWhatTheirRightsDoNotAllow) {
    HKEY setup = createKey(HKEY_CURRENT_USER, "R\\Sub");
    RegCloseKey(setup);
    HKEY readOnly, writeOnly;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "R", 0, KEY_READ, &readOnly), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "R", 0, KEY_WRITE, &writeOnly), ERROR_SUCCESS);
    HKEY h;
    EXPECT_EQ(setBytes(readOnly, "v", REG_SZ, "1"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegSetValueA(readOnly, nullptr, REG_SZ, "1", 1), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueA(readOnly, "v"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCreateKeyA(readOnly, "New", &h), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyA(readOnly, "Sub"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(subkeyNames(readOnly), std::vector<std::string>{"Sub"});
    // Opening an existing subkey creates nothing, so reading rights do.
    ASSERT_EQ(RegCreateKeyA(readOnly, "Sub", &h), ERROR_SUCCESS);
    RegCloseKey(h);

    ASSERT_EQ(setBytes(writeOnly, "v", REG_SZ, "1"), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(writeOnly, "v", nullptr, nullptr, nullptr, &size),
              ERROR_ACCESS_DENIED);
    // The key does have the subkey Sub. The list is empty because the enumeration is refused to a
    // handle with only writing rights.
    EXPECT_EQ(subkeyNames(writeOnly), std::vector<std::string>{});
    // The value is visible through the other handle at once, before any close has committed it.
    EXPECT_EQ(queryBytes(readOnly, "v"), "1");
    RegCloseKey(readOnly);
    RegCloseKey(writeOnly);
}

TEST_F(Keys, CallsBeyondTheLimitsAreRefused) {
    const std::string ok(255, 'k'), tooLong(256, 'k');
    HKEY h;
    EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, ok.c_str(), &h), ERROR_SUCCESS);
    RegCloseKey(h);
    EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, tooLong.c_str(), &h), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, tooLong.c_str(), 0, KEY_READ, &h),
              ERROR_INVALID_PARAMETER);

    std::string deep = "d";
    // Starts from one component and adds 510, which makes 511. Adding "e" reaches 512, the deepest
    // allowed, while "e\f" would need 513 and is refused.
    for (int i = 1; i < 511; ++i) deep += "\\d";
    HKEY parent = createKey(HKEY_CURRENT_USER, deep.c_str());  // 511 keys deep
    EXPECT_EQ(RegCreateKeyA(parent, "e", &h), ERROR_SUCCESS);
    RegCloseKey(h);
    EXPECT_EQ(RegCreateKeyA(parent, "e\\f", &h), ERROR_INVALID_PARAMETER);
    RegCloseKey(parent);

    // Names and data are tested at the limit and one byte above it: 16383 and 16384 bytes for a
    // value name, 1048576 and 1048577 for the data.
    const std::string name(16383, 'n'), longName(16384, 'n');
    const std::string data(1 << 20, 'd');
    HKEY key = createKey(HKEY_CURRENT_USER, "Limits");
    EXPECT_EQ(setBytes(key, name.c_str(), REG_BINARY, data), ERROR_SUCCESS);
    EXPECT_EQ(setBytes(key, longName.c_str(), REG_BINARY, "x"), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(setBytes(key, "big", REG_BINARY, data + "d"), ERROR_INVALID_PARAMETER);
    // Null data is accepted only with a size of 0, which stores an empty value.
    EXPECT_EQ(RegSetValueExA(key, "null", 0, REG_BINARY, nullptr, 1), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegSetValueExA(key, "empty", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // Forgets the loaded stores, so the largest name and data below have also gone through the
    // file and back.
    registry.restart();
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Limits", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(queryBytes(key, name.c_str()), data);
    EXPECT_EQ(queryBytes(key, "empty"), "");
    RegCloseKey(key);
}

TEST(RootText, NamesTheThreeRoots) {
    // A root is given by name in any letter case, or as a decimal number, signed or unsigned:
    // -2147483647 and 2147483649 are the same 32 bits. Numbers outside 32 bits must not wrap round
    // to a root, and spaces or trailing characters are refused.
    const struct {
        const char* text;
        HKEY key;
    } cases[] = {
        {"-2147483648", HKEY_CLASSES_ROOT},
        {"-2147483647", HKEY_CURRENT_USER},
        {"-2147483646", HKEY_LOCAL_MACHINE},
        {"2147483649", HKEY_CURRENT_USER},
        {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
        {"hkey_classes_root", HKEY_CLASSES_ROOT},
        {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
        {"-2147483645", HKEY()},
        {"-2147483647x", HKEY()},
        {" -2147483647", HKEY()},
        {"-6442450943", HKEY()},  // -2147483647 - 2^32
        {"6442450945", HKEY()},   // 2147483649 + 2^32
        {"12", HKEY()},
        {"-", HKEY()},
        {"", HKEY()},
        {"HKCU", HKEY()},
    };
    for (const auto& c : cases) EXPECT_EQ(regRootFromText(c.text), c.key) << c.text;
    EXPECT_EQ(regRootFromText(nullptr), HKEY());
}

TEST_F(Keys, ChangesAreCommittedAtCloseAndAtOnceThroughARoot) {
    const std::string file = registry.file(HKEY_CURRENT_USER);
    HKEY h = createKey(HKEY_CURRENT_USER, "Software\\Pellworth");
    ASSERT_EQ(setBytes(h, "First", REG_SZ, "1"), ERROR_SUCCESS);
    // A value set through an ordinary handle stays in memory until the close, so there is no file
    // yet.
    EXPECT_FALSE(exists(file));
    ASSERT_EQ(RegCloseKey(h), ERROR_SUCCESS);
    const std::string first = regtest::readFile(file);
    EXPECT_NE(first.find("\"First\"=sz:\"1\""), std::string::npos) << first;
    // The first commit had no earlier file to keep as a backup.
    EXPECT_FALSE(exists(file + ".bak"));

    // A close that changed nothing writes nothing.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Pellworth", 0, KEY_READ, &h),
              ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(h), ERROR_SUCCESS);
    EXPECT_FALSE(exists(file + ".bak"));

    // Through a root: at once. The file before is kept as the backup.
    ASSERT_EQ(setBytes(HKEY_CURRENT_USER, "AtRoot", REG_DWORD, std::string("\1\0\0\0", 4)),
              ERROR_SUCCESS);
    // The section "[]" holds the values of the root itself. The four bytes 01 00 00 00 are read
    // with the lowest first and written as 00000001.
    EXPECT_NE(regtest::readFile(file).find("[]\n\"AtRoot\"=dword:00000001\n"), std::string::npos);
    EXPECT_EQ(regtest::readFile(file + ".bak"), first);
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // Only the owner may read or write the store file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Another process (here: the stores forgotten) sees both.
    registry.restart();
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\PELLWORTH", 0, KEY_READ, &h),
              ERROR_SUCCESS);
    EXPECT_EQ(queryBytes(h, "first"), "1");
    RegCloseKey(h);
}
