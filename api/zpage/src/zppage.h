// A page as the page manager's list holds it: the handle it is known by and
// its profile. Its segments come with the page classes; until then a page
// has none.
#ifndef ZPAGE_ZPPAGE_H
#define ZPAGE_ZPPAGE_H

#include <cstdint>

#include "zpprofile.h"

class CPage {
public:
    CPage() = default;
    CPage(const CPage&) = delete;
    CPage& operator=(const CPage&) = delete;
    virtual ~CPage() = default;

    int32_t Handle() const { return m_handle; }
    void SetHandle(int32_t handle) { m_handle = handle; }

    CProfile& Profile() { return m_profile; }
    const CProfile& Profile() const { return m_profile; }

    int32_t SegmentCount() const { return 0; }

private:
    int32_t m_handle = 0;
    CProfile m_profile;
};

#endif
