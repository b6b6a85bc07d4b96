// The page module's exceptions: what they carry through a rethrow, and the
// text every class answers.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "zpexcept.h"

namespace {

// ZpCheck raises on a non-zero result and puts that result and the module into the exception. The
// nested lambdas let it cross one intermediate handler before the fields are read.
TEST(PageException, SubModuleResultIsCarriedUnchangedThroughRethrows) {
    auto deep = [] { ZpCheck(-991, kZpModuleZimage); };
    auto road = [&] {
        try {
            deep();
        } catch (...) {
            throw;  // a clean-up handler passes it on
        }
    };
    try {
        road();
        // FAIL() records the failure and returns from the test, so a ZpCheck that raised nothing
        // cannot pass by skipping the handler.
        FAIL() << "nothing raised";
    } catch (const CZPageException& e) {
        EXPECT_EQ(e.code, -991);
        EXPECT_EQ(e.module, kZpModuleZimage);
        EXPECT_EQ(e.autoDelete, 1);
    }
    // A result of 0 raises nothing, even with a module given.
    EXPECT_NO_THROW(ZpCheck(0, kZpModuleZfile));
}

TEST(PageException, PageModuleCodeHasModuleZeroAndIsCaughtThroughTheBase) {
    try {
        ZpRaise(kZpBadValue);
    } catch (const CZException& base) {
        // Catching by reference keeps the derived object whole, so the cast can reach code and
        // module. The pointer form yields null on a mismatch, which the assertion stops before it
        // is dereferenced.
        auto* page = dynamic_cast<const CZPageException*>(&base);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->code, 5);
        EXPECT_EQ(page->module, 0);
    }
    CZPageException original(7, 3);
    // Moved off the 1 that a new exception starts with, so a copy that reset the flag instead of
    // carrying it would be noticed.
    original.autoDelete = 0;
    CZPageException copy(original);
    EXPECT_EQ(copy.autoDelete, 0);
    EXPECT_EQ(copy.code, 7);
    EXPECT_EQ(copy.module, 3);
}

// Every class answers 0 and an empty text, and writes a help context of 0.
TEST(PageException, ErrorTextIsEmptyForEveryClass) {
    std::unique_ptr<CZException> all[] = {
        std::make_unique<CZException>(),
        std::make_unique<CZPageException>(3, 0),
        std::make_unique<CEzException>("an error"),
        std::make_unique<CCancelException>(),
        std::make_unique<CScanException>("scanner"),
        std::make_unique<CInternalException>(),
        std::make_unique<CEzUserException>("user"),
        std::make_unique<CProcessException>(12),
    };
    for (auto& e : all) {
        // Both outputs start with other values, so the empty text and the 0 must have been written
        // by the call.
        char text[8] = "garbage";
        uint32_t help = 77;
        EXPECT_EQ(e->GetErrorText(text, sizeof text, &help), 0);
        EXPECT_STREQ(text, "");
        EXPECT_EQ(help, 0u);
        char untouched[4] = "abc";
        // With a size of 0 not even a terminator may be written, and a null help pointer is
        // accepted.
        EXPECT_EQ(e->GetErrorText(untouched, 0, nullptr), 0);
        EXPECT_STREQ(untouched, "abc");
        EXPECT_EQ(e->GetErrorText(nullptr, 10, nullptr), 0);
    }
}

TEST(EzException, TextIsCutAt255CharactersAndSetNumberEmptiesIt) {
    std::string longText(400, 'x');
    CEzException e(longText.c_str());
    EXPECT_EQ(strlen(e.GetText()), 255u);
    EXPECT_TRUE(e.HasText());
    EXPECT_EQ(e.GetNumber(), 0);
    e.SetNumber(42);
    EXPECT_EQ(e.GetNumber(), 42);
    EXPECT_FALSE(e.HasText());

    CEzException byNumber(-3);
    EXPECT_EQ(byNumber.GetNumber(), -3);
    EXPECT_FALSE(byNumber.HasText());
    // The temporary lives until the end of the full expression, so the text is still valid while
    // strlen reads it.
    EXPECT_EQ(strlen(CScanException(longText.c_str()).GetText()), 255u);
    EXPECT_STREQ(CEzUserException(nullptr).GetText(), "");
}

// The family is thrown as heap pointers; Release deletes only when asked to.
TEST(EzException, ThrowFunctionsThrowHeapObjectsThatReleaseDeletes) {
    try {
        ThrowProcessException(9);
    } catch (CZException* e) {
        auto* process = dynamic_cast<CProcessException*>(e);
        ASSERT_NE(process, nullptr);
        EXPECT_EQ(process->GetNumber(), 9);
        // The number is read first because autoDelete is still set here and Release frees the
        // object.
        e->Release();
    }
    try {
        ThrowScanException("no paper");
    } catch (CScanException* e) {
        EXPECT_STREQ(e->GetText(), "no paper");
        // With the flag cleared, Release leaves the object alive, so the handler must delete it
        // itself.
        e->autoDelete = 0;
        e->Release();  // kept
        EXPECT_STREQ(e->GetText(), "no paper");
        delete e;
    }
    // Takes ownership of whatever is thrown, so these cases need no Release. If nothing is thrown
    // the result is null, the cast stays null and the check fails.
    auto caught = [](auto raise) -> std::unique_ptr<CZException> {
        try {
            raise();
        } catch (CZException* e) {
            return std::unique_ptr<CZException>(e);
        }
        return nullptr;
    };
    EXPECT_NE(dynamic_cast<CEzException*>(caught([] { ThrowEzException(); }).get()), nullptr);
    EXPECT_NE(dynamic_cast<CCancelException*>(caught([] { ThrowCancelException(); }).get()), nullptr);
    EXPECT_NE(dynamic_cast<CInternalException*>(caught([] { ThrowInternalException(); }).get()), nullptr);
    auto user = caught([] { ThrowEzUserException("stop"); });
    ASSERT_NE(dynamic_cast<CEzUserException*>(user.get()), nullptr);
    EXPECT_STREQ(static_cast<CEzUserException*>(user.get())->GetText(), "stop");
    auto numbered = caught([] { ThrowEzException(int32_t(5)); });
    ASSERT_NE(dynamic_cast<CEzException*>(numbered.get()), nullptr);
    EXPECT_EQ(static_cast<CEzException*>(numbered.get())->GetNumber(), 5);
}

}  // namespace
