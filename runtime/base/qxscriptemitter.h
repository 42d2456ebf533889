#ifndef QXSCRIPTEMITTER_H
#define QXSCRIPTEMITTER_H

#include "base/cvxglobal.h"

#include <QObject>
#include <functional>

class QWebPage;

// Emits script-visible signals with the page's script engine on the call stack.
//
// QtWebKit crashes when a script handler throws while a signal is emitted from plain C++ (an
// event, a network reply): reporting the exception needs a running script. Emitting from inside a
// tiny script evaluation gives it one, so a throwing handler only reports its error.
class QxScriptEmitter final : public QObject
{
    Q_OBJECT
public:
    // Runs emission inside a script evaluation of the page's main frame; directly when the page
    // cannot run script.
    static void emitInPage(QWebPage *page, const std::function<void()> &emission);

    // The same for a service object: the page is that of the nearest script object among owner
    // and its ancestors (service objects are children of their window's root object).
    static void emitFor(QObject *owner, const std::function<void()> &emission);
    static QWebPage *pageOf(QObject *owner);

    // Makes the page's emitter reachable from its current document; run on each window-object
    // clearing.
    static void install(QWebPage *page);

public slots:
    void run();

private:
    explicit QxScriptEmitter(QWebPage *page);

    std::function<void()> m_pending;
};

#endif // QXSCRIPTEMITTER_H
