/*
 * Reads CORVANIX_ENGINE to decide whether the WebEngine module is wanted, opens it at run time and
 * checks that it exports both entry points. It then runs the module's prepare step once and keeps
 * its open-main function for later calls.
 */
#include "core/webengineloader.h"

#include "platform/runtimelocation.h"

#include <QFile>
#include <cstdio>
#include <dlfcn.h>

bool WebEngineLoader::wanted()
{
    return qEnvironmentVariable("CORVANIX_ENGINE").compare(QLatin1String("webengine"), Qt::CaseInsensitive)
        == 0;
}

bool WebEngineLoader::load()
{
    // The module lies beside the runtime library (or the program that holds the runtime).
    const QByteArray path
        = QFile::encodeName(RuntimeLocation::folder() + QStringLiteral("/libcvxwebengine.so"));
    // RTLD_NOW resolves all the module's symbols before dlopen returns, so a module with
    // unresolved dependencies fails here rather than at first use.
    void *module = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "CORVANIX_ENGINE=webengine: %s; running on QtWebKit\n", dlerror());
        return false;
    }
    auto prepare = reinterpret_cast<WebEnginePrepareFunction>(dlsym(module, CVX_WEBENGINE_PREPARE));
    auto open = reinterpret_cast<WebEngineOpenMainFunction>(dlsym(module, CVX_WEBENGINE_OPEN_MAIN));
    if (!prepare || !open) {
        std::fprintf(stderr,
            "CORVANIX_ENGINE=webengine: %s is not the webengine module; running on QtWebKit\n",
            path.constData());
        return false;
    }
    prepare();
    // m_open is set only after both symbols are found, so loaded() stays false when either is
    // missing.
    m_open = open;
    return true;
}

QWidget *WebEngineLoader::openMain(const WebEngineSetup &setup, const QUrl &url) const
{
    return m_open ? m_open(setup, url) : nullptr;
}
