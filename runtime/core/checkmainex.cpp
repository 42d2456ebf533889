#include "core/checkmainex.h"

#include "core/qaxhelper.h"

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
