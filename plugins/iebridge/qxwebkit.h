#ifndef QXWEBKIT_H
#define QXWEBKIT_H

#include "qxwebkitplugininterface.h"

#include <QObject>

// The plug-in's root: registers the IE widget's MIME type and creates one widget per element. The
// widget and the browser engine live in a second library, loaded by the first create().
class QxWebkit final : public QObject, public QxWebKitPluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QxWebKitPluginInterface_iid)
    Q_INTERFACES(QxWebKitPluginInterface)
public:
    QList<QWebPluginFactory::Plugin> plugins() const override;
    QObject *create(const QString &mimeType, const QUrl &url, const QStringList &argumentNames,
        const QStringList &argumentValues) const override;
};

#endif // QXWEBKIT_H
