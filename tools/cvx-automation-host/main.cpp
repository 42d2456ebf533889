// cvx-automation-host <library>: started by the session bus for a registered server library;
// loads it, takes the library's bus name and serves its class factory until the bus goes away.
#include "automationfactory.h"

#include "platform/automationregistry.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFileInfo>
#include <QLibrary>
#include <QTimer>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: cvx-automation-host <server library>\n");
        return 2;
    }
    const QString libraryPath = QFileInfo(arguments.at(1)).absoluteFilePath();
    QLibrary library(libraryPath);
    using Description = const char *(*)();
    const auto description = reinterpret_cast<Description>(library.resolve("CvxAutomationTypeLibrary"));
    const auto create = reinterpret_cast<AutomationFactory::Create>(library.resolve("CvxAutomationCreate"));
    if (!description || !create) {
        std::fprintf(stderr, "cvx-automation-host: %s\n", qPrintable(library.errorString()));
        return 1;
    }
    QStringList classIds;
    for (const AutomationClass &c : AutomationRegistry::parseDescription(QByteArray(description())))
        classIds << c.classId;

    QDBusConnection bus = QDBusConnection::sessionBus();
    AutomationFactory factory(create, classIds);
    if (!bus.isConnected()
        || !bus.registerObject(AutomationRegistry::factoryPath(), &factory, QDBusConnection::ExportAllSlots)
        || !bus.registerService(AutomationRegistry::serviceForLibrary(libraryPath))) {
        std::fprintf(stderr, "cvx-automation-host: cannot serve on the session bus\n");
        return 1;
    }
    // The host lives as long as its bus.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &app, [&bus]() {
        if (!bus.isConnected())
            QCoreApplication::quit();
    });
    watch.start(1000);
    return app.exec();
}
