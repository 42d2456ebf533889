// Qt here is the system's installation, not a copy beside the program. The compiled-in qt.conf
// puts the plug-in directory below the program directory (where page plug-ins live); Qt's own
// plug-ins (the platform integration first of all) must stay reachable all the same, in every
// process that loads the runtime. Qt reads QT_PLUGIN_PATH when it first computes its library
// paths, which happens after the libraries are loaded, so setting it here is early enough.

#include <QByteArray>
#include <QList>
#include <QtGlobal>

namespace {

void addSystemPluginDirectory()
{
    QByteArray paths = qgetenv("QT_PLUGIN_PATH");
    const QByteArray system(CVX_QT_PLUGINS_DIR);
    if (paths.split(':').contains(system))
        return;
    if (!paths.isEmpty())
        paths += ':';
    qputenv("QT_PLUGIN_PATH", paths + system);
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(addSystemPluginDirectory)
