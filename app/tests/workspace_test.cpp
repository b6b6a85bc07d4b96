// The workspace fixture.
#include "workspace_test.h"

#include <forms/controlarray.h>
#include <forms/form.h>
#include <forms/loop.h>
#include <pagewrap/korvanta.h>
#include <win/module.h>
#include <win/odma.h>
#include <win/registry.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ctlcalls.h"
#include "fake_state.h"
#include "frmImaging.h"
#include "frmImaging_menus.h"
#include "frmImaging_tabs.h"
#include "frmMKP.h"
#include "later_calls.h"
#include "workspace/doctable.h"
#include "workspace/odmareg.h"
#include "workspace/opendoc.h"

namespace qvimagetest {

namespace {

void registerModule(const char* path) {
    win::HMODULE module = win::LoadLibraryA(path);
    ASSERT_TRUE(module) << path;
    auto reg =
        reinterpret_cast<win::HRESULT (*)()>(win::GetProcAddress(module, "DllRegisterServer"));
    ASSERT_TRUE(reg) << path;
    EXPECT_EQ(reg(), win::S_OK) << path;
}

}  // namespace

WorkspaceTest::WorkspaceTest(bool doubles) {
    storeSettings();
    qvimage::SetControlCallHook(nullptr);
    win::forms::Unload(qvimage::frmImaging);
    registerModule(IMGCTL_MODULE);
    if (doubles) {
        registerModule(MKP_DOUBLE);
        registerModule(DSQ_DOUBLE);
    }
    win::forms::Load(qvimage::frmImaging);
    qvimage::ConnectMenuHandlers();
    qvimage::ConnectTabHandlers();
    qvimage::AnnotationToolsVisible = 0;
    qvimage::frmImaging.TabStrip->Tabs(1).SetTag("0");
    qvimage::OdmaHandle = 0;
    qvimage::SetLaterCallRecorder([this](const std::string& call) { later_.push_back(call); });
    char pattern[] = "/tmp/qvws-XXXXXX";
    folder_ = mkdtemp(pattern);
}

WorkspaceTest::~WorkspaceTest() {
    for (auto& d : qvimage::DocumentTable) {
        if (!d.InUse) continue;
        if (d.FileHandle) CloseZPFile(d.FileHandle);
        if (d.PageHandle) DeletePage(&d.PageHandle);
    }
    qvimage::SetLaterCallRecorder(nullptr);
    if (qvimage::OdmaHandle != 0 && qvimage::OdmaHandle != -1)
        win::ODMUnRegisterApp(qvimage::OdmaSession());
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

void WorkspaceTest::useFakeDocumentManager() {
    fakeOdmaState() = FakeOdmaState{};
    win::HKEY key{};
    win::RegCreateKeyExA(win::HKEY_LOCAL_MACHINE, win::odmProviderKey, 0, nullptr, 0,
                         win::KEY_ALL_ACCESS, nullptr, &key, nullptr);
    const std::string provider = ODMA_FAKE_PROVIDER;
    win::RegSetValueExA(key, nullptr, 0, win::REG_SZ,
                        reinterpret_cast<const win::BYTE*>(provider.data()),
                        win::DWORD(provider.size() + 1));
    win::RegCloseKey(key);
}

std::string WorkspaceTest::writeDocument(const std::string& name, int fileType, int pages) {
    const std::string p = path(name);
    int32_t file = 0;
    EXPECT_EQ(OpenZPFile(p.c_str(), &file, 0, fileType, 0), 0) << name;
    for (int i = 0; i < pages; ++i) {
        int32_t page = 0;
        EXPECT_EQ(CreateEmptyPage(&page, 120 + 10 * i, 90, 100, 100), 0);
        EXPECT_EQ(FileAppendPage(file, page), 0) << name;
        DeletePage(&page);
    }
    EXPECT_EQ(CloseZPFile(file), 0) << name;
    return p;
}

std::string WorkspaceTest::writeBytes(const std::string& name, const std::string& bytes) {
    std::ofstream(path(name), std::ios::binary) << bytes;
    return path(name);
}

void WorkspaceTest::open(std::string p, int16_t page, int16_t keepSelection) {
    qvimage::OpenDocument(p, page, 0, 0, keepSelection, 0);
}

std::vector<std::string> WorkspaceTest::callsOf(std::initializer_list<const char*> names) const {
    std::vector<std::string> out;
    for (const std::string& call : later_)
        for (const char* name : names)
            if (call.rfind(std::string(name) + "(", 0) == 0) out.push_back(call);
    return out;
}

std::string WorkspaceTest::boxText(size_t i) const {
    return i < ui_.boxes().size() ? ui_.boxes()[i].request.text : "<no box>";
}
std::string WorkspaceTest::boxTitle(size_t i) const {
    return i < ui_.boxes().size() ? ui_.boxes()[i].request.caption : "<no box>";
}

win::forms::Variant WorkspaceTest::mkpGet(int slot, win::DISPID id) {
    return win::forms::CallByDispId(qvimage::Mkp(slot), id, win::forms::vbGet);
}
win::forms::Variant WorkspaceTest::mkpCall(int slot, win::DISPID id,
                                           std::initializer_list<win::forms::Variant> args) {
    return win::forms::CallByDispId(qvimage::Mkp(slot), id, win::forms::vbMethod, args);
}

}  // namespace qvimagetest
