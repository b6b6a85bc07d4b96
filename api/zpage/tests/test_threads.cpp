// A page-API instance on one thread and an image-module instance on
// another, each starting and writing its modules' debug logs. The page API
// works with the scanning module here: the image module's exports are not
// called on two threads at once.
#include <gtest/gtest.h>
#include <win/folders.h>
#include <zimage/zimage.h>
#include <zpage/zpage.h>

#include <string>
#include <thread>

#include "scratch.h"

namespace {

constexpr int kRounds = 20;

TEST(Threads, APageApiInstanceAndAnImageModuleInstance) {
    char windows[win::MAX_PATH];
    ASSERT_GT(win::GetWindowsDirectoryA(windows, sizeof windows), 0u);
    kerneltest::writeFile(std::string(windows) + "/LMAPIDEB.INI",
                          "[ZIMAGE]\nLOG=2\nLOGFILE=" + kerneltest::inScratch("zimage.log") +
                              "\n[ZSCAN]\nLOG=4\nLOGFILE=" + kerneltest::inScratch("zscan.log") +
                              "\n");
    int pageApi = 0;
    int imageModule = 0;
    std::thread a([&] {
        for (int i = 0; i < kRounds; ++i) {
            pageApi += ZP_InitInstance();
            pageApi += ZP_GetZScanInstance() == 0;
            pageApi += ZP_EndInstance();
        }
    });
    std::thread b([&] {
        for (int i = 0; i < kRounds; ++i) {
            ZI_Handle instance = 0, image = 0;
            imageModule += ZI_InitInstance(0, nullptr, &instance) != ZI_OK;
            imageModule += ZI_CreateImage(instance, 8, 8, 100, 100, ZI_TYPE_GREY8, &image) != ZI_OK;
            imageModule += ZI_GetWidth(instance, image) != 8;
            imageModule += ZI_EndInstance(instance) != ZI_OK;
        }
    });
    a.join();
    b.join();
    EXPECT_EQ(pageApi, 0);
    EXPECT_EQ(imageModule, 0);
}

}  // namespace
