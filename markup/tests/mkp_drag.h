// Dragging on a test host with real mouse events: the press reaches the
// host first (as a host that then calls the engine), and the engine's
// modal loop then takes the steps' input one at a time; also the releases
// that leave no button down after a test.
#ifndef MARKUP_TESTS_MKP_DRAG_H
#define MARKUP_TESTS_MKP_DRAG_H

#include <markup/mkp.h>
#include <win/user.h>

#include <QPoint>
#include <functional>
#include <vector>

#include "mkp_test.h"
#include "qt_input.h"

namespace mkptest {

inline MKP_error_code drag(win::HWND host, QPoint press, std::vector<std::function<void()>> steps,
                           const std::function<MKP_error_code(win::POINT*)>& run) {
    usertest::mousePress(host, press);
    Host::pump();
    usertest::Script script(std::move(steps));
    win::POINT p{press.x(), press.y()};
    return run(&p);
}

inline void releaseButtons(win::HWND host) {
    usertest::mouseRelease(host, QPoint(1, 1), Qt::RightButton);
    usertest::mouseRelease(host, QPoint(1, 1));
    Host::pump();
}

}  // namespace mkptest

#endif
