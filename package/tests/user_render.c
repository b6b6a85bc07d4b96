/* A user of the installed libraries, in C: opens a TIFF, renders page 1 and
   saves it as a ZWF file, then reads the ZWF file's page back.

   usage: user_render IN.tif OUT.zwf

   A C program has no device context to render into (the platform layer
   that makes them is C++), so page 1 is rendered through the image
   module's converting stream, the road ZP_Render draws through: the page
   mapped onto 200 x 150 pixels of 8-bit grey. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <stdlib.h>
#include <string.h>
#include <zimage/zimage.h>

#include "user_steps.h"

/* The real folder of the loaded library whose file name is leaf. */
struct Lookup {
    const char* leaf;
    char folder[4096];
};

static int findLibrary(struct dl_phdr_info* info, size_t size, void* data) {
    struct Lookup* lookup = (struct Lookup*)data;
    char* path;
    char* slash;
    (void)size;
    slash = strrchr(info->dlpi_name, '/');
    if (slash == NULL || strcmp(slash + 1, lookup->leaf) != 0) return 0;
    path = realpath(info->dlpi_name, NULL);
    if (path == NULL) return 0;
    *strrchr(path, '/') = '\0';
    snprintf(lookup->folder, sizeof lookup->folder, "%s", path);
    free(path);
    return 1;
}

static int folderOf(const char* leaf, char* folder, size_t size) {
    struct Lookup lookup;
    lookup.leaf = leaf;
    lookup.folder[0] = '\0';
    if (!dl_iterate_phdr(findLibrary, &lookup)) return 0;
    snprintf(folder, size, "%s", lookup.folder);
    return 1;
}

/* Page 1 at the display size: each quarter of the page shows its tone. */
static int render(int32_t page) {
    static uint8_t lines[kDisplayHeight][kDisplayWidth];
    const uint32_t instance = ZP_GetZImageInstance();
    const uint32_t image = ZP_GetZImageImgHandle(page, 0);
    ZI_GetDescriptor display;
    ZI_Handle stream = 0;
    ZI_Result result;
    int quarter;
    if (instance == 0 || image == 0) return failed("the image handles", 0);
    memset(&display, 0, sizeof display);
    display.targetType = ZI_TYPE_GREY8;
    display.displayWidth = kDisplayWidth;
    display.displayHeight = kDisplayHeight;
    display.width = kDisplayWidth;
    display.height = kDisplayHeight;
    result = ZI_GetStart(instance, image, 0, kDisplayWidth, 0, &display, &stream);
    if (result != ZI_OK) return failed("ZI_GetStart", result);
    result = ZI_Get(stream, lines, 0, kDisplayHeight);
    ZI_GetFinish(stream);
    if (result != ZI_OK) return failed("ZI_Get", result);
    for (quarter = 0; quarter < 4; ++quarter) {
        const int x = quarterX(quarter), y = quarterY(quarter);
        if (lines[y][x] != kQuarterTones[quarter]) {
            fprintf(stderr, "pixel (%d, %d) is %d, not %d\n", x, y, lines[y][x],
                    kQuarterTones[quarter]);
            return 1;
        }
    }
    return 0;
}

int main(int argc, char** argv) {
    int32_t page = 0;
    int32_t result;
    char pageApi[4096];
    char colour[4096];
    if (argc != 3) {
        fprintf(stderr, "usage: %s IN.tif OUT.zwf\n", argv[0]);
        return 2;
    }
    if ((result = ZP_InitInstance()) != ZP_OK) return failed("ZP_InitInstance", result);
    if (readFirstPage(argv[1], &page) != 0 || render(page) != 0 || saveAsZwf(page, argv[2]) != 0)
        return 1;
    /* Every export has its C name. */
    if (dlsym(RTLD_DEFAULT, "ZP_GetFileToken") == NULL) {
        fprintf(stderr, "dlsym finds no ZP_GetFileToken\n");
        return 1;
    }
    /* The colour-management module, loaded by name when the image module
       started, comes from beside the installed libraries. */
    if (!folderOf("libZPage32.so", pageApi, sizeof pageApi) ||
        !folderOf("libplatform_icm.so", colour, sizeof colour) || strcmp(pageApi, colour) != 0) {
        fprintf(stderr, "the colour module is not loaded from beside libZPage32.so\n");
        return 1;
    }
    if ((result = ZP_EndInstance()) != ZP_OK) return failed("ZP_EndInstance", result);
    puts("user_render: page 1 rendered and saved as ZWF");
    return 0;
}
