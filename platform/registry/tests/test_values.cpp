// Values: what the settings, file-association and gamma-curve code of the
// main program does with them, and the calls' answers for buffers.
#include <gtest/gtest.h>
#include <qvtest/temp_registry_root.h>
#include <win/registry.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "registry_test.h"

using namespace win;
using regtest::createKey;
using regtest::queryBytes;
using regtest::setBytes;

namespace {

// Holds single backslashes once compiled, so it serves both as a path for the calls and as a
// section name in seeded store text.
constexpr const char* kSettings = "Software\\Pellworth\\Quorvane Imaging\\Settings";

// Gives each test its own store. Most tests write, close the key and restart the store before
// reading, so that the answers come from what was saved and not from what the writing handle still
// held.
class Values : public ::testing::Test {
  protected:
    qvtest::TempRegistryRoot registry;
};

// The main program's text reader: an 80-byte buffer, the default on any
// failure.
std::string readRegString(HKEY key, const char* name, const std::string& fallback) {
    // Zeroed because stored text may lack a terminator: a shorter text is then followed by a NUL.
    char buffer[80] = {};
    DWORD size = sizeof buffer;
    if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size) !=
        ERROR_SUCCESS) {
        // A text too long for the buffer ends here as well, so the caller sees the default and not
        // a shortened text.
        return fallback;
    }
    // A text of exactly 80 bytes fills the buffer and leaves no NUL; strnlen stops at the end
    // where strlen would read on.
    return std::string(buffer, strnlen(buffer, sizeof buffer));
}

// Its writer: the characters of the text, no terminator.
LONG writeRegString(HKEY key, const char* name, const std::string& text) {
    return setBytes(key, name, REG_SZ, text);
}

// Collects name and data by rising index until a call fails. Any failure ends the list, so a value
// that does not fit bufferSize cuts it short; callers have to pass a size that holds the longest
// name with its terminator and the longest data.
std::vector<std::pair<std::string, std::string>> enumValues(HKEY key, DWORD bufferSize) {
    std::vector<std::pair<std::string, std::string>> values;
    for (DWORD i = 0;; ++i) {
        std::string name(bufferSize, '\0'), data(bufferSize, '\0');
        // Both sizes go in as capacity and come back as length, so they must be set again for each
        // value.
        DWORD nameSize = bufferSize, dataSize = bufferSize, type = 0;
        if (RegEnumValueA(key, i, name.data(), &nameSize, nullptr, &type,
                          reinterpret_cast<BYTE*>(data.data()), &dataSize) != ERROR_SUCCESS) {
            return values;
        }
        // The returned name length leaves out the terminator, although the capacity passed in has
        // to include it.
        EXPECT_EQ(std::strlen(name.c_str()), nameSize);
        values.emplace_back(name.substr(0, nameSize), data.substr(0, dataSize));
    }
}

}  // namespace

TEST_F(Values, SettingsKeyOnlyReadsEveryDefault) {
    ASSERT_EQ(registry.seed(HKEY_CURRENT_USER, std::string("[") + kSettings + "]\n"),
              ERROR_SUCCESS);
    HKEY settings;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kSettings, 0, KEY_READ, &settings), ERROR_SUCCESS);
    EXPECT_EQ(readRegString(settings, "WindowPosition", "0,0,0,0,0"), "0,0,0,0,0");
    EXPECT_EQ(readRegString(settings, "ShowToolBar", "TRUE"), "TRUE");
    // 99 is a marker: a query for a missing value must leave the size as it was.
    DWORD size = 99;
    EXPECT_EQ(RegQueryValueExA(settings, "FitTo", nullptr, nullptr, nullptr, &size),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(size, 99u);
    RegCloseKey(settings);
    // Without the settings key the program reports its installation.
    registry.restart();
    HKEY h;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Pellworth\\Other", 0, KEY_READ, &h),
              ERROR_FILE_NOT_FOUND);
}

