// The page manager: handle tables, file records and their tokens, profiles,
// the default palette and the out-of-memory handler.
#include <gtest/gtest.h>
#include <win/gdiobj.h>
#include <win/memory.h>
#include <win/palette.h>
#include <zimage/zimage.h>
#include <zpage/zpage.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "zpentry.h"
#include "zpexcept.h"
#include "zpmanager.h"

namespace {

// Counts the pages deleted.
int g_pagesDeleted = 0;

// The override runs even when the manager deletes the page through a CPage pointer, so
// g_pagesDeleted shows exactly when ownership passed in as a unique_ptr ends.
class CountedPage : public CPage {
public:
    ~CountedPage() override { ++g_pagesDeleted; }
};

class ManagerTest : public ::testing::Test {
protected:
    // The counter is one global for the whole test program, so it restarts at zero here. The fatal
    // ASSERT checks keep a test body from running with a null manager.
    void SetUp() override {
        ASSERT_EQ(ZP_InitInstance(), 0);
        m = ZpManager();
        ASSERT_NE(m, nullptr);
        g_pagesDeleted = 0;
    }
    // Ending the instance must also clear the global manager pointer, which leaves m dangling.
    // Tests may leave pages behind, because the manager deletes them on its way out.
    void TearDown() override {
        EXPECT_EQ(ZP_EndInstance(), 0);
        EXPECT_EQ(ZpManager(), nullptr);
    }

    // The code a call raises, 0 when it raises nothing.
    template <class Call>
    static int32_t raised(Call&& call) {
        // Only CZPageException is turned into a code. Another exception type passes through and
        // fails the test by itself.
        try {
            call();
        } catch (const CZPageException& e) {
            EXPECT_EQ(e.module, 0);
            return e.code;
        }
        return 0;
    }

