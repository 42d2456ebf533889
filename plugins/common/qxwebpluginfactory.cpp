#include "qxwebpluginfactory.h"

#include "base/qxtrustedorigins.h"

#include <QWebElement>
#include <QWebFrame>
#include <QWebPage>

namespace {

// One registry per kind of scan in each library that compiles this file.
QxPluginRegistry *registryFor(QxPluginRegistry::Entries entries)
{
    static QxPluginRegistry libraries(QxPluginRegistry::Entries::Libraries);
    static QxPluginRegistry everything(QxPluginRegistry::Entries::Everything);
    return entries == QxPluginRegistry::Entries::Libraries ? &libraries : &everything;
}

bool hasPluginElement(const QWebFrame *frame, const QString &mimeType)
{
    const QWebElementCollection elements = frame->findAllElements(QStringLiteral("embed, object"));
    for (const QWebElement &element : elements) {
        if (element.attribute(QStringLiteral("type")).trimmed().compare(mimeType, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool childFramesHavePluginElement(const QWebFrame *frame, const QString &mimeType)
{
    for (const QWebFrame *child : frame->childFrames()) {
        if (hasPluginElement(child, mimeType) || childFramesHavePluginElement(child, mimeType))
            return true;
    }
    return false;
}

// Plug-ins follow the rule of the native objects: only the main frame of a trusted document gets
// them. The engine does not say which frame's element asks, so an element of the same type in any
// child frame leaves the request unclear, and an unclear request gets nothing.
bool mayCreate(const QObject *owner, const QString &mimeType)
{
    const auto *page = qobject_cast<const QWebPage *>(owner);
    const QWebFrame *main = page ? page->mainFrame() : nullptr;
    if (!main || !QxTrustedOrigins::isTrusted(main->url()))
        return false;
    return !childFramesHavePluginElement(main, mimeType);
}

} // namespace

QxWebPluginFactory::QxWebPluginFactory(QxPluginRegistry::Entries entries, QWebPage *page)
    : QWebPluginFactory(page)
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
    if (!mayCreate(parent(), mimeType))
        return nullptr;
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
