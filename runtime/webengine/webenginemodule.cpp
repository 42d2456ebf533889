// The module's entry points, looked up by name when the runtime loads it.

#include "webengine/webenginedialogs.h"
#include "webengine/webenginehost.h"
#include "webengine/webengineschemehandler.h"
#include "webengine/webenginewindow.h"

#include <QCoreApplication>
#include <unistd.h>

extern "C" Q_DECL_EXPORT void cvxWebEnginePrepare()
{
    // Chromium refuses its sandbox to root; as the browser widget does, run without it then.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    WebEngineSchemeHandler::registerScheme();
    // Qt WebEngine shares its OpenGL contexts with the application's.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

extern "C" Q_DECL_EXPORT QWidget *cvxWebEngineOpenMain(const WebEngineSetup &setup, const QUrl &url)
{
    auto *registry = new WebEngineDialogs(setup, QCoreApplication::instance());
    return registry->openMain(url);
}
