#include "core/qxcoreapplicationprivate.h"

#include "base/qaxhelper.h"
#include "base/qxdevsettings.h"
#include "base/qxoption.h"
#include "base/qxtrustedorigins.h"
#include "base/qxurlrules.h"
#include "core/checkmainex.h"
#include "core/qxcoreapplication.h"
#include "http/curlclient.h"
#include "platform/process.h"
#include "platform/safefile.h"
#include "process/qxregisterresource.h"
#include "windows/qxdevtoolsserver.h"
#include "windows/qxdialogbase.h"
#include "windows/qxdialogs.h"
#include "windows/qxdownloadmanager.h"
#include "windows/qxlivereload.h"
#include "windows/qxmainwindow.h"
#include "windows/qxsystemtray.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QWebSettings>
#include <cstdio>
#include <memory>
#include <time.h>

QxCoreApplicationPrivate *QxCoreApplicationPrivate::instance()
{
    static QxCoreApplicationPrivate *singleton = new QxCoreApplicationPrivate;
    return singleton;
}

namespace {
CurlClient *httpClient = nullptr;

// Global libcurl cleanup once the event loop has ended (a deleteLater would never run then).
void releaseHttpClient()
{
    if (!httpClient)
        return;
    httpClient->cleanupGlobal();
    delete httpClient;
    httpClient = nullptr;
}
} // namespace

CurlClient *QxCoreApplicationPrivate::initialize()
{
    if (!httpClient)
        httpClient = new CurlClient;
    return httpClient;
}

bool QxCoreApplicationPrivate::hasNoSystemSwitch(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        if (argument.toLower().contains(QStringLiteral("-nosystem")))
            return true;
    }
    return false;
}

void QxCoreApplicationPrivate::buildArguments(int argc, char **argv)
{
    // Qt on this platform takes the application name and arguments() from the vector, so it gets
    // the program's own path followed by the arguments split back out of the launcher's one text.
    QByteArray program = Process::executablePath();
    if (program.isEmpty())
        program = QByteArrayLiteral("Corvanix");
    m_argumentBytes.clear();
    m_argumentBytes.push_back(program);
    if (argc > 0 && argv && argv[0]) {
        for (const QString &argument : QProcess::splitCommand(QString::fromLocal8Bit(argv[0])))
            m_argumentBytes.push_back(argument.toLocal8Bit());
    }
    m_argv.clear();
    for (QByteArray &bytes : m_argumentBytes)
        m_argv.push_back(bytes.data());
    m_argv.push_back(nullptr);
    m_argc = static_cast<int>(m_argumentBytes.size());
}

