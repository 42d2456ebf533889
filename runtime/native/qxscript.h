#ifndef QXSCRIPT_H
#define QXSCRIPT_H

#include "native/qxscriptrunner.h"

#include <QHash>
#include <QPointer>
#include <QScriptValue>
#include <QVariant>
#include <atomic>
#include <memory>
#include <vector>

class QScriptContext;
class QScriptEngine;

// A script engine of its own (QtScript, apart from the page's interpreter) for a worker thread.
// Named objects given to it are reached through proxies: each call or property read is carried out
// in the object's own thread, whose owner waits for it while processing its events.
class QxScript final : public QxScriptRunner
{
    Q_OBJECT
public:
    explicit QxScript(QObject *parent = nullptr);
    ~QxScript() override;

    void abortEvaluation() override;
    void cancelCalls() override { m_cancelled = true; }
    void setupQObject(const QString &name, QObject *object) override;
    QVariant evaluate(const QString &code) override;

    struct Member;

private:
    QScriptValue proxyFor(QObject *object);
    QScriptValue toScript(const QVariant &value);
    QVariant callInObjectThread(const Member &member, const QVariantList &arguments);
    static QScriptValue callMember(QScriptContext *context, QScriptEngine *engine, void *member);

    QScriptEngine *m_engine;
    QHash<QObject *, QScriptValue> m_proxies;
    std::vector<std::unique_ptr<Member>> m_members;
    std::atomic_bool m_cancelled {false};
};

#endif // QXSCRIPT_H
