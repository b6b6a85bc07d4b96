// Modules loaded as data files: the container qvres wrote from the satellite
// module answers its strings and resources and runs nothing; unsound
// containers are refused whole.
#include <gtest/gtest.h>
#include <win/error.h>
#include <win/module.h>
#include <win/resource.h>
#include <win/strings.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "rescontainer.h"
#include "resources_internal.h"
#include "scratch.h"

namespace {

using namespace win;

// Checks data-file modules from both ends. Some tests load the satellite file that lies beside the
// test program and compare its strings and resources with the same tables in a code module. Others
// build containers in memory, damage one field at a time and expect the loader to refuse them.
// This function finds the folder of the running program, so the result does not depend on the
// working directory.
std::string testFolder() {
    return std::filesystem::canonical("/proc/self/exe").parent_path().string();
}

// The buffer has one byte more than LoadStringA is told about; if that byte changes, the call
// wrote past its limit. The returned count leaves out the terminator, and a missing string gives 0
// and so "".
std::string stringOf(HMODULE m, UINT id, int size = 256) {
    std::vector<char> buffer(static_cast<size_t>(size) + 1, '#');
    int n = LoadStringA(m, id, buffer.data(), size);
    EXPECT_EQ(buffer[static_cast<size_t>(size)], '#');
    return std::string(buffer.data(), static_cast<size_t>(n));
}

TEST(DataFile, TheSatelliteTableAnswersAsData) {
    HMODULE m = LoadLibraryExA("QV_GERM.DLL", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(m) << GetLastError();
    EXPECT_EQ(stringOf(m, 201), "&Abbrechen");
    EXPECT_EQ(stringOf(m, 200), "Reserved");
    EXPECT_EQ(stringOf(m, 0), "Deutsch");
    // Room for 4 means three characters and the terminator.
    EXPECT_EQ(stringOf(m, 201, 4), "&Ab");
    SetLastError(0);
    EXPECT_EQ(stringOf(m, 202), "");
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);

    HRSRC found = FindResourceA(m, MAKEINTRESOURCEA(2001), RT_RCDATA);
    ASSERT_TRUE(found);
    HGLOBAL data = LoadResource(m, found);
    // The comparison reads up to a zero byte, so the stored text has to include its terminator.
    EXPECT_STREQ(static_cast<const char*>(LockResource(data)),
                 "Datei kann nicht ge\xF6"
                 "ffnet werden");
    // The table spells the type in capitals; names are matched ignoring case.
    HRSRC library = FindResourceA(m, MAKEINTRESOURCEA(1), "typelib");
    ASSERT_TRUE(library);
    // The data has a zero in the middle, so its length must come from SizeofResource and not from
    // a string function.
    EXPECT_EQ(SizeofResource(m, library), 7u);
    EXPECT_EQ(std::memcmp(LockResource(LoadResource(m, library)), "MSFT", 4), 0);
    // No resource of this type exists, which is a different error from an unknown name within a
    // known type.
    EXPECT_FALSE(FindResourceA(m, MAKEINTRESOURCEA(2001), RT_DIALOG));
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);

    SetLastError(0);
    // A data module has no code to call, so lookups by name and by ordinal both fail.
    EXPECT_EQ(GetProcAddress(m, "DllMain"), nullptr);
    EXPECT_EQ(GetProcAddress(m, MAKEINTRESOURCEA(1)), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);

