// Every export refuses a handle of another kind or of another instance
// with its own code.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "zitest.h"

namespace {

// Holds one handle of each sort a caller could mix up: two instances, an image and a mask of the
// first, an image of the second, and an open stream. The tests pass each of them where another
// kind is wanted.
class HandleTest : public zitest::InstanceTest {
  protected:
    void SetUp() override {
        // Has to come first, since makeImage and the stream below need the instance that the base
        // opens.
        InstanceTest::SetUp();
        ASSERT_EQ(ZI_InitInstance(0, nullptr, &other), ZI_OK);
        image = makeImage(ZI_TYPE_PALETTE8, 8, 4);
        mask = makeImage(ZI_TYPE_BILEVEL, 8, 4);
        ASSERT_EQ(ZI_CreateImage(other, 8, 4, 300, 300, ZI_TYPE_PALETTE8, &foreign), ZI_OK);
        // The stream stays open on the image through the whole test, so its handle is a live one
        // and is refused for its kind, not for being dead.
        ASSERT_EQ(ZI_PutStart(inst, image, 0, 8, 0, 0, &stream), ZI_OK);
    }
    void TearDown() override {
        // The second instance is ended here because only this class knows of it; the base ends its
        // own part afterwards.
        ZI_EndInstance(other);
        InstanceTest::TearDown();
    }

    ZI_Handle other = 0, image = 0, mask = 0, foreign = 0, stream = 0;
};

TEST_F(HandleTest, InstanceFirstExportsRefuseOtherHandles) {
    uint8_t buffer[768];
    ZI_Handle out = 0;
    uint32_t u = 0;
    ZI_BrightnessContrastMap map = nullptr;
    // Each entry leaves only the instance open and fills in the rest, so the refusal can be laid
    // to the handle alone. Neither instance is in the list of wrong handles, so the EndInstance
    // entry cannot end one that is still needed.
    const std::pair<const char*, std::function<ZI_Result(ZI_Handle)>> exports[] = {
        {"EndInstance", [&](ZI_Handle h) { return ZI_EndInstance(h); }},
        {"MemFree", [&](ZI_Handle h) { return ZI_MemFree(h, nullptr); }},
        {"SetProgressFunc", [&](ZI_Handle h) { return ZI_SetProgressFunc(h, nullptr); }},
        {"CreateImage", [&](ZI_Handle h) { return ZI_CreateImage(h, 1, 1, 1, 1, 0, &out); }},
        {"DestroyImage", [&](ZI_Handle h) { return ZI_DestroyImage(h, image); }},
        {"GetPalette", [&](ZI_Handle h) { return ZI_GetPalette(h, image, buffer); }},
        {"GetDefaultPalette", [&](ZI_Handle h) { return ZI_GetDefaultPalette(h, 8, buffer); }},
        {"SetPalette", [&](ZI_Handle h) { return ZI_SetPalette(h, image, buffer); }},
        {"SetResolution", [&](ZI_Handle h) { return ZI_SetResolution(h, image, 1, 1); }},
        {"MakeBrightnessContrastMap",
         [&](ZI_Handle h) { return ZI_MakeBrightnessContrastMap(h, image, 0, 0, &map); }},
        {"AssignMask", [&](ZI_Handle h) { return ZI_AssignMask(h, image, mask); }},
        {"GetMask", [&](ZI_Handle h) { return ZI_GetMask(h, image, &out); }},
        {"GetQuery", [&](ZI_Handle h) { return ZI_GetQuery(h, image, nullptr, &u, &u, &u); }},
        {"PutQuery", [&](ZI_Handle h) { return ZI_PutQuery(h, image, 0, &u, &u, &u); }},
        {"GetStart", [&](ZI_Handle h) { return ZI_GetStart(h, image, 0, 8, 0, nullptr, &out); }},
        {"PutStart", [&](ZI_Handle h) { return ZI_PutStart(h, image, 0, 8, 0, 0, &out); }},
    };
    for (const auto& [name, call] : exports)
        for (ZI_Handle wrong : {ZI_Handle{0}, image, mask, stream, stream + 100})
            EXPECT_EQ(call(wrong), ZI_ERR_BAD_INSTANCE) << name << " " << wrong;
}

TEST_F(HandleTest, ImageArgumentsMustBeImagesOfTheInstance) {
    uint8_t buffer[768];
    ZI_Handle out = 0;
    uint32_t u = 0;
    ZI_BrightnessContrastMap map = nullptr;
    // The instance is the right one in every entry, and only the image varies. AssignMask has two
    // entries because it takes two images.
    const std::pair<const char*, std::function<ZI_Result(ZI_Handle)>> exports[] = {
        {"DestroyImage", [&](ZI_Handle i) { return ZI_DestroyImage(inst, i); }},
        {"GetPalette", [&](ZI_Handle i) { return ZI_GetPalette(inst, i, buffer); }},
        {"SetPalette", [&](ZI_Handle i) { return ZI_SetPalette(inst, i, buffer); }},
        {"SetResolution", [&](ZI_Handle i) { return ZI_SetResolution(inst, i, 1, 1); }},
        {"MakeBrightnessContrastMap",
         [&](ZI_Handle i) { return ZI_MakeBrightnessContrastMap(inst, i, 0, 0, &map); }},
        {"AssignMask image", [&](ZI_Handle i) { return ZI_AssignMask(inst, i, 0); }},
        {"AssignMask mask", [&](ZI_Handle i) { return ZI_AssignMask(inst, image, i); }},
        {"GetMask", [&](ZI_Handle i) { return ZI_GetMask(inst, i, &out); }},
        {"GetQuery", [&](ZI_Handle i) { return ZI_GetQuery(inst, i, nullptr, &u, &u, &u); }},
        {"PutQuery", [&](ZI_Handle i) { return ZI_PutQuery(inst, i, 0, &u, &u, &u); }},
        {"GetStart", [&](ZI_Handle i) { return ZI_GetStart(inst, i, 0, 8, 0, nullptr, &out); }},
        {"PutStart", [&](ZI_Handle i) { return ZI_PutStart(inst, i, 0, 8, 0, 0, &out); }},
    };
    for (const auto& [name, call] : exports)
        for (ZI_Handle wrong : {inst, other, foreign, stream, stream + 100})
            EXPECT_EQ(call(wrong), ZI_ERR_BAD_IMAGE) << name << " " << wrong;
}

TEST_F(HandleTest, StreamExportsRefuseOtherHandles) {
    uint8_t buffer[8] = {};
    // The handle is the only argument that says which image is meant, so there is a single code
    // for a wrong one, without a distinction between instance and image.
    const std::pair<const char*, std::function<ZI_Result(ZI_Handle)>> exports[] = {
        {"Get", [&](ZI_Handle s) { return ZI_Get(s, buffer, 1, 1); }},
        {"Put", [&](ZI_Handle s) { return ZI_Put(s, buffer, 1, 1); }},
        {"GetFinish", [&](ZI_Handle s) { return ZI_GetFinish(s); }},
        {"PutFinish", [&](ZI_Handle s) { return ZI_PutFinish(s); }},
    };
    for (const auto& [name, call] : exports)
        for (ZI_Handle wrong : {ZI_Handle{0}, inst, other, image, foreign, stream + 100})
            EXPECT_EQ(call(wrong), ZI_ERR_BAD_HANDLE) << name << " " << wrong;
    // The calls to PutFinish above were all given wrong handles, and this shows that none of them
    // closed the real stream.
    EXPECT_EQ(ZI_Put(stream, buffer, 1, 1), ZI_OK);  // still open
}

}  // namespace
