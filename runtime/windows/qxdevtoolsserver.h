#ifndef QXDEVTOOLSSERVER_H
#define QXDEVTOOLSSERVER_H

#include "base/cvxglobal.h"

#include <QString>

class QWebPage;

// QtWebKit's remote inspector server, confined to 127.0.0.1. The engine starts it on every address
// of the machine when a page is given a port; its listening socket is caught as the engine creates
// it (Qt's object-creation hook) and moved to the loopback address before any event is processed.
class QxDevToolsServer final
{
public:
    // Starts the server for all pages with developer extras; false (with the reason) when the
    // port is taken or the socket could not be confined to loopback (then nothing listens).
    static bool start(QWebPage *page, quint16 port, QString *error);

private:
    QxDevToolsServer() = delete;
};

#endif // QXDEVTOOLSSERVER_H
