/* The public headers compile as C and the shared library exports the calls. */
#include <zfile/zfile.h>
#include <zfile/zflimits.h>

int main(void) {
    int32_t inst = 0;
    ZF_SUPPORTINFO_S s = {0};
    ZF_LIMITS_S limits = {0};
    s.size = (int32_t)sizeof s;
    limits.size = (int32_t)sizeof limits;
    if (ZF_InitInstance(1, &inst) != ZF_OK) return 1;
    if (ZF_GetSupportInfo(ZF_FORMAT_BMP, &s) != ZF_OK || s.flags != ZF_SUPPORT_BOTTOMUP) return 2;
    if (ZF_SetLimits(inst, &limits) != ZF_OK) return 3;
    if (ZF_EndInstance(inst) != ZF_OK || ZF_EndInstance(inst) != ZF_E_INSTANCE) return 4;
    return 0;
}
