#include "qxwebkit.h"

#include "qxwebbrowser.h"

QList<QWebPluginFactory::Plugin> QxWebkit::plugins() const
{
    QWebPluginFactory::MimeType mimeType;
    mimeType.name = QStringLiteral("application/x-corvanix-ie");
    mimeType.description = QStringLiteral("corvanix-ie");
    QWebPluginFactory::Plugin plugin;
    plugin.mimeTypes.append(mimeType);
    return {plugin};
}

QObject *QxWebkit::create(const QString &, const QUrl &, const QStringList &, const QStringList &) const
{
    // The element's attributes are not read: pages configure the widget through its methods.
    auto *browser = new QxWebBrowser;
    browser->setObjectName(QStringLiteral("corvanix-ie"));
    return browser;
}
