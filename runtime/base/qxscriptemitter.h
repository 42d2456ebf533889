#ifndef QXSCRIPTEMITTER_H
#define QXSCRIPTEMITTER_H

#include "base/cvxglobal.h"

#include <QMetaMethod>
#include <QObject>
#include <functional>
#include <utility>

class QWebPage;

// The one way script-visible signals reach page scripts.
//
// QtWebKit crashes when a script handler throws while a signal is emitted from plain C++ (an
// event, a network reply): reporting the exception needs a running script. Emitting from inside a
// tiny script evaluation gives it one, so a throwing handler only reports its error. Script
// signals are therefore raised with relay(), never with a bare emit:
//
//     QxScriptEmitter::relay(this, &QxDialogBase::onTitleChanged, this, title);
//
// A signal nobody listens to costs no script round trip.
class CVX_EXPORT QxScriptEmitter final : public QObject
{
    Q_OBJECT
public:
    // Raises signal on sender with args, inside a script evaluation of the page that sender's
    // handlers live in (pageOf).
    template<typename Sender, typename Owner, typename... Params, typename... Args>
    static void relay(Sender *sender, void (Owner::*signal)(Params...), Args &&...args)
    {
        relayIn(pageOf(sender), sender, signal, std::forward<Args>(args)...);
    }

    // The same with the page given: for objects that live outside any page's object tree.
    template<typename Sender, typename Owner, typename... Params, typename... Args>
    static void relayIn(QWebPage *page, Sender *sender, void (Owner::*signal)(Params...), Args &&...args)
    {
        if (!sender || !isHeard(sender, QMetaMethod::fromSignal(signal)))
            return;
        emitInPage(page, [&]() { (sender->*signal)(std::forward<Args>(args)...); });
    }

    // Runs emission inside a script evaluation of the page's main frame, or of another page's
    // when this one cannot run script; directly when no page can.
    static void emitInPage(QWebPage *page, const std::function<void()> &emission);

    // The page whose scripts hear owner's signals: that of the nearest script object among owner
    // and its ancestors (service objects are children of their window's root object), or of the
    // nearest web view above owner that can run the emitter (a page plug-in's widget lives in the
    // view of the page that embeds it).
    static QWebPage *pageOf(const QObject *owner);

    // Whether any handler is connected to the signal of sender.
    static bool isHeard(const QObject *sender, const QMetaMethod &signal);

    // Makes the page's emitter reachable from its current document; run on each window-object
    // clearing.
    static void install(QWebPage *page);

public slots:
    void run();

private:
    explicit QxScriptEmitter(QWebPage *page);
    static QxScriptEmitter *of(const QWebPage *page);
    // Runs emission inside an evaluation of this emitter's page; false when the page ran none.
    bool runInScript(const std::function<void()> &emission);

    std::function<void()> m_pending;
};

#endif // QXSCRIPTEMITTER_H