TEST_F(Values, SettingsAsTheMainProgramWritesAndReadsThem) {
    HKEY settings = createKey(HKEY_CURRENT_USER, kSettings);
    // One byte more than the 80-byte buffer of readRegString holds.
    ASSERT_EQ(writeRegString(settings, "FaxPrinter", std::string(81, 'F')), ERROR_SUCCESS);
    ASSERT_EQ(writeRegString(settings, "OpenFileDirectory", "C:\\SCANS"), ERROR_SUCCESS);
    ASSERT_EQ(writeRegString(settings, "ScanMode", ""), ERROR_SUCCESS);
    std::string toolbar;
    for (int k = 0; k < 34; ++k) {
        // Gives 34 entries of 4 bytes, 136 in all: entry 4 is 104, entry 3 is -1. The data thus
        // contain bytes of 0x00 and 0xFF, which must survive being saved as text in the store
        // file.
        int32_t entry = k == 3 || k == 7 || k == 15 || k == 19 || k == 25 ? -1 : 100 + k;
        toolbar.append(reinterpret_cast<const char*>(&entry), 4);
    }
    ASSERT_EQ(setBytes(settings, "Toolbar", REG_BINARY, toolbar), ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(settings), ERROR_SUCCESS);
    registry.restart();

    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kSettings, 0, KEY_READ, &settings), ERROR_SUCCESS);
    // 81 bytes into 80: more data, the size needed, the buffer untouched.
    char buffer[80];
    // The filler shows whether the failing call wrote a part of the text before it gave up.
    std::memset(buffer, '#', sizeof buffer);
    DWORD size = sizeof buffer, type = 0;
    EXPECT_EQ(RegQueryValueExA(settings, "FaxPrinter", nullptr, &type,
                               reinterpret_cast<BYTE*>(buffer), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 81u);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(80, '#'));
    // The same value through the program's reader: the ERROR_MORE_DATA seen above turns into the
    // default.
    EXPECT_EQ(readRegString(settings, "FaxPrinter", "(None)"), "(None)");
    // A text written with its length and no terminator reads back so.
    size = sizeof buffer;
    ASSERT_EQ(RegQueryValueExA(settings, "OpenFileDirectory", nullptr, nullptr,
                               reinterpret_cast<BYTE*>(buffer), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(std::string(buffer, size), "C:\\SCANS");
    // An empty value is still a value: queryBytes gives "" here, but "<missing>" where there is
    // none.
    EXPECT_EQ(queryBytes(settings, "ScanMode"), "");
    DWORD binaryType = 0;
    EXPECT_EQ(queryBytes(settings, "Toolbar", &binaryType), toolbar);
    EXPECT_EQ(binaryType, REG_BINARY);
    RegCloseKey(settings);
}

TEST_F(Values, ShellNewEntryComesAndGoes) {
    HKEY shellNew = createKey(HKEY_CLASSES_ROOT, ".zwf\\ShellNew");
    // The value carries no data; its presence is the whole message, so an empty value has to be
    // saved too.
    ASSERT_EQ(writeRegString(shellNew, "NullFile", ""), ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(shellNew), ERROR_SUCCESS);
    registry.restart();
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, ".zwf\\ShellNew", 0, KEY_READ, &shellNew),
              ERROR_SUCCESS);
    EXPECT_EQ(queryBytes(shellNew, "NullFile"), "");
    RegCloseKey(shellNew);

    // The key exists by now, so createKey opens it, and the subkey is deleted through its parent's
    // handle.
    HKEY zwf = createKey(HKEY_CLASSES_ROOT, ".zwf");
    ASSERT_EQ(RegDeleteKeyA(zwf, "ShellNew"), ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(zwf), ERROR_SUCCESS);
    registry.restart();
    HKEY h;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, ".zwf\\ShellNew", 0, KEY_READ, &h),
              ERROR_FILE_NOT_FOUND);
    // ".zwf" now has neither values nor subkeys and must still be there after the restart: an
    // empty key is saved as well.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, ".zwf", 0, KEY_READ, &h), ERROR_SUCCESS);
    RegCloseKey(h);
}

