#pragma once
// Waiting for the window system to show a window or make it active. The wait ends at the window
// system's answer; QTest's own bound (five seconds) is one a busy machine's virtual display can
// pass, so the bound here is one no machine that answers at all reaches.

#include <QTest>
#include <QWidget>

namespace kova::test {

constexpr int kWindowSystemBoundMs = 120000;

inline bool waitExposed(QWidget* window)
{
    return QTest::qWaitForWindowExposed(window, kWindowSystemBoundMs);
}

inline bool waitActive(QWidget* window)
{
    return QTest::qWaitForWindowActive(window, kWindowSystemBoundMs);
}

} // namespace kova::test
