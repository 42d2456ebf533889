#include "qxwebkit.h"

#include "qxwebview.h"

QList<QWebPluginFactory::Plugin> QxWebkit::plugins() const
{
    QWebPluginFactory::MimeType mimeType;
    mimeType.name = QStringLiteral("application/x-corvanix-webkit2");
    mimeType.description = QStringLiteral("corvanix-webkit2");
    QWebPluginFactory::Plugin plugin;
    plugin.mimeTypes.append(mimeType);
    return {plugin};
}

// The element's attributes are not read: a page configures the view through its methods.
QObject *QxWebkit::create(const QString &, const QUrl &, const QStringList &, const QStringList &) const
{
    auto *view = new QxWebView();
    view->setObjectName(QStringLiteral("corvanix-webkit"));
    view->setContextMenuPolicy(Qt::NoContextMenu);
    return view;
}