TEST_F(Values, FileAssociations) {
    const char* const types[] = {"AWD",  "BMP", "DCX", "DSQ", "GIF",  "JPE",
                                 "JPEG", "JPG", "PCX", "TIF", "TIFF", "ZWF"};
    HKEY choices =
        createKey(HKEY_CURRENT_USER, "Software\\Pellworth\\Quorvane Imaging\\File Associations");
    std::vector<std::pair<std::string, std::string>> stored;
    for (int i = 0; i < 12; ++i) {
        // Indices 0, 3, 6 and 9 get "False": AWD, DSQ, JPEG and TIF. Mixed answers would expose
        // data paired with the wrong name.
        std::string value = i % 3 == 0 ? "False" : "True";
        ASSERT_EQ(writeRegString(choices, types[i], value), ERROR_SUCCESS);
        stored.emplace_back(types[i], value);
    }
    RegCloseKey(choices);
    registry.restart();
    ASSERT_EQ(
        RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Pellworth\\Quorvane Imaging\\File Associations",
                      0, KEY_READ, &choices),
        ERROR_SUCCESS);
    // The order is compared too. These names are already alphabetical; the gamma curves test is
    // the one that tells creation order from sorted order.
    EXPECT_EQ(enumValues(choices, 64), stored);
    char name[64];
    DWORD nameSize = sizeof name;
    // Twelve values have the indices 0 to 11, so 12 is the first one past the end.
    EXPECT_EQ(RegEnumValueA(choices, 12, name, &nameSize, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    RegCloseKey(choices);

    // The default value of an extension key, created with it.
    ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, ".GIF", REG_SZ, "QV5.GIF.Image", 13), ERROR_SUCCESS);
    char text[80];
    LONG size = sizeof text;
    ASSERT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, ".gif", text, &size), ERROR_SUCCESS);
    EXPECT_STREQ(text, "QV5.GIF.Image");
    EXPECT_EQ(size, 14);
    // Too small for the 14 bytes needed; the call replaces 5 with the size a second try would have
    // to offer.
    size = 5;
    EXPECT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, ".GIF", text, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 14);
    // A key without a default value reads as "".
    RegCloseKey(createKey(HKEY_CLASSES_ROOT, "QV5.GIF.Image"));
    size = sizeof text;
    ASSERT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, "QV5.GIF.Image", text, &size), ERROR_SUCCESS);
    EXPECT_STREQ(text, "");
    // The one byte is the terminator of the empty text. A missing key, as in the next query, is an
    // error instead.
    EXPECT_EQ(size, 1);
    EXPECT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, ".PCX", text, &size), ERROR_FILE_NOT_FOUND);
    // This call takes text alone; another type is refused.
    EXPECT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, ".GIF", REG_BINARY, "x", 1), ERROR_INVALID_PARAMETER);

    // Releasing TIFF takes its default value only.
    ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, ".TIFF", REG_SZ, "QV5.TIF.Image", 0), ERROR_SUCCESS);
    HKEY tiff = createKey(HKEY_CLASSES_ROOT, ".TIFF");
    ASSERT_EQ(writeRegString(tiff, "Content Type", "image/tiff"), ERROR_SUCCESS);
    // A null name and "" both mean the default value, which is why the second delete finds nothing
    // left.
    EXPECT_EQ(RegDeleteValueA(tiff, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(tiff, ""), ERROR_FILE_NOT_FOUND);
    RegCloseKey(tiff);
    registry.restart();
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, ".tiff", 0, KEY_READ, &tiff), ERROR_SUCCESS);
    // After the restart the default value is still gone, while the named value and the key itself
    // remain.
    EXPECT_EQ(queryBytes(tiff, nullptr), "<missing>");
    EXPECT_EQ(queryBytes(tiff, "Content Type"), "image/tiff");
    RegCloseKey(tiff);
}

