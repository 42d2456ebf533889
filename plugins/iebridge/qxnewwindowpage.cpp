#include "qxnewwindowpage.h"

#include <QTimer>

QxNewWindowPage::QxNewWindowPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
{
    // A window.open whose address never turns into a navigation (a script address) leaves nothing
    // behind either.
    QTimer::singleShot(10000, this, &QObject::deleteLater);
}

bool QxNewWindowPage::acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame)
{
    if (!isMainFrame)
        return false;
    // A new window starts on about:blank before its real address arrives.
    if (url.toString() == QLatin1String("about:blank"))
        return false;
    emit requested(url.toString());
    deleteLater();
    return false;
}
