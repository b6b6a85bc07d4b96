// Shortcut resolution through the library (Windows shortcut files, desktop
// link entries and symbolic links in the scratch folder), the memory copy
// and the two instance handles.
#include <gtest/gtest.h>
#include <pagewrap/korvanta.h>
#include <unistd.h>
#include <win/comtypes.h>
#include <win/error.h>
#include <win/module.h>
#include <win/window.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "scratch.h"
#include "shortcut_writer.h"

namespace {

using kerneltest::inScratch;
using kerneltest::writeFile;

// The iterator range copies bytes one for one, zeros included, so binary shortcut data survives in
// the string. The instance test also takes this function's address to find the program's own
// module, so it must stay linked into the test program and not into the wrapper.
std::string bytesText(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// A Windows shortcut file whose local base path is target.
void writeShortcut(const std::string& path, const std::string& target) {
    shelltest::Shortcut s;
    s.localBasePath = target;
    writeFile(path, bytesText(shelltest::shortcutBytes(s)));
}

// Holds what a call returned and what the buffer then read as. The case tables use the same type
// for expectations, where an empty target means the buffer was terminated at its first byte, not
// that it was left alone.
struct Answer {
    int32_t result;
    std::string target;
};

// GetLinkInfo as the main program calls it (its main window, a 256-byte
// buffer, path flags 0, resolve flags 3), into a buffer that held text.
Answer linkInfo(const std::string& path, int32_t size = 256) {
    // The sixteen extra bytes give room for the guard check. With the default size of 256 the
    // vector has 272 bytes and index 256 is the first one the call must not touch. The x fill
    // makes an unwritten buffer read as a run of x, so it can't pass for an empty answer.
    std::vector<char> buffer(size_t(size) + 16, 'x');
    Answer a;
    a.result = GetLinkInfo({}, path.c_str(), buffer.data(), size, 0, 3);
    EXPECT_EQ(buffer[size_t(size)], 'x') << "nothing beyond the buffer";
    // Done only after the guard was checked: it ends the string inside the vector even if the call
    // wrote no terminator.
    buffer[size_t(size)] = '\0';
    a.target = buffer.data();
    return a;
}

class WrapperLinks : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = kerneltest::freshFolder("links");
        // The space in the name is deliberate input: each kind of link has to give it back
        // unchanged, including the desktop entry, whose URL carries it unescaped.
        target = folder + "/page one.dcx";
        writeFile(target, "DCX?");
    }
    std::string folder, target;
};

