#include "qxwebkit.h"

#include "qxbrowserengine.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QOpenGLContext>

// Qt GUI's setter of the application-wide OpenGL context, exported for the modules that share it.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

namespace {

// The engine composes its pages in OpenGL contexts that share one application-wide context. The
// application object would make it at start-up (Qt::AA_ShareOpenGLContexts), costing every start
// its OpenGL set-up; only an application that shows this widget needs it, so it is made here,
// before the engine loads (the engine looks for it as it loads), and goes with the application.
void shareOpenGLContexts()
{
    if (QOpenGLContext::globalShareContext())
        return;
    auto *context = new QOpenGLContext;
    context->setFormat(QSurfaceFormat::defaultFormat());
    context->create();
    qt_gl_set_global_share_context(context);
    qAddPostRoutine([]() {
        delete QOpenGLContext::globalShareContext();
        qt_gl_set_global_share_context(nullptr);
    });
}

// The engine library beside this plug-in: the first library path that holds one, in the order the
// factories scanned for this plug-in. Loaded once and kept; until it loads, every call tries again
// (a failed attempt costs a file lookup) and gives nothing.
QxBrowserEngine::Create browserFactory()
{
    static QxBrowserEngine::Create create = nullptr;
    if (create)
        return create;
    shareOpenGLContexts();
    for (const QString &path : QCoreApplication::libraryPaths()) {
        QLibrary library(QDir(path).filePath(QLatin1String(QxBrowserEngine::libraryName)));
        library.setLoadHints(QLibrary::PreventUnloadHint);
        create = reinterpret_cast<QxBrowserEngine::Create>(library.resolve(QxBrowserEngine::createSymbol));
        if (create)
            return create;
        if (library.isLoaded())
            library.unload();
    }
    return nullptr;
}

} // namespace

QList<QWebPluginFactory::Plugin> QxWebkit::plugins() const
{
    QWebPluginFactory::MimeType mimeType;
    mimeType.name = QStringLiteral("application/x-corvanix-ie");
    mimeType.description = QStringLiteral("corvanix-ie");
    QWebPluginFactory::Plugin plugin;
    plugin.mimeTypes.append(mimeType);
    return {plugin};
}

QObject *QxWebkit::create(const QString &, const QUrl &, const QStringList &, const QStringList &) const
{
    // The element's attributes are not read: pages configure the widget through its methods.
    const QxBrowserEngine::Create createBrowser = browserFactory();
    QObject *browser = createBrowser ? createBrowser() : nullptr;
    if (browser)
        browser->setObjectName(QStringLiteral("corvanix-ie"));
    return browser;
}
