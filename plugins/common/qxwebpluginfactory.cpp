#include "qxwebpluginfactory.h"

namespace {

// One registry per kind of scan in each library that compiles this file.
QxPluginRegistry *registryFor(QxPluginRegistry::Entries entries)
{
    static QxPluginRegistry libraries(QxPluginRegistry::Entries::Libraries);
    static QxPluginRegistry everything(QxPluginRegistry::Entries::Everything);
    return entries == QxPluginRegistry::Entries::Libraries ? &libraries : &everything;
}

} // namespace

QxWebPluginFactory::QxWebPluginFactory(QxPluginRegistry::Entries entries, QObject *parent)
    : QWebPluginFactory(parent)
    , m_registry(registryFor(entries))
{
}

QList<QWebPluginFactory::Plugin> QxWebPluginFactory::plugins() const
{
    return m_registry->plugins();
}

QObject *QxWebPluginFactory::create(const QString &mimeType, const QUrl &url,
    const QStringList &argumentNames, const QStringList &argumentValues) const
{
    return m_registry->create(mimeType, url, argumentNames, argumentValues);
}

bool QxWebPluginFactory::extension(Extension, const ExtensionOption *, ExtensionReturn *)
{
    return true;
}

bool QxWebPluginFactory::supportsExtension(Extension) const
{
    return true;
}
