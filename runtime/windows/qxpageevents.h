#ifndef QXPAGEEVENTS_H
#define QXPAGEEVENTS_H

#include "base/qxscriptemitter.h"
#include "windows/qxcallbackevent.h"
#include "windows/qxhookedpage.h"
#include "windows/qxloadingoverlay.h"

#include <QNetworkReply>
#include <QPointer>
#include <QUrl>
#include <QWebView>

// Relays the events of a web view and its page to the script signals of the object that controls
// the page (a window's dialog object, the nested view), with that object as sender: link, status,
// title, URL and load events, the page's alert, confirmation and file-chooser offers, and finished
// replies. The loading overlay follows each load before scripts hear of it.
class QxPageEvents final
{
public:
    template<typename Control>
    static void relay(Control *control, QWebView *view, QxHookedPage *page, QxLoadingOverlay *overlay)
    {
        using Emitter = QxScriptEmitter;
        QObject::connect(view, &QWebView::linkClicked, control,
            [control](const QUrl &url) { Emitter::relay(control, &Control::onLinkClicked, control, url); });
        QObject::connect(view, &QWebView::statusBarMessage, control, [control](const QString &text) {
            Emitter::relay(control, &Control::onStatusBarMessage, control, text);
        });
        QObject::connect(view, &QWebView::titleChanged, control, [control](const QString &title) {
            Emitter::relay(control, &Control::onTitleChanged, control, title);
        });
        QObject::connect(view, &QWebView::urlChanged, control,
            [control](const QUrl &url) { Emitter::relay(control, &Control::onUrlChanged, control, url); });
        const QPointer<QxLoadingOverlay> guarded(overlay);
        QObject::connect(view, &QWebView::loadStarted, control, [control, guarded]() {
            if (guarded)
                guarded->loadStarted();
            Emitter::relay(control, &Control::onLoadStarted, control);
        });
        QObject::connect(view, &QWebView::loadProgress, control, [control](int progress) {
            Emitter::relay(control, &Control::onLoadProgress, control, progress);
        });
        QObject::connect(view, &QWebView::loadFinished, control, [control, guarded](bool ok) {
            if (guarded)
                guarded->loadFinished();
            Emitter::relay(control, &Control::onLoadFinished, control, ok);
        });
        if (!page)
            return;
        // Handlers see the page's text in the callback's message, which they may change.
        QObject::connect(page, &QxHookedPage::onAlert, control,
            [control](QWebFrame *, QxCallBackEvent *callback, const QString &msg) {
                callback->message(msg);
                Emitter::relay(control, &Control::onAlert, control, callback, msg);
            });
        QObject::connect(page, &QxHookedPage::onConfirm, control,
            [control](QWebFrame *, QxCallBackEvent *callback, const QString &msg) {
                callback->message(msg);
                Emitter::relay(control, &Control::onConfirm, control, callback, msg);
            });
        QObject::connect(page, &QxHookedPage::onChooseFile, control,
            [control](QWebFrame *, QxCallBackEvent *callback, const QString &oldFile) {
                callback->message(oldFile);
                Emitter::relay(control, &Control::onChooseFile, control, callback, oldFile);
            });
    }

    // onFinished(sender, url, status, error) for a finished reply of the page; the status is 0
    // when the reply carries none.
    template<typename Control>
    static void relayReply(Control *control, QNetworkReply *reply)
    {
        QxScriptEmitter::relay(control, &Control::onFinished, control, reply->url().toString(),
            statusCode(reply), reply->errorString());
    }

    static int statusCode(const QNetworkReply *reply)
    {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        return status.isValid() ? status.toInt() : 0;
    }
};

#endif // QXPAGEEVENTS_H
