#ifndef WEBENGINEHOST_H
#define WEBENGINEHOST_H

// The entry points of the Qt WebEngine module (libcvxwebengine.so). The runtime loads the module
// only when CORVANIX_ENGINE=webengine asks for it, so a default start never maps Qt WebEngine.

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>

// Root objects of a window, by the names pages reach them under.
using WebEngineRoots = QList<QPair<QString, QObject *>>;
// Makes the root objects of a new window, parented to the window so that they end with it.
using WebEngineRootFactory = std::function<WebEngineRoots(QWidget *window)>;

struct WebEngineSetup
{
    WebEngineRootFactory rootFactory;
    QString windowObjectName; // the dialog object's name in pages, "CorvanixMe"
    QString registryProperty; // the root's property that answers the window registry, "dialogs"
};

// Must run before the QApplication exists: registers the bridge's URL scheme.
using WebEnginePrepareFunction = void (*)();
// Opens the main window on url (shown by the page or the caller); answers the window.
using WebEngineOpenMainFunction = QWidget *(*)(const WebEngineSetup &setup, const QUrl &url);

#define CVX_WEBENGINE_PREPARE "cvxWebEnginePrepare"
#define CVX_WEBENGINE_OPEN_MAIN "cvxWebEngineOpenMain"

#endif // WEBENGINEHOST_H
