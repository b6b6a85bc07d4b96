// Resource tables of modules: finding by number and name, the bytes and
// their size, the fallback from a missing string to a data resource, and
// handles that are forged, of another module, or stale after an unload.
#include <gtest/gtest.h>
#include <win/error.h>
#include <win/memory.h>
#include <win/module.h>
#include <win/resource.h>
#include <win/strings.h>

#include <cstring>
#include <string>

namespace {

using namespace win;

// The tests define a string table and a resource table for their own module, then look entries up
// through the module handle and compare addresses, sizes and error codes. A lookup runs in steps:
// FindResourceA gives a resource handle, LoadResource turns it into a data handle, and
// LockResource turns that into a pointer. Other tests feed these calls forged handles, and handles
// found in a library that is then unloaded.
const StringResource kStrings[] = {{2000, "Present"}};
// Nothing refers to this object again: defining it is enough for LoadStringA to find its strings
// through ThisModule(). The resource table below works the same way.
const StringTable kStringTable(kStrings);

const unsigned char kTypeLibrary[] = {'M', 'S', 'F', 'T', 2, 0, 1};
const unsigned char kPicture[] = {0x42, 0x4D, 0, 0};
// Types and names can each be a number or a text. An entry given as a text states no size, and its
// size counts the terminator; byte arrays pass theirs.
const ResourceEntry kResources[] = {
    {RT_RCDATA, 2001, "Cannot open"},
    {"TYPELIB", 1, kTypeLibrary, sizeof kTypeLibrary},
    {RT_BITMAP, "LOGO", kPicture, sizeof kPicture},
    {RT_RCDATA, MAKEINTRESOURCEA(2002), "Second"},
};
const ResourceTable kResourceTable(kResources);

// The text of a resource string as the viewer reads it: the string table,
// else a data resource of the same id.
std::string resourceString(HMODULE module, UINT id) {
    char buffer[256];
    // The result is the number of characters copied, so 0 stands for a missing string, and an
    // empty one takes the fallback too.
    if (LoadStringA(module, id, buffer, sizeof buffer) > 0) return buffer;
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), RT_RCDATA);
    if (!found) return {};
    HGLOBAL data = LoadResource(module, found);
    const char* text = data ? static_cast<const char*>(LockResource(data)) : nullptr;
    // Reads up to a zero, so this works for data stored with its terminator, as the text entries
    // above are.
    return text != nullptr ? std::string(text) : std::string();
}

// 2000 is in the string table, 2001 and 2002 just among the data resources, and 2003 in neither,
// which gives an empty text.
TEST(Resources, AMissingStringFallsBackToTheDataResourceOfItsId) {
    HMODULE self = ThisModule();
    EXPECT_EQ(resourceString(self, 2000), "Present");
    EXPECT_EQ(resourceString(self, 2001), "Cannot open");
    EXPECT_EQ(resourceString(self, 2002), "Second");
    EXPECT_EQ(resourceString(self, 2003), "");
    HRSRC found = FindResourceA(self, MAKEINTRESOURCEA(2001), RT_RCDATA);
    ASSERT_TRUE(found);
    EXPECT_EQ(SizeofResource(self, found), 12u);  // "Cannot open" and its terminator
}

TEST(Resources, ByNumberOrByNameInAnyLetterCase) {
    HMODULE self = ThisModule();
    const struct {
        LPCSTR name;
        LPCSTR type;
        const void* bytes;
        DWORD size;
    } cases[] = {
        {MAKEINTRESOURCEA(1), "TYPELIB", kTypeLibrary, sizeof kTypeLibrary},
        {MAKEINTRESOURCEA(1), "TypeLib", kTypeLibrary, sizeof kTypeLibrary},
        {"logo", RT_BITMAP, kPicture, sizeof kPicture},
        {"LOGO", MAKEINTRESOURCEA(2), kPicture, sizeof kPicture},
    };
    for (const auto& c : cases) {
        HRSRC found = FindResourceA(self, c.name, c.type);
        ASSERT_TRUE(found);
        HGLOBAL data = LoadResource(self, found);
        ASSERT_TRUE(data);
        // Compares addresses, not contents: the pointer leads to the table's own array, not to a
        // copy.
        EXPECT_EQ(LockResource(data), c.bytes);
        EXPECT_EQ(SizeofResource(self, found), c.size);
        // FreeResource answers false for success, so the forged handles further down expect true.
        EXPECT_FALSE(FreeResource(data));
        // The same handle every time.
        EXPECT_EQ(FindResourceA(self, c.name, c.type), found);
    }
}

