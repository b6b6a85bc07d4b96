// The exports of the built module, through a copy of it loaded from a folder
// of this test's own (so that the registry starts afresh and the INI and
// hints files put beside the copy are read by nobody else).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <win/folders.h>
#include <win/user.h>
#include <zscan/zscan.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scratch.h"
#include "twain_test.h"

namespace {

namespace fs = std::filesystem;

// The list is expanded twice, with DECLARE in Module and with BIND in loadModule, so an entry
// added here gets both its pointer and its lookup. The name must be one zscan.h declares, and the
// expected total of 25 in loadModule has to change with the list.
#define ZS_EXPORTS(X)                                                                          \
    X(ZS_InitInstance)                                                                         \
    X(ZS_EndInstance)                                                                          \
    X(ZS_SetDefaultScanner)                                                                    \
    X(ZS_GetDefaultScanner)                                                                    \
    X(ZS_InitializeScanSource) X(ZS_DeInitializeScanSource) X(ZS_SetScanRefresh)               \
        X(ZS_GetChoiceCount) X(ZS_GetChoiceString) X(ZS_GetScannerCapInfo) X(ZS_BeginScan)     \
            X(ZS_ScanOneStrip) X(ZS_EndScan) X(ZS_DrvConfigure) X(ZS_GetEachScannerDriverName) \
                X(ZS_IsValidResolution) X(ZS_IsValidBrightness) X(ZS_IsValidContrast)          \
                    X(ZS_IsValidColorType) X(ZS_IsValidScanType) X(ZS_CanTwoPassScan)          \
                        X(ZS_HasSheetInADF) X(ZS_GetLastError) X(ZS_ProcessScannerMessage)     \
                            X(ZS_GetScannerID)

struct Module {
// The pointer type comes from the header's own declaration, so a changed signature reaches the
// calls below as a compile error and not as a wrong call through a stale type. decltype does not
// evaluate its operand, so this line by itself needs no linked definition.
#define DECLARE(name) decltype(&::name) name = nullptr;
    ZS_EXPORTS(DECLARE)
#undef DECLARE
    std::string folder;
};

// A new copy of the module with its own registry and log settings.
std::unique_ptr<Module> loadModule(const std::string& name) {
    // The library handle is not kept in the Module, and nothing unloads the copy: the bound
    // pointers stay usable until the process ends, even after the Module is gone.
    auto m = std::make_unique<Module>();
    m->folder = kerneltest::freshFolder(name);
    // The loader recognises a file it has already mapped and would hand back the same image with
    // its counters. A separate file at a path of its own forces a new image.
    const std::string copy = m->folder + "/libZscan32.so";
    fs::copy_file(ZSCAN_FILE, copy, fs::copy_options::overwrite_existing);
    // RTLD_NOW resolves the copy's symbols here, so a missing dependency shows up in dlerror and
    // not at some later call. RTLD_LOCAL keeps the copy's names out of the lookups made by
    // libraries loaded later.
    void* handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(handle, nullptr) << dlerror();
    // EXPECT_NE only records the failure, so the function has to leave by itself. With glibc a
    // null handle means RTLD_DEFAULT, and the dlsym calls below would search the running program
    // instead of the copy.
    if (handle == nullptr) return nullptr;
    size_t exports = 0;
// The symbol is looked up by the spelled name, so it is found only if the module exports it
// unmangled. A missing one is reported by name and the loop of bindings goes on, which lists all
// missing exports in one run.
#define BIND(name)                                                       \
    m->name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)); \
    EXPECT_NE(m->name, nullptr) << #name;                                \
    ++exports;
    ZS_EXPORTS(BIND)
#undef BIND
    EXPECT_EQ(exports, 25u);
    // Nothing else leaves the module.
    EXPECT_EQ(dlsym(handle, "ZsFindInstance"), nullptr);
    return m;
}

