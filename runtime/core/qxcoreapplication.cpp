/*
 * Builds a window's script root object. The constructor makes each service object a child of this
 * root. The property readers return them, or, for thread, a new worker. The destructor schedules
 * the services that are still alive for deletion. executeApp starts another run of this program
 * and keeps the page's events flowing until that run ends.
 */
#include "core/qxcoreapplication.h"

#include "automation/qxcom.h"
#include "base/qxentrypt.h"
#include "base/qxresponsivewait.h"
#include "core/qxcoreapplicationprivate.h"
#include "http/qxhttp.h"
#include "native/qxgui.h"
#include "native/qxthread.h"
#include "native/qxwinapi32.h"
#include "platform/memoryadvice.h"
#include "process/qxapplication.h"
#include "process/qxmachine.h"
#include "services/qxdir.h"
#include "services/qxfile.h"
#include "services/qxpath.h"
#include "spreadsheet/qxexcel.h"
#include "windows/qxdialogs.h"

#include <QCoreApplication>
#include <QProcess>

QxCoreApplication::QxCoreApplication(
    QObject *parent, QWebView *view, const QString &cookiePath, const QString &name)
    : QxOperate(parent, view, cookiePath, name)
{
    // The service objects of this window, in their fixed order.
    m_file = new QxFile(this);
    m_dir = new QxDir(this);
    m_path = new QxPath(this);
    m_application = new QxApplication(this);
    m_entrypt = new QxEntrypt(this, MemoryAdvice::expectLargeFill);
    m_machine = new QxMachine(this);
    m_winApi32 = new QxWinApi32(this);
    m_com = new QxCom(this, view);
    m_gui = new QxGui(this);
    m_http = new QxHttp(this);
    m_excel = new QxExcel(this);
}

QxCoreApplication::~QxCoreApplication()
{
    // A service that is already destroyed reads as null through its QPointer and is skipped.
    for (QObject *service :
        {m_file.data(), m_dir.data(), m_path.data(), m_application.data(), m_entrypt.data(), m_machine.data(),
            m_winApi32.data(), m_com.data(), m_gui.data(), m_http.data(), m_excel.data()}) {
        if (service)
            service->deleteLater();
    }
}

int QxCoreApplication::executeApp(const QVariant &varArguments)
{
    QStringList arguments;
    // Only a non-null string becomes an argument. A number, an object or undefined starts the
    // program with no arguments.
    if (varArguments.userType() == QMetaType::QString && !varArguments.toString().isNull())
        arguments << varArguments.toString();
    QProcess process;
    // The child's output appears on this process's standard output and error.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QCoreApplication::applicationFilePath(), arguments);
    // -2 when the program could not start, -1 when it crashed, otherwise its exit code.
    if (!process.waitForStarted())
        return -2;
    // The page script stays in this call; the window keeps processing its events meanwhile.
    QxResponsiveWait::until(
        &process, &QProcess::stateChanged, [&process]() { return process.state() == QProcess::NotRunning; });
    if (process.exitStatus() == QProcess::CrashExit)
        return -1;
    return process.exitCode();
}

QObject *QxCoreApplication::_QxDialogs()
{
    // The dialogs registry belongs to the process singleton, so every window's root returns the
    // same object, unlike the per-window services.
    return QxCoreApplicationPrivate::instance()->getDialogs();
}

QObject *QxCoreApplication::_QxFile()
{
    return m_file;
}

QObject *QxCoreApplication::_QxDir()
{
    return m_dir;
}

QObject *QxCoreApplication::_QxPath()
{
    return m_path;
}

QObject *QxCoreApplication::_QxMachine()
{
    return m_machine;
}

QObject *QxCoreApplication::_QxEntrypt()
{
    return m_entrypt;
}

QObject *QxCoreApplication::_QxApplication()
{
    return m_application;
}

QObject *QxCoreApplication::_QxWinApi32()
{
    return m_winApi32;
}

QObject *QxCoreApplication::_QxCom()
{
    return m_com;
}

QObject *QxCoreApplication::_QxGui()
{
    return m_gui;
}

QObject *QxCoreApplication::_QxHttp()
{
    return m_http;
}

QObject *QxCoreApplication::_QxExcel()
{
    return m_excel;
}

QObject *QxCoreApplication::_QxThread()
{
    // A new worker per read, owned by this window's root: it ends with the window.
    return new QxThread(this);
}
