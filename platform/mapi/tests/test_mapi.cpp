// The mail controls against a recording composer on PATH.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <win/combase.h>
#include <win/mapi.h>
#include <win/registry.h>
#include <win/registry_testing.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace win;

namespace {

// Writes each argument followed by a NUL into $MAPI_STUB_LOG, in one rename.
constexpr const char* stubScript =
    "#!/bin/sh\n"
    "printf '%s\\0' \"$@\" > \"$MAPI_STUB_LOG.tmp\"\n"
    "exec /bin/mv \"$MAPI_STUB_LOG.tmp\" \"$MAPI_STUB_LOG\"\n";

// Drives both mail controls through IDispatch, as an automation client would, with a shell script
// standing in for xdg-email. Each test gets its own directory holding the script, an empty folder,
// the registry store and the argument log. The helpers build VARIANTs, invoke members and turn
// raised errors into plain codes. What a send handed over is read back from the log, and the
// absence of a composer is played by pointing PATH at the empty folder.
class Mapi : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("qv_mapi_" + std::to_string(getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A leftover directory from an earlier process with the same id would bring old keys or an
        // old log into this run.
        fs::remove_all(root_);
        fs::create_directories(root_ / "bin");
        fs::create_directories(root_ / "empty");
        fs::create_directories(root_ / "reg");
        {
            std::ofstream stub(root_ / "bin" / "xdg-email");
            stub << stubScript;
        }
        // Without the execute permission a search of PATH would not accept the script as a
        // program.
        chmod((root_ / "bin" / "xdg-email").c_str(), 0755);
        // getenv answers null for an unset variable, from which a std::string must not be built.
        oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        oldCwd_ = fs::current_path();
        // Relative file names now resolve under root_, which is where the send test looks for a
        // stray file z.
        fs::current_path(root_);
        setenv("QV_REGISTRY_DIR", (root_ / "reg").c_str(), 1);
        setenv("MAPI_STUB_LOG", (root_ / "args").c_str(), 1);
        // Comes after the new registry directory is set and before a control is created, because
        // creating a session already touches the registry.
        regCloseStores();
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        useComposer(true);
    }
    void TearDown() override {
        CoUninitialize();
        regCloseStores();
        setenv("PATH", oldPath_.c_str(), 1);
        // Leaves the directory before it is deleted, so the process does not stay in one that is
        // gone.
        fs::current_path(oldCwd_);
        fs::remove_all(root_);
    }

    void useComposer(bool present) {
        // PATH becomes this one folder, so an xdg-email installed on the machine cannot be picked
        // up. The script therefore calls mv by its full path.
        setenv("PATH", (root_ / (present ? "bin" : "empty")).c_str(), 1);
    }

    static IDispatch* create(REFCLSID clsid) {
        IDispatch* object = nullptr;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                   reinterpret_cast<void**>(&object)),
                  S_OK);
        return object;
    }

    // Invokes a member; a failure raised by the control answers its SCODE.
    static HRESULT call(IDispatch* object, DISPID id, WORD flags, std::vector<VARIANT> args = {},
                        VARIANT* result = nullptr) {
        // Automation expects the new value of a property put as an argument named
        // DISPID_PROPERTYPUT; other calls pass no named arguments.
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS params{args.data(), flags == DISPATCH_PROPERTYPUT ? &named : nullptr,
                          UINT(args.size()), flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
        EXCEPINFO info{};
        const HRESULT hr = object->Invoke(id, IID_NULL, 0, flags, &params, result, &info, nullptr);
        // This function takes over the arguments and frees them, so a caller must not clear or
        // reuse a string it passed in.
        for (auto& v : args) VariantClear(&v);
        SysFreeString(info.bstrSource);
        SysFreeString(info.bstrDescription);
        // A raised error arrives as DISP_E_EXCEPTION with the real code in scode; answering that
        // code lets tests compare one value in both cases.
        return hr == DISP_E_EXCEPTION ? info.scode : hr;
    }
    static VARIANT text(const std::string& s) {
        VARIANT v;
        v.vt = VT_BSTR;
        v.bstrVal = bstrFromAnsi(s);
        return v;
    }
    static VARIANT number(LONG n) {
        VARIANT v;
        v.vt = VT_I4;
        v.lVal = n;
        return v;
    }
    static VARIANT flag(bool b) {
        VARIANT v;
        v.vt = VT_BOOL;
        v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
        return v;
    }
    static HRESULT put(IDispatch* o, DISPID id, VARIANT v) {
        return call(o, id, DISPATCH_PROPERTYPUT, {v});
    }

    // The arguments the composer received; waits for the started process.
    std::vector<std::string> composerArguments() const {
        const fs::path log = root_ / "args";
        // The composer runs on its own, so its log may appear late: up to 1000 waits of 10 ms,
        // about 10 seconds. The script renames a finished file into place, so once the log exists
        // it is complete. If it never appears, the result is an empty list.
        for (int i = 0; i < 1000 && !fs::exists(log); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(log, std::ios::binary);
        // Each argument ends in a NUL, so "--attach", NUL, path, NUL reads as two entries with no
        // empty third, and line breaks inside a text would be kept.
        std::vector<std::string> args;
        std::string arg;
        while (std::getline(in, arg, '\0')) args.push_back(arg);
        return args;
    }

    static bool installedKeyPresent() {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, mapiInstalledKey, 0, KEY_READ, &key) != 0)
            return false;
        RegCloseKey(key);
        return true;
    }

    // The sending steps of the main program with the given text and path.
    HRESULT send(const std::string& body, const std::string& path) {
        IDispatch* session = create(CLSID_MAPISession);
        IDispatch* message = create(CLSID_MAPIMessages);
        EXPECT_EQ(put(session, DISPID_MAPISESSION_USERNAME, text("Default")), S_OK);
        HRESULT hr = call(session, DISPID_MAPISESSION_SIGNON, DISPATCH_METHOD);
        // After a failed sign-on the message steps are skipped and the sign-on's code is the
        // result.
        if (hr == S_OK) {
            VARIANT id;
            VariantInit(&id);
            EXPECT_EQ(call(session, DISPID_MAPISESSION_SESSIONID, DISPATCH_PROPERTYGET, {}, &id),
                      S_OK);
            EXPECT_EQ(id.vt, VT_I4);
            EXPECT_NE(id.lVal, 0);
            // The id is a plain VT_I4 copied by value, so call clearing its copy leaves nothing to
            // free here.
            EXPECT_EQ(put(message, DISPID_MAPIMESSAGES_SESSIONID, id), S_OK);
            EXPECT_EQ(call(message, DISPID_MAPIMESSAGES_COMPOSE, DISPATCH_METHOD), S_OK);
            EXPECT_EQ(put(message, DISPID_MAPIMESSAGES_MSGNOTETEXT, text(body)), S_OK);
            for (DISPID p :
                 {DISPID_MAPIMESSAGES_ATTACHMENTINDEX, DISPID_MAPIMESSAGES_ATTACHMENTPOSITION,
                  DISPID_MAPIMESSAGES_ATTACHMENTTYPE})
                EXPECT_EQ(put(message, p, number(0)), S_OK);
            EXPECT_EQ(put(message, DISPID_MAPIMESSAGES_ATTACHMENTPATH, text(path)), S_OK);
            hr = call(message, DISPID_MAPIMESSAGES_SEND, DISPATCH_METHOD, {flag(true)});
        }
        // Runs after a failed sign-on as well, since signing off without a session also answers
        // S_OK.
        EXPECT_EQ(call(session, DISPID_MAPISESSION_SIGNOFF, DISPATCH_METHOD), S_OK);
        message->Release();
        session->Release();
        return hr;
    }

    fs::path root_;
    std::string oldPath_;
    fs::path oldCwd_;
};

