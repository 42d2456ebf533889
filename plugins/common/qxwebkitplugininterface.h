#ifndef QXWEBKITPLUGININTERFACE_H
#define QXWEBKITPLUGININTERFACE_H

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWebPluginFactory>

// The identifier of the plug-in interface: the IID of every page plug-in's metadata and the name
// its root object answers when cast to the interface. Changing it is a new, incompatible version.
#define QxWebKitPluginInterface_iid "corvanix.plugin"

// What a page plug-in library offers a page's plug-in factory: the MIME types it can show, and
// the widget for one embedded element. The widget becomes the element's script object; QtWebKit
// owns it from then on.
class QxWebKitPluginInterface
{
public:
    virtual ~QxWebKitPluginInterface() { }

    virtual QList<QWebPluginFactory::Plugin> plugins() const = 0;
    virtual QObject *create(const QString &mimeType, const QUrl &url, const QStringList &argumentNames,
        const QStringList &argumentValues) const = 0;
};

Q_DECLARE_INTERFACE(QxWebKitPluginInterface, QxWebKitPluginInterface_iid)

#endif // QXWEBKITPLUGININTERFACE_H
