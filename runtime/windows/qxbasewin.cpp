/*
 * A secondary web window that installs its cookie jar on construction and tells the registry of
 * dialogs when it is destroyed.
 */
#include "windows/qxbasewin.h"

#include "base/qxoption.h"
#include "windows/qxdialogs.h"

QxBaseWin::QxBaseWin(bool ownCookieFile, const QString &cookieFilePath, QWidget *parent)
    : QxWebWindow(parent)
{
    // ownCookieFile chooses the given path over the configured cookie file; no jar is installed
    // without an option object.
    if (m_option)
        installCookieJar(ownCookieFile ? cookieFilePath : m_option->getConfig(QxOption::CookieFile));
}

QxBaseWin::~QxBaseWin()
{
    // Only a keyed window with a live registry reports its end.
    if (!m_windowKey.isEmpty() && m_registry)
        m_registry->windowDestroyed(m_windowKey, this);
}
