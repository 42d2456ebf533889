#ifndef QXTHREAD_H
#define QXTHREAD_H

#include <QObject>
#include <QPointer>
#include <QThread>
#include <QVariant>

class QxScriptRunner;

// Script object handed out by "Corvanix.thread": evaluates code in a script engine of its own on a
// worker thread, while the calling page keeps processing its events. The engine sees the objects
// of the helper's object table by name; globals persist between evaluations.
class QxThread final : public QObject
{
    Q_OBJECT
public:
    explicit QxThread(QObject *parent = nullptr);
    ~QxThread() override;

public slots:
    // The code's value; undefined when another evaluation of this object is still running, or when
    // the script module cannot be loaded.
    QVariant evaluate(const QString &code);

private:
    // The worker is a plain thread with an event loop: no thread controls (start, terminate) of its
    // own reach the page through this object.
    QThread m_thread;
    // Null when the script module cannot be loaded.
    QxScriptRunner *m_script = nullptr;
    bool m_evaluating = false;
};

#endif // QXTHREAD_H
