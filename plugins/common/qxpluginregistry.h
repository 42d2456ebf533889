#ifndef QXPLUGINREGISTRY_H
#define QXPLUGINREGISTRY_H

#include "qxwebkitplugininterface.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonObject>
#include <QLibrary>
#include <QPair>
#include <QPluginLoader>

// The plug-in libraries one library's page plug-in factories share: the first call that needs
// plug-in data scans QCoreApplication::libraryPaths() once, loads every page plug-in found there and
// keeps it loaded; later calls only read the lists. Each library that includes this header keeps
// its own registry (hidden visibility), so the runtime's scan and a plug-in's scan stay apart.
class QxPluginRegistry
{
public:
    enum class Entries {
        Libraries, // only names with the platform's library suffix
        Everything // every directory entry; the plug-in loader rejects what is not a plug-in
    };

    explicit QxPluginRegistry(Entries entries)
        : m_entries(entries)
    {
    }

    QList<QWebPluginFactory::Plugin> plugins()
    {
        scanOnce();
        return m_combined;
    }

    // The first library that lists the MIME type (compared ignoring case) creates the widget.
    QObject *create(const QString &mimeType, const QUrl &url, const QStringList &argumentNames,
        const QStringList &argumentValues)
    {
        scanOnce();
        const QString wanted = mimeType.toUpper();
        for (const auto &loaded : qAsConst(m_loaded)) {
            for (const QWebPluginFactory::Plugin &plugin : loaded.second) {
                for (const QWebPluginFactory::MimeType &type : plugin.mimeTypes) {
                    if (type.name.toUpper() == wanted)
                        return loaded.first->create(mimeType, url, argumentNames, argumentValues);
                }
            }
        }
        return nullptr;
    }

private:
    void scanOnce()
    {
        if (m_scanned)
            return;
        m_scanned = true;
        for (const QString &path : QCoreApplication::libraryPaths())
            scanDirectory(QDir(path));
    }

    void scanDirectory(const QDir &directory)
    {
        for (const QString &name : directory.entryList()) {
            if (name == QLatin1String(".") || name == QLatin1String(".."))
                continue;
            const QString path = directory.filePath(name);
            if (m_entries == Entries::Libraries && !QLibrary::isLibrary(path))
                continue;
            // The loader reads a library's metadata without loading it: files that are no Qt
            // plug-in (libcvx itself, text files, folders) and plug-ins of other interfaces (whose
            // code would run as they load) are passed over before anything is instantiated.
            QPluginLoader loader(path);
            if (loader.metaData().value(QLatin1String("IID")).toString()
                != QLatin1String(QxWebKitPluginInterface_iid))
                continue;
            auto *plugin = qobject_cast<QxWebKitPluginInterface *>(loader.instance());
            if (!plugin)
                continue;
            m_combined += plugin->plugins();
            m_loaded.append(qMakePair(plugin, plugin->plugins()));
        }
    }

    Entries m_entries;
    bool m_scanned = false;
    QList<QWebPluginFactory::Plugin> m_combined;
    QList<QPair<QxWebKitPluginInterface *, QList<QWebPluginFactory::Plugin>>> m_loaded;
};

#endif // QXPLUGINREGISTRY_H
