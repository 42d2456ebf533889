/*
 * The main web window. When options exist, it creates the storage folder tree, turns on persistent
 * web storage there and installs the configured cookie file. Its destruction closes the registry's
 * windows, and showMax fills the primary screen's available area.
 */
#include "windows/qxmainwindow.h"

#include "base/qxoption.h"
#include "platform/safefile.h"
#include "windows/qxdialogs.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWebSettings>

QxMainWindow::QxMainWindow(QWidget *parent)
    : QxWebWindow(parent)
{
    if (m_option) {
        const QString storage = m_option->getConfig(QxOption::StoragePath);
        SafeFile::makePrivateTree(storage);
        QWebSettings::enablePersistentStorage(storage);
        installCookieJar(m_option->getConfig(QxOption::CookieFile));
    }
}

QxMainWindow::~QxMainWindow()
{
    if (m_registry)
        m_registry->closeAll();
}

void QxMainWindow::showMax()
{
    // Without a primary screen, the window is shown at its current geometry.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
    show();
}
