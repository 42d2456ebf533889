#include "native/qxlibrary.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLibrary>
#include <QTextCodec>
#include <QWebView>

QxLibrary::QxLibrary(QObject *parent)
    : QObject(parent)
{
}

QxLibrary::~QxLibrary()
{
    // The library itself stays mapped: functions it handed out may still be referenced.
    delete m_library.data();
}

void QxLibrary::initialize(QWebView *view)
{
    m_view = view;
}

bool QxLibrary::load(const QString &dllPath)
{
    if (m_library)
        return false;
    m_library = new QLibrary(dllPath);
    return m_library->load();
}

QVariant QxLibrary::exec(const QString &functionName, const QVariant &param)
{
    return exec(functionName, param, QStringLiteral("UTF-8"));
}

QVariant QxLibrary::exec(const QString &functionName, const QVariant &param, const QString &encode)
{
    Q_UNUSED(encode) // the argument always travels in the locale's 8-bit encoding
    if (!m_view || !m_library || !m_library->isLoaded())
        return 0;
    using Function = const char *(*)(const char *);
    const auto function
        = reinterpret_cast<Function>(m_library->resolve(functionName.toLocal8Bit().constData()));
    if (!function)
        return 0;
    const QByteArray argument = QTextCodec::codecForLocale()->fromUnicode(param.toString());
    const char *returned = function(argument.constData());
    const QString text = returned ? QString::fromUtf8(returned) : QString();
    // The text is read as a JSON value, not run as page script: a library that echoes its input
    // cannot make the page run code that reached it.
    QJsonParseError error;
    const QJsonDocument document
        = QJsonDocument::fromJson(QByteArrayLiteral("[") + text.toUtf8() + QByteArrayLiteral("]"), &error);
    if (error.error == QJsonParseError::NoError && document.array().size() == 1) {
        const QVariant value = document.array().first().toVariant();
        if (value.isValid())
            return value;
    }
    return text;
}

bool QxLibrary::unload()
{
    return m_library && m_library->unload();
}