int QxCoreApplicationPrivate::create(int argc, char **argv, char *)
{
    if (argv)
        argc = 1;
    buildArguments(argc, argv);
    // The module registers its URL scheme, which must precede the application object.
    WebEngineLoader webEngine;
    const bool onWebEngine = WebEngineLoader::wanted() && webEngine.load();
    // No Qt::AA_ShareOpenGLContexts here: the browser widget's plug-in makes the shared OpenGL
    // context before its engine loads, so a start that shows no such widget does not pay for it.
    QApplication application(m_argc, m_argv.data());
    // Qt's own rule ends the loop when the last *visible* window closes: a tray application whose
    // main window is hidden would end with its first closed dialog, file chooser or message box.
    // The loop ends instead when the main window is gone (showMainDialog) or on quit().
    QApplication::setQuitOnLastWindowClosed(false);
    // The packed application's own icon, when the build was given one.
    if (QFile::exists(QStringLiteral(":/cvx/icon.png")))
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/cvx/icon.png")));

    QWebSettings *settings = QWebSettings::globalSettings();
    for (QWebSettings::WebAttribute attribute :
        {QWebSettings::DnsPrefetchEnabled, QWebSettings::JavaEnabled, QWebSettings::PluginsEnabled,
            QWebSettings::WebGLEnabled, QWebSettings::WebAudioEnabled, QWebSettings::JavascriptCanOpenWindows,
            QWebSettings::JavascriptCanCloseWindows, QWebSettings::JavascriptCanAccessClipboard,
            QWebSettings::LocalContentCanAccessRemoteUrls, QWebSettings::LocalContentCanAccessFileUrls})
        settings->setAttribute(attribute, true);

    initialize()->initGlobal();

    if (hasNoSystemSwitch(QCoreApplication::arguments()))
        QAxHelper::instance()->setNoSystemBackground(true);
    // A web address the user gives on the command line is a page the user means to run here.
    for (const QString &argument : QCoreApplication::arguments().mid(1)) {
        if (argument.contains(QLatin1String("://")))
            QxTrustedOrigins::trust(argument);
    }

    auto *watchdogThread = new QThread;
    watchdogThread->start(QThread::InheritPriority);
    auto *watchdog = new CheckMainEx;
    watchdog->moveToThread(watchdogThread);

    m_startOption = getOption();
    if (m_startOption) {
        QString url = m_startOption->getStartUrl();
        auto *resourceWorker = new QxRegisterResource(this);
        resourceWorker->startPreparing();
        // The main window's native window and page are the longest step of a start and need nothing
        // of the package: they are made while the worker prepares it. Nothing of the window reaches
        // a script, or the screen, before the package is registered and the page loads.
        if (!onWebEngine)
            getMainWin();
        const bool builtInPackage = resourceWorker->waitPrepared();
        if (builtInPackage)
            url = m_startOption->getQrcStart();
        delete resourceWorker;
        if (url.isEmpty()) {
            delete m_mainWindow;
            releaseHttpClient();
            return 0;
        }
        // The built-in application only opens a page given on the command line in its window; such
        // a page is loaded at once instead, in the window that application would have made for it.
        const QString argumentPage = CVX_START_WITH_ARGUMENT_PAGE && builtInPackage
            ? QxUrlRules::argumentPage(QCoreApplication::arguments())
            : QString();
        if (onWebEngine) {
            showWebEngineMain(webEngine, argumentPage.isEmpty() ? QxUrlRules::forStart(url) : argumentPage);
            const int exitCode = application.exec();
            releaseHttpClient();
            return exitCode;
        }
        showMainDialog(argumentPage.isEmpty() ? QxUrlRules::forStart(url) : argumentPage, QString());
        // Named before it is shown: Qt names a window through a round trip to the X server, which
        // afterwards waits behind the mapping and first paint of the fresh window.
        const QString title = m_startOption->getConfig(QxOption::WindowTitle);
        if (!title.isEmpty())
            setMainDialogTitle(title);
        if (!argumentPage.isEmpty() && m_mainDialog) {
            m_mainDialog->setDialogWH(1024, 720);
            m_mainDialog->centerAvail();
            m_mainDialog->show();
        }
        startDeveloperAids();
        const QString screenshot = qEnvironmentVariable("CORVANIX_SCREENSHOT");
        if (!screenshot.isEmpty())
            saveScreenshotWhenLoaded(screenshot);
    }
    const int exitCode = application.exec();
    releaseHttpClient();
    return exitCode;
}

void QxCoreApplicationPrivate::showWebEngineMain(const WebEngineLoader &engine, const QString &url)
{
    const QString cookiePath = m_startOption->getConfig(QxOption::CookieFile);
    const QString rootName = m_startOption->getConfig(QxOption::RootObjectName);
    WebEngineSetup setup;
    setup.windowObjectName = m_startOption->getConfig(QxOption::WindowObjectName);
    setup.registryProperty = QStringLiteral("dialogs");
    // The same service objects as on QtWebKit, without a QtWebKit view to install into.
    setup.rootFactory = [cookiePath, rootName](QWidget *window) {
        return WebEngineRoots {qMakePair(
            rootName, static_cast<QObject *>(new QxCoreApplication(window, nullptr, cookiePath, rootName)))};
    };
    QWidget *window = engine.openMain(setup, QUrl(url, QUrl::TolerantMode));
    if (!window) {
        quit();
        return;
    }
    connect(window, &QObject::destroyed, this, &QxCoreApplicationPrivate::quit);
    const QString title = m_startOption->getConfig(QxOption::WindowTitle);
    if (!title.isEmpty())
        window->setWindowTitle(title);
}

void QxCoreApplicationPrivate::startDeveloperAids()
{
    if (QxDevSettings::inspectorEnabled()) {
        QWebSettings::globalSettings()->setAttribute(QWebSettings::DeveloperExtrasEnabled, true);
        if (const quint16 port = QxDevSettings::inspectorPort())
            startInspectorServer(port);
    }
    const QStringList arguments = QCoreApplication::arguments();
    if (QxDevSettings::reloadRequested(arguments)) {
        const QString folder = QxLiveReload::folderOfArguments(arguments);
        if (folder.isEmpty())
            QxDevSettings::report(QStringLiteral("live reload: no page of an unpacked application among the "
                                                 "arguments; nothing to watch"));
        else
            new QxLiveReload(folder, this);
    }
}

