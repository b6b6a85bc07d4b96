// The dispatcher with no provider, and with the fake provider configured.
#include <gtest/gtest.h>
#include <unistd.h>
#include <win/odma.h>
#include <win/registry.h>
#include <win/registry_testing.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "fake_state.h"

namespace fs = std::filesystem;
using namespace win;

namespace {

// A writable array, because the call takes a non-const LPSTR.
char appId[] = "VI Verediv";

// Gives each test an empty registry folder and a fake state reset to its defaults, so that
// provider settings and load counts do not carry over.
class Odma : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run at the same time out of each
        // other's folder.
        root_ = fs::temp_directory_path() /
                ("qv_odma_" + std::to_string(getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
        setenv("QV_REGISTRY_DIR", root_.c_str(), 1);
        // The folder exists and the variable names it before the stores are closed, so what is
        // opened next belongs to this test.
        regCloseStores();
        fakeOdmaState() = FakeOdmaState{};
    }
    void TearDown() override {
        // Closed before the folder under them is removed.
        regCloseStores();
        fs::remove_all(root_);
    }
    static void configure(const char* provider) {
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(RegSetValueA(HKEY_LOCAL_MACHINE, odmProviderKey, REG_SZ, provider, 0),
                  ERROR_SUCCESS);
    }
    // Registers as the main program does.
    static ODMSTATUS registerApp(ODMHANDLE* handle) {
        return ODMRegisterApp(handle, 100, appId, 0x1234, nullptr);
    }

    fs::path root_;
};

TEST_F(Odma, WithoutProviderRegistrationFailsAndNothingIsForwarded) {
    // No key, a path without a leading slash, and an absolute path that cannot be loaded. The case
    // without a key has to come first, because a configured value stays for the rounds after it.
    for (const char* provider :
         {static_cast<const char*>(nullptr), "relative/odma.so", "/nonexistent/odma.so"}) {
        SCOPED_TRACE(provider ? provider : "(none)");
        if (provider) configure(provider);
        // Starts non-null, so the check below proves that the failed registration cleared it.
        ODMHANDLE handle = reinterpret_cast<ODMHANDLE>(1);
        EXPECT_EQ(registerApp(&handle), ODM_E_NODMS);
        EXPECT_EQ(handle, nullptr);
        char id[ODM_DOCID_MAX] = "untouched";
        DWORD flags = 1;
        EXPECT_EQ(ODMSelectDoc(handle, id, &flags), ODM_E_NODMS);
        EXPECT_STREQ(id, "untouched");
    }
    EXPECT_EQ(fakeOdmaState().loads, 0);
}

TEST_F(Odma, CallsReachTheProviderAndTheirResultsPassThrough) {
    configure(ODMA_FAKE_PROVIDER);
    FakeOdmaState& fake = fakeOdmaState();
    ODMHANDLE handle = nullptr;
    ASSERT_EQ(registerApp(&handle), ODM_SUCCESS);
    EXPECT_EQ(fake.loads, 1);
    EXPECT_EQ(handle, fake.handle);
    EXPECT_EQ(fake.version, 100u);
    EXPECT_EQ(fake.appId, "VI Verediv");
    EXPECT_EQ(fake.envData, 0x1234u);
    EXPECT_EQ(fake.reserved, nullptr);

    // Two of the three are not success, yet the status and the text must both come back unchanged
    // each time.
    for (ODMSTATUS status : {ODM_SUCCESS, ODM_E_APPSELECT, ODM_E_OTHERAPP}) {
        SCOPED_TRACE(status);
        fake.status = status;
        fake.text = "::ODMA\\DMS\\" + std::to_string(status);
        char id[ODM_DOCID_MAX] = {};
        DWORD flags = 1;
        EXPECT_EQ(ODMSelectDoc(handle, id, &flags), status);
        EXPECT_EQ(fake.gotHandle, handle);
        EXPECT_EQ(fake.flags, 1u);
        EXPECT_EQ(std::string(id), fake.text);
    }

    // A refused open still hands the location to the caller.
    fake.status = ODM_E_ACCESS;
    fake.text = "/srv/dms/doc 1.tif";
    char id[ODM_DOCID_MAX] = "::ODMA\\DMS\\7";
    char file[ODM_FILENAME_MAX] = {};
    EXPECT_EQ(ODMOpenDoc(handle, ODM_VIEWMODE, id, file), ODM_E_ACCESS);
    EXPECT_EQ(fake.call, "ODMOpenDoc");
    EXPECT_EQ(fake.flags, ODM_VIEWMODE);
    EXPECT_EQ(fake.docId, "::ODMA\\DMS\\7");
    EXPECT_STREQ(file, "/srv/dms/doc 1.tif");

    fake.status = ODM_SUCCESS;
    EXPECT_EQ(ODMCloseDoc(handle, id, 0, 0, nullptr, 0), ODM_SUCCESS);
    EXPECT_EQ(fake.call, "ODMCloseDoc");
    EXPECT_EQ(ODMActivate(handle, 5, id), ODM_SUCCESS);
    EXPECT_EQ(fake.call, "ODMActivate");
    // The fake stores the action of ODMActivate in its flags field.
    EXPECT_EQ(fake.flags, 5u);

    ODMUnRegisterApp(handle);
    EXPECT_EQ(fake.call, "ODMUnRegisterApp");
    EXPECT_EQ(fake.gotHandle, handle);
    // This was the only registration, so its end unloads the module and runs the fake's destructor
    // function.
    EXPECT_EQ(fake.unloads, 1);
    char after[ODM_DOCID_MAX] = {};
    DWORD flags = 1;
    EXPECT_EQ(ODMSelectDoc(handle, after, &flags), ODM_E_NODMS);
}

TEST_F(Odma, ProviderTextsAreCutToTheCallersBuffer) {
    configure(ODMA_FAKE_PROVIDER);
    FakeOdmaState& fake = fakeOdmaState();
    ODMHANDLE handle = nullptr;
    ASSERT_EQ(registerApp(&handle), ODM_SUCCESS);
    // The prefix has 7 characters, so the text is 300 long, more than the 254 that fit.
    fake.text = "::ODMA\\" + std::string(300 - 7, 'x');
    // Each buffer sits before a guard that must stay as it is.
    struct Guarded {
        char buffer[ODM_DOCID_MAX];
        char guard[16];
    };
    const std::string expected = fake.text.substr(0, ODM_DOCID_MAX - 1);
    char source[] = "::ODMA\\DMS\\1";
    DWORD one = 1;
    // The plus turns each lambda into a plain function pointer. The lambdas have five different
    // types, and the list needs one.
    auto calls = {
        +[](ODMHANDLE h, char* b, char*, DWORD* f) { return ODMSelectDoc(h, b, f); },
        +[](ODMHANDLE h, char* b, char* s, DWORD*) { return ODMOpenDoc(h, 1, s, b); },
        +[](ODMHANDLE h, char* b, char* s, DWORD*) { return ODMSaveDoc(h, s, b); },
        +[](ODMHANDLE h, char* b, char*, DWORD*) {
            char e[] = "";
            return ODMNewDoc(h, b, 0, e, e);
        },
        +[](ODMHANDLE h, char* b, char* s, DWORD*) {
            char e[] = "";
            return ODMSaveAs(h, s, b, e, nullptr, nullptr);
        },
    };
    int n = 0;
    for (auto call : calls) {
        SCOPED_TRACE(n++);
        Guarded g;
        // Filled with a visible character, so a missing terminator would show as extra G's. The
        // first character is then cleared, because the dispatcher reads the buffer as input before
        // the call.
        std::memset(&g, 'G', sizeof g);
        g.buffer[0] = '\0';
        EXPECT_EQ(call(handle, g.buffer, source, &one), ODM_SUCCESS);
        EXPECT_EQ(std::string(g.buffer), expected);
        EXPECT_EQ(std::string(g.guard, sizeof g.guard), std::string(sizeof g.guard, 'G'));
    }
    ODMUnRegisterApp(handle);
}

TEST_F(Odma, RefusedRegistrationUnloadsTheProvider) {
    configure(ODMA_FAKE_PROVIDER);
    // The provider's refusal has the same value as having no provider. The unload count below
    // shows that the module really was loaded and let go.
    fakeOdmaState().status = ODM_E_NODMS;
    ODMHANDLE handle = nullptr;
    EXPECT_EQ(registerApp(&handle), ODM_E_NODMS);
    EXPECT_EQ(fakeOdmaState().unloads, 1);
    char id[ODM_DOCID_MAX] = {};
    DWORD flags = 1;
    EXPECT_EQ(ODMSelectDoc(handle, id, &flags), ODM_E_NODMS);
    // The last call the fake saw is still the registration, so the selection never reached it.
    EXPECT_EQ(fakeOdmaState().call, "ODMRegisterApp");
}

}  // namespace