TEST_F(Values, GammaCurvesEnumerateInCreationOrder) {
    HKEY curves =
        createKey(HKEY_CURRENT_USER, "Software\\Pellworth\\Quorvane Imaging\\Gamma Curves");
    ASSERT_EQ(writeRegString(curves, "Soft", "64,80,128,168,192,208"), ERROR_SUCCESS);
    ASSERT_EQ(writeRegString(curves, "Dark2", "64,48,128,88,192,176"), ERROR_SUCCESS);
    // Setting one again keeps its place and the case it was created with.
    ASSERT_EQ(writeRegString(curves, "SOFT", "70,90,130,150,190,210"), ERROR_SUCCESS);
    // "Soft" comes before "Dark2", which sorting by name would reverse. The rewrite as "SOFT"
    // changed the data and neither the position nor the spelling.
    EXPECT_EQ(enumValues(curves, 80),
              (std::vector<std::pair<std::string, std::string>>{
                  {"Soft", "70,90,130,150,190,210"}, {"Dark2", "64,48,128,88,192,176"}}));

    const std::string longName(80, 'L');  // 81 characters with its terminator
    ASSERT_EQ(writeRegString(curves, longName.c_str(), "1"), ERROR_SUCCESS);
    char name[80];
    BYTE data[80];
    DWORD nameSize = sizeof name, dataSize = sizeof data;
    std::memset(name, '#', sizeof name);
    // Index 2 is the long name, after "Soft" at 0 and "Dark2" at 1. The name needs 81 bytes and
    // the buffer has 80, so the call fails and leaves the buffer alone.
    EXPECT_EQ(RegEnumValueA(curves, 2, name, &nameSize, nullptr, nullptr, data, &dataSize),
              ERROR_MORE_DATA);
    EXPECT_EQ(name[0], '#');
    // Removed so that index 2 becomes free again, first for the end-of-list check and then for
    // "Wide".
    ASSERT_EQ(RegDeleteValueA(curves, longName.c_str()), ERROR_SUCCESS);
    // Set again because the failed call may have changed it.
    nameSize = sizeof name;
    EXPECT_EQ(RegEnumValueA(curves, 2, name, &nameSize, nullptr, nullptr, data, &dataSize),
              ERROR_NO_MORE_ITEMS);
    // Data that do not fit: more data, with the size needed.
    ASSERT_EQ(writeRegString(curves, "Wide", std::string(100, '9')), ERROR_SUCCESS);
    nameSize = sizeof name;
    dataSize = sizeof data;
    EXPECT_EQ(RegEnumValueA(curves, 2, name, &nameSize, nullptr, nullptr, data, &dataSize),
              ERROR_MORE_DATA);
    // Here the name fits and the data do not: 100 bytes against a buffer of 80.
    EXPECT_EQ(dataSize, 100u);
    ASSERT_EQ(RegDeleteValueA(curves, "wide"), ERROR_SUCCESS);

    // Deleting under another case.
    ASSERT_EQ(RegDeleteValueA(curves, "soft"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(curves, "soft"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(curves);
    registry.restart();
    ASSERT_EQ(
        RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Pellworth\\Quorvane Imaging\\Gamma Curves", 0,
                      KEY_READ, &curves),
        ERROR_SUCCESS);
    // "Dark2" has moved up to index 0: deleting leaves no gap, and the deleted curve does not
    // return after a restart.
    EXPECT_EQ(
        enumValues(curves, 80),
        (std::vector<std::pair<std::string, std::string>>{{"Dark2", "64,48,128,88,192,176"}}));
    RegCloseKey(curves);
}

TEST_F(Values, QueriesAnswerSizesAndRefuseBadArguments) {
    HKEY key = createKey(HKEY_CURRENT_USER, "Q");
    // The length is given because the literal contains a NUL: the stored value is 5 bytes,
    // terminator included.
    ASSERT_EQ(setBytes(key, nullptr, REG_SZ, std::string("dflt\0", 5)), ERROR_SUCCESS);
    ASSERT_EQ(setBytes(key, "n", REG_DWORD, std::string("\x2a\0\0\0", 4)), ERROR_SUCCESS);
    DWORD type = 0, size = 0, reserved = 0;
    // A null buffer with a size asks for the size alone and succeeds. The empty name finds the
    // value that was stored under a null one.
    EXPECT_EQ(RegQueryValueExA(key, "", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(type, REG_SZ);
    // With neither buffer nor size the call still tells whether the value exists and of what type
    // it is; "N" finds "n".
    EXPECT_EQ(RegQueryValueExA(key, "N", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    DWORD number = 0;
    size = sizeof number;
    EXPECT_EQ(RegQueryValueExA(key, "n", nullptr, nullptr, reinterpret_cast<BYTE*>(&number), &size),
              ERROR_SUCCESS);
    // The bytes 2a 00 00 00 read as a little-endian number are 0x2a, which is 42.
    EXPECT_EQ(number, 42u);
    // The reserved argument must be null; a pointer to a zero is refused as well.
    EXPECT_EQ(RegQueryValueExA(key, "n", &reserved, nullptr, nullptr, &size),
              ERROR_INVALID_PARAMETER);
    // A buffer without a size is refused, since the call could not know how much it may write.
    EXPECT_EQ(
        RegQueryValueExA(key, "n", nullptr, nullptr, reinterpret_cast<BYTE*>(&number), nullptr),
        ERROR_INVALID_PARAMETER);
    // The default value as text: up to its first NUL.
    char text[8];
    LONG textSize = sizeof text;
    ASSERT_EQ(RegQueryValueA(key, nullptr, text, &textSize), ERROR_SUCCESS);
    EXPECT_STREQ(text, "dflt");
    // Four letters and the terminator. The stored NUL ends the text and is not counted a second
    // time.
    EXPECT_EQ(textSize, 5);

    const std::string big(300, 'b');
    ASSERT_EQ(setBytes(key, "a much longer name", REG_BINARY, big), ERROR_SUCCESS);
    // Creates "Sub" and "Deeper" in one call. Direct children alone are counted below: "Sub" and
    // "Subkey" make 2, and the longest name has 6 characters.
    RegCloseKey(createKey(key, "Sub\\Deeper"));
    RegCloseKey(createKey(key, "Subkey"));
    // maxClass starts at 9, and keyClass at "x", so that the zero and the empty text expected
    // later must come from the call.
    DWORD subKeys = 0, maxSubKey = 0, maxClass = 9, values = 0, maxName = 0, maxData = 0;
    char keyClass[4] = "x";
    DWORD classSize = sizeof keyClass;
    ASSERT_EQ(RegQueryInfoKeyA(key, keyClass, &classSize, nullptr, &subKeys, &maxSubKey, &maxClass,
                               &values, &maxName, &maxData, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 2u);
    EXPECT_EQ(maxSubKey, 6u);
    EXPECT_EQ(maxClass, 0u);
    // The default value counts too, next to "n" and the long name. That name has 18 characters, as
    // the maximum leaves out the terminator.
    EXPECT_EQ(values, 3u);
    EXPECT_EQ(maxName, 18u);
    EXPECT_EQ(maxData, 300u);
    EXPECT_STREQ(keyClass, "");
    RegCloseKey(key);
}
