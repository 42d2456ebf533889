#include "base/qxscriptemitter.h"

#include "base/qxoperate.h"
#include "base/qxscriptsurface.h"

#include <QPointer>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

namespace {

const QString emitterName = QStringLiteral("__corvanixEmit");

// QObject::isSignalConnected is protected; a pointer to it taken through a class that makes it
// public may be called on any object.
struct SignalProbe : QObject
{
    using QObject::isSignalConnected;
};

// Every page's emitter, for signals whose own page runs none (a document not trusted with the
// native objects, watched from another window's page).
QList<QPointer<QxScriptEmitter>> &emitters()
{
    static QList<QPointer<QxScriptEmitter>> list;
    return list;
}

} // namespace

QxScriptEmitter::QxScriptEmitter(QWebPage *page)
    : QObject(page)
{
}

QxScriptEmitter *QxScriptEmitter::of(const QWebPage *page)
{
    return page ? page->findChild<QxScriptEmitter *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void QxScriptEmitter::install(QWebPage *page)
{
    if (!page || !page->mainFrame())
        return;
    QxScriptEmitter *emitter = of(page);
    if (!emitter) {
        emitter = new QxScriptEmitter(page);
        emitters().removeAll(nullptr);
        emitters().append(emitter);
    }
    QxScriptSurface::hideQtMembers();
    page->mainFrame()->addToJavaScriptWindowObject(emitterName, emitter, QWebFrame::QtOwnership);
}

bool QxScriptEmitter::isHeard(const QObject *sender, const QMetaMethod &signal)
{
    static const auto probe = &SignalProbe::isSignalConnected;
    return sender && (sender->*probe)(signal);
}

void QxScriptEmitter::run()
{
    // Taken first: a handler calling run() itself must not repeat the emission.
    const std::function<void()> emission = std::move(m_pending);
    m_pending = nullptr;
    if (emission)
        emission();
}

bool QxScriptEmitter::runInScript(const std::function<void()> &emission)
{
    auto *page = qobject_cast<QWebPage *>(parent());
    if (!page || !page->mainFrame())
        return false;
    bool ran = false;
    std::function<void()> outer = std::move(m_pending);
    m_pending = [&ran, &emission]() {
        ran = true;
        emission();
    };
    page->mainFrame()->evaluateJavaScript(QStringLiteral("window.%1 && %1.run()").arg(emitterName));
    m_pending = std::move(outer);
    return ran;
}

void QxScriptEmitter::emitInPage(QWebPage *page, const std::function<void()> &emission)
{
    // The page's own emitter first; when its document runs none, any other page's will do, since
    // any script on the stack lets the engine report a handler's error.
    QxScriptEmitter *own = of(page);
    if (own && own->runInScript(emission))
        return;
    const QList<QPointer<QxScriptEmitter>> others = emitters();
    for (const QPointer<QxScriptEmitter> &emitter : others) {
        if (emitter && emitter != own && emitter->runInScript(emission))
            return;
    }
    emission();
}

QWebPage *QxScriptEmitter::pageOf(const QObject *owner)
{
    QWebPage *nearest = nullptr;
    for (const QObject *object = owner; object; object = object->parent()) {
        QWebPage *page = nullptr;
        if (auto *operate = qobject_cast<const QxOperate *>(object)) {
            page = operate->webPage();
        } else if (object != owner) {
            if (auto *view = qobject_cast<const QWebView *>(object))
                page = view->page();
        }
        if (!page)
            continue;
        if (of(page))
            return page;
        if (!nearest)
            nearest = page;
    }
    return nearest;
}
