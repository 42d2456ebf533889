#ifndef QXWEBSOCKETMODULE_H
#define QXWEBSOCKETMODULE_H

class QObject;

// What the WebSocket module (libcvxwebsocket.so: the text-message hub on QtWebSockets) gives the
// application object, which stays in the runtime (platform/moduleloader.h).
struct QxWebSocketModule
{
    static constexpr const char *moduleName = "cvxwebsocket";

    // A hub listening on the port (0: a free one), or null when it cannot listen.
    QObject *(*open)(int port, QObject *parent);
};

#endif // QXWEBSOCKETMODULE_H