TEST_F(WrapperLinks, EachKindOfShortcutGivesItsTargetAndOtherFilesTheirStepsFailure) {
    writeShortcut(folder + "/page.lnk", target);
    writeFile(folder + "/page.desktop",
              "[Desktop Entry]\nType=Link\nName=Page\nURL=file://" + target + "\n");
    ASSERT_EQ(symlink(target.c_str(), (folder + "/page.link").c_str()), 0);
    const std::string gone = folder + "/gone.dcx";
    writeFile(gone, "DCX?");
    writeShortcut(folder + "/gone.lnk", gone);
    // Only the target goes; the shortcut file stays readable. The failure therefore belongs to
    // resolving and not to loading, although both steps answer with the same code.
    std::filesystem::remove(gone);

    const win::HRESULT notFound = win::HRESULT_FROM_WIN32(win::ERROR_FILE_NOT_FOUND);
    struct Case {
        const char* what;
        std::string path;
        Answer expected;
    };
    const Case cases[] = {
        {"shell link", folder + "/page.lnk", {0, target}},
        {"desktop link", folder + "/page.desktop", {0, target}},
        {"symbolic link", folder + "/page.link", {0, target}},
        {"plain image file: the load step", target, {win::E_FAIL, ""}},
        {"missing file: the load step", folder + "/none.lnk", {notFound, ""}},
        {"target deleted: the resolve step", folder + "/gone.lnk", {notFound, ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Answer a = linkInfo(c.path);
        EXPECT_EQ(a.result, c.expected.result);
        EXPECT_EQ(a.target, c.expected.target);
    }
}

TEST_F(WrapperLinks, ATargetLongerThanTheBufferIsAFailureNeverACutPath) {
    writeShortcut(folder + "/page.lnk", target);
    // The length leaves out the terminator, so length + 1 is the smallest buffer that fits. A
    // 40-character path succeeds with 41 bytes and fails with 40.
    const int32_t length = int32_t(target.size());
    const Answer fits = linkInfo(folder + "/page.lnk", length + 1);
    EXPECT_EQ(fits.result, 0);
    EXPECT_EQ(fits.target, target);
    const Answer cut = linkInfo(folder + "/page.lnk", length);
    EXPECT_EQ(cut.result, win::HRESULT_FROM_WIN32(win::ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(cut.target, "");
    // Longer than the first room the wrapper tries.
    const std::string deep = folder + "/" + std::string(200, 'd');
    std::filesystem::create_directories(deep + "/" + std::string(200, 'e'));
    // Each component has 200 characters, while the three together with their slashes add 603 to
    // the folder's path.
    const std::string far = deep + "/" + std::string(200, 'e') + "/" + std::string(200, 'f');
    writeFile(far, "DCX?");
    writeShortcut(folder + "/far.lnk", far);
    const Answer found = linkInfo(folder + "/far.lnk", 4096);
    EXPECT_EQ(found.result, 0);
    EXPECT_EQ(found.target, far);
    EXPECT_EQ(linkInfo(folder + "/far.lnk", int32_t(far.size())).target, "");
    // A shortcut whose own path is longer than 259 characters is not loaded
    // from a cut path.
    const std::string longLink = deep + "/" + std::string(200, 'e') + "/far.lnk";
    writeShortcut(longLink, target);
    // The target here is the short one, which fits the 256-byte buffer. The error can thus only
    // come from the shortcut's own path, which is 410 characters longer than the folder's.
    const Answer a = linkInfo(longLink);
    EXPECT_EQ(a.result, win::HRESULT_FROM_WIN32(win::ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(a.target, "");
}

TEST(WrapperHostHelpers, CopyDataCopiesOverlappingRangesAsThroughABuffer) {
    // The source is bytes 24 to 63. A shift of 8 writes 32 to 71, where a plain forward copy would
    // overwrite bytes it has yet to read; -8 overlaps the other way, 0 copies onto itself and 40
    // just touches without overlap.
    for (int shift : {8, -8, 0, 40}) {
        SCOPED_TRACE(shift);
        std::array<uint8_t, 128> memory;
        // Multiplying by 3 modulo 256 gives 128 different values, so a byte that lands in the
        // wrong place can't match by chance.
        for (size_t i = 0; i < memory.size(); ++i) memory[i] = uint8_t(i * 3 + 1);
        uint8_t* source = memory.data() + 24;
        std::array<uint8_t, 40> record;
        std::memcpy(record.data(), source, record.size());
        std::array<uint8_t, 128> expected = memory;
        std::memcpy(expected.data() + 24 + shift, record.data(), record.size());
        VBCopyData(source, source + shift, 40);
        EXPECT_EQ(memory, expected);
    }
}

TEST(WrapperHostHelpers, InstanceHandlesAreTheProgramsAndTheWindowsOwn) {
    const win::HMODULE program = win::ModuleFromAddress(reinterpret_cast<const void*>(&bytesText));
    ASSERT_TRUE(program);
    EXPECT_EQ(VBGetInstance(), int32_t(program.value));

    win::WNDCLASSA wc{};
    wc.lpfnWndProc = win::DefWindowProcA;
    wc.lpszClassName = "KorvantaTestInstance";
    ASSERT_NE(win::RegisterClassA(&wc), 0);
    const win::HINSTANCE library =
        win::ModuleFromAddress(reinterpret_cast<const void*>(&VBGetWndInstance));
    ASSERT_TRUE(library);
    ASSERT_NE(library, program);
    // One class serves both windows and only the instance given at creation differs, so the answer
    // has to come from the window and not from its class.
    for (const win::HINSTANCE instance : {program, library}) {
        const win::HWND window = win::CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 10, 10, {},
                                                      {}, instance, nullptr);
        ASSERT_TRUE(window);
        EXPECT_EQ(VBGetWndInstance(window), int32_t(instance.value));
        win::DestroyWindow(window);
        EXPECT_EQ(VBGetWndInstance(window), 0) << "a window that is gone";
    }
}

}  // namespace
