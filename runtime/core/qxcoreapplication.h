#ifndef QXCOREAPPLICATION_H
#define QXCOREAPPLICATION_H

#include "base/qxoperate.h"

#include <QPointer>
#include <QVariant>

// The script root object of a window ("Corvanix"): its read-only properties lead to the registry
// of dialogs and to this window's service objects.
class CVX_EXPORT QxCoreApplication final : public QxOperate
{
    Q_OBJECT
    Q_PROPERTY(QObject *dialogs READ _QxDialogs)
    Q_PROPERTY(QObject *file READ _QxFile)
    Q_PROPERTY(QObject *dir READ _QxDir)
    Q_PROPERTY(QObject *path READ _QxPath)
    Q_PROPERTY(QObject *machine READ _QxMachine)
    Q_PROPERTY(QObject *appliction READ _QxApplication)
    Q_PROPERTY(QObject *api32 READ _QxWinApi32)
    Q_PROPERTY(QObject *cry READ _QxEntrypt)
    Q_PROPERTY(QObject *http READ _QxHttp)
    Q_PROPERTY(QObject *excel READ _QxExcel)
    Q_PROPERTY(QObject *com READ _QxCom)
    Q_PROPERTY(QObject *gui READ _QxGui)
    Q_PROPERTY(QObject *thread READ _QxThread)
public:
    QxCoreApplication(QObject *parent, QWebView *view, const QString &cookiePath, const QString &name);
    ~QxCoreApplication() override;

public slots:
    int executeApp(const QVariant &varArguments);

private slots:
    QObject *_QxDialogs();
    QObject *_QxFile();
    QObject *_QxDir();
    QObject *_QxPath();
    QObject *_QxMachine();
    QObject *_QxEntrypt();
    QObject *_QxApplication();
    QObject *_QxWinApi32();
    QObject *_QxCom();
    QObject *_QxGui();
    QObject *_QxHttp();
    QObject *_QxExcel();
    QObject *_QxThread();

private:
    // One guarded pointer per service object, in creation order; services not built into this
    // runtime stay null.
    QPointer<QObject> m_file;
    QPointer<QObject> m_dir;
    QPointer<QObject> m_path;
    QPointer<QObject> m_application;
    QPointer<QObject> m_entrypt;
    QPointer<QObject> m_machine;
    QPointer<QObject> m_winApi32;
    QPointer<QObject> m_com;
    QPointer<QObject> m_gui;
    QPointer<QObject> m_http;
    QPointer<QObject> m_excel;
};

#endif // QXCOREAPPLICATION_H