class Exports : public twaintest::SessionTest {
  protected:
    // The base fixture is set up first, then the copy goes to a folder named after the running
    // test. As each test gets a new image, its first instance has id 1 whatever ran before.
    void SetUp() override {
        SessionTest::SetUp();
        zs_ = loadModule(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A fatal failure in SetUp makes GoogleTest skip the test body, which is why the tests use
        // zs_ without checking it.
        ASSERT_TRUE(zs_);
    }
    // EXPECT is needed here because the ASSERT macros return without a value and so do not compile
    // in a function returning an id. If the call fails without writing, the caller gets 0.
    uint32_t instance() {
        uint32_t id = 0;
        EXPECT_EQ(zs_->ZS_InitInstance(0, &id), ZS_OK);
        return id;
    }
    // The empty name asks for the default source, which is test:0 here, as the log transcript
    // below shows. The caller ends the instance, and that closes the source too.
    uint32_t withSource() {
        uint32_t id = instance();
        EXPECT_EQ(zs_->ZS_InitializeScanSource(id, "", ZS_DRIVER_TWAIN, window_), ZS_OK);
        return id;
    }

    std::unique_ptr<Module> zs_;
};

TEST_F(Exports, InstanceIdsCountFromOneAndAreNeverReused) {
    uint32_t a = 0, b = 0, c = 0;
    // The differing first arguments 5, 6 and 7 have no effect on the ids.
    ASSERT_EQ(zs_->ZS_InitInstance(5, &a), ZS_OK);
    ASSERT_EQ(zs_->ZS_InitInstance(6, &b), ZS_OK);
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 2u);
    // Id 3 has not been given out yet, so it is unknown here. The same number becomes valid below,
    // when the third instance gets it although 1 has been free since its end.
    EXPECT_EQ(zs_->ZS_EndInstance(3), ZS_ERR_UNKNOWNINSTANCE);
    EXPECT_EQ(zs_->ZS_EndInstance(1), ZS_OK);
    EXPECT_EQ(zs_->ZS_EndInstance(1), ZS_ERR_UNKNOWNINSTANCE);
    ASSERT_EQ(zs_->ZS_InitInstance(7, &c), ZS_OK);
    EXPECT_EQ(c, 3u);
    EXPECT_EQ(zs_->ZS_InitInstance(7, nullptr), ZS_BADPARAMETER);
    EXPECT_EQ(zs_->ZS_EndInstance(2), ZS_OK);
    EXPECT_EQ(zs_->ZS_EndInstance(3), ZS_OK);
}