constexpr HRESULT runtimeError(LONG n) {
    // Adds in unsigned arithmetic and converts last: n = 5 gives 0x800A0005, which is negative as
    // an HRESULT and so counts as a failure.
    return HRESULT(0x800A0000u + DWORD(n));
}

TEST_F(Mapi, SendHandsTheComposerTheAttachmentAsOneArgumentAndTheTextWhenNotBlank) {
    // The space, $( ) and semicolon would be split or interpreted if the path went through a shell
    // command line. The file need not exist, as only its name is compared.
    const std::string path = (root_ / "x y" / "$(touch z);.tif").string();
    struct Case {
        std::string body;
        std::vector<std::string> expected;
    };
    // A text of one blank must produce no --body at all; the second text must arrive with its
    // backquotes, ampersand and dollar sign unchanged.
    const Case cases[] = {
        {" ", {"--attach", path}},
        {"see `id` & $HOME", {"--attach", path, "--body", "see `id` & $HOME"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Without this the second case would find the first case's log at once and compare the
        // wrong arguments.
        fs::remove(root_ / "args");
        EXPECT_EQ(send(c.body, path), S_OK);
        EXPECT_EQ(composerArguments(), c.expected);
    }
    EXPECT_FALSE(fs::exists(root_ / "z"));
}

TEST_F(Mapi, SignOnControlKeepsTheRegistryKeysInStepWithTheComposer) {
    // Creating the control is enough to write the keys, and they must outlast its release.
    IDispatch* session = create(CLSID_MAPISession);
    session->Release();
    ASSERT_TRUE(installedKeyPresent());
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, mapiInstalledKey, 0, KEY_READ, &key), 0);
    char name[256];
    DWORD nameSize = sizeof name;
    BYTE data[128];
    DWORD dataSize = sizeof data;
    // Asks only that the key holds at least one value; its name and data are not compared.
    EXPECT_EQ(RegEnumValueA(key, 0, name, &nameSize, nullptr, nullptr, data, &dataSize), 0);
    RegCloseKey(key);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, mapiProfilesKey, 0, KEY_READ, &key), 0);
    char profile[64] = {};
    DWORD size = sizeof profile;
    EXPECT_EQ(RegQueryValueExA(key, "DefaultProfile", nullptr, nullptr,
                               reinterpret_cast<BYTE*>(profile), &size),
              0);
    EXPECT_STREQ(profile, "Default");
    RegCloseKey(key);

    useComposer(false);
    EXPECT_TRUE(installedKeyPresent());  // until the next sign-on control
    // Creation still succeeds without a composer. It removes the installed key, and only the
    // sign-on below fails.
    session = create(CLSID_MAPISession);
    EXPECT_FALSE(installedKeyPresent());
    EXPECT_EQ(call(session, DISPID_MAPISESSION_SIGNON, DISPATCH_METHOD),
              runtimeError(mapiLoginFailure));
    session->Release();
}

