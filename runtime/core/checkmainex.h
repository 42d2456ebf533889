#ifndef CHECKMAINEX_H
#define CHECKMAINEX_H

#include <QObject>
#include <QTimer>

// The watchdog: every 500 ms checks, on its own thread, whether the main window handle that scripts
// registered still names a window. The timer stays with the creating thread; its ticks reach this
// object's thread through queued calls.
class CheckMainEx final : public QObject
{
    Q_OBJECT
public:
    CheckMainEx();

public slots:
    void checkMainWindow();

private:
    QTimer m_timer;
};

#endif // CHECKMAINEX_H
