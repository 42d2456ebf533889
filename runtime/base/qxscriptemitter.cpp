#include "base/qxscriptemitter.h"

#include "base/qxoperate.h"

#include <QWebFrame>
#include <QWebPage>

namespace {
const QString emitterName = QStringLiteral("__corvanixEmit");
}

QxScriptEmitter::QxScriptEmitter(QWebPage *page)
    : QObject(page)
{
}

void QxScriptEmitter::install(QWebPage *page)
{
    if (!page || !page->mainFrame())
        return;
    auto *emitter = page->findChild<QxScriptEmitter *>(QString(), Qt::FindDirectChildrenOnly);
    if (!emitter)
        emitter = new QxScriptEmitter(page);
    page->mainFrame()->addToJavaScriptWindowObject(emitterName, emitter, QWebFrame::QtOwnership);
}

void QxScriptEmitter::run()
{
    // Taken first: a handler calling run() itself must not repeat the emission.
    const std::function<void()> emission = std::move(m_pending);
    m_pending = nullptr;
    if (emission)
        emission();
}

void QxScriptEmitter::emitInPage(QWebPage *page, const std::function<void()> &emission)
{
    auto *emitter
        = page ? page->findChild<QxScriptEmitter *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (!emitter || !page->mainFrame()) {
        emission();
        return;
    }
    bool ran = false;
    std::function<void()> outer = std::move(emitter->m_pending);
    emitter->m_pending = [&ran, &emission]() {
        ran = true;
        emission();
    };
    page->mainFrame()->evaluateJavaScript(QStringLiteral("window.%1 && %1.run()").arg(emitterName));
    emitter->m_pending = std::move(outer);
    if (!ran)
        emission();
}

QWebPage *QxScriptEmitter::pageOf(QObject *owner)
{
    for (QObject *object = owner; object; object = object->parent()) {
        if (auto *operate = qobject_cast<QxOperate *>(object)) {
            if (operate->webPage())
                return operate->webPage();
        }
    }
    return nullptr;
}

void QxScriptEmitter::emitFor(QObject *owner, const std::function<void()> &emission)
{
    emitInPage(pageOf(owner), emission);
}
