#include "automation/qxcom.h"

#include "automation/automationbus.h"
#include "base/qxscriptemitter.h"
#include "platform/automationregistry.h"
#include "platform/sessionbus.h"

#include <QEvent>
#include <QFileInfo>
#include <QLibrary>
#include <QMetaMethod>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

namespace {

// A script array stays one list argument; any other value becomes a list of one.
QVariantList asOneArgument(const QVariant &params)
{
    QVariant list = params;
    if (list.userType() != QMetaType::QVariantList)
        list = QVariantList {params};
    return {list};
}

} // namespace

QxCom::QxCom(QObject *parent, QWebView *view)
    : QObject(parent)
    , m_view(view)
{
    if (view && view->page())
        connect(view->page()->mainFrame(), &QWebFrame::javaScriptWindowObjectCleared, this,
            &QxCom::releaseScriptConnections);
}

QxCom::~QxCom()
{
    releaseScriptConnections();
}

QObject *QxCom::handOut(QObject *object)
{
    if (object) {
        m_handedOut << object;
        object->installEventFilter(this);
    }
    return object;
}

// A remote signal reaches its proxy as a posted call, from the event loop with no script running:
// delivered inside a script evaluation of the page, so a handler that throws cannot crash it.
bool QxCom::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::MetaCall || !m_view)
        return QObject::eventFilter(watched, event);
    // Delivered here, once: the event goes no further.
    QxScriptEmitter::emitInPage(m_view->page(), [&]() { watched->event(event); });
    return true;
}

// The objects outlive the page, but the script functions a page connected to their signals do
// not: a remote signal arriving after the page went would run a dead script and crash. So each
// new document and the end of the window drop those connections.
void QxCom::releaseScriptConnections()
{
    for (const QPointer<QObject> &object : qAsConst(m_handedOut)) {
        if (!object)
            continue;
        object->removeEventFilter(this);
        const QMetaObject *meta = object->metaObject();
        for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
            if (meta->method(i).methodType() == QMetaMethod::Signal)
                QObject::disconnect(object, meta->method(i), nullptr, QMetaMethod());
        }
    }
    m_handedOut.clear();
}

// Loading a library runs its code: only pages of the application itself (local files and the
// compiled-in package) may ask for it, never a page from the network.
bool QxCom::pageMayLoadLibraries() const
{
    if (!m_view || !m_view->page() || !m_view->page()->mainFrame())
        return true; // not bound to a page: called by the program itself
    const QString scheme = m_view->page()->mainFrame()->url().scheme();
    return scheme == QLatin1String("file") || scheme == QLatin1String("qrc");
}

bool QxCom::callEntry(const QString &dllPath, const char *entry)
{
    if (dllPath.isEmpty() || !pageMayLoadLibraries() || !QFileInfo(dllPath).isFile())
        return false;
    // The library stays loaded: its registration may have left objects or threads behind.
    QLibrary library(dllPath);
    using Entry = long (*)();
    const auto function = reinterpret_cast<Entry>(library.resolve(entry));
    if (!function)
        return false;
    function();
    return true;
}

bool QxCom::regDll(const QString &dllPath)
{
    return callEntry(dllPath, "DllRegisterServer");
}

bool QxCom::unregDll(const QString &dllPath)
{
    return callEntry(dllPath, "DllUnregisterServer");
}

QObject *QxCom::createObject(const QString &name_clsid)
{
    const QString name = name_clsid.trimmed();
    if (name.isEmpty() || !SessionBus::isAvailable())
        return nullptr;
    AutomationClass registered;
    if (AutomationRegistry::find(name, &registered))
        return handOut(AutomationBus::createInstance(registered));
    if (name.startsWith(QLatin1Char('{')))
        return nullptr; // a class id nobody registered
    return handOut(AutomationBus::createObject(name));
}

QObject *QxCom::createObjectFromDll(const QString &dll)
{
    if (!regDll(dll))
        return nullptr;
    QLibrary library(dll);
    using Description = const char *(*)();
    const auto description = reinterpret_cast<Description>(library.resolve("CvxAutomationTypeLibrary"));
    if (!description)
        return nullptr;
    // The first class in declaration order, whatever interfaces are described before it.
    const QList<AutomationClass> classes = AutomationRegistry::parseDescription(QByteArray(description()));
    if (classes.isEmpty())
        return nullptr;
    return createObject(classes.constFirst().classId);
}

QObject *QxCom::querySubObject(QObject *object, const QString &objectName)
{
    return handOut(AutomationBus::subObject(object, objectName, {}));
}

QObject *QxCom::querySubObject(QObject *object, const QString &objectName, const QVariant &params)
{
    return handOut(AutomationBus::subObject(object, objectName, asOneArgument(params)));
}

QVariant QxCom::call(QObject *object, const QString &functionName)
{
    QVariant result;
    if (!AutomationBus::call(object, functionName, {}, &result))
        return 0;
    return result;
}

QVariant QxCom::call(QObject *object, const QString &functionName, const QVariant &params)
{
    QVariant result;
    if (!AutomationBus::call(object, functionName, asOneArgument(params), &result))
        return 0;
    return result;
}
