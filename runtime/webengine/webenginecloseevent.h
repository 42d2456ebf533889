#ifndef WEBENGINECLOSEEVENT_H
#define WEBENGINECLOSEEVENT_H

#include <QObject>

// The event a page's onClose handlers get: exit(false) keeps the window open.
class WebEngineCloseEvent : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    bool closes() const { return m_closes; }

public slots:
    void exit(bool isExit) { m_closes = isExit; }

private:
    bool m_closes = true;
};

#endif // WEBENGINECLOSEEVENT_H
