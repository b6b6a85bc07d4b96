// The shell-link object over desktop link files, symbolic links and Windows
// shortcut files, and the shortcut reader on damaged files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <win/combase.h>
#include <win/oleauto.h>
#include <win/shelllink.h>
#include <win/shelllinkread.h>

#include <cstdio>
#include <string>
#include <vector>

#include "shortcut_writer.h"

namespace {

using namespace win;
using shelltest::Shortcut;
using shelltest::shortcutBytes;

// ASSERT_NE returns from this helper only. When the file cannot be opened the test is marked
// failed, but the caller still runs its next line.
void writeFile(const std::string& path, const void* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
}
void writeFile(const std::string& path, const std::string& text) {
    writeFile(path, text.data(), text.size());
}
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    writeFile(path, bytes.data(), bytes.size());
}

// Gives each test a fresh folder with two target files and an empty links/ folder below them, and
// one link object held through two interfaces: file_ loads a link file, and link_ then resolves it
// and answers its path.
class ShellLinkTest : public ::testing::Test {
  protected:
    // mkdtemp writes the folder's name over the X's, so the pattern has to be a writable array.
    // The links go one level below the targets, which is why "..\b.tif" and "../a b.tif" reach
    // them.
    void SetUp() override {
        char pattern[] = "/tmp/qv-shelllink-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        t_ = pattern;
        ASSERT_EQ(::mkdir((t_ + "/links").c_str(), 0700), 0);
        writeFile(t_ + "/a b.tif", "II*");
        writeFile(t_ + "/b.tif", "II*");
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   reinterpret_cast<void**>(&link_)),
                  S_OK);
        // A second interface of the same object, not a second object: what file_ loads is what
        // link_ works on. Each pointer holds a reference of its own.
        ASSERT_EQ(link_->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file_)), S_OK);
    }
    // gtest runs this even after a fatal failure in SetUp, so either pointer may still be null.
    // Both references go before CoUninitialize ends the use of COM.
    void TearDown() override {
        if (file_) file_->Release();
        if (link_) link_->Release();
        CoUninitialize();
        const std::string command = "rm -rf '" + t_ + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }

    // Load, Resolve with flags 3 and GetPath as the wrapper's GetLinkInfo
    // calls them; the result of the last step that ran.
    HRESULT linkInfo(const std::string& path, std::string& target, int size = MAX_PATH) {
        // The 'x' filling keeps a missing terminator from being hidden by zeros, and the 0 in
        // front makes target "" when Load or Resolve fails and GetPath never runs. size must be at
        // least 1.
        std::vector<char> buffer(size_t(size), 'x');
        buffer[0] = 0;
        const std::u16string wide = wideFromAnsi(path);
        HRESULT hr = file_->Load(reinterpret_cast<LPCOLESTR>(wide.c_str()), STGM_READ);
        if (SUCCEEDED(hr)) hr = link_->Resolve(nullptr, SLR_NO_UI | SLR_ANY_MATCH);
        if (SUCCEEDED(hr)) hr = link_->GetPath(buffer.data(), size, nullptr, 0);
        target = buffer.data();
        return hr;
    }

    std::string t_;
    IShellLinkA* link_ = nullptr;
    IPersistFile* file_ = nullptr;
};

// One target reached in three ways: a URL with its space as %20, an absolute symbolic link and a
// relative one. The relative one counts from the link's own folder, so links/../a b.tif has to
// come back as the plain path without "links/..".
TEST_F(ShellLinkTest, LinuxLinksResolveToTheirTarget) {
    std::string escaped = t_;
    writeFile(t_ + "/links/a.desktop",
              "[Desktop Entry]\nVersion=1.0\nType=Link\nName=a\nURL=file://" + t_ + "/a%20b.tif\n");
    ASSERT_EQ(::symlink((t_ + "/a b.tif").c_str(), (t_ + "/links/sym").c_str()), 0);
    ASSERT_EQ(::symlink("../a b.tif", (t_ + "/links/relsym").c_str()), 0);
    for (const char* name : {"a.desktop", "sym", "relsym"}) {
        std::string target;
        EXPECT_EQ(linkInfo(t_ + "/links/" + name, target), S_OK) << name;
        EXPECT_EQ(target, t_ + "/a b.tif") << name;
    }
}