TEST_F(Exports, WhatEachExportNeeds) {
    char text[ZS_ERRORTEXT_MAX] = {};
    char name[40];
    uint16_t value = 0;
    int32_t count = 0;
    uint32_t length = 0;
    ZS_ENUMSTATE state = 0;
    ZS_CAPINFO_S cap{};
    // The records carry their right sizes, so a refusal in the table can't be blamed on dwSize and
    // must come from the instance or the missing source.
    cap.dwSize = sizeof cap;
    ZS_SETUP_S setup{};
    setup.dwSize = sizeof setup;
    ZS_SCANINFO_S info{};
    info.dwSize = sizeof info;
    uint8_t strip[16];
    win::MSG msg{window_, win::WM_USER, 0, 0, 0, {}};
    Module& m = *zs_;
    // Three patterns run through the table. Calls that work on an open source answer
    // ZS_ERR_NOSOURCE for both ids, so they don't tell an unknown instance from an idle one;
    // yes/no queries answer 0 for both; calls that need only an instance report the unknown one
    // and otherwise go on to their own checks.
    const struct {
        const char* name;
        // The wrapper brings exports with different signatures to one form. The lambdas hold
        // references to the locals above, so those must stay alive until the loop has run.
        std::function<int(uint32_t)> call;
        int unknown;   // unknown instance
        int noSource;  // known instance without a source
    } cases[] = {
        {"ZS_SetDefaultScanner",
         [&](uint32_t id) { return m.ZS_SetDefaultScanner(id, 1, window_); },
         ZS_ERR_UNKNOWNINSTANCE, ZS_OK},
        {"ZS_GetDefaultScanner",
         [&](uint32_t id) { return m.ZS_GetDefaultScanner(id, 1, text, window_); },
         ZS_ERR_UNKNOWNINSTANCE, ZS_OK},
        {"ZS_GetDefaultScanner PixTran",
         [&](uint32_t id) { return m.ZS_GetDefaultScanner(id, 0, text, window_); },
         ZS_ERR_UNKNOWNINSTANCE, ZS_OK},
        {"ZS_DeInitializeScanSource", [&](uint32_t id) { return m.ZS_DeInitializeScanSource(id); },
         ZS_ERR_NOSOURCE, ZS_ERR_NOSOURCE},
        {"ZS_SetScanRefresh", [&](uint32_t id) { return m.ZS_SetScanRefresh(id, 0, 300); },
         ZS_ERR_NOSOURCE, ZS_ERR_NOSOURCE},
        {"ZS_GetChoiceCount", [&](uint32_t id) { return m.ZS_GetChoiceCount(id, 0, &count); },
         ZS_ERR_NOSOURCE, ZS_ERR_NOSOURCE},
        {"ZS_GetChoiceString",
         [&](uint32_t id) { return m.ZS_GetChoiceString(id, 0, 0, text, &value); }, ZS_ERR_NOSOURCE,
         ZS_ERR_NOSOURCE},
        {"ZS_GetScannerCapInfo", [&](uint32_t id) { return m.ZS_GetScannerCapInfo(id, &cap); },
         ZS_ERR_NOSOURCE, ZS_ERR_NOSOURCE},
        {"ZS_BeginScan", [&](uint32_t id) { return m.ZS_BeginScan(id, &setup, &info); },
         ZS_ERR_NOSOURCE, ZS_ERR_NOSOURCE},
        {"ZS_ScanOneStrip",
         [&](uint32_t id) { return m.ZS_ScanOneStrip(id, &info, strip, sizeof strip); },
         ZS_ERR_NOSOURCE, ZS_ERR_NOSOURCE},
        {"ZS_EndScan", [&](uint32_t id) { return m.ZS_EndScan(id, &info); }, ZS_ERR_NOSOURCE,
         ZS_ERR_NOSOURCE},
        {"ZS_DrvConfigure TWAIN",
         [&](uint32_t id) { return m.ZS_DrvConfigure(id, 1, "", window_); }, ZS_ERR_UNKNOWNINSTANCE,
         ZS_OK},
        {"ZS_DrvConfigure PixTran",
         [&](uint32_t id) { return m.ZS_DrvConfigure(id, 0, "", window_); }, ZS_ERR_UNKNOWNINSTANCE,
         ZS_ERR_OPENFAILED},
        {"ZS_DrvConfigure type 2",
         [&](uint32_t id) { return m.ZS_DrvConfigure(id, 2, "", window_); }, ZS_ERR_UNKNOWNINSTANCE,
         ZS_ERR_DRIVERTYPE},
        {"ZS_GetEachScannerDriverName type 2",
         [&](uint32_t id) {
             // One array can serve as both name buffers because type 2 is refused before any name
             // matters.
             return m.ZS_GetEachScannerDriverName(id, 2, name, name, sizeof name, &state);
         },
         ZS_ERR_UNKNOWNINSTANCE, ZS_ERR_DRIVERTYPE},
        {"ZS_GetEachScannerDriverName PixTran",
         [&](uint32_t id) {
             // The null display buffer is what yields ZS_BADPARAMETER for the known instance,
             // while the unknown one is still reported as unknown: the instance takes precedence
             // over the pointer.
             return m.ZS_GetEachScannerDriverName(id, 0, nullptr, name, sizeof name, &state);
         },
         ZS_ERR_UNKNOWNINSTANCE, ZS_BADPARAMETER},
        {"ZS_IsValidResolution", [&](uint32_t id) { return m.ZS_IsValidResolution(id, 300); }, 0,
         0},
        {"ZS_IsValidBrightness", [&](uint32_t id) { return m.ZS_IsValidBrightness(id, 2, 0); }, 0,
         0},
        {"ZS_IsValidContrast", [&](uint32_t id) { return m.ZS_IsValidContrast(id, 2, 0); }, 0, 0},
        {"ZS_IsValidColorType", [&](uint32_t id) { return m.ZS_IsValidColorType(id, 0); }, 0, 0},
        {"ZS_IsValidScanType", [&](uint32_t id) { return m.ZS_IsValidScanType(id, 2); }, 0, 0},
        {"ZS_CanTwoPassScan", [&](uint32_t id) { return m.ZS_CanTwoPassScan(id); }, 0, 0},
        {"ZS_HasSheetInADF", [&](uint32_t id) { return m.ZS_HasSheetInADF(id); }, 0, 0},
        {"ZS_GetLastError", [&](uint32_t id) { return m.ZS_GetLastError(id, text); },
         ZS_ERR_NOSOURCE, ZS_ERR_NOSOURCE},
        {"ZS_ProcessScannerMessage",
         [&](uint32_t id) { return m.ZS_ProcessScannerMessage(id, &msg); }, 0, 0},
        {"ZS_GetScannerID",
         [&](uint32_t id) { return m.ZS_GetScannerID(id, text, sizeof text, &length); }, 0, 0},
        {"ZS_InitializeScanSource PixTran",
         [&](uint32_t id) { return m.ZS_InitializeScanSource(id, "x", 0, window_); },
         ZS_ERR_UNKNOWNINSTANCE, ZS_ERR_OPENFAILED},
        {"ZS_InitializeScanSource without a name",
         [&](uint32_t id) { return m.ZS_InitializeScanSource(id, nullptr, 1, window_); },
         ZS_ERR_UNKNOWNINSTANCE, ZS_ERR_OPENFAILED},
    };
    // This is the only instance of a fresh copy, so id is 1 and id + 1, which is 2, was never
    // handed out.
    const uint32_t id = instance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(id + 1), c.unknown);
        EXPECT_EQ(c.call(id), c.noSource);
    }
    // None of the calls left a source behind.
    EXPECT_EQ(m.ZS_DeInitializeScanSource(id), ZS_ERR_NOSOURCE);
    EXPECT_EQ(m.ZS_EndInstance(id), ZS_OK);
}