    CPageManager* m = nullptr;
};

TEST_F(ManagerTest, PageHandlesAreNeverReused) {
    EXPECT_EQ(m->AddPage(std::make_unique<CountedPage>()), 1);
    EXPECT_EQ(m->AddPage(std::make_unique<CountedPage>()), 2);
    // The export takes a handle, not an index. Handle 1 is gone for good afterwards, so the next
    // page gets 3 although only one page is left.
    EXPECT_EQ(ZP_DeletePage(1), 0);
    EXPECT_EQ(g_pagesDeleted, 1);
    EXPECT_EQ(m->AddPage(std::make_unique<CountedPage>()), 3);
    ASSERT_EQ(m->PageCount(), 2);
    // Later entries moved up.
    EXPECT_EQ(m->PageAt(0).Handle(), 2);
    EXPECT_EQ(m->PageAt(1).Handle(), 3);
    // Indexes count from 0 and shift on removal, handles count from 1 and stay: handle 3 now sits
    // at index 1.
    EXPECT_EQ(m->IndexOfPage(3), 1);
}

TEST_F(ManagerTest, UnknownPagesAndIndexesRaiseBadValue) {
    m->AddPage(std::make_unique<CountedPage>());
    // This page is never added, so the manager has no entry for its address and must refuse to
    // remove it.
    CountedPage stranger;
    EXPECT_EQ(raised([&] { m->PageFromHandle(2); }), kZpBadValue);
    EXPECT_EQ(raised([&] { m->PageFromHandle(0); }), kZpBadValue);
    EXPECT_EQ(raised([&] { m->PageAt(1); }), kZpBadValue);
    EXPECT_EQ(raised([&] { m->PageAt(-1); }), kZpBadValue);
    EXPECT_EQ(raised([&] { m->RemovePage(2); }), kZpBadValue);
    EXPECT_EQ(raised([&] { m->RemovePageObject(&stranger); }), kZpBadValue);
    // ReplacePage takes an index. With one page, index 1 is already one past the end, although
    // handle 1 exists.
    EXPECT_EQ(raised([&] { m->ReplacePage(1, std::make_unique<CountedPage>()); }), kZpBadValue);
    EXPECT_EQ(m->PageCount(), 1);
    // The export: 0 is a bad argument, an unknown handle a bad value.
    EXPECT_EQ(ZP_DeletePage(0), 4);
    EXPECT_EQ(ZP_DeletePage(2), 5);
    // The odd starting value proves that the call writes the module, since 0 would otherwise look
    // the same as untouched.
    int32_t module = -7;
    EXPECT_EQ(ZP_GetLastError(&module), 5);
    EXPECT_EQ(module, 0);
}

TEST_F(ManagerTest, ReplacedPageKeepsTheHandleAndTheOldOneIsGone) {
    m->AddPage(std::make_unique<CountedPage>());
    m->AddPage(std::make_unique<CountedPage>());
    auto result = std::make_unique<CountedPage>();
    // The raw pointer has to be taken before the move, which leaves result null.
    CPage* named = result.get();
    // Index 1 is the second page, whose handle 2 passes to the new object. The old object is
    // deleted during the call, not at teardown.
    m->ReplacePage(1, std::move(result));
    EXPECT_EQ(g_pagesDeleted, 1);
    EXPECT_EQ(&m->PageFromHandle(2), named);
    EXPECT_EQ(named->Handle(), 2);
    // Removal by object deletes it too, so named must not be used after this line.
    m->RemovePageObject(named);
    EXPECT_EQ(g_pagesDeleted, 2);
    // The answer 3 shows that the replacement used up no new handle and that removing handle 2 did
    // not free it.
    EXPECT_EQ(m->AddPage(std::make_unique<CountedPage>()), 3);
}

// Runs without the fixture because the count can only be read once the manager has ended.
TEST(ManagerLifetime, TeardownDeletesEveryPage) {
    ASSERT_EQ(ZP_InitInstance(), 0);
    g_pagesDeleted = 0;
    for (int i = 0; i < 3; ++i) ZpManager()->AddPage(std::make_unique<CountedPage>());
    EXPECT_EQ(ZP_EndInstance(), 0);
    EXPECT_EQ(g_pagesDeleted, 3);
}

// A file record over a temporary stream.
std::unique_ptr<CFileDoc> fileRecord(FILE* stream, int32_t document, int32_t fileType) {
    // The record carries the stream only inside its token. The tests keep the FILE pointer and
    // close it themselves after removing the record.
    auto record = std::make_unique<CFileDoc>();
    record->document = document;
    record->token = MakeFileToken(stream);
    record->fileType = fileType;
    return record;
}

TEST_F(ManagerTest, FileHandlesNameTheirRecords) {
    FILE* a = tmpfile();
    FILE* b = tmpfile();
    ASSERT_TRUE(a && b);
    // Document numbers 11 and 12 differ from handles 1 and 2, so a mix-up of the two shows up at
    // once.
    EXPECT_EQ(m->AddFile(fileRecord(a, 11, 7)), 1);
    EXPECT_EQ(m->AddFile(fileRecord(b, 12, 0)), 2);
    EXPECT_EQ(m->DocumentOf(2), 12);
    EXPECT_EQ(m->FileTypeOf(1), 7);
    EXPECT_EQ(m->TokenOf(1).stream, a);
    // File type 0 is a real answer here, which is why an unknown document has to raise instead of
    // returning 0.
    EXPECT_EQ(m->FileTypeOfDocument(12), 0);
    // Zero, one past the last handle, and a negative value.
    for (int32_t bad : {0, 3, -1}) {
        EXPECT_EQ(raised([&] { m->CheckFileHandle(bad); }), kZpBadFile) << bad;
        EXPECT_EQ(raised([&] { m->DocumentOf(bad); }), kZpBadFile) << bad;
    }
    EXPECT_EQ(raised([&] { m->FileTypeOfDocument(13); }), kZpBadFile);

    // The getters answer from the record, and keep a failure as the last error.
    EXPECT_EQ(ZP_GetZFileDocHandle(1), 11);
    ZF_TOKEN_S token{};
    EXPECT_EQ(ZP_GetFileToken(2, &token), 0);
    // Comparing the whole struct covers the callbacks and words as well as the stream.
    EXPECT_EQ(memcmp(&token, &m->TokenOf(2), sizeof token), 0);
    // This getter returns the document itself, so failure can only be told by 0 and the code must
    // be fetched from the last error. ZP_GetFileToken returns its code directly.
    EXPECT_EQ(ZP_GetZFileDocHandle(5), 0);
    int32_t module = -7;
    EXPECT_EQ(ZP_GetLastError(&module), 9);
    EXPECT_EQ(module, 0);
    EXPECT_EQ(ZP_GetFileToken(5, &token), 9);

    m->RemoveFile(1);
    EXPECT_EQ(raised([&] { m->CheckFileHandle(1); }), kZpBadFile);
    EXPECT_EQ(m->DocumentOf(2), 12);
    // The same stream may be registered again under a new record, and it gets handle 3, not the
    // freed 1.
    EXPECT_EQ(m->AddFile(fileRecord(a, 13, 1)), 3);
    m->RemoveFile(3);
    m->RemoveFile(2);
    EXPECT_EQ(m->FileCount(), 0);
    fclose(a);
    fclose(b);
}

TEST(FileToken, CallbacksWorkOnTheStream) {
    FILE* f = tmpfile();
    ASSERT_NE(f, nullptr);
    const ZF_TOKEN_S token = MakeFileToken(f);
    EXPECT_EQ(token.size, int32_t(sizeof(ZF_TOKEN_S)));
    EXPECT_EQ(token.word1, 0);
    EXPECT_EQ(token.word2, 0);
    EXPECT_EQ(token.write(f, "0123456789", 10), 10);
    // Besides setting the position, a seek satisfies the C rule that an update stream needs
    // repositioning between a write and a read.
    EXPECT_EQ(token.seek(f, 3), 3);
    // The length keeps the position.
    EXPECT_EQ(token.length(f), 10);
    char buffer[16] = {};
    EXPECT_EQ(token.read(f, buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "3456");
    // Reading past the end gives what is left.
    EXPECT_EQ(token.read(f, buffer, 16), 3);
    // Before the start positioning fails and the position stays.
    EXPECT_EQ(token.seek(f, 8), 8);
    EXPECT_EQ(token.seek(f, -1), -1);
    EXPECT_EQ(token.read(f, buffer, 1), 1);
    EXPECT_EQ(buffer[0], '8');
    fclose(f);
}

TEST_F(ManagerTest, DefaultProfileIsAPrivateCopy) {
    // The reference is taken once and reads the manager's own profile, so it shows the effect of
    // each later ZP_SetDefaultProfile call.
    const CProfile& own = m->DefaultProfile();
    EXPECT_EQ(own.Kind(), ZP_PROFILE_FILE);
    EXPECT_EQ(own.Data(), nullptr);
    // Releasing an empty default profile changes nothing.
    EXPECT_EQ(ZP_SetDefaultProfile(nullptr), 0);
    EXPECT_EQ(own.Kind(), ZP_PROFILE_FILE);

    uint8_t table[768];
    // The cast wraps at 256, so entry 767 holds 255 and entry 5 holds 5.
    for (int i = 0; i < 768; ++i) table[i] = uint8_t(i);
    ZP_PROFILEBC bc{-20, 30, table};
    ZP_PROFILE_S record{int32_t(sizeof(ZP_PROFILE_S)), ZP_PROFILE_BRIGHTNESS_CONTRAST, &bc,
                        int32_t(sizeof bc) + 8};
    ASSERT_EQ(ZP_SetDefaultProfile(&record), 0);
    // The caller's table and struct change after the call; the manager's copy must keep the old
    // values.
    table[5] = 0xEE;
    bc.contrast = 99;
    ASSERT_EQ(own.Kind(), ZP_PROFILE_BRIGHTNESS_CONTRAST);
    EXPECT_EQ(own.DataSize(), int32_t(sizeof bc) + 8);
    ZP_PROFILEBC copy;
    memcpy(&copy, own.Data(), sizeof copy);
    EXPECT_EQ(copy.contrast, -20);
    EXPECT_EQ(copy.brightness, 30);
    ASSERT_NE(copy.table, nullptr);
    // A different pointer with equal contents proves a deep copy. Checking entry 767 shows that
    // the copy reaches the end of the table.
    EXPECT_NE(copy.table, table);
    EXPECT_EQ(copy.table[5], 5);
    EXPECT_EQ(copy.table[767], uint8_t(767));

    // A second profile releases the first one's table and block (the leak
    // checker sees it otherwise); its path is copied too.
    char path[] = "/profiles/screen.icm";
    ZP_PROFILEFILE file{path, 4};
    record = {int32_t(sizeof(ZP_PROFILE_S)), ZP_PROFILE_FILE, &file, int32_t(sizeof file)};
    ASSERT_EQ(ZP_SetDefaultProfile(&record), 0);
    path[1] = 'X';
    ZP_PROFILEFILE fileCopy;
    memcpy(&fileCopy, own.Data(), sizeof fileCopy);
    EXPECT_STREQ(fileCopy.path, "/profiles/screen.icm");
    EXPECT_EQ(fileCopy.quality, 4);

    // A record without data leaves the profile empty, its kind unchanged.
    record = {int32_t(sizeof(ZP_PROFILE_S)), ZP_PROFILE_BRIGHTNESS_CONTRAST, nullptr, 12};
    ASSERT_EQ(ZP_SetDefaultProfile(&record), 0);
    EXPECT_EQ(own.Data(), nullptr);
    EXPECT_EQ(own.DataSize(), 0);
    // The kind is still that of the path profile set before, although this record named brightness
    // and contrast.
    EXPECT_EQ(own.Kind(), ZP_PROFILE_FILE);
}

TEST_F(ManagerTest, RefusedProfilesLeaveTheDefaultEmpty) {
    ZP_PROFILEBC bc{1, 2, nullptr};
    ZP_PROFILEFILE file{"p.icm", 0};
    const int32_t size = int32_t(sizeof(ZP_PROFILE_S));
    struct Case {
        const char* what;
        ZP_PROFILE_S record;
    } cases[] = {
        {"unknown kind", {size, 3, &bc, int32_t(sizeof bc)}},
        {"kind 2 block too small", {size, 2, &bc, int32_t(sizeof bc) - 1}},
        {"kind 1 block too small", {size, 1, &file, int32_t(sizeof file) - 1}},
        {"wrong size word", {size + 4, 2, &bc, int32_t(sizeof bc)}},
    };
    const ZP_PROFILE_S good{size, 2, &bc, int32_t(sizeof bc)};
    for (const Case& c : cases) {
        // The default is filled again before each case, so an empty profile afterwards can only
        // come from the refused call.
        ASSERT_EQ(ZP_SetDefaultProfile(&good), 0);
        EXPECT_EQ(ZP_SetDefaultProfile(&c.record), 4) << c.what;
        int32_t module = -7;
        EXPECT_EQ(ZP_GetLastError(&module), 4) << c.what;
        EXPECT_EQ(module, 0);
        // A bad size word is refused before any work; the others empty it.
        const bool checkedOnly = c.record.size != size;
        // Data survives only in the last case, whose size word is 4 too large.
        EXPECT_EQ(m->DefaultProfile().Data() != nullptr, checkedOnly) << c.what;
    }
}

TEST_F(ManagerTest, DefaultPaletteHasTheImageModulesColours) {
    for (int32_t bits : {4, 8}) {
        win::HPALETTE palette;
        ASSERT_EQ(ZP_GetDefaultPalette(&palette, bits), 0) << bits;
        ASSERT_TRUE(palette);
        const uint32_t count = 1u << bits;
        // With a null buffer GetPaletteEntries only reports how many entries there are, 16 or 256
        // here.
        EXPECT_EQ(win::GetPaletteEntries(palette, 0, 0, nullptr), count);
        std::vector<win::PALETTEENTRY> entries(count);
        ASSERT_EQ(win::GetPaletteEntries(palette, 0, count, entries.data()), count);
        uint8_t expected[768];
        // The image module writes three bytes per colour in red, green, blue order, so 256 colours
        // need 768 bytes and 16 colours fill the first 48.
        ASSERT_EQ(ZI_GetDefaultPalette(m->ImageInstance(), uint32_t(bits), expected), 0);
        for (uint32_t i = 0; i < count; ++i) {
            EXPECT_EQ(entries[i].peRed, expected[3 * i]) << i;
            EXPECT_EQ(entries[i].peGreen, expected[3 * i + 1]) << i;
            EXPECT_EQ(entries[i].peBlue, expected[3 * i + 2]) << i;
            EXPECT_EQ(entries[i].peFlags, 0) << i;
        }
        // The caller owns the palette it receives and has to delete it.
        win::DeleteObject(palette);
    }
    // A recognisable handle value shows that a refused depth leaves the output alone.
    win::HPALETTE untouched(77);
    EXPECT_EQ(ZP_GetDefaultPalette(&untouched, 1), 4);
    EXPECT_EQ(ZP_GetDefaultPalette(&untouched, 24), 4);
    EXPECT_EQ(untouched.value, 77u);
}

// Stands in for whatever the process had before the page module.
int previousHandler(size_t) {
    // Zero tells the allocator to give up instead of trying again.
    return 0;
}

win::_PNH currentHandler() {
    // The handler is read by swapping in null and putting the old one back, so none is installed
    // between the two calls.
    win::_PNH current = win::_set_new_handler(nullptr);
    win::_set_new_handler(current);
    return current;
}

TEST(OutOfMemory, TheModulesHandlerLivesWithTheManager) {
    win::_set_new_handler(previousHandler);
    ASSERT_EQ(ZP_InitInstance(), 0);
    EXPECT_EQ(currentHandler(), &OnOutOfMemory);
    try {
        // Called directly, as if a 64-byte allocation had failed; the handler throws and does not
        // return.
        OnOutOfMemory(64);
        ADD_FAILURE() << "nothing raised";
    } catch (const CZPageException& e) {
        EXPECT_EQ(e.code, 2);
        EXPECT_EQ(e.module, 0);
    }
    EXPECT_EQ(ZP_EndInstance(), 0);
    EXPECT_EQ(currentHandler(), &previousHandler);
    // The handler belongs to the whole process, so it is cleared for the tests that follow.
    win::_set_new_handler(nullptr);
}

void failBeforeLists() {
    throw CZPageException(kZpNoMemory, kZpModulePage);
}

TEST(OutOfMemory, AFailedConstructionRestoresThePreviousHandler) {
    win::_set_new_handler(previousHandler);
    // The hook throws while ZP_InitInstance is building the manager, and the export turns the
    // exception into its return code 2.
    g_zpBeforeLists = failBeforeLists;
    EXPECT_EQ(ZP_InitInstance(), 2);
    // The hook must be cleared before the second ZP_InitInstance below, or that one would fail as
    // well.
    g_zpBeforeLists = nullptr;
    EXPECT_EQ(ZpManager(), nullptr);
    EXPECT_EQ(currentHandler(), &previousHandler);
    int32_t module = -7;
    // Without a manager the last error reads 0, so the failed start is known only from the return
    // value of ZP_InitInstance.
    EXPECT_EQ(ZP_GetLastError(&module), 0);
    EXPECT_EQ(module, 0);
    EXPECT_EQ(ZP_EndInstance(), 0);
    // The next attempt starts from nothing.
    ASSERT_EQ(ZP_InitInstance(), 0);
    EXPECT_EQ(ZP_EndInstance(), 0);
    EXPECT_EQ(ZpManager(), nullptr);
    win::_set_new_handler(nullptr);
}

}  // namespace