TEST_F(ShellLinkTest, WindowsShortcutsResolve) {
    writeFile(t_ + "/links/rel.lnk", shortcutBytes({.relativePath = "..\\b.tif"}));
    std::string target;
    EXPECT_EQ(linkInfo(t_ + "/links/rel.lnk", target), S_OK);
    EXPECT_EQ(target, t_ + "/b.tif");

    // The local base path: "C:\" is the root; the target need not exist for
    // GetPath.
    for (const bool unicodeBase : {false, true}) {
        // The item list and the name are there to be stepped over. With 20 list bytes the LinkInfo
        // block starts at 76 + 2 + 20 = 98. The second pass overwrites the file and loads it into
        // the same object.
        writeFile(t_ + "/links/base.lnk", shortcutBytes({.localBasePath = "C:\\scans\\p.tif",
                                                         .unicodeBasePath = unicodeBase,
                                                         .name = "scan",
                                                         .idListBytes = 20}));
        const std::u16string wide = wideFromAnsi(t_ + "/links/base.lnk");
        // linkInfo() does not fit here: its Resolve would fail, as /scans/p.tif is not created by
        // the test.
        ASSERT_EQ(file_->Load(reinterpret_cast<LPCOLESTR>(wide.c_str()), STGM_READ), S_OK);
        char buffer[MAX_PATH];
        EXPECT_EQ(link_->GetPath(buffer, MAX_PATH, nullptr, 0), S_OK);
        EXPECT_STREQ(buffer, "/scans/p.tif") << unicodeBase;
    }
}

// 0x80070002 is Win32 error 2, file not found, as an HRESULT. The links themselves exist; a
// symbolic link can be made without its target. Starting target at "?" shows that the empty result
// was really written.
TEST_F(ShellLinkTest, MissingTargetFailsResolveWithAnEmptyTarget) {
    writeFile(t_ + "/links/gone.lnk", shortcutBytes({.relativePath = "..\\gone.tif"}));
    writeFile(t_ + "/links/gone.desktop",
              "[Desktop Entry]\nType=Link\nURL=file://" + t_ + "/gone.tif\n");
    ASSERT_EQ(::symlink((t_ + "/gone.tif").c_str(), (t_ + "/links/gone").c_str()), 0);
    for (const char* name : {"gone.lnk", "gone.desktop", "gone"}) {
        std::string target = "?";
        EXPECT_EQ(linkInfo(t_ + "/links/" + name, target), HRESULT(0x80070002u)) << name;
        EXPECT_EQ(target, "") << name;
    }
}

TEST_F(ShellLinkTest, FilesThatAreNoLinkFailAtLoad) {
    // The desktop entries each miss one condition: the type is not Link, the URL is not a file
    // URL, or the keys stand outside [Desktop Entry]. Only failure is asked for, not a certain
    // code.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"plain.tif", "II*\0 not a link"},
        {"app.desktop", "[Desktop Entry]\nType=Application\nExec=true\n"},
        {"web.desktop", "[Desktop Entry]\nType=Link\nURL=https://example.org/a.tif\n"},
        {"other.desktop", "[Other Group]\nType=Link\nURL=file:///tmp\n"},
        {"empty", ""},
    };
    for (const auto& [name, text] : cases) {
        writeFile(t_ + "/links/" + name, text);
        std::string target = "?";
        EXPECT_TRUE(FAILED(linkInfo(t_ + "/links/" + name, target))) << name;
        EXPECT_EQ(target, "") << name;
    }
    std::string target;
    // A link file that does not exist answers the same code as a missing target, so the code alone
    // does not tell a caller which of the two is gone.
    EXPECT_EQ(linkInfo(t_ + "/links/none", target), HRESULT(0x80070002u));
    EXPECT_TRUE(FAILED(linkInfo(t_ + "/links", target)));  // a folder
    // A failed Load forgets what an earlier one found.
    ASSERT_EQ(linkInfo(t_ + "/links/../links", target), E_FAIL);
    char buffer[8] = "x";
    // S_FALSE passes SUCCEEDED(), so a caller that checks only that gets an empty path with no
    // error. The "x" put in before shows that GetPath clears the buffer.
    EXPECT_EQ(link_->GetPath(buffer, 8, nullptr, 0), S_FALSE);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(link_->Resolve(nullptr, 3), HRESULT(0x80070002u));
}