TEST_F(Exports, AnOpenSourceChecksRecordsAndRefusesASecondOneAndTheList) {
    // The whole test runs on one instance until its end, so the order of the steps matters:
    // several answers depend on the scan having begun or ended just before.
    const uint32_t id = withSource();
    // test:1 is another device than the open test:0 and is refused all the same: the limit is one
    // source for each instance, not for each device.
    EXPECT_EQ(zs_->ZS_InitializeScanSource(id, "test:1", ZS_DRIVER_TWAIN, window_),
              ZS_ERR_ALREADYOPEN);
    char name[40];
    ZS_ENUMSTATE state = 0;
    // Type 2 answered ZS_ERR_DRIVERTYPE in the table above when no source was open. Here it
    // answers ZS_ERR_ALREADYOPEN, so the open source is reported ahead of the bad type.
    for (int32_t type : {0, 1, 2}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(zs_->ZS_GetEachScannerDriverName(id, type, name, name, sizeof name, &state),
                  ZS_ERR_ALREADYOPEN);
    }

    // Wrong sizes are refused before the source is asked; right ones reach
    // the source.
    ZS_CAPINFO_S cap{};
    cap.dwSize = 60;
    EXPECT_EQ(zs_->ZS_GetScannerCapInfo(id, &cap), ZS_BADPARAMETER);
    EXPECT_EQ(zs_->ZS_GetScannerCapInfo(id, nullptr), ZS_BADPARAMETER);
    cap.dwSize = sizeof cap;
    EXPECT_EQ(zs_->ZS_GetScannerCapInfo(id, &cap), ZS_OK);
    ZS_SETUP_S setup{};
    ZS_SCANINFO_S info{};
    info.dwSize = sizeof info;
    // info has its right size during this loop, so the refusals can come only from setup's size.
    for (int32_t size : {56, 0}) {
        setup.dwSize = size;
        EXPECT_EQ(zs_->ZS_BeginScan(id, &setup, &info), ZS_BADPARAMETER);
    }
    setup.dwSize = sizeof setup;
    // Now the roles are swapped: setup is right and info is wrong. ZS_EndScan refuses the same
    // record although no scan is running, so there the size shows up as the error.
    info.dwSize = 44;
    EXPECT_EQ(zs_->ZS_BeginScan(id, &setup, &info), ZS_BADPARAMETER);
    EXPECT_EQ(zs_->ZS_EndScan(id, &info), ZS_BADPARAMETER);
    EXPECT_EQ(zs_->ZS_BeginScan(id, nullptr, &info), ZS_BADPARAMETER);
    info.dwSize = sizeof info;
    // The remaining fields stay zero from the initialiser, which makes this a black-and-white scan
    // at 50 dpi.
    setup.scanAreaIndex = ZS_AUTOMATIC_PAGE;
    setup.resolution = 50;
    ASSERT_EQ(zs_->ZS_BeginScan(id, &setup, &info), ZS_OK);
    uint8_t strip[16];
    // No whole row fits.
    EXPECT_EQ(zs_->ZS_ScanOneStrip(id, &info, strip, sizeof strip), ZS_OK);
    // A strip too small for a row is no error here: the answer is ZS_OK with the count unchanged,
    // so a caller that only waits for ZS_ENDOFDATA would loop. The PixTran back end refuses such a
    // strip instead.
    EXPECT_EQ(info.rowsScanned, 0u);
    EXPECT_EQ(zs_->ZS_EndScan(id, &info), ZS_OK);
    // info still holds the row sizes of the finished scan, so its contents are acceptable and the
    // order of calls is the only thing wrong.
    EXPECT_EQ(zs_->ZS_ScanOneStrip(id, &info, strip, sizeof strip), ZS_SEQUENCEERROR);
    // A stride one byte shorter than the source's row would make rows overlap. The answer changes
    // from ZS_SEQUENCEERROR to ZS_BADPARAMETER with the scan still ended, which shows that the
    // stride is checked before the scan state.
    info.bytesPerRow = info.sourceBytesPerRow - 1;
    EXPECT_EQ(zs_->ZS_ScanOneStrip(id, &info, strip, sizeof strip), ZS_BADPARAMETER);

    // The TWAIN back end keeps no error text.
    char text[ZS_ERRORTEXT_MAX] = "untouched";
    // The status alone tells that there is no text; the caller's buffer is left as it was.
    EXPECT_EQ(zs_->ZS_GetLastError(id, text), ZS_ERR_NODRIVERS);
    EXPECT_STREQ(text, "untouched");
    EXPECT_EQ(zs_->ZS_GetLastError(id, nullptr), ZS_BADPARAMETER);
    // An open source that is not enabled takes no message.
    win::MSG msg{window_, win::WM_USER, 0, 0, 0, {}};
    EXPECT_EQ(zs_->ZS_ProcessScannerMessage(id, &msg), 0);
    EXPECT_EQ(zs_->ZS_ProcessScannerMessage(id, nullptr), 0);
    // 50 would be a contrast value, but the setting 0 before it already makes the answer no.
    EXPECT_EQ(zs_->ZS_IsValidContrast(id, 0, 50), 0);

    EXPECT_EQ(zs_->ZS_DeInitializeScanSource(id), ZS_OK);
    EXPECT_EQ(zs_->ZS_DeInitializeScanSource(id), ZS_ERR_NOSOURCE);
    // Opened again on purpose and not closed, so that ending the instance has a source to close.
    EXPECT_EQ(zs_->ZS_InitializeScanSource(id, "test:0", ZS_DRIVER_TWAIN, window_), ZS_OK);
    // Ending the instance closes its source: the device is free again.
    EXPECT_EQ(zs_->ZS_EndInstance(id), ZS_OK);
    const uint32_t next = instance();
    // Success here shows that the device was released with the first instance. It also shows that
    // 42 is accepted as a driver type when opening, whereas the list and ZS_DrvConfigure refuse
    // type 2.
    EXPECT_EQ(zs_->ZS_InitializeScanSource(next, "test:0", 42, window_), ZS_OK);
    EXPECT_EQ(zs_->ZS_EndInstance(next), ZS_OK);
}

