#ifndef QXCALLBACKEVENT_H
#define QXCALLBACKEVENT_H

#include <QObject>
#include <QString>

// Handed to the outer page's handlers of a nested page's alerts, confirmations and file choosers;
// the handlers set its flags and the nested page reads them once the emission returns. One object
// serves every dialog of a page, so what a handler sets lasts until a handler changes it.
class QxCallBackEvent final : public QObject
{
    Q_OBJECT
public:
    explicit QxCallBackEvent(QObject *parent = nullptr);

    bool isSystem() const { return m_isSystem; }
    QString msg() const { return m_msg; }
    bool retValue() const { return m_retValue; }

public slots:
    void exit(bool isExit);
    void system(bool isSystem);
    void message(const QString &msg);
    void retBool(bool _retBool);

private:
    bool m_isExit = true; // kept for scripts that set it; the nested view never reads it
    bool m_isSystem = true;
    QString m_msg;
    bool m_retValue = false;
};

#endif // QXCALLBACKEVENT_H
