#ifndef QXWEBPLUGINFACTORY_H
#define QXWEBPLUGINFACTORY_H

#include "qxpluginregistry.h"

#include <QWebPluginFactory>

class QWebPage;

// A page's plug-in factory: hands embed and object elements to the page plug-in library that lists
// their MIME type. The libraries are found and loaded once per process and per library that
// compiles this class (the runtime, and each plug-in hosting nested pages), when a page first needs
// plug-in data; the factory object itself holds no state. It serves the page it is a child of, and
// only that page's trusted documents.
class QxWebPluginFactory final : public QWebPluginFactory
{
    Q_OBJECT
public:
    explicit QxWebPluginFactory(QxPluginRegistry::Entries entries, QWebPage *page);

    QList<Plugin> plugins() const override;
    QObject *create(const QString &mimeType, const QUrl &url, const QStringList &argumentNames,
        const QStringList &argumentValues) const override;
    bool extension(Extension extension, const ExtensionOption *option = nullptr,
        ExtensionReturn *output = nullptr) override;
    bool supportsExtension(Extension extension) const override;

private:
    QxPluginRegistry *m_registry;
};

#endif // QXWEBPLUGINFACTORY_H