TEST_F(Exports, TheSourceListHoldsTheTestDevices) {
    const uint32_t id = instance();
    char display[40], driver[40];
    ZS_ENUMSTATE state = 0;
    std::vector<std::string> names;
    int rc;
    // Each call hands out one name and moves state on, which must start at 0. The loop stops at
    // any status but ZS_OK, so rc is checked afterwards to tell the end of the list from an error.
    while ((rc = zs_->ZS_GetEachScannerDriverName(id, ZS_DRIVER_TWAIN, display, driver,
                                                  sizeof display, &state)) == ZS_OK) {
        names.push_back(display);
    }
    EXPECT_EQ(rc, ZS_ENDOFDATA);
    EXPECT_EQ(names, (std::vector<std::string>{"test:0", "test:1"}));
    EXPECT_EQ(zs_->ZS_EndInstance(id), ZS_OK);
}

class Log : public Exports {
  protected:
    // The folder decides who reads the settings: beside the copy only that copy does, while a file
    // in the Windows folder can be seen by other modules and has to be removed by the test.
    void writeIni(const std::string& folder, const std::string& text) {
        kerneltest::writeFile(folder + "/LMAPIDEB.INI", text);
    }
    // One session of the module: a source, a choice count of a kind there is
    // none of, a message and the end.
    void session() {
        // Any step added, dropped or moved here changes the log and must be matched in
        // transcript().
        const uint32_t id = withSource();
        int32_t count = 0;
        // The bad kind 7 is deliberate: it produces the level 1 line "Error in
        // ZS_GetChoiceCount()".
        EXPECT_EQ(zs_->ZS_GetChoiceCount(id, 7, &count), ZS_BADPARAMETER);
        win::MSG msg{window_, win::WM_USER, 0, 0, 0, {}};
        EXPECT_EQ(zs_->ZS_ProcessScannerMessage(id, &msg), 0);
        EXPECT_EQ(zs_->ZS_EndInstance(id), ZS_OK);
    }
    // The lines of the session's log at each level they are written at.
    std::vector<std::pair<int, std::string>> transcript() {
        // The number is the lowest LOG setting at which the line appears, and the order is that of
        // writing. The failure to open zscan32.dat belongs to it, so a test that puts a hints file
        // beside the copy can't compare with this list.
        std::vector<std::pair<int, std::string>> t = {
            {1, "start ZSCAN32 session"},
            {2, "ZS_InitializeScanSource"},
            {3, "Product name:Zscan Module"},
            {3, "TWOpenDSM()"},
            {3, "DG_CONTROL/DAT_PARENT/MDS_OPENDS,OPEN DSM() successfully"},
            {3, "return TWOpenDSM()"},
            {3, "TWOpenDS"},
            {3, "Default source opened:test:0"},
            {3, "return TWOpenDS"},
            {1, "Looking up hints for test:0 Rev 1.0"},
            {1, "Failed to open " + zs_->folder + "/zscan32.dat"},
            {3, "SetFeederEnabled(TRUE) succeded:GetFeederCapsSetBoth"},
            {3, "SetFeederEnabled(FALSE) succeded:GetFeederCapsSetBoth"},
            // The test device has no 4-bit grey.
            {1, "DG_CONTROL/DAT_CAPABILITY/MSG_SET"},
            {1, "Twain Condition Code TWCC_BADVALUE"},
            {2, "ZS_GetChoiceCount"},
            {1, "Error in ZS_GetChoiceCount()"},
            {4, "ZS_ProcessScannerMessage"},
            {2, "ZS_EndInstance"},
            {3, "TWCloseDS"},
            {3, "return TWCloseDS"},
            {3, "TWCloseDSM()"},
            {3, "return TWCloseDSM()"},
            {3, "CloseDSConnection"},
            {3, "return CloseDSConnection"},
        };
        return t;
    }
    std::string expected(int level) {
        std::string log;
        // A level includes those below it. LOG=1 gives the 6 lines marked 1, LOG=2 adds the 3
        // marked 2 for 9 in all, and LOG=4 gives the whole list. Lines end in CR LF.
        for (const auto& [l, line] : transcript()) {
            if (l <= level) log += line + "\r\n";
        }
        return log;
    }
    std::string windowsFolder() {
        char folder[win::MAX_PATH];
        // The function returns the length of the path and 0 on failure, hence the check for more
        // than 0.
        EXPECT_GT(win::GetWindowsDirectoryA(folder, sizeof folder), 0u);
        return folder;
    }
};