// The code tells which part of the lookup failed. 2003 is an unknown name within a known type,
// while no entry at all has the type RT_DIALOG. "LOGOS" shows that a name must match in full, and
// a null module is refused here, not taken as the calling one.
TEST(Resources, WhatIsNotThere) {
    HMODULE self = ThisModule();
    SetLastError(0);
    EXPECT_FALSE(FindResourceA(self, MAKEINTRESOURCEA(2003), RT_RCDATA));
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_FALSE(FindResourceA(self, MAKEINTRESOURCEA(2001), RT_DIALOG));
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
    EXPECT_FALSE(FindResourceA(self, "LOGOS", RT_BITMAP));
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_FALSE(FindResourceA(HMODULE(0x12345678), MAKEINTRESOURCEA(2001), RT_RCDATA));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(FindResourceA(nullptr, MAKEINTRESOURCEA(2001), RT_RCDATA));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Resources, ForgedHandlesAreRefused) {
    HMODULE self = ThisModule();
    HRSRC found = FindResourceA(self, MAKEINTRESOURCEA(2001), RT_RCDATA);
    ASSERT_TRUE(found);
    // A live handle, so its refusal below comes from its kind and not from being unknown.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, 16);
    const HRSRC forged[] = {
        HRSRC(0x12345678),
        HRSRC(found.value ^ (1u << 16)),  // another generation of its slot
        HRSRC(found.value + 1000),        // a slot never issued
        HRSRC(memory.value),              // a handle of another kind
        HRSRC(self.value),
    };
    for (HRSRC h : forged) {
        SetLastError(0);
        EXPECT_FALSE(LoadResource(self, h));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_EQ(SizeofResource(self, h), 0u);
        EXPECT_EQ(LockResource(HGLOBAL(h.value)), nullptr);
        EXPECT_TRUE(FreeResource(HGLOBAL(h.value)));
    }
    // Still refused after the loop, so the block is released through GlobalFree.
    EXPECT_EQ(LockResource(memory), nullptr);
    GlobalFree(memory);
}

TEST(Resources, HandlesBelongToTheirModuleAndGoStaleWithIt) {
    HMODULE other = LoadLibraryA("QVSATELLITE.DLL");
    ASSERT_TRUE(other);
    // Both modules have a resource 2001, so the handle must carry its module as well as the id.
    HRSRC theirs = FindResourceA(other, MAKEINTRESOURCEA(2001), RT_RCDATA);
    ASSERT_TRUE(theirs);
    HRSRC ours = FindResourceA(ThisModule(), MAKEINTRESOURCEA(2001), RT_RCDATA);
    EXPECT_NE(theirs, ours);
    EXPECT_FALSE(LoadResource(ThisModule(), theirs));
    HGLOBAL data = LoadResource(nullptr, theirs);  // null: the module it was found in
    ASSERT_TRUE(data);
    // The literal is split because a hex escape takes in every hex digit after it, and the two
    // letters f would become part of \xF6.
    EXPECT_STREQ(static_cast<const char*>(LockResource(data)),
                 "Datei kann nicht ge\xF6"
                 "ffnet werden");
    HRSRC library = FindResourceA(other, MAKEINTRESOURCEA(1), "TYPELIB");
    ASSERT_TRUE(library);
    EXPECT_EQ(SizeofResource(other, library), 7u);

    // Unloading must make all three handles from this library stale: the found ones and the loaded
    // data.
    ASSERT_TRUE(FreeLibrary(other));
    EXPECT_FALSE(LoadResource(nullptr, theirs));
    EXPECT_EQ(LockResource(data), nullptr);
    EXPECT_EQ(SizeofResource(nullptr, library), 0u);
    // Ours stay.
    EXPECT_TRUE(LoadResource(ThisModule(), ours));
}

}  // namespace
