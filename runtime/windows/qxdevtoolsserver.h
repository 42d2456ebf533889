#ifndef QXDEVTOOLSSERVER_H
#define QXDEVTOOLSSERVER_H

#include "base/cvxglobal.h"

#include <QString>

class QWebPage;

// QtWebKit's remote inspector server, confined to 127.0.0.1 and behind a gate. The engine starts
// it on every address of the machine when a page is given a port; its listening socket is caught as
// the engine creates it (Qt's object-creation hook) and closed before any event is processed. A
// listener of ours takes the port on 127.0.0.1 and hands the engine only connections that
// - come from a program of this user,
// - name this server as their host (no other site's name resolving to loopback),
// - carry no Origin but the inspector's own (no web page, not even one on loopback), and
// - know the random secret of this run: its address "/<secret>/" answers with a cookie that
//   later requests (the inspector's pages and its WebSocket) carry.
class QxDevToolsServer final
{
public:
    // Starts the server for all pages with developer extras and gives its address, secret
    // included; false (with the reason) when the port is taken or the socket could not be
    // confined (then nothing listens).
    static bool start(QWebPage *page, quint16 port, QString *address, QString *error);

private:
    QxDevToolsServer() = delete;
};

#endif // QXDEVTOOLSSERVER_H
