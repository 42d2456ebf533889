#ifndef QXSCRIPTRUNNER_H
#define QXSCRIPTRUNNER_H

#include <QObject>
#include <QString>
#include <QVariant>

// A script engine apart from the page's interpreter, driven by a script thread object from its
// worker thread. The engine (QtScript) lives in the script module, libcvxscript.so
// (platform/moduleloader.h), which a page that starts no script thread never loads.
class QxScriptRunner : public QObject
{
public:
    using QObject::QObject;

    // Ends a running evaluation; call it in the engine's thread (the engine delivers queued calls
    // there while it runs).
    virtual void abortEvaluation() = 0;
    // From any thread: pending object calls give up, so the engine's thread can be stopped.
    virtual void cancelCalls() = 0;
    // Makes an object reachable by name in the engine; call it in the engine's thread.
    virtual void setupQObject(const QString &name, QObject *object) = 0;
    // The code's value; call it in the engine's thread.
    virtual QVariant evaluate(const QString &code) = 0;
};

// What the script module gives the runtime.
struct QxScriptModule
{
    static constexpr const char *moduleName = "cvxscript";

    // A runner without parent, in the calling thread.
    QxScriptRunner *(*create)();
};

#endif // QXSCRIPTRUNNER_H
