// Writes the property stream of a new annotation control (its 46 persisted
// properties after the framework's own) as a seed of the property-stream
// fuzz target: write_control_seed <corpus folder>.
#include <afx/controlbase.h>  // the interfaces controlsite.h names
#include <afx/controlsite.h>
#include <markup/mkp_control.h>
#include <qvtest/temp_registry_root.h>
#include <win/combase.h>
#include <win/memory.h>
#include <win/module.h>
#include <win/objidl.h>
#include <win/user.h>

#include <QApplication>
#include <cstdio>
#include <fstream>
#include <string>

using namespace win;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    qvtest::TempRegistryRoot registry;
    if (CoInitialize(nullptr) != S_OK) return 1;
    HMODULE module = LoadLibraryA(MKP32_PATH);
    auto reg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllRegisterServer"));
    if (reg == nullptr || reg() != S_OK) return 1;
    HWND form = CreateWindowExA(0, "Static", "form", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, HWND{},
                                HMENU{}, HINSTANCE{}, nullptr);
    afx::ControlSite site;
    if (site.Create(mkpctl::kProgId, form, RECT{0, 0, 28, 28}) != S_OK) return 1;
    IPersistStreamInit* persist = nullptr;
    site.dispatch()->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist));
    IStream* stream = nullptr;
    // TRUE ties the memory block to the stream: the last Release frees it, so the bytes must reach
    // the file before stream->Release() below.
    CreateStreamOnHGlobal(HGLOBAL{}, TRUE, &stream);
    if (persist == nullptr || stream == nullptr || persist->Save(stream, TRUE) != S_OK) return 1;
    HGLOBAL memory;
    GetHGlobalFromStream(stream, &memory);
    ULARGE_INTEGER end{};
    LARGE_INTEGER zero{};
    // A seek of zero from the current position moves nothing and reports where Save stopped, which
    // is the count of bytes written. The size of the memory block would not do, since an HGLOBAL
    // can be larger than the data in it.
    stream->Seek(zero, STREAM_SEEK_CUR, &end);
    const char* bytes = static_cast<const char*>(GlobalLock(memory));
    std::ofstream out(std::string(argv[1]) + "/mkp-control", std::ios::binary | std::ios::trunc);
    out.write(bytes, std::streamsize(end.QuadPart));
    GlobalUnlock(memory);
    stream->Release();
    persist->Release();
    // The persist interface is released before its control is destroyed, the control goes before
    // the window that hosts it, and COM closes last because the earlier steps still use it.
    site.Destroy();
    DestroyWindow(form);
    CoUninitialize();
    // A folder that doesn't exist fails the stream at opening, and the exit code is then 1.
    return out ? 0 : 1;
}