TEST_F(Mapi, SendWithoutComposerRaisesTheMailFailure) {
    IDispatch* session = create(CLSID_MAPISession);
    ASSERT_EQ(call(session, DISPID_MAPISESSION_SIGNON, DISPATCH_METHOD), S_OK);
    // The composer disappears after a successful sign-on, so the error must come from the send's
    // own check.
    useComposer(false);
    IDispatch* message = create(CLSID_MAPIMessages);
    EXPECT_EQ(put(message, DISPID_MAPIMESSAGES_ATTACHMENTPATH, text("/tmp/a.tif")), S_OK);
    EXPECT_EQ(call(message, DISPID_MAPIMESSAGES_SEND, DISPATCH_METHOD, {flag(true)}),
              runtimeError(mapiFailure));
    message->Release();
    session->Release();
}

TEST_F(Mapi, PropertiesReadBackWhatWasSet) {
    IDispatch* message = create(CLSID_MAPIMessages);
    EXPECT_EQ(put(message, DISPID_MAPIMESSAGES_ATTACHMENTPATH, text("/a b.tif")), S_OK);
    // Any number will do: the message control stores it without looking for a session.
    EXPECT_EQ(put(message, DISPID_MAPIMESSAGES_SESSIONID, number(7)), S_OK);
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(call(message, DISPID_MAPIMESSAGES_ATTACHMENTPATH, DISPATCH_PROPERTYGET, {}, &v),
              S_OK);
    EXPECT_EQ(ansiFromBstr(v.bstrVal), "/a b.tif");
    // Frees the string before the same VARIANT receives a number.
    VariantClear(&v);
    EXPECT_EQ(call(message, DISPID_MAPIMESSAGES_SESSIONID, DISPATCH_PROPERTYGET, {}, &v), S_OK);
    EXPECT_EQ(v.lVal, 7);
    EXPECT_EQ(call(message, 999, DISPATCH_METHOD), DISP_E_MEMBERNOTFOUND);
    message->Release();
}

}  // namespace
