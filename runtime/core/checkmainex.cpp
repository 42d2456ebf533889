#include "core/checkmainex.h"

#include "base/qaxhelper.h"
#include "platform/windowops.h"

namespace {
// The helper's main-window check sits below the platform layer; it gets the X11 probe as soon as
// the library is loaded, before any start-up step or watchdog tick can ask for it.
const bool windowProbeInstalled = (QAxHelper::setWindowProbe(&WindowOps::isWindow), true);
} // namespace

CheckMainEx::CheckMainEx()
{
    m_timer.setInterval(500);
    connect(&m_timer, &QTimer::timeout, this, &CheckMainEx::checkMainWindow);
    m_timer.start();
}

void CheckMainEx::checkMainWindow()
{
    QAxHelper::instance()->checkMainWindow();
}