    ASSERT_TRUE(FreeLibrary(m));
    // The first call ended the module, so its handle is no longer valid. The lines below check
    // that strings, resources and the resource handle found earlier are refused as well.
    EXPECT_FALSE(FreeLibrary(m));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(LoadStringA(m, 201, nullptr, 0), 0);
    char buffer[16];
    EXPECT_EQ(LoadStringA(m, 201, buffer, sizeof buffer), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(LoadResource(nullptr, found));
    EXPECT_FALSE(FindResourceA(m, MAKEINTRESOURCEA(2001), RT_RCDATA));
}

TEST(DataFile, HoldsWhatTheModuleCompilesIn) {
    HMODULE code = LoadLibraryA("QVSATELLITE.DLL");
    // The same tables compiled into a library, loaded as code, serve as the reference.
    ASSERT_TRUE(code);
    std::string path = kerneltest::backslashed(testFolder() + "/qv_germ.dll");
    HMODULE data = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(data);
    EXPECT_NE(data, code);
    // 4000 is in neither table, so both sides must give an empty string.
    for (UINT id : {0u, 200u, 201u, 3025u, 4000u})
        EXPECT_EQ(stringOf(data, id), stringOf(code, id));
    HRSRC a = FindResourceA(code, MAKEINTRESOURCEA(1), "TYPELIB");
    HRSRC b = FindResourceA(data, MAKEINTRESOURCEA(1), "TYPELIB");
    ASSERT_TRUE(a && b);
    // Must hold before the comparison below, which reads that many bytes from both blocks.
    ASSERT_EQ(SizeofResource(code, a), SizeofResource(data, b));
    EXPECT_EQ(std::memcmp(LockResource(LoadResource(code, a)), LockResource(LoadResource(data, b)),
                          SizeofResource(code, a)),
              0);
    // Each load is a module of its own.
    HMODULE again = LoadLibraryExA("QV_GERM.DLL", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    EXPECT_TRUE(again);
    // Data modules are not shared by name, so every load needs its own FreeLibrary.
    EXPECT_NE(again, data);
    EXPECT_TRUE(FreeLibrary(again));
    EXPECT_TRUE(FreeLibrary(data));
    EXPECT_TRUE(FreeLibrary(code));
}

TEST(DataFile, CodeAndMissingFilesAreRefused) {
    std::string library = testFolder() + "/libqvsatellite.so";
    SetLastError(0);
    // The file exists but is a program library and no container, hence a format error; a missing
    // file or a folder counts as not found.
    EXPECT_FALSE(LoadLibraryExA(library.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    EXPECT_EQ(GetLastError(), ERROR_BAD_FORMAT);
    EXPECT_FALSE(LoadLibraryExA("QV_NONE.DLL", nullptr, LOAD_LIBRARY_AS_DATAFILE));
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_FALSE(LoadLibraryExA(testFolder().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    // The second parameter is reserved and has to be null.
    EXPECT_FALSE(LoadLibraryExA("QV_GERM.DLL", HANDLE(5), LOAD_LIBRARY_AS_DATAFILE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(DataFile, WithoutTheFlagItIsLoadLibrary) {
    HMODULE m = LoadLibraryExA("QVTESTMODULE.DLL", nullptr, 0);
    ASSERT_TRUE(m);
    auto answer = reinterpret_cast<int (*)()>(GetProcAddress(m, "qvTestAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    // Loading a code module again returns the same handle and adds a reference, which is why two
    // FreeLibrary calls follow.
    EXPECT_EQ(m, LoadLibraryA("QVTESTMODULE.DLL"));
    EXPECT_TRUE(FreeLibrary(m));
    EXPECT_TRUE(FreeLibrary(m));
}

// A sound container: two strings and two named resources.
std::string goodContainer() {
    // An item is a type, an id and the data; type and id each hold a number or, with number 0, a
    // name. The tests below address the entries by position, so the order matters: two strings,
    // then the named type, then the named id.
    std::vector<detail::ContainerItem> items = {
        {{RT_STRING.value, {}}, {200, {}}, "Reserved"},
        {{RT_STRING.value, {}}, {201, {}}, "&Abbrechen"},
        {{0, "TYPELIB"}, {1, {}}, "library"},
        {{RT_BITMAP.value, {}}, {0, "LOGO"}, "BM"},
    };
    return detail::writeContainer(items);
}

// Writes the value lowest byte first over four existing bytes; it does not grow the string, so at
// + 4 must not exceed its size.
void putU32(std::string& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
}
uint32_t getU32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    // The step through unsigned char stops a byte such as 0xF0 from spreading its sign into the
    // higher bits.
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return v;
}
// Offset of field f (0 type, 1 id, 2 offset, 3 size) of entry e.
size_t field(size_t e, size_t f) {
    // The header takes 12 bytes, with the version at 4 and the count at 8; each entry has four
    // 4-byte fields. The size of entry 1 is at 12 + 16 + 12 = 40.
    return 12 + 16 * e + 4 * f;
}

HMODULE open(const std::string& bytes) {
    return detail::openDataModule(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

TEST(Container, WrittenAndReadBack) {
    std::string bytes = goodContainer();
    std::vector<detail::ContainerEntry> entries;
    ASSERT_TRUE(detail::readContainer(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                      &entries));
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[2].type.text, "TYPELIB");
    EXPECT_EQ(entries[3].id.text, "LOGO");
    // Offsets count from the start of the container, so they index the bytes directly.
    EXPECT_EQ(bytes.substr(entries[1].offset, entries[1].size), "&Abbrechen");

    HMODULE m = open(bytes);
    ASSERT_TRUE(m);
    EXPECT_EQ(stringOf(m, 201), "&Abbrechen");
    HRSRC logo = FindResourceA(m, "logo", RT_BITMAP);
    ASSERT_TRUE(logo);
    // Just the two bytes of "BM"; no terminator is added to the data.
    EXPECT_EQ(SizeofResource(m, logo), 2u);
    EXPECT_TRUE(FreeLibrary(m));

    // Nothing at all is a container too.
    HMODULE empty = open(detail::writeContainer({}));
    ASSERT_TRUE(empty);
    EXPECT_EQ(stringOf(empty, 201), "");
    EXPECT_TRUE(FreeLibrary(empty));
}

TEST(Container, WriterRefusesWhatCannotBeRead) {
    using Items = std::vector<detail::ContainerItem>;
    // The refused sets are the same type and id twice, two names that differ only in case, a name
    // of 256 characters, a name with a zero byte inside, and type number 0.
    const Items repeated = {{{6, {}}, {5, {}}, "a"}, {{6, {}}, {5, {}}, "b"}};
    const Items sameName = {{{0, "TYPELIB"}, {1, {}}, "a"}, {{0, "typelib"}, {1, {}}, "b"}};
    const std::string longName(256, 'n');
    const Items tooLong = {{{10, {}}, {0, longName}, "a"}};
    // The explicit length keeps the zero byte and the b; a plain literal would end at the a.
    const Items embedded = {{{10, {}}, {0, std::string_view("a\0b", 3)}, "a"}};
    const Items typeZero = {{{0, {}}, {1, {}}, "a"}};
    for (const Items* items : {&repeated, &sameName, &tooLong, &embedded, &typeZero}) {
        // An empty result means refusal. It cannot be mistaken for a container without items,
        // which still has its header and opens.
        EXPECT_EQ(detail::writeContainer(*items), "");
    }
}

TEST(Container, UnsoundContainersAreRefusedWhole) {
    const std::string good = goodContainer();
    const uint32_t count = getU32(good, 8);
    using Edit = void (*)(std::string&);
    // Each edit spoils a fresh copy of the sound container. The size 0xFFFFFFF0 is chosen to wrap:
    // added to the offset in 32 bits it gives a smaller number, so a check on the plain sum would
    // pass. In a type or id field the top bit marks a name and the lower 31 bits are its offset,
    // which is why the name cases combine 0x80000000 with a position.
    const struct {
        const char* what;
        Edit edit;
    } cases[] = {
        {"magic", [](std::string& b) { b[0] = 'X'; }},
        {"version", [](std::string& b) { putU32(b, 4, 2); }},
        {"short header", [](std::string& b) { b.resize(11); }},
        {"count past the file", [](std::string& b) { putU32(b, 8, 0xFFFFFFFF); }},
        {"count one more", [](std::string& b) { putU32(b, 8, getU32(b, 8) + 1); }},
        {"entry past its end", [](std::string& b) { putU32(b, field(1, 3), 0xFFFFFFF0); }},
        {"entry ending one byte late",
         [](std::string& b) {
             // The size that ends exactly at the end of the file, plus one.
             putU32(b, field(3, 3), static_cast<uint32_t>(b.size()) - getU32(b, field(3, 2)) + 1);
         }},
        {"offset past the file", [](std::string& b) { putU32(b, field(0, 2), 0x7FFFFFFF); }},
        {"data inside the entry table", [](std::string& b) { putU32(b, field(0, 2), 12); }},
        {"overlapping entries",
         [](std::string& b) { putU32(b, field(1, 2), getU32(b, field(0, 2)) + 1); }},
        {"same type and id", [](std::string& b) { putU32(b, field(1, 1), 200); }},
        {"number above 16 bits", [](std::string& b) { putU32(b, field(0, 1), 0x10000); }},
        {"type 0", [](std::string& b) { putU32(b, field(0, 0), 0); }},
        {"name past the file",
         [](std::string& b) { putU32(b, field(2, 0), 0x80000000u | 0x7FFFFFF); }},
        {"name in the entry table",
         [](std::string& b) { putU32(b, field(2, 0), 0x80000000u | 12); }},
        {"unterminated name",
         [](std::string& b) {
             b.resize(getU32(b, field(3, 2)));  // cut before the data
             size_t name = getU32(b, field(3, 1)) & 0x7FFFFFFF;
             b.resize(name + 4);  // "LOGO" without its terminator
             // The data was cut off above, so each entry becomes empty and, on the next line,
             // starts at the new end. That leaves the missing terminator as the reason for
             // refusal.
             for (size_t e = 0; e < 4; ++e) putU32(b, field(e, 3), 0);
             for (size_t e = 0; e < 4; ++e) putU32(b, field(e, 2), static_cast<uint32_t>(b.size()));
         }},
    };
    // The edits reach up to entry 3, so at least four entries must exist.
    ASSERT_GE(count, 4u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = good;
        c.edit(bytes);
        SetLastError(0);
        EXPECT_FALSE(open(bytes));
        EXPECT_EQ(GetLastError(), ERROR_BAD_FORMAT);
    }
    // Through a file, as a satellite arrives.
    std::string bad = good;
    // One entry more than the table holds.
    putU32(bad, 8, count + 1);
    std::string path = kerneltest::inScratch("BAD.DLL");
    kerneltest::writeFile(path, bad);
    SetLastError(0);
    EXPECT_FALSE(LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    EXPECT_EQ(GetLastError(), ERROR_BAD_FORMAT);
    // The same path with sound bytes now loads, so the refusal came from the content and was not
    // remembered for the name.
    kerneltest::writeFile(path, good);
    HMODULE m = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    EXPECT_TRUE(m);
    EXPECT_TRUE(FreeLibrary(m));
}

}  // namespace