TEST_F(Log, EachLevelWritesItsLines) {
    for (int level = 0; level <= 4; ++level) {
        SCOPED_TRACE(level);
        // The file must hold this pass's session alone, and at level 0 a leftover would hide that
        // none is created.
        fs::remove(zs_->folder + "/LmApi.log");
        // The same loaded copy serves the five passes, so a new LOG value must take effect at the
        // next session without loading the module again.
        writeIni(zs_->folder, "[ZSCAN]\r\nLOG=" + std::to_string(level) + "\r\n");
        session();
        if (level == 0) {
            EXPECT_FALSE(fs::exists(zs_->folder + "/LmApi.log"));
        } else {
            EXPECT_EQ(kerneltest::readFile(zs_->folder + "/LmApi.log"), expected(level));
        }
    }
}

TEST_F(Log, SettingsBesideTheModuleElseInTheWindowsFolder) {
    const std::string windows = windowsFolder();
    // Only the Windows folder's settings: the log lies there.
    writeIni(windows, "[ZSCAN]\r\nLOG=1\r\n");
    session();
    EXPECT_EQ(kerneltest::readFile(windows + "/LmApi.log"), expected(1));
    // With this log gone, its absence after the second session proves that nothing more was
    // written to the Windows folder.
    fs::remove(windows + "/LmApi.log");
    // Another module's section is not ours; the module's own settings win.
    writeIni(zs_->folder, "[ZIMAGE]\r\nLOG=4\r\n[ZSCAN]\r\nLOG=2\r\nLOGFILE=scan.log\r\n");
    session();
    EXPECT_EQ(kerneltest::readFile(zs_->folder + "/scan.log"), expected(2));
    EXPECT_FALSE(fs::exists(windows + "/LmApi.log"));
    // The folder is not this test's own, so settings left there would reach later tests that have
    // none beside the module.
    fs::remove(windows + "/LMAPIDEB.INI");
}

