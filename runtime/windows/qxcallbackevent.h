#ifndef QXCALLBACKEVENT_H
#define QXCALLBACKEVENT_H

#include "base/cvxglobal.h"

#include <QObject>
#include <QString>

// Handed to script handlers of alerts, confirmations, file choosers and close requests; the
// handlers set its flags and the emitting code reads them once the emission returns. A page
// keeps one for all its dialogs, so what a handler sets lasts until a handler changes it.
class CVX_EXPORT QxCallBackEvent final : public QObject
{
    Q_OBJECT
public:
    explicit QxCallBackEvent(QObject *parent = nullptr);

    bool isExit() const { return m_isExit; }
    bool isSystem() const { return m_isSystem; }
    QString msg() const { return m_msg; }
    bool retValue() const { return m_retValue; }

public slots:
    void exit(bool isExit);
    void system(bool isSystem);
    void message(const QString &msg);
    void retBool(bool _retBool);

private:
    bool m_isExit = true;
    bool m_isSystem = true;
    QString m_msg;
    bool m_retValue = false;
};

#endif // QXCALLBACKEVENT_H
