// The shared library as a program loads it: by its platform name, each
// export found by name and by its ordinal, nothing of the engine visible.
#include <gtest/gtest.h>
#include <markup/mkp.h>
#include <win/module.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

using namespace win;

namespace {

// The names the library lets out, from its version script.
std::vector<std::string> exportedNames() {
    // MKP_EXPORTS_MAP is the path of the version script. A file that cannot be opened gives an
    // empty list, not an error, so the caller has to check the size.
    std::ifstream map(MKP_EXPORTS_MAP);
    std::vector<std::string> names;
    std::string word;
    while (map >> word) {
        // Words are split at white space, so a name counts only when its semicolon touches it:
        // "MKP_dll_version;" is taken, a word such as "global:" is passed over.
        if (word.rfind("MKP_", 0) == 0 && word.back() == ';') {
            word.pop_back();
            names.push_back(word);
        }
    }
    return names;
}

class Library : public ::testing::Test {
  protected:
    // One load held for the life of the program, as the main program holds
    // it: the engine's handle table stays with the library.
    static void SetUpTestSuite() { LoadLibraryA("MKP32.DLL"); }
    void SetUp() override {
        module = LoadLibraryA("MKP32.DLL");
        ASSERT_TRUE(module);
    }
    void TearDown() override {
        // gtest runs TearDown even when the assertion in SetUp failed, so module can still be null
        // here.
        if (module) FreeLibrary(module);
    }
    template <class F>
    F proc(LPCSTR name) {
        // The cast is unchecked: F must match the export's real signature. The name may also be an
        // ordinal wrapped by MAKEINTRESOURCEA.
        return reinterpret_cast<F>(GetProcAddress(module, name));
    }
    HMODULE module{};
};

TEST_F(Library, EveryExportHasItsOrdinal) {
    std::set<FARPROC> byOrdinal;
    for (unsigned n = 1; n <= 203; ++n) {
        // Ordinals without an export answer null and are skipped; two ordinals of one function
        // would fall together in the set.
        if (FARPROC p = GetProcAddress(module, MAKEINTRESOURCEA(n))) byOrdinal.insert(p);
    }
    const std::vector<std::string> names = exportedNames();
    // Without this floor an unreadable or empty script would let the loop below pass with nothing
    // checked.
    ASSERT_GE(names.size(), 60u);
    for (const std::string& name : names) {
        FARPROC p = GetProcAddress(module, name.c_str());
        ASSERT_NE(p, nullptr) << name;
        EXPECT_EQ(byOrdinal.count(p), 1u) << name;
    }
    // Each name was found among the ordinals above; equal sizes add that no ordinal leads to a
    // function without a name.
    EXPECT_EQ(byOrdinal.size(), names.size());
    // The checks above hold for whatever number a name has, so two swapped ordinals would pass
    // them. These pairs pin the numbers themselves.
    const struct {
        unsigned ordinal;
        const char* name;
    } fixed[] = {{9, "MKP_annotation_create"},
                 {11, "MKP_annotation_destroy"},
                 {14, "MKP_annotation_enumerate"},
                 {33, "MKP_dll_version"},
                 {48, "MKP_object_create_indirect"},
                 {63, "MKP_object_foreground_set_next"},
                 {108, "MKP_object_create_indirect_id"},
                 {126, "MKP_object_arrow_get"},
                 {131, "MKP_annotation_automated_menu_enable"}};
    for (const auto& f : fixed) {
        EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(f.ordinal)),
                  GetProcAddress(module, f.name))
            << f.ordinal;
    }
    // The control module's entry points and the gaps are not this part's.
    for (unsigned n : {1u, 2u, 3u, 4u, 5u, 132u, 199u, 204u}) {
        EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(n)), nullptr) << n;
    }
}

TEST_F(Library, TheEngineStaysInside) {
    // These are the C++ mangled forms of functions in namespace mkp, here
    // mkp::MKP_annotation_create(). Null means the symbol is not let out.
    EXPECT_EQ(GetProcAddress(module, "_ZN3mkp21MKP_annotation_createEv"), nullptr);
    EXPECT_EQ(GetProcAddress(module, "_ZN3mkp20MKP_annotation_blockEj"), nullptr);
}

TEST_F(Library, ExportsCalledThroughTheirOrdinals) {
    auto version = proc<MKP_error_code (*)(uint32_t*, uint32_t*, uint32_t*)>(MAKEINTRESOURCEA(33));
    auto create = proc<MKP_error_code (*)()>(MAKEINTRESOURCEA(9));
    auto destroy = proc<MKP_error_code (*)(MKP_annotation_handle)>(MAKEINTRESOURCEA(11));
    auto block = proc<MKP_error_code (*)(MKP_annotation_handle, const void*)>(MAKEINTRESOURCEA(48));
    auto type =
        proc<MKP_error_code (*)(MKP_annotation_handle, uint32_t, uint16_t*)>(MAKEINTRESOURCEA(101));
    ASSERT_TRUE(version && create && destroy && block && type);
    uint32_t major = 0, minor = 9, build = 0;
    EXPECT_EQ(version(&major, &minor, &build), MKP_SUCCESS);
    EXPECT_EQ(build, 93u);
    const MKP_error_code made = create();
    // One return value carries both results: a handle is above 0. An object id, checked further
    // down, may be 0 as well.
    ASSERT_GT(made, 0);
    const auto a = MKP_annotation_handle(made);
    MKP_indirect_block b{};
    b.size = sizeof b;
    b.code = MKP_OBJECT_ELLIPSE;
    b.x2 = 40;
    b.y2 = 30;
    const MKP_error_code id = block(a, &b);
    ASSERT_GE(id, 0);
    uint16_t code = 0;
    // Reading the type back by id shows that the separately fetched functions work on the same
    // annotation.
    EXPECT_EQ(type(a, uint32_t(id), &code), MKP_SUCCESS);
    EXPECT_EQ(code, MKP_OBJECT_ELLIPSE);
    EXPECT_EQ(destroy(a), MKP_SUCCESS);
    // The handle is dead after the first call, and a second destroy has to report that.
    EXPECT_EQ(destroy(a), MKP_ERR_INVALID_HANDLE);
}

}  // namespace
