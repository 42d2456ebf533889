#ifndef WEBENGINELOADER_H
#define WEBENGINELOADER_H

#include "webengine/webenginehost.h"

// Loads the Qt WebEngine module when CORVANIX_ENGINE=webengine asks for it; the default engine,
// QtWebKit, never loads it.
class WebEngineLoader
{
public:
    static bool wanted();
    // Before the application object: loads the module and registers its scheme. False (with a
    // line on standard error) when the module is missing: the program runs on QtWebKit then.
    bool load();
    bool loaded() const { return m_open != nullptr; }
    QWidget *openMain(const WebEngineSetup &setup, const QUrl &url) const;

private:
    WebEngineOpenMainFunction m_open = nullptr;
};

#endif // WEBENGINELOADER_H
