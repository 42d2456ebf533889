#include "core/qxmainwindow.h"

#include "core/qxcoreapplicationprivate.h"
#include "core/qxoption.h"
#include "windows/qxdialogs.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWebSettings>

QxMainWindow::QxMainWindow(QWidget *parent)
    : QxWebWindow(parent)
{
    if (m_option) {
        QWebSettings::enablePersistentStorage(m_option->getConfig(QxOption::StoragePath));
        installCookieJar(m_option->getConfig(QxOption::CookieFile));
    }
}

QxMainWindow::~QxMainWindow()
{
    QxCoreApplicationPrivate::instance()->getDialogs()->closeAll();
}

void QxMainWindow::showMax()
{
    if (QScreen *screen = QGuiApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
    show();
}