TEST_F(ShellLinkTest, GetPathCutsToTheBuffer) {
    ASSERT_EQ(::symlink((t_ + "/a b.tif").c_str(), (t_ + "/links/sym").c_str()), 0);
    std::string target;
    // The size counts the terminator: 16 leaves 15 characters. The folder's name alone has 24, so
    // the result is "/tmp/qv-shellli", and the cut is still answered with S_OK.
    ASSERT_EQ(linkInfo(t_ + "/links/sym", target, 16), S_OK);
    EXPECT_EQ(target, (t_ + "/a b.tif").substr(0, 15));
    char one[1] = {'x'};
    // Room for the terminator alone is still a success; a size of 0 has no room even for that and
    // is refused.
    EXPECT_EQ(link_->GetPath(one, 1, nullptr, 0), S_OK);
    EXPECT_EQ(one[0], 0);
    EXPECT_EQ(link_->GetPath(one, 0, nullptr, 0), E_INVALIDARG);
    WIN32_FIND_DATAA find;
    char full[MAX_PATH];
    // The find data describes the target, with its last path component only as the file name.
    EXPECT_EQ(link_->GetPath(full, MAX_PATH, &find, 0), S_OK);
    EXPECT_STREQ(find.cFileName, "a b.tif");
}

TEST(DesktopLinkTarget, ReadsFileUrls) {
    using namespace std::literals;
    // text is a view so that a case can hold a zero byte. A plain literal would end at it; the sv
    // suffix keeps the full length.
    struct Case {
        std::string_view text;
        const char* target;  // null: refused
    };
    // The accepted cases cover keys in either order, spaces round '=', CRLF line ends, the host
    // localhost, a scheme in capitals, "\s" for a space, and dot segments: /a/../b/./c gives /b/c.
    // A URL in a later group does not replace the first. The refused ones have a zero byte, raw or
    // as %00, a broken % escape, another host, no path, no URL or no group.
    const Case cases[] = {
        {"[Desktop Entry]\nType=Link\nURL=file:///a%20b/c.tif\n", "/a b/c.tif"},
        {"[Desktop Entry]\r\nURL = file://localhost/x/%C3%A9.tif\r\nType = Link\r\n",
         "/x/\xC3\xA9.tif"},
        {"# c\n[Desktop Entry]\nType=Link\nURL=FILE:///a\\sb\n[X]\nURL=file:///z\n", "/a b"},
        {"[Desktop Entry]\nType=Link\nURL=file:///a/../b/./c\n", "/b/c"},
        {"[Desktop Entry]\nType=Link\nURL=file:///a%00b\n", nullptr},
        {"[Desktop Entry]\nType=Link\nURL=file:///a\0b\n"sv, nullptr},
        {"[Desktop Entry]\nType=Link\nURL=file:///a%2\n", nullptr},
        {"[Desktop Entry]\nType=Link\nURL=file:///a%zz\n", nullptr},
        {"[Desktop Entry]\nType=Link\nURL=file://host/a\n", nullptr},
        {"[Desktop Entry]\nType=Link\nURL=file:\n", nullptr},
        {"[Desktop Entry]\nType=Link\n", nullptr},
        {"Type=Link\nURL=file:///a\n", nullptr},
    };
    for (const Case& c : cases) {
        std::string target = "?";
        const bool ok = desktopLinkTarget(c.text, target);
        EXPECT_EQ(ok, c.target != nullptr) << c.text;
        EXPECT_EQ(target, c.target ? c.target : "") << c.text;
    }
}

