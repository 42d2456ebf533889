#ifndef QXCOREAPPLICATIONPRIVATE_H
#define QXCOREAPPLICATIONPRIVATE_H

#include "base/cvxglobal.h"

#include "core/webengineloader.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <vector>

class CurlClient;
class QxDialogBase;
class QxDialogs;
class QxDownloadManager;
class QxSystemTray;
class QxMainWindow;
class QxOption;

// The application singleton: the start-up sequence, and the owner of the main window, the registry
// of dialogs, the configuration provider and the main window's dialog object.
class QxCoreApplicationPrivate final : public QObject
{
    Q_OBJECT
public:
    static QxCoreApplicationPrivate *instance();
    // The process-wide HTTP client, created without parent on first call; start-up runs the global
    // libcurl initialisation on it.
    static CurlClient *initialize();

    int create(int argc, char **argv, char *);
    void showMainDialog(const QString &url, const QString &);
    QxMainWindow *getMainWin();
    QxDialogBase *getMainDialogBase();
    QxDialogs *getDialogs();
    QxOption *getOption();
    // The process's download manager, made on the first call.
    QxDownloadManager *getDownloadManager();
    QxSystemTray *getSystemTray() const;
    QString getWindowTitle();
    void setMainDialogTitle(const QString &title);

    // The start-up switch "-nosystem" in any argument, in any letter case.
    static bool hasNoSystemSwitch(const QStringList &arguments);

public slots:
    void quit();

private:
    QxCoreApplicationPrivate() = default;
    void buildArguments(int argc, char **argv);
    void saveScreenshotWhenLoaded(const QString &path);
    // Developer switches from the environment and the arguments: inspector and live reload.
    void startDeveloperAids();
    void startInspectorServer(quint16 port);
    // CORVANIX_ENGINE=webengine: the main window in Qt WebEngine, with this window's root objects.
    void showWebEngineMain(const WebEngineLoader &engine, const QString &url);

    QPointer<QxMainWindow> m_mainWindow;
    QxDialogs *m_dialogs = nullptr;
    QPointer<QxDialogBase> m_mainDialog;
    QPointer<QxSystemTray> m_tray;
    QxOption *m_startOption = nullptr;

    // QApplication keeps references to these for its whole life.
    int m_argc = 0;
    std::vector<QByteArray> m_argumentBytes;
    std::vector<char *> m_argv;
};

#endif // QXCOREAPPLICATIONPRIVATE_H
