/*
 * Setters that dialog handlers call from script; each only stores its value for the nested page to
 * read afterwards.
 */
#include "qxcallbackevent.h"

QxCallBackEvent::QxCallBackEvent(QObject *parent)
    : QObject(parent)
{
}

void QxCallBackEvent::exit(bool isExit)
{
    m_isExit = isExit;
}

void QxCallBackEvent::system(bool isSystem)
{
    m_isSystem = isSystem;
}

void QxCallBackEvent::message(const QString &msg)
{
    m_msg = msg;
}

void QxCallBackEvent::retBool(bool _retBool)
{
    m_retValue = _retBool;
}