TEST(ShortcutTarget, DamagedFilesAreRefusedWithinTheirBytes) {
    // Its layout: header 76 bytes, item list 2 + 8, LinkInfo 57 from 86 to 143, relative path 2 +
    // 10, terminal block 4, in all 159. The local base path is preferred to the relative one, or
    // the result would be /l/y.tif.
    const std::vector<uint8_t> good =
        shortcutBytes({.localBasePath = "D:\\x\\y.tif", .relativePath = "y.tif", .idListBytes = 8});
    std::string target;
    ASSERT_TRUE(shortcutTarget(good.data(), good.size(), "/l", target));
    EXPECT_EQ(target, "/x/y.tif");
    // Every cut of the file short of its string data is refused; reading
    // stays within the bytes (ASan watches the heap copy).
    const size_t stringsAt = good.size() - 4 - 2 - 2 * 5;
    // stringsAt is 159 - 4 - 2 - 10 = 143, the end of LinkInfo. Longer cuts are not tried, as the
    // base path is then whole.
    for (size_t n = 0; n < stringsAt; ++n) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + long(n));
        EXPECT_FALSE(shortcutTarget(cut.data(), cut.size(), "/l", target)) << n;
        EXPECT_EQ(target, "");
    }
    struct Damage {
        const char* what;
        size_t at;
        uint32_t value;
    };
    // Start of LinkInfo, 76 + 2 + 8 = 86. From there the block's size is at 0, its header size at
    // 4 and the base path offset at 16, as shortcutBytes() writes them. These sums must follow any
    // change to the shortcut above.
    const size_t info = 0x4C + 2 + 8;
    const Damage damages[] = {
        {"header size", 0, 0x4D},
        {"class", 4, 0},
        {"item list past the end", 0x4C, 0xFFFF},
        {"link info size past the end", info, 0x7FFFFFFF},
        {"link info size below its header", info, 0x10},
        {"header size above the block", info + 4, 0x1000},
        {"base path offset past the block", info + 16, 0x1000},
        {"base path offset inside the header", info + 16, 4},
    };
    for (const Damage& d : damages) {
        std::vector<uint8_t> bad = good;
        // set32 writes four bytes even where the field has two. For the item list that gives FF FF
        // and two zeros over list bytes that are zero already.
        shelltest::set32(bad, d.at, d.value);
        EXPECT_FALSE(shortcutTarget(bad.data(), bad.size(), "/l", target)) << d.what;
    }
    // A base path without its terminator inside the block.
    std::vector<uint8_t> open = good;
    // Reads the block's size back from its little-endian bytes, here 57.
    uint32_t size = 0;
    for (int i = 0; i < 4; ++i) size |= uint32_t(open[info + size_t(i)]) << (8 * i);
    open[info + size - 1] = 'z';  // the suffix terminator
    // Starts at the base path, 28 header bytes and 17 of volume id into the block, so that the
    // offsets stay good and only the terminator is missing. The next zero lies just past the
    // block, in the count 05 00 of the relative path, so a search not held to the block would find
    // it.
    for (size_t i = info + 0x1C + 0x11; i < info + size; ++i)
        if (open[i] == 0) open[i] = 'z';
    EXPECT_FALSE(shortcutTarget(open.data(), open.size(), "/l", target));
    // A relative path whose count runs past the end.
    std::vector<uint8_t> rel = shortcutBytes({.relativePath = "a.tif", .unicode = false});
    // Without the terminal block the file ends with the path's fifth character. With no list and
    // no LinkInfo the count is at 0x4C, and raising it from 5 to 6 asks for one byte too many.
    rel.resize(rel.size() - 4);
    rel[0x4C] = 6;
    EXPECT_FALSE(shortcutTarget(rel.data(), rel.size(), "/l", target));
    // A local base path that is not absolute.
    const std::vector<uint8_t> loose = shortcutBytes({.localBasePath = "x\\y.tif"});
    EXPECT_FALSE(shortcutTarget(loose.data(), loose.size(), "/l", target));
    EXPECT_EQ(target, "");
    // Neither path.
    const std::vector<uint8_t> bare = shortcutBytes({.name = "only a name"});
    EXPECT_FALSE(shortcutTarget(bare.data(), bare.size(), "/l", target));
}

TEST(ShortcutTarget, PathForms) {
    struct Case {
        Shortcut link;
        const char* target;
    };
    // Relative paths start from /f/l. Going up three times from there stops at the root, and a
    // drive letter makes even the relative path absolute. A base path of only "C:\" is the root
    // and still wins over the relative path. A server path keeps server and share as its first
    // folders.
    const Case cases[] = {
        {{.relativePath = "..\\b.tif"}, "/f/b.tif"},
        {{.relativePath = ".\\sub\\c d.tif", .unicode = false}, "/f/l/sub/c d.tif"},
        {{.relativePath = "..\\..\\..\\x"}, "/x"},
        {{.relativePath = "e:\\x\\y"}, "/x/y"},
        {{.localBasePath = "C:\\", .relativePath = "ignored"}, "/"},
        {{.localBasePath = "\\\\server\\share\\a"}, "/server/share/a"},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = shortcutBytes(c.link);
        std::string target;
        EXPECT_TRUE(shortcutTarget(bytes.data(), bytes.size(), "/f/l", target)) << c.target;
        EXPECT_EQ(target, c.target);
    }
}

}  // namespace
