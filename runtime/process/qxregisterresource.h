#ifndef QXREGISTERRESOURCE_H
#define QXREGISTERRESOURCE_H

#include "base/cvxglobal.h"

#include <QThread>
#include <QVariant>

class QxEntrypt;

// Turns the scrambled application package compiled into the runtime back into a Qt resource and
// registers it, on a worker thread while the calling thread keeps processing its events. The
// prepared text is left in memory shared by all running instances, so later instances skip the
// costly deciphering.
class QxRegisterResource final : public QThread
{
    Q_OBJECT
public:
    explicit QxRegisterResource(QObject *parent = nullptr);

    // Prepares and registers the package; true when it was registered.
    bool preparePackage();
    // The same in two steps, so the caller can do other work while the worker prepares: start,
    // then wait (processing events) for the result.
    void startPreparing();
    bool waitPrepared();
    // The package member to prepare; the compiled-in one unless set.
    void setPackagePath(const QString &path) { m_packagePath = path; }

    // The package text (base64 of the resource) of a package member; "" when it does not decode.
    QString packageText(const QString &member) const;

protected:
    void run() override;

private:
    bool prepare();

    QxEntrypt *m_entrypt;
    QString m_packagePath;
    QVariant m_result;
    int m_mode = 0;
};

#endif // QXREGISTERRESOURCE_H