TEST_F(Log, HintsOfTheOpenedSourceAreRead) {
    // [Alpha] does not begin the source's name, so its ADF=NO must not be read. [test:0 Rev]
    // begins "test:0 Rev 1.0" and is taken. The XFERMECH line has 9 + 80 = 89 characters, more
    // than the 79 allowed, and the line after it must still be read.
    kerneltest::writeFile(zs_->folder + "/zscan32.dat",
                          "[Alpha]\r\nADF=NO\r\n<END>\r\n[test:0 Rev]\r\nADF=SHEET\r\n"
                          "XFERMECH=" +
                              std::string(80, 'N') + "\r\nTWAINUI=SHOW\r\n<END>\r\n");
    writeIni(zs_->folder, "[ZSCAN]\r\nLOG=3\r\n");
    session();
    const std::string log = kerneltest::readFile(zs_->folder + "/LmApi.log");
    // The five lines are searched for as one block, which checks their order and that nothing
    // comes between them. The rest of the log is not compared.
    const std::string read =
        "Looking up hints for test:0 Rev 1.0\r\nhints section found!!\r\nADF=SHEET\r\n"
        "hints line of more than 79 characters skipped\r\nTWAINUI=SHOW\r\n";
    EXPECT_NE(log.find(read), std::string::npos) << log;
}

}  // namespace
