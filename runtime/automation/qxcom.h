#ifndef QXCOM_H
#define QXCOM_H

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

class QWebView;

// Script object "com": automation objects on the desktop bus. Registers server libraries, creates
// objects by bus name, programmatic id or class id, and drives them dynamically. The objects it
// returns are proxies whose methods, properties and signals are the remote object's own.
class QxCom final : public QObject
{
    Q_OBJECT
public:
    // view: the window whose page may register server libraries (only local pages may).
    QxCom(QObject *parent, QWebView *view);
    ~QxCom() override;

public slots:
    bool regDll(const QString &dllPath);
    bool unregDll(const QString &dllPath);
    QObject *createObject(const QString &name_clsid);
    QObject *createObjectFromDll(const QString &dll);
    QObject *querySubObject(QObject *object, const QString &objectName);
    QObject *querySubObject(QObject *object, const QString &objectName, const QVariant &params);
    QVariant call(QObject *object, const QString &functionName);
    QVariant call(QObject *object, const QString &functionName, const QVariant &params);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QObject *handOut(QObject *object);
    void releaseScriptConnections();
    bool pageMayLoadLibraries() const;
    bool callEntry(const QString &dllPath, const char *entry);

    QPointer<QWebView> m_view;
    // Objects given to this window's pages; they outlive the pages.
    QList<QPointer<QObject>> m_handedOut;
};

#endif // QXCOM_H