void QxCoreApplicationPrivate::startInspectorServer(quint16 port)
{
    QString address;
    QString error;
    if (!m_mainWindow || !QxDevToolsServer::start(m_mainWindow->page(), port, &address, &error)) {
        QxDevSettings::report(QStringLiteral("remote inspector: %1; running without it").arg(error));
        return;
    }
    // The secret is what lets a client in: it goes to standard error only, for the developer.
    QxDevSettings::report(QStringLiteral("remote inspector: %1").arg(address));
}

void QxCoreApplicationPrivate::saveScreenshotWhenLoaded(const QString &path)
{
    // For unattended runs: once the start page has loaded and had a moment to settle, save the
    // window as a PNG image and quit. When the page has loaded, the moment is printed on the
    // system's monotonic clock, which the process that started this one can compare with its own.
    QxMainWindow *window = m_mainWindow;
    if (!window)
        return;
    auto loaded = std::make_shared<bool>(false);
    connect(window, &QWebView::loadFinished, this, [this, path, loaded]() {
        if (*loaded)
            return;
        *loaded = true;
        timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("first page loaded at %.3f ms (monotonic clock)\n", now.tv_sec * 1e3 + now.tv_nsec / 1e6);
        std::fflush(stdout);
        QTimer::singleShot(1000, this, [this, path]() {
            if (m_mainWindow && m_mainWindow->grab().save(path, "PNG"))
                std::printf("%s\n", qPrintable(path));
            std::fflush(stdout);
            quit();
        });
    });
}

void QxCoreApplicationPrivate::showMainDialog(const QString &url, const QString &)
{
    if (!m_startOption)
        return;
    getMainWin();
    // Its destruction has closed every other window: no window is left.
    connect(m_mainWindow.data(), &QObject::destroyed, this, &QxCoreApplicationPrivate::quit,
        Qt::UniqueConnection);
    if (!url.isEmpty())
        m_mainWindow->setUrl(QUrl(url, QUrl::TolerantMode));
    QxDialogs *dialogs = getDialogs();
    const QString cookiePath = m_startOption->getConfig(QxOption::CookieFile);
    new QxCoreApplication(
        m_mainWindow, m_mainWindow, cookiePath, m_startOption->getConfig(QxOption::RootObjectName));
    m_mainDialog = new QxDialogBase(
        this, m_mainWindow, cookiePath, m_startOption->getConfig(QxOption::WindowObjectName));
    dialogs->append(m_startOption->getConfig(QxOption::MainWindowKey), m_mainDialog);
    m_mainWindow->bindDialog(m_mainDialog);
    // A child of the main window: it goes away with it.
    m_tray = new QxSystemTray(QIcon(), m_startOption->getConfig(QxOption::WindowTitle), m_mainDialog);
}

QxMainWindow *QxCoreApplicationPrivate::getMainWin()
{
    if (!m_mainWindow) {
        m_mainWindow = new QxMainWindow(nullptr);
        m_mainWindow->setRegistry(getDialogs());
    }
    return m_mainWindow;
}

QxDialogBase *QxCoreApplicationPrivate::getMainDialogBase()
{
    return m_mainDialog;
}

QxDialogs *QxCoreApplicationPrivate::getDialogs()
{
    if (!m_dialogs) {
        m_dialogs = new QxDialogs(this);
        m_dialogs->setRootObjectFactory(
            [](QxWebWindow *window, const QString &cookiePath, const QString &name) {
                new QxCoreApplication(window, window, cookiePath, name);
            });
    }
    return m_dialogs;
}

QxSystemTray *QxCoreApplicationPrivate::getSystemTray() const
{
    return m_tray.data();
}

QxDownloadManager *QxCoreApplicationPrivate::getDownloadManager()
{
    return QxDownloadManager::shared(this);
}

QxOption *QxCoreApplicationPrivate::getOption()
{
    return QxOption::global();
}

QString QxCoreApplicationPrivate::getWindowTitle()
{
    return m_mainWindow ? m_mainWindow->title() : QString();
}

void QxCoreApplicationPrivate::setMainDialogTitle(const QString &title)
{
    if (m_mainWindow)
        m_mainWindow->setWindowTitle(title);
}

void QxCoreApplicationPrivate::quit()
{
    if (m_tray)
        m_tray->setTrayVisible(false);
    // A file read waiting for a FIFO's writer must not hold the quit up.
    SafeFile::cancelBlockingReads();
    QCoreApplication::quit();
}
